// BMP import (24-bit, 32-bit, 8-bit palette) and export of 4096 x 4096 images from and to memory, through the
// host, against stb_image and stb_image_write on the same bytes in the same
// binary. The "x_stb" counter is our time as a multiple of stb's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "core/raw_bitmap.h"
#include "host/host.h"

#define STBI_ONLY_BMP
#include "tests/stb_oracle.h"

namespace {

// Every image is 4096 x 4096, so a 24-bit bitmap holds 4096 * 4096 * 3 = 50,331,648 pixel bytes
// and an RGBA one 67,108,864.
constexpr int64_t kSide = 4096;

// A host with pixelcore and bmpcodec loaded, a patterned bitmap, and the BMP our exporter makes of
// it; import and export both start from this one file, so our importer and stb read identical
// bytes.
struct Session {
    host::Host host{BenchmarkHostConfig()};
    host::Value bitmap;
    std::string file;
    explicit Session(bool alpha) {
        host.Load("pixelcore");
        host.Load("bmpcodec");
        bitmap = host.Make("RawBitmap", host::Value::Nil(), kSide, kSide, 0,
                           host.Enum("RawBitmap.RawBitmapFormat", alpha ? "RGBA" : "RGB"));
        auto* r = static_cast<RawBitmapData*>(host.PluginData(bitmap, "RawBitmap"));
        // The loop runs over RowBytes * Height, so any row padding is filled as well; the shifted
        // term keeps rows from repeating.
        for (int64_t i = 0; i < r->RowBytes * r->Height; ++i) r->pixels[i] = uint8_t(i * 7 + (i >> 11));
        // Built before any timing starts, so encoding the input never counts toward a benchmark.
        file = host.New("RawBMPExporter").Call("SaveToString", {bitmap}).AsString();
    }
};

// An 8-bit palette BMP of the benchmark's size: 256 grays in a scrambled
// order, indices in a pattern.
std::string PaletteFile() {
    std::string f;
    // Appends `v` little-endian in `bytes` bytes, as BMP header fields are stored.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
    };
    // Pixel data starts after the 14-byte file header, the 40-byte info header and 256 four-byte
    // palette entries: offset 1078.
    const uint32_t pixels = 14 + 40 + 1024;
    f += "BM";
    // File size: 1078 + 4096 * 4096, with no row padding because 4096 one-byte indices are already
    // a multiple of 4.
    put(pixels + static_cast<uint32_t>(kSide * kSide), 4);
    put(0, 4);
    put(pixels, 4);
    put(40, 4);
    // Width, then height.
    put(static_cast<uint32_t>(kSide), 4);
    put(static_cast<uint32_t>(kSide), 4);
    put(1, 2);
    put(8, 2);
    // Compression, image size, the two resolutions, colours used and important colours, all zero.
    for (int i = 0; i < 6; ++i) put(0, 4);
    // Since 97 is odd, i * 97 & 0xFF visits each of 0..255 once; multiplying by 0x010101 repeats
    // it in three bytes, e.g. i = 1 gives 0x616161.
    for (uint32_t i = 0; i < 256; ++i) put((i * 97u & 0xFF) * 0x010101u, 4);
    for (int64_t i = 0; i < kSide * kSide; ++i) f.push_back(static_cast<char>(i * 13 + (i >> 10)));
    return f;
}

void Import(benchmark::State& state, bool alpha, bool palette = false) {
    Session s(alpha);
    if (palette) s.file = PaletteFile();
    host::Value importer = s.host.New("RawBMPImporter");
    // Wrapped once outside the loop, so only the OpenFromString call is timed.
    host::Value bytes = host::Value::String(s.file, 0);
    MeasureAgainstStb(
        state, [&] { benchmark::DoNotOptimize(importer.Call("OpenFromString", {bytes})); },
        [&] {
            int w, h, n;
            stbi_uc* p = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(s.file.data()), int(s.file.size()), &w,
                                               &h, &n, alpha ? 4 : 3);
            benchmark::DoNotOptimize(p);
            stbi_image_free(p);
        },
        CodecFloorSeconds(s.file.size(), size_t(kSide * kSide * (alpha ? 4 : 3)), false));
}

void Export(benchmark::State& state, bool alpha) {
    Session s(alpha);
    host::Value exporter = s.host.New("RawBMPExporter");
    auto* r = static_cast<RawBitmapData*>(s.host.PluginData(s.bitmap, "RawBitmap"));
    auto save = [&] { benchmark::DoNotOptimize(exporter.Call("SaveToString", {s.bitmap})); };
    MeasureAgainstStb(
        state, save,
        [&] {
            std::string out;
            // stb writes straight from the bitmap's pixel buffer, the same bytes our exporter
            // reads.
            stbi_write_bmp_to_func(AppendBytes, &out, int(kSide), int(kSide), alpha ? 4 : 3, r->pixels);
            benchmark::DoNotOptimize(out.data());
        },
        CodecFloorSeconds(size_t(r->RowBytes * r->Height), s.file.size(), true));
    // ours_ms / 1000 turns the per-iteration milliseconds back into seconds for the one-thread
    // ratio.
    ReportOneThread(state, s.host, "RawBMPExporter", state.counters["ours_ms"] / 1000, save);
}

void BM_BmpImport24(benchmark::State& state) { Import(state, false); }
void BM_BmpImport32(benchmark::State& state) { Import(state, true); }
void BM_BmpImport8(benchmark::State& state) { Import(state, false, true); }
void BM_BmpExport24(benchmark::State& state) { Export(state, false); }
void BM_BmpExport32(benchmark::State& state) { Export(state, true); }

BENCHMARK(BM_BmpImport24)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BmpImport32)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BmpImport8)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BmpExport24)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BmpExport32)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
