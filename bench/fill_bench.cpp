// FloodFill on 4096 x 4096 gray bitmaps, uniform and maze-like, against a
// baseline in this file: the traversal with one allocated node per pushed
// position. Each run happens in a child process whose peak resident memory
// is reported ("peak_MiB"), bitmap included. Fill through a fading mask is
// timed as well.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "bench/bench_host.h"
#include "core/raw_bitmap.h"
#include "host/host.h"

namespace {

constexpr int64_t kSide = 4096;

// Fills the gray bitmap: uniform, or walls every other row with one gap per
// wall at alternating ends, so the region snakes through the whole bitmap.
void Paint(uint8_t* pixels, int64_t rowBytes, bool maze) {
    for (int64_t y = 0; y < kSide; ++y) {
        uint8_t* row = pixels + y * rowBytes;
        std::memset(row, 0, static_cast<size_t>(kSide));
        if (maze && y % 2 == 1) {
            std::memset(row, 200, static_cast<size_t>(kSide));
            row[(y / 2) % 2 == 0 ? kSide - 1 : 0] = 0;
        }
    }
}

// The baseline: a linked stack with one malloc per push, visit marks, and
// the comparison of each popped position with the seed.
struct Node {
    int32_t x, y;
    Node* next;
};

void BaselineFloodFill(uint8_t* pixels, int64_t rowBytes, int64_t seedX, int64_t seedY, uint8_t fill) {
    std::vector<uint8_t> marks(static_cast<size_t>(kSide * kSide), 0);
    const uint8_t reference = pixels[seedY * rowBytes + seedX];
    Node* top = nullptr;
    auto push = [&](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= kSide || y >= kSide || marks[y * kSide + x]) return;
        top = new Node{int32_t(x), int32_t(y), top};
    };
    auto pushNeighbours = [&](int64_t x, int64_t y) {
        push(x - 1, y);
        push(x + 1, y);
        push(x, y - 1);
        push(x, y + 1);
    };
    marks[seedY * kSide + seedX] = 255;
    pixels[seedY * rowBytes + seedX] = fill;
    pushNeighbours(seedX, seedY);
    while (top != nullptr) {
        Node* node = top;
        top = node->next;
        const int64_t x = node->x, y = node->y;
        delete node;
        marks[y * kSide + x] = 255;
        uint8_t& p = pixels[y * rowBytes + x];
        if (p == reference) {
            p = fill;
            pushNeighbours(x, y);
        }
    }
}

// Runs `work` in a child process; returns its peak resident memory in MiB.
double PeakMiBInChild(const std::function<void()>& work) {
    pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Session {
    host::Host host{BenchmarkHostConfig()};
    host::Value bitmap;
    explicit Session(bool maze) {
        host.Load("pixelcore");
        bitmap =
            host.Make("RawBitmap", host::Value::Nil(), kSide, kSide, 0, host.Enum("RawBitmap.RawBitmapFormat", "g"));
        auto* r = static_cast<RawBitmapData*>(host.PluginData(bitmap, "RawBitmap"));
        Paint(r->pixels, r->RowBytes, maze);
    }
    void FloodFill() {
        host::Value color = host.CallShared("VantorelColors.RGBColor", "From8BitComponents", {90, 90, 90});
        bitmap.Call("FloodFill", {0, 0, 0.0, color});
    }
};

void FloodFill(benchmark::State& state, bool maze) {
    for (auto _ : state) {
        state.PauseTiming();
        Session s(maze);
        state.ResumeTiming();
        s.FloodFill();
    }
    state.counters["peak_MiB"] = PeakMiBInChild([maze] {
        Session s(maze);
        s.FloodFill();
    });
}

void Baseline(benchmark::State& state, bool maze) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide * kSide));
    for (auto _ : state) {
        state.PauseTiming();
        Paint(pixels.data(), kSide, maze);
        state.ResumeTiming();
        BaselineFloodFill(pixels.data(), kSide, 0, 0, 90);
    }
    state.counters["peak_MiB"] = PeakMiBInChild([maze] {
        std::vector<uint8_t> own(static_cast<size_t>(kSide * kSide));
        Paint(own.data(), kSide, maze);
        BaselineFloodFill(own.data(), kSide, 0, 0, 90);
    });
}

void BM_FloodFillUniform(benchmark::State& state) { FloodFill(state, false); }
void BM_FloodFillUniformBaseline(benchmark::State& state) { Baseline(state, false); }
void BM_FloodFillMaze(benchmark::State& state) { FloodFill(state, true); }
void BM_FloodFillMazeBaseline(benchmark::State& state) { Baseline(state, true); }

void BM_FillThroughFadingMask(benchmark::State& state) {
    Session s(false);
    host::Value mask = s.host.CallShared("RawBitmapMask", "CreateHorizontalFadingMask", {kSide / 4, kSide / 2});
    host::Value color = s.host.CallShared("VantorelColors.RGBColor", "From8BitComponents", {200, 100, 50, 255});
    for (auto _ : state) s.bitmap.Call("Fill", {color, mask});
}

BENCHMARK(BM_FloodFillUniform)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloodFillUniformBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloodFillMaze)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloodFillMazeBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FillThroughFadingMask)->Unit(benchmark::kMillisecond);

}  // namespace
