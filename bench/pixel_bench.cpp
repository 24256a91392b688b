// Whole-bitmap operations on 4096 x 4096 bitmaps, called through the host as
// user code calls them. Each benchmark also times a memcpy of the bytes the
// operation writes and reports its time as a multiple of that copy
// ("x_memcpy"), so results read as distance from the memory-bandwidth limit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/raw_bitmap.h"
#include "bench/bench_host.h"
#include "host/host.h"

namespace {

constexpr int64_t kSide = 4096;

using Clock = std::chrono::steady_clock;

// The fastest of a few copies of `bytes` bytes.
double MemcpySeconds(size_t bytes) {
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        best = std::min(best, Seconds([&] { std::memcpy(to.data(), from.data(), bytes); }));
        benchmark::DoNotOptimize(to.data());
    }
    return best;
}

struct Session {
    host::Host host{BenchmarkHostConfig()};
    Session() { host.Load("pixelcore"); }
    host::Value Bitmap(const char* layout) { return PatternedBitmap(host, layout, kSide); }
    int64_t Bytes(const host::Value& b) { return b.Get("RowBytes").AsInteger() * b.Get("Height").AsInteger(); }
};

// Runs `operation` per iteration and reports its time against a memcpy of `bytes`.
void Measure(benchmark::State& state, size_t bytes, const std::function<void()>& operation) {
    double total = 0;
    for (auto _ : state) total += Seconds(operation);
    const double perIteration = total / static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = perIteration / MemcpySeconds(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void Convert(benchmark::State& state, const char* from, const char* to) {
    Session s;
    host::Value source = s.Bitmap(from);
    const host::Value target = s.host.Enum("RawBitmap.RawBitmapFormat", to);
    size_t bytes = static_cast<size_t>(kSide * kSide * source.Call("Convert", {target}).Get("PixelBytes").AsInteger());
    Measure(state, bytes, [&] { benchmark::DoNotOptimize(source.Call("Convert", {target})); });
}

void BM_ConvertRGBAToRGB(benchmark::State& state) { Convert(state, "RGBA", "RGB"); }
void BM_ConvertRGBToRRGGBB(benchmark::State& state) { Convert(state, "RGB", "RRGGBB"); }
void BM_ConvertRGBAToGA(benchmark::State& state) { Convert(state, "RGBA", "gA"); }

void BM_DrawBitmapRGBAOverRGB(benchmark::State& state) {
    Session s;
    host::Value source = s.Bitmap("RGBA");
    host::Value receiver = s.Bitmap("RGB");
    Measure(state, static_cast<size_t>(s.Bytes(receiver)), [&] { receiver.Call("DrawBitmap", {source, 0, 0}); });
}

void BM_CloneRGBA(benchmark::State& state) {
    Session s;
    host::Value source = s.Bitmap("RGBA");
    Measure(state, static_cast<size_t>(s.Bytes(source)), [&] { benchmark::DoNotOptimize(source.Call("Clone", {false})); });
}

void FillRect(benchmark::State& state, uint32_t color) {
    Session s;
    host::Value receiver = s.Bitmap("RGB");
    Measure(state, static_cast<size_t>(s.Bytes(receiver)),
            [&] { receiver.Call("FillRect", {0, 0, kSide, kSide, host::Value::Color(color)}); });
}

void BM_FillRectOpaque(benchmark::State& state) { FillRect(state, 0x00336699); }
void BM_FillRectTranslucent(benchmark::State& state) { FillRect(state, 0x80336699); }

void BM_DrawLineAcross(benchmark::State& state) {
    Session s;
    host::Value receiver = s.Bitmap("RGB");
    // The diagonal writes kSide pixels of 3 bytes.
    Measure(state, static_cast<size_t>(kSide * 3),
            [&] { receiver.Call("DrawLine", {0, 0, kSide - 1, kSide - 1, host::Value::Color(0x00FFFFFF)}); });
}

BENCHMARK(BM_ConvertRGBAToRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertRGBToRRGGBB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertRGBAToGA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawBitmapRGBAOverRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloneRGBA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillRectOpaque)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillRectTranslucent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawLineAcross)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
