// Finds a connected region by scanlines: the seed, plus every position that
// `canEnter` accepts (a test may offer LastAcceptedUpTo(y, x, limit): the
// last position p in x..limit with every position x + 1..p accepted) and that connects to the seed through accepted
// positions (four neighbours, or eight with `diagonal`). Memory is one bit per pixel and one small record per pending
// run of a row. Throws std::bad_alloc when that memory cannot be had.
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
    // Adds positions left..right of row y, a word at a time.
    void AddRun(int64_t y, int64_t left, int64_t right) {
        uint64_t i = static_cast<uint64_t>(y * width_ + left);
        const uint64_t end = static_cast<uint64_t>(y * width_ + right) + 1;
        while (i < end) {
            const uint64_t bit = i & 63, take = std::min<uint64_t>(64 - bit, end - i);
            bits_[i >> 6] |= (take == 64 ? ~uint64_t{0} : ((uint64_t{1} << take) - 1)) << bit;
            i += take;
        }
    }
    // The first position from x of row y that is in (NextIn) or not in
    // (NextOut) the region; the width when there is none.
    int64_t NextIn(int64_t y, int64_t x) const { return Next(y, x, true); }
    int64_t NextOut(int64_t y, int64_t x) const { return Next(y, x, false); }

private:
    int64_t Next(int64_t y, int64_t x, bool in) const {
        const uint64_t rowEnd = static_cast<uint64_t>((y + 1) * width_);
        uint64_t i = static_cast<uint64_t>(y * width_ + x);
        while (i < rowEnd) {
            uint64_t word = bits_[i >> 6];
            if (!in) word = ~word;
            word >>= (i & 63);
            if (word != 0) {
                const uint64_t found = i + static_cast<uint64_t>(__builtin_ctzll(word));
                return static_cast<int64_t>(std::min(found, rowEnd)) - y * width_;
            }
            i = (i | 63) + 1;
        }
        return width_;
    }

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
        if constexpr (requires { canEnter.LastAcceptedUpTo(y, right, right); }) {
            // Up to the next position already taken, the test itself can run along the row.
            const int64_t limit = region.NextIn(y, right + 1) - 1;
            if (right < limit) right = canEnter.LastAcceptedUpTo(y, right, limit);
        } else {
            while (right + 1 < width && open(right + 1, y)) ++right;
        }
        region.AddRun(y, left, right);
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
            for (int64_t x = std::max<int64_t>(run.left - reach, 0); x <= last; ++x) {
                x = region.NextOut(y, x);  // positions already taken are not open
                if (x > last) break;
                if (open(x, y)) x = take(y, x, x) + 1;
            }
        }
    }
}

#endif
