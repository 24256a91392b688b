// What the benchmarks share: the host configuration they run under (the
// plugins' own speed is measured, so the host keeps no quarantine of released
// storage, which would turn every large allocation into fresh pages; every
// other check stays), a stopwatch, and a byte sink for stb's writers.
#ifndef BENCH_BENCH_HOST_H
#define BENCH_BENCH_HOST_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/raw_bitmap.h"
#include "host/host.h"

// Seconds `work` takes.
inline double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of a few copies of `bytes` bytes into existing memory.
inline double MemcpySeconds(size_t bytes) {
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        best = std::min(best, Seconds([&] { std::memcpy(to.data(), from.data(), bytes); }));
        benchmark::DoNotOptimize(to.data());
    }
    return best;
}

// The fastest of a few copies into freshly allocated memory: the baseline of
// operations that make their result, which pay for first touching new pages
// (zeroed, as the host gives a new bitmap's memory).
inline double FreshCopySeconds(size_t bytes) {
    std::vector<uint8_t> from(bytes, 1);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        best = std::min(best, Seconds([&] {
                            auto* to = static_cast<uint8_t*>(std::calloc(bytes, 1));
                            std::memcpy(to, from.data(), bytes);
                            benchmark::DoNotOptimize(to);
                            std::free(to);
                        }));
    }
    return best;
}

// Input of `bytes` bytes as 64-bit words, and one read of it: their sum.
inline std::vector<uint64_t> FloorInput(size_t bytes) {
    return std::vector<uint64_t>((bytes + 7) / 8, 0x0102030405060708u);
}
inline uint64_t ReadAll(const std::vector<uint64_t>& input) {
    uint64_t sum = 0;
    for (uint64_t word : input) sum += word;
    benchmark::DoNotOptimize(sum);
    return sum;
}

// The fastest of a few reads of `bytes` bytes: the least an operation that
// reads a whole bitmap can cost.
inline double ReadOnceSeconds(size_t bytes) {
    const std::vector<uint64_t> input = FloorInput(bytes);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) best = std::min(best, Seconds([&] { ReadAll(input); }));
    return best;
}

// The least a codec call can cost: reading `inputBytes` once, writing
// `outputBytes` once into freshly allocated memory (its pages touched for the
// first time, as a new bitmap's or an output buffer's are) and, for an
// export to a String, copying those bytes into a new host String. The
// fastest of a few runs.
inline double CodecFloorSeconds(size_t inputBytes, size_t outputBytes, bool makesString) {
    const std::vector<uint64_t> input = FloorInput(inputBytes);
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        best = std::min(best, Seconds([&] {
                            const char fill = static_cast<char>(ReadAll(input) & 0x7F);
                            if (makesString) {
                                // Written once into fresh memory, then copied into the String.
                                const std::string output(outputBytes, fill);
                                benchmark::DoNotOptimize(host::Value::String(output, 0));
                            } else {
                                auto* output = static_cast<char*>(std::malloc(outputBytes));
                                std::memset(output, fill, outputBytes);
                                benchmark::DoNotOptimize(output);
                                std::free(output);
                            }
                        }));
    }
    return best;
}

// Runs our operation and stb's once per iteration each: "x_stb" is our time
// as a multiple of stb's, "ours_ms" ours per iteration; with a floor
// (CodecFloorSeconds), "x_floor" is our time as a multiple of it.
inline void MeasureAgainstStb(benchmark::State& state, const std::function<void()>& ours,
                              const std::function<void()>& stb, double floorSeconds = 0) {
    double oursSeconds = 0, stbSeconds = 0;
    for (auto _ : state) {
        oursSeconds += Seconds(ours);
        stbSeconds += Seconds(stb);
    }
    state.counters["x_stb"] = oursSeconds / stbSeconds;
    state.counters["ours_ms"] = oursSeconds * 1000 / double(state.iterations());
    if (floorSeconds > 0) {
        state.counters["x_floor"] = oursSeconds / double(state.iterations()) / floorSeconds;
        state.counters["floor_ms"] = floorSeconds * 1000;
    }
}

// Times `op` with the deliverable behind `className` kept to one thread (its
// shared Threads set to 1, then back to the default) and reports
// "x_one_thread": `secondsPerRun` with every core as a multiple of that, and
// "amdahl_8": what Amdahl's law predicts for 8 cores from the parallel part
// these two times imply (threads = the default count).
inline void ReportOneThread(benchmark::State& state, host::Host& h, const char* className, double secondsPerRun,
                            const std::function<void()>& op) {
    const int64_t threads = h.CallShared(className, "Threads").AsInteger();
    h.CallShared(className, "Threads=", {host::Value(int64_t(1))});
    double one = 1e9;
    for (int i = 0; i < 2; ++i) one = std::min(one, Seconds(op));
    h.CallShared(className, "Threads=", {host::Value(int64_t(0))});
    const double ratio = secondsPerRun / one;
    state.counters["x_one_thread"] = ratio;
    if (threads > 1) {
        // ratio = s + (1 - s) / threads, so the serial part s is:
        const double serial = std::clamp((ratio - 1.0 / double(threads)) / (1.0 - 1.0 / double(threads)), 0.0, 1.0);
        state.counters["amdahl_8"] = serial + (1.0 - serial) / 8.0;
    }
}

// stb_image_write's callback: appends to the std::string behind `context`.
inline void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

// A side x side bitmap of the layout whose bytes follow a fixed pattern.
inline host::Value PatternedBitmap(host::Host& h, const char* layout, int64_t side) {
    host::Value b = h.Make("RawBitmap", host::Value::Nil(), side, side, 0, h.Enum("RawBitmap.RawBitmapFormat", layout));
    auto* r = static_cast<RawBitmapData*>(h.PluginData(b, "RawBitmap"));
    for (int64_t i = 0; i < r->RowBytes * r->Height; ++i) r->pixels[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    return b;
}

inline host::HostConfig BenchmarkHostConfig() {
    host::HostConfig config;
    config.strict.quarantine = false;
    return config;
}

#endif
