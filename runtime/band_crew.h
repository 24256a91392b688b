// Splitting big pixel work into bands of rows done at once by several
// threads. Each deliverable that uses it has its own thread-count setting.
//
// A crew lives for one call of the deliverable: its helper threads start
// when its first split needs them and are joined when it is destroyed, so
// no thread of ours outlives the call that made it (a host may unload a
// deliverable between calls, and a thread still parked in its code would
// then run into unmapped memory). The work handed to a crew computes pixels
// only: it never calls a host service or a user callback, which stay on the
// calling thread between bands.
#ifndef RUNTIME_BAND_CREW_H
#define RUNTIME_BAND_CREW_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

// The number of threads big work is split over, the calling thread
// included: 1 keeps all work on the calling thread. By default the number
// of processors (at most kMostBandThreads).
int BandThreads();
// Below 1 restores the default; above kMostBandThreads is taken as that.
void SetBandThreads(int64_t threads);
constexpr int kMostBandThreads = 64;

// Work on fewer pixels than these stays on the calling thread: starting and
// joining a helper (about 0.1 ms on a 2-core machine) costs more than it
// saves. Measured: DrawBitmap of a 512 x 512 RGBA source split in two took
// 1.3 to 2 times as long as on one thread, of 1024 x 1024 0.8 to 1 times,
// of 4096 x 4096 0.6 to 0.8 times. The codecs' pixel loops cost several
// times more per pixel and split from fewer.
constexpr size_t kSplitPixels = size_t(1) << 20;
constexpr size_t kSplitCodedPixels = size_t(1) << 17;

// `usual`, or the number in $RAWBITMAP_SPLIT_PIXELS when it was set at load
// (tests make small images split with it).
size_t SplitPixels(size_t usual);
// Reads $RAWBITMAP_SPLIT_PIXELS; each deliverable's PluginEntry calls it.
void ReadBandSwitches();

// For a codec's loop over an image of `pixels`: the threads to split over
// (1 below the codec threshold), and the least rows a part should have.
int CodecBandThreads(uint64_t pixels);
size_t CodecLeastRows(size_t pixelsPerRow);
// The rows a codec takes in hand at a time (decodes, or codes and writes)
// out of `rows`: twice the codec threshold's pixels, at least two per
// thread.
size_t CodecChunkRows(size_t rows, size_t pixelsPerRow, int threads);

class BandCrew {
public:
    // `threads` counts the calling thread; 1 (or less) never starts a helper.
    explicit BandCrew(int threads = BandThreads());
    ~BandCrew();
    BandCrew(const BandCrew&) = delete;
    BandCrew& operator=(const BandCrew&) = delete;

    // Calls work(begin, end) over contiguous parts that together cover
    // [0, count), each at least `leastPerPart` long (when count allows),
    // one part per thread at most; returns when every part is done. The
    // calling thread does the first part itself. `Work` must not throw.
    template <typename Work>
    void Run(size_t count, size_t leastPerPart, Work&& work) {
        const size_t parts = PartsFor(count, leastPerPart);
        if (parts <= 1) {
            if (count > 0) work(size_t(0), count);
            return;
        }
        using Plain = std::remove_reference_t<Work>;
        RunParts(count, parts, const_cast<void*>(static_cast<const void*>(&work)),
                 [](void* w, size_t begin, size_t end) { (*static_cast<Plain*>(w))(begin, end); });
    }

private:
    using PartProc = void (*)(void* work, size_t begin, size_t end);
    size_t PartsFor(size_t count, size_t leastPerPart) const;
    void RunParts(size_t count, size_t parts, void* work, PartProc proc);
    void Helper(size_t index, uint64_t seen);
    static size_t PartBegin(size_t count, size_t parts, size_t part) { return count * part / parts; }

    const int threads_;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    uint64_t generation_ = 0;  // one more for every split handed out
    bool stopping_ = false;
    // The split in hand.
    size_t count_ = 0, parts_ = 0, pending_ = 0;
    void* work_ = nullptr;
    PartProc proc_ = nullptr;
};

// Runs work(firstRow, endRow) over `rows` rows in bands on a crew of its own
// when there are at least SplitPixels(kSplitPixels) pixels (rows ×
// pixelsPerRow), each band at least half that; else on the calling thread in
// one call.
template <typename Work>
void RunInBands(size_t rows, size_t pixelsPerRow, Work&& work) {
    const size_t pixels = rows * pixelsPerRow, smallest = SplitPixels(kSplitPixels);
    const int threads = BandThreads();
    if (threads <= 1 || rows < 2 || pixels < smallest) {
        if (rows > 0) work(size_t(0), rows);
        return;
    }
    const size_t leastRows = (smallest / 2 + pixelsPerRow - 1) / (pixelsPerRow == 0 ? 1 : pixelsPerRow);
    BandCrew crew(threads);
    crew.Run(rows, leastRows < 1 ? 1 : leastRows, work);
}

#endif
