// Radiance import and export of a 4096 x 4096 photo-like image (run-length
// scanlines) from and to memory, through the host, against stb_image's
// stbi_loadf and stb_image_write's stbi_write_hdr_to_func on the same bytes
// in the same binary. "x_stb" is our time as a multiple of stb's; for the
// 8-bit import "x_stb_curve" compares with stb's floats put through the
// same clamp, curve and rounding in a plain loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "core/raw_bitmap.h"
#include "host/host.h"

#define STBI_ONLY_HDR
#include "tests/stb_oracle.h"

namespace {

// An int, the type stb's width and height parameters take.
constexpr int kSide = 4096;

// Smooth linear values with noise and short flat stretches, some above 1.
std::vector<float> PhotoLike() {
    // Three floats per pixel: 4096 * 4096 * 3 * 4 bytes, 192 MiB.
    std::vector<float> v(size_t(kSide) * kSide * 3);
    // A fixed seed, so every run encodes the same picture.
    std::mt19937 rng(8);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < 3; ++c) {
                // With chance 4 in 10 a sample copies the same channel of the pixel to its left
                // (p[-3]), making flat runs; otherwise it is a ramp plus noise of 0..15/400, e.g.
                // x = y = 4095, c = 2 gives (4095 + 12285) / 6000 = 2.73, above 1.
                float* p = &v[(size_t(y) * kSide + x) * 3 + c];
                *p = (x > 0 && rng() % 10 < 4) ? p[-3] : float(x + y * (c + 1)) / 6000.0f + float(rng() % 16) / 400.0f;
            }
    return v;
}

// Holds the linear floats and stb's Radiance encoding of them: the file our importer and stb_image
// both read, and the floats stb_image_write exports from.
struct Session {
    host::Host host{BenchmarkHostConfig()};
    std::vector<float> linear = PhotoLike();
    std::string file;
    Session() {
        host.Load("pixelcore");
        host.Load("hdrcodec");
        stbi_write_hdr_to_func(AppendBytes, &file, kSide, kSide, 3, linear.data());
    }
};

// Clamps to 0..1, uses a linear segment below 0.0031308 and the power curve above it, then scales
// to 255; e.g. v = 0.5 gives 0.5^(1/1.8) = 0.6804, times 1.055 minus 0.055 = 0.6628, times 255 =
// 169.0, so 169.
uint8_t Curve8(float v) {
    float e = v <= 0.0f        ? 0.0f
              : v >= 1.0f      ? 1.0f
              : v < 0.0031308f ? v * 12.92f
                               : std::pow(v, 1.0f / 1.8f) * 1.055f - 0.055f;
    // Rounds, then keeps the result within 0..255 before the narrowing cast.
    return uint8_t(std::fmin(std::fmax(std::round(e * 255.0f), 0.0f), 255.0f));
}

void Import(benchmark::State& state, const char* format) {
    Session s;
    host::Value importer = s.host.New("RawHDRImporter");
    host::Value bytes = host::Value::String(s.file, 0);
    host::Value which = s.host.Enum("RawHDRImporter.ImportFormat", format);
    // Running totals over all iterations; the ratios below are taken from them.
    double ours = 0, stb = 0, stbCurve = 0;
    std::vector<uint8_t> out(size_t(kSide) * kSide * 3);
    for (auto _ : state) {
        ours += Seconds([&] { benchmark::DoNotOptimize(importer.Call("OpenFromString", {bytes, which})); });
        // Declared outside stb's timed lambda, so the curve pass can read the floats and they can
        // be freed untimed.
        float* floats = nullptr;
        stb += Seconds([&] {
            int w, h, n;
            floats = stbi_loadf_from_memory(reinterpret_cast<const stbi_uc*>(s.file.data()), int(s.file.size()), &w, &h,
                                            &n, 3);
            benchmark::DoNotOptimize(floats);
        });
        // Timed on its own, so "x_stb" compares with decoding alone and "x_stb_curve" with
        // decoding plus the 8-bit conversion.
        stbCurve += Seconds([&] {
            for (size_t i = 0; i < out.size(); ++i) out[i] = Curve8(floats[i]);
            benchmark::DoNotOptimize(out.data());
        });
        stbi_image_free(floats);
    }
    state.counters["x_stb"] = ours / stb;
    state.counters["x_stb_curve"] = ours / (stb + stbCurve);
    state.counters["ours_ms"] = ours * 1000 / double(state.iterations());
    // Bytes per sample of the import format: RGB 1, RRGGBB 2, otherwise (RGBf) 4; e.g. RRGGBB
    // writes 4096 * 4096 * 3 * 2 = 100,663,296 bytes.
    const size_t sampleBytes = std::string(format) == "RGB" ? 1 : std::string(format) == "RRGGBB" ? 2 : 4;
    const double floor = CodecFloorSeconds(s.file.size(), size_t(kSide) * kSide * 3 * sampleBytes, false);
    state.counters["x_floor"] = ours / double(state.iterations()) / floor;
    state.counters["floor_ms"] = floor * 1000;
    ReportOneThread(state, s.host, "RawHDRImporter", ours / double(state.iterations()), [&] {
        benchmark::DoNotOptimize(importer.Call("OpenFromString", {bytes, which}));
    });
}

void Export(benchmark::State& state, const char* layout) {
    Session s;
    // The bitmap: the 8-bit import of the same picture, or its floats.
    host::Value importer = s.host.New("RawHDRImporter");
    // RGBf exports a bitmap of floats; any other layout exports the 8-bit RGB import.
    const bool floats = std::string(layout) == "RGBf";
    host::Value bitmap = importer.Call(
        "OpenFromString",
        {host::Value::String(s.file, 0), s.host.Enum("RawHDRImporter.ImportFormat", floats ? "RGBf" : "RGB")});
    host::Value exporter = s.host.New("RawHDRExporter");
    // One untimed export gives the file size the floor must write into a String.
    const size_t fileBytes = exporter.Call("SaveToString", {bitmap}).AsString().size();
    auto save = [&] { benchmark::DoNotOptimize(exporter.Call("SaveToString", {bitmap})); };
    MeasureAgainstStb(
        state, save,
        [&] {
            std::string out;
            // stb always writes the original floats, whichever layout our bitmap has.
            stbi_write_hdr_to_func(AppendBytes, &out, kSide, kSide, 3, s.linear.data());
            benchmark::DoNotOptimize(out.data());
        },
        CodecFloorSeconds(size_t(kSide) * kSide * 3 * (floats ? 4 : 1), fileBytes, true));
    ReportOneThread(state, s.host, "RawHDRExporter", state.counters["ours_ms"] / 1000, save);
}

void BM_HdrImportRGB(benchmark::State& state) { Import(state, "RGB"); }
void BM_HdrImportRRGGBB(benchmark::State& state) { Import(state, "RRGGBB"); }
void BM_HdrImportRGBf(benchmark::State& state) { Import(state, "RGBf"); }
void BM_HdrExportRGB(benchmark::State& state) { Export(state, "RGB"); }
void BM_HdrExportRGBf(benchmark::State& state) { Export(state, "RGBf"); }

// Three iterations each, because a single pass over these images is long.
BENCHMARK(BM_HdrImportRGB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HdrImportRRGGBB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HdrImportRGBf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HdrExportRGB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HdrExportRGBf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
