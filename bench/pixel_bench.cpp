// Whole-bitmap operations on 4096 x 4096 bitmaps, called through the host as
// user code calls them. Each benchmark also times a memcpy of the bytes the
// operation writes and reports its time as a multiple of that copy
// ("x_memcpy"), so results read as distance from the memory-bandwidth limit;
// operations that make their result are measured against a copy into fresh
// memory. pixman, doing the same compositing and filling, is the peer.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "bench/bench_host.h"
#include "core/raw_bitmap.h"
#include "host/host.h"

namespace {

constexpr int64_t kSide = 4096;

using Clock = std::chrono::steady_clock;

struct Session {
    host::Host host{BenchmarkHostConfig()};
    Session() { host.Load("pixelcore"); }
    host::Value Bitmap(const char* layout, int64_t side = kSide) { return PatternedBitmap(host, layout, side); }
    int64_t Bytes(const host::Value& b) { return b.Get("RowBytes").AsInteger() * b.Get("Height").AsInteger(); }
};

// What an operation is measured against: a copy of the bytes it writes into
// existing memory, or, for operations that make their result, into memory
// allocated for the copy.
enum class Baseline { kInPlace, kFresh };

// Runs `operation` per iteration and reports its time against the baseline
// copy of `bytes`; given pixelcore's host, also against one thread. Answers
// the seconds per iteration.
double Measure(benchmark::State& state, size_t bytes, const std::function<void()>& operation,
               Baseline baseline = Baseline::kInPlace, host::Host* pixelcoreHost = nullptr) {
    double total = 0;
    for (auto _ : state) total += Seconds(operation);
    const double perIteration = total / static_cast<double>(state.iterations());
    state.counters["x_memcpy"] =
        perIteration / (baseline == Baseline::kFresh ? FreshCopySeconds(bytes) : MemcpySeconds(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    if (pixelcoreHost != nullptr) ReportOneThread(state, *pixelcoreHost, "RawBitmap", perIteration, operation);
    return perIteration;
}

void Convert(benchmark::State& state, const char* from, const char* to) {
    Session s;
    host::Value source = s.Bitmap(from);
    const host::Value target = s.host.Enum("RawBitmap.RawBitmapFormat", to);
    size_t bytes = static_cast<size_t>(kSide * kSide * source.Call("Convert", {target}).Get("PixelBytes").AsInteger());
    const double seconds = Measure(
        state, bytes, [&] { benchmark::DoNotOptimize(source.Call("Convert", {target})); }, Baseline::kFresh, &s.host);
    // Conversions that write at most half what they read, against reading the source once.
    if (2 * bytes <= size_t(s.Bytes(source)))
        state.counters["x_floor"] = seconds / ReadOnceSeconds(size_t(s.Bytes(source)));
}

void BM_ConvertRGBAToRGB(benchmark::State& state) { Convert(state, "RGBA", "RGB"); }
void BM_ConvertRGBToRGBA(benchmark::State& state) { Convert(state, "RGB", "RGBA"); }
void BM_ConvertRGBToBGR(benchmark::State& state) { Convert(state, "RGB", "BGR"); }
void BM_ConvertRGBAToGA(benchmark::State& state) { Convert(state, "RGBA", "gA"); }
void BM_ConvertRGBToG(benchmark::State& state) { Convert(state, "RGB", "g"); }
void BM_ConvertRGBToRRGGBB(benchmark::State& state) { Convert(state, "RGB", "RRGGBB"); }

// The side is the benchmark's argument (every DrawBitmap and pixman
// benchmark is registered with one): a small side keeps the pixels in the
// caches, so that the arithmetic shows.
int64_t SideOf(const benchmark::State& state) { return state.range(0); }

void DrawBitmap(benchmark::State& state, const char* receiverLayout, const char* sourceLayout = "RGBA") {
    Session s;
    host::Value source = s.Bitmap(sourceLayout, SideOf(state));
    host::Value receiver = s.Bitmap(receiverLayout, SideOf(state));
    Measure(
        state, static_cast<size_t>(s.Bytes(receiver)),
        [&] {
            receiver.Call("DrawBitmap", {source, 0, 0});
        },
        Baseline::kInPlace, &s.host);
}

void BM_DrawBitmapRGBAOverRGB(benchmark::State& state) { DrawBitmap(state, "RGB"); }
void BM_DrawBitmapRGBAOverRGBA(benchmark::State& state) { DrawBitmap(state, "RGBA"); }
void BM_DrawBitmapGAOverRGB(benchmark::State& state) { DrawBitmap(state, "RGB", "gA"); }
void BM_DrawBitmapRRGGBBAAOverRGBA(benchmark::State& state) { DrawBitmap(state, "RGBA", "RRGGBBAA"); }
void BM_DrawBitmapGAOverGA(benchmark::State& state) { DrawBitmap(state, "gA", "gA"); }
void BM_DrawBitmapCMYKAOverCMYKA(benchmark::State& state) { DrawBitmap(state, "CMYKA", "CMYKA"); }

void BM_CloneRGBA(benchmark::State& state) {
    Session s;
    host::Value source = s.Bitmap("RGBA");
    Measure(
        state, static_cast<size_t>(s.Bytes(source)), [&] { benchmark::DoNotOptimize(source.Call("Clone", {false})); },
        Baseline::kFresh, &s.host);
}

void BM_CropWholeRGBA(benchmark::State& state) {
    Session s;
    host::Value source = s.Bitmap("RGBA");
    Measure(
        state, static_cast<size_t>(s.Bytes(source)),
        [&] {
            benchmark::DoNotOptimize(source.Call("Crop", {0, 0, kSide, kSide}));
        },
        Baseline::kFresh, &s.host);
}

void FillRect(benchmark::State& state, const char* layout, uint32_t color) {
    Session s;
    host::Value receiver = s.Bitmap(layout);
    Measure(
        state, static_cast<size_t>(s.Bytes(receiver)),
        [&] {
            receiver.Call("FillRect", {0, 0, kSide, kSide, host::Value::Color(color)});
        },
        Baseline::kInPlace, &s.host);
}

void BM_FillRectOpaque(benchmark::State& state) { FillRect(state, "RGB", 0x00336699); }
void BM_FillRectTranslucent(benchmark::State& state) { FillRect(state, "RGB", 0x80336699); }
void BM_FillRectOpaqueRGBA(benchmark::State& state) { FillRect(state, "RGBA", 0x00336699); }
void BM_FillRectTranslucentRGBA(benchmark::State& state) { FillRect(state, "RGBA", 0x80336699); }

void BM_FillRectAlphaRGBA(benchmark::State& state) {
    Session s;
    host::Value receiver = s.Bitmap("RGBA");
    Measure(
        state, static_cast<size_t>(s.Bytes(receiver)),
        [&] {
            receiver.Call("FillRectAlpha", {0, 0, kSide, kSide, 77});
        },
        Baseline::kInPlace, &s.host);
}

// The peer: pixman compositing the same pixels (a8r8g8b8 OVER x8r8g8b8 and
// a8r8g8b8) and filling, measured against the same copy.
void PixmanOver(benchmark::State& state, pixman_format_code_t receiverFormat) {
    const auto side = static_cast<int>(SideOf(state));
    std::vector<uint32_t> source(static_cast<size_t>(side) * static_cast<size_t>(side)), receiver(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<uint32_t>(i * 2654435761u);
        receiver[i] = static_cast<uint32_t>(i * 40503u);
    }
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, source.data(), 4 * side);
    pixman_image_t* dst = pixman_image_create_bits(receiverFormat, side, side, receiver.data(), 4 * side);
    Measure(state, receiver.size() * 4,
            [&] { pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, side, side); });
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

void BM_PixmanOverX8R8G8B8(benchmark::State& state) { PixmanOver(state, PIXMAN_x8r8g8b8); }
void BM_PixmanOverA8R8G8B8(benchmark::State& state) { PixmanOver(state, PIXMAN_a8r8g8b8); }

void BM_PixmanFill(benchmark::State& state) {
    std::vector<uint32_t> receiver(static_cast<size_t>(kSide * kSide));
    Measure(state, receiver.size() * 4,
            [&] { pixman_fill(receiver.data(), kSide, 32, 0, 0, kSide, kSide, 0xFF336699); });
}

// A uniform bitmap flooded from a corner: the whole of it is traced and recoloured.
void BM_FloodFillUniformRGB(benchmark::State& state) {
    Session s;
    host::Value receiver =
        s.host.Make("RawBitmap", host::Value::Nil(), kSide, kSide, 0, s.host.Enum("RawBitmap.RawBitmapFormat", "RGB"));
    host::Value color = s.host.CallShared("VantorelColors.RGBColor", "From8BitComponents", {10, 20, 30, 255});
    Measure(state, static_cast<size_t>(s.Bytes(receiver)), [&] {
        receiver.Call("FloodFill", {0, 0, 0.0, color, false});
    });
}

void BM_DrawLineAcross(benchmark::State& state) {
    Session s;
    host::Value receiver = s.Bitmap("RGB");
    // The diagonal writes kSide pixels of 3 bytes.
    Measure(state, static_cast<size_t>(kSide * 3), [&] {
        receiver.Call("DrawLine", {0, 0, kSide - 1, kSide - 1, host::Value::Color(0x00FFFFFF)});
    });
}

BENCHMARK(BM_ConvertRGBAToRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertRGBToRGBA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertRGBToBGR)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertRGBAToGA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertRGBToG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertRGBToRRGGBB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloneRGBA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CropWholeRGBA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillRectOpaque)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillRectOpaqueRGBA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillRectTranslucent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillRectTranslucentRGBA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawBitmapRGBAOverRGB)->Arg(kSide)->Arg(1024)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanOverX8R8G8B8)->Arg(kSide)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawBitmapRGBAOverRGBA)->Arg(kSide)->Arg(1024)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanOverA8R8G8B8)->Arg(kSide)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawBitmapGAOverRGB)->Arg(kSide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawBitmapRRGGBBAAOverRGBA)->Arg(kSide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawBitmapGAOverGA)->Arg(kSide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawBitmapCMYKAOverCMYKA)->Arg(kSide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillRectAlphaRGBA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloodFillUniformRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawLineAcross)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
