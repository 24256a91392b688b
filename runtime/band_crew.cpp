/*
 * Holds the process-wide split settings and runs BandCrew splits. The thread count and the pixel
 * threshold are relaxed atomics read on each call, and the codec helpers turn the threshold into
 * row counts. A crew hands out each split by storing it under mutex_ and bumping generation_,
 * which wakes helpers waiting on wake_; each helper computes its part unlocked, then decrements
 * pending_, and the caller waits on finished_ until that reaches zero.
 */
#include "runtime/band_crew.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <system_error>

namespace {

// hardware_concurrency may answer 0 when unknown, which runs on one thread; a 128-processor
// machine gets 64.
int DefaultBandThreads() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors == 0 ? 1 : int(std::min<unsigned>(processors, kMostBandThreads));
}

std::atomic<int> gBandThreads{0};     // 0 until read or set: the default
std::atomic<size_t> gSplitPixels{0};  // 0: the usual thresholds

}  // namespace

void ReadBandSwitches() {
    const char* set = std::getenv("RAWBITMAP_SPLIT_PIXELS");
    // A missing or non-numeric variable gives 0, which keeps the usual thresholds.
    const unsigned long long pixels = set != nullptr ? std::strtoull(set, nullptr, 10) : 0;
    gSplitPixels.store(size_t(pixels), std::memory_order_relaxed);
}

size_t SplitPixels(size_t usual) {
    const size_t set = gSplitPixels.load(std::memory_order_relaxed);
    return set > 0 ? set : usual;
}

int CodecBandThreads(uint64_t pixels) { return pixels >= SplitPixels(kSplitCodedPixels) ? BandThreads() : 1; }

size_t CodecChunkRows(size_t rows, size_t pixelsPerRow, int threads) {
    // Threshold 131072 and 1000 pixels per row give 262144 / 1000 = 262 rows unless rows is
    // smaller; with 8 threads a smaller chunk would be raised to 16.
    const size_t chunk = 2 * SplitPixels(kSplitCodedPixels) / std::max<size_t>(pixelsPerRow, 1);
    return std::min(rows, std::max<size_t>({chunk, 2 * size_t(std::max(threads, 1)), 1}));
}

size_t CodecLeastRows(size_t pixelsPerRow) {
    // 131072 / 4 / 1000 = 32 rows; a row wider than a quarter of the threshold still asks for 1.
    return std::max<size_t>(1, SplitPixels(kSplitCodedPixels) / 4 / std::max<size_t>(pixelsPerRow, 1));
}

int BandThreads() {
    const int threads = gBandThreads.load(std::memory_order_relaxed);
    return threads > 0 ? threads : DefaultBandThreads();
}

void SetBandThreads(int64_t threads) {
    // Zero or negative stores 0, the default marker; 100 is stored as 64.
    gBandThreads.store(threads < 1 ? 0 : int(std::min<int64_t>(threads, kMostBandThreads)), std::memory_order_relaxed);
}

BandCrew::BandCrew(int threads) : threads_(std::clamp(threads, 1, kMostBandThreads)) {}

BandCrew::~BandCrew() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so a helper's wait predicate cannot miss it between its check and its
        // sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

size_t BandCrew::PartsFor(size_t count, size_t leastPerPart) const {
    const size_t least = std::max<size_t>(leastPerPart, 1);
    // Count 100, leastPerPart 30 and 8 threads give min(8, 3) = 3 parts; a count below least still
    // gives 1.
    return std::min<size_t>(size_t(threads_), std::max<size_t>(count / least, 1));
}

void BandCrew::RunParts(size_t count, size_t parts, void* work, PartProc proc) {
    // Helpers start on the first split that needs them. One that cannot be
    // started leaves its part to the calling thread.
    while (helpers_.size() + 1 < parts) {
        try {
            // The helper knows the splits before its own as done.
            helpers_.emplace_back([this, index = helpers_.size() + 1, seen = generation_] { Helper(index, seen); });
        } catch (const std::system_error&) {
            break;
        }
    }
    // Parts past the helpers that exist fall to the loop below on this thread; pending_ counts
    // only helpers that will report back.
    const size_t helping = std::min(parts - 1, helpers_.size());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count_ = count;
        parts_ = parts;
        pending_ = helping;
        work_ = work;
        proc_ = proc;
        ++generation_;
    }
    wake_.notify_all();
    // Part 0, and any part no helper exists for, on the calling thread.
    proc(work, PartBegin(count, parts, 0), PartBegin(count, parts, 1));
    for (size_t part = helping + 1; part < parts; ++part)
        proc(work, PartBegin(count, parts, part), PartBegin(count, parts, part + 1));
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return pending_ == 0; });
}

void BandCrew::Helper(size_t index, uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        // Skipping leaves pending_ alone, since it counted only helper indexes below parts.
        if (index >= parts_) continue;  // this split has fewer parts than helpers
        const size_t begin = PartBegin(count_, parts_, index), end = PartBegin(count_, parts_, index + 1);
        void* work = work_;
        const PartProc proc = proc_;
        lock.unlock();
        proc(work, begin, end);
        lock.lock();
        if (--pending_ == 0) finished_.notify_one();
    }
}
