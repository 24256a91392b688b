// Finds a connected region by scanlines: the seed, plus every position that
// `canEnter` accepts and that connects to the seed through accepted positions
// (four neighbours, or eight with `diagonal`). Memory is one bit per pixel
// and one small record per pending run of a row. Throws std::bad_alloc when
// that memory cannot be had.
#ifndef CORE_REGION_TRACE_H
#define CORE_REGION_TRACE_H

#include <algorithm>
#include <cstdint>
#include <vector>

class RegionBits {
public:
    RegionBits(int64_t width, int64_t height)
        : width_(width), bits_(static_cast<size_t>((width * height + 63) / 64), 0) {}
    bool Has(int64_t x, int64_t y) const {
        const uint64_t i = static_cast<uint64_t>(y * width_ + x);
        return (bits_[i >> 6] >> (i & 63)) & 1;
    }
    void Add(int64_t x, int64_t y) {
        const uint64_t i = static_cast<uint64_t>(y * width_ + x);
        bits_[i >> 6] |= uint64_t{1} << (i & 63);
    }

private:
    int64_t width_;
    std::vector<uint64_t> bits_;
};

template <typename CanEnter>
void TraceRegion(int64_t width, int64_t height, int64_t seedX, int64_t seedY, bool diagonal, CanEnter canEnter,
                 RegionBits& region) {
    struct Run {
        int64_t y, left, right;
    };
    std::vector<Run> pending;
    auto open = [&](int64_t x, int64_t y) { return !region.Has(x, y) && canEnter(x, y); };
    // Widens a run through accepted positions of its row, adds it and queues it.
    auto take = [&](int64_t y, int64_t left, int64_t right) {
        while (left > 0 && open(left - 1, y)) --left;
        while (right + 1 < width && open(right + 1, y)) ++right;
        for (int64_t x = left; x <= right; ++x) region.Add(x, y);
        pending.push_back({y, left, right});
        return right;
    };
    take(seedY, seedX, seedX);
    while (!pending.empty()) {
        const Run run = pending.back();
        pending.pop_back();
        const int64_t reach = diagonal ? 1 : 0;
        for (const int64_t y : {run.y - 1, run.y + 1}) {
            if (y < 0 || y >= height) continue;
            const int64_t last = std::min(run.right + reach, width - 1);
            for (int64_t x = std::max<int64_t>(run.left - reach, 0); x <= last; ++x)
                if (open(x, y)) x = take(y, x, x) + 1;
        }
    }
}

#endif
