// TGA import and export of 4096 x 4096 photo-like images (smooth colours,
// noise and short runs), raw and run-length, from and to memory, through the
// host, against stb_image and stb_image_write on the same bytes in the same
// binary. The "x_stb" counter is our time as a multiple of stb's, "x_floor"
// as a multiple of reading the input once and writing the output once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>

#include "bench/bench_host.h"
#include "core/raw_bitmap.h"
#include "host/host.h"

#define STBI_ONLY_TGA
#include "tests/stb_oracle.h"

namespace {

// Width and height of every test image: 4096 x 4096 pixels is 50,331,648 bytes as RGB and
// 67,108,864 as RGBA.
constexpr int64_t kSide = 4096;

// Each benchmark builds its own Session: a host with the codec plugins loaded, one filled bitmap,
// and that bitmap exported as TGA bytes with the chosen run-length setting. Import reads those
// bytes; Export writes the bitmap again.
struct Session {
    host::Host host{BenchmarkHostConfig()};
    host::Value bitmap;
    std::string file;
    Session(bool alpha, bool rle) {
        // The plugins are loaded before any of their classes is made by name below.
        host.Load("pixelcore");
        host.Load("ifacedecl");
        host.Load("tgacodec");
        bitmap = host.Make("RawBitmap", host::Value::Nil(), kSide, kSide, 0,
                           host.Enum("RawBitmap.RawBitmapFormat", alpha ? "RGBA" : "RGB"));
        auto* r = static_cast<RawBitmapData*>(host.PluginData(bitmap, "RawBitmap"));
        // Smooth colours with noise; about four pixels in ten repeat their left neighbour.
        std::mt19937 rng(3);
        for (int64_t y = 0; y < kSide; ++y) {
            uint8_t* row = r->pixels + y * r->RowBytes;
            for (int64_t x = 0; x < kSide; ++x) {
                uint8_t* p = row + x * r->PixelBytes;
                // rng() % 10 < 4 holds for four of its ten values. The first pixel of a row is
                // always generated, because it has no left neighbour.
                if (x > 0 && rng() % 10 < 4) {
                    // Copies all PixelBytes of the left pixel, which builds the short runs that
                    // run-length coding can use.
                    std::copy(p - r->PixelBytes, p, p);
                    continue;
                }
                // For x = 100, y = 64 and c = 2 the value is 6 + 2 * 3 + (0..7), so 12 to 19.
                // Larger sums wrap modulo 256 when cast to uint8_t.
                for (int64_t c = 0; c < r->PixelBytes; ++c) p[c] = uint8_t((x >> 4) + (y >> 5) * (c + 1) + rng() % 8);
            }
        }
        host::Value exporter = host.New("RawTgaExporter");
        exporter.Set("RLECompressed", rle);
        // Holds the exported file. Import decodes it, and Export uses its length as the output
        // size of the floor.
        file = exporter.Call("SaveToString", {bitmap}).AsString();
    }
};

void Import(benchmark::State& state, bool alpha, bool rle) {
    Session s(alpha, rle);
    host::Value importer = s.host.New("RawTgaImporter");
    // Built once before measuring, so each timed call reuses the same String value.
    host::Value bytes = host::Value::String(s.file, 0);
    MeasureAgainstStb(
        state, [&] { benchmark::DoNotOptimize(importer.Call("OpenFromString", {bytes})); },
        [&] {
            int w, h, n;
            stbi_uc* p = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(s.file.data()), int(s.file.size()), &w,
                                               &h, &n, alpha ? 4 : 3);
            benchmark::DoNotOptimize(p);
            // Freed every iteration, so decoded images of up to 64 MiB do not pile up across the
            // five iterations.
            stbi_image_free(p);
        },
        CodecFloorSeconds(s.file.size(), size_t(kSide * kSide * (alpha ? 4 : 3)), false));
}

void Export(benchmark::State& state, bool alpha, bool rle) {
    Session s(alpha, rle);
    host::Value exporter = s.host.New("RawTgaExporter");
    // Uses the same run-length setting that Session used for the file.
    exporter.Set("RLECompressed", rle);
    auto* r = static_cast<RawBitmapData*>(s.host.PluginData(s.bitmap, "RawBitmap"));
    // stb_image_write reads this global at write time, so it is set before MeasureAgainstStb runs.
    stbi_write_tga_with_rle = rle ? 1 : 0;
    auto save = [&] { benchmark::DoNotOptimize(exporter.Call("SaveToString", {s.bitmap})); };
    MeasureAgainstStb(
        state, save,
        [&] {
            std::string out;
            // AppendBytes is handed &out and receives each chunk stb emits into it.
            stbi_write_tga_to_func(AppendBytes, &out, int(kSide), int(kSide), alpha ? 4 : 3, r->pixels);
            benchmark::DoNotOptimize(out.data());
        },
        CodecFloorSeconds(size_t(r->RowBytes * r->Height), s.file.size(), true));
    // Reads the ours_ms counter that MeasureAgainstStb has just set, so it must follow that call;
    // dividing by 1000 turns milliseconds into seconds.
    ReportOneThread(state, s.host, "RawTgaExporter", state.counters["ours_ms"] / 1000, save);
}

void BM_TgaImport24Raw(benchmark::State& state) { Import(state, false, false); }
void BM_TgaImport32Raw(benchmark::State& state) { Import(state, true, false); }
void BM_TgaImport24Rle(benchmark::State& state) { Import(state, false, true); }
void BM_TgaImport32Rle(benchmark::State& state) { Import(state, true, true); }
void BM_TgaExport24Raw(benchmark::State& state) { Export(state, false, false); }
void BM_TgaExport32Raw(benchmark::State& state) { Export(state, true, false); }
void BM_TgaExport24Rle(benchmark::State& state) { Export(state, false, true); }
void BM_TgaExport32Rle(benchmark::State& state) { Export(state, true, true); }

// Each case runs exactly five iterations and reports in milliseconds.
BENCHMARK(BM_TgaImport24Raw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TgaImport32Raw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TgaImport24Rle)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TgaImport32Rle)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TgaExport24Raw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TgaExport32Raw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TgaExport24Rle)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TgaExport32Rle)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
