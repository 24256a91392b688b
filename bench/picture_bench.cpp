// RawBitmapConverter on 4096 x 4096 bitmaps and pictures, called through the
// host as user code calls it. Each conversion makes its result, so the
// baseline allocates a fresh block of the result's size and copies the
// source's bytes into it ("x_memcpy": the conversion's time as a multiple).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench/bench_host.h"
#include "core/raw_bitmap.h"
#include "host/host.h"

namespace {

constexpr int64_t kSide = 4096;

struct Session {
    host::Host host{BenchmarkHostConfig()};
    Session() {
        host.Load("pixelcore");
        host.Load("picbridge");
    }
    host::Value Bitmap(const char* layout) { return PatternedBitmap(host, layout, kSide); }
};

void Measure(benchmark::State& state, size_t bytes, const std::function<void()>& operation) {
    double total = 0;
    for (auto _ : state) total += Seconds(operation);
    state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / FreshCopySeconds(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void ToPicture(benchmark::State& state, const char* layout) {
    Session s;
    host::Value bitmap = s.Bitmap(layout);
    Measure(state, static_cast<size_t>(4 * kSide * kSide), [&] {
        benchmark::DoNotOptimize(s.host.CallShared("RawBitmapConverter", "ToPicture", {bitmap, false}));
    });
}

void FromPicture(benchmark::State& state, const char* layout) {
    Session s;
    host::Value picture = s.host.CallShared("RawBitmapConverter", "ToPicture", {s.Bitmap(layout), false});
    Measure(state, static_cast<size_t>(4 * kSide * kSide),
            [&] { benchmark::DoNotOptimize(s.host.CallShared("RawBitmapConverter", "FromPicture", {picture})); });
}

void BM_ToPictureRGBA(benchmark::State& state) { ToPicture(state, "RGBA"); }
void BM_ToPictureRGB(benchmark::State& state) { ToPicture(state, "RGB"); }
void BM_FromPictureOfRGBA(benchmark::State& state) { FromPicture(state, "RGBA"); }
void BM_FromPictureOfRGB(benchmark::State& state) { FromPicture(state, "RGB"); }

BENCHMARK(BM_ToPictureRGBA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToPictureRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FromPictureOfRGBA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FromPictureOfRGB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
