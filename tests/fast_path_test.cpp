// The whole-row fast paths against the straightforward routines: the same
// operations on the same random bitmaps, with pixelcore loaded normally, with
// $RAWBITMAP_VECTOR_BYTES=16 (baseline vectors only) and with
// $RAWBITMAP_REFERENCE_PATHS=1, must leave identical bytes,
// padding and untouched pixels included. Plus the arithmetic identities the
// fast paths rest on, over their whole domains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>

#include "codecsupport/bgr_rows.h"
#include "hdr/hdr_curves.h"
#include "host/host.h"
#include "tests/pixel_helpers.h"

using host::Value;

namespace {

constexpr const char* kLayouts[] = {"g",          "gA",     "Ag",       "RGB",  "BGR",  "RGBA", "ARGB",  "BGRA",
                                    "ABGR",       "RGBX",   "XRGB",     "BGRX", "XBGR", "CMYK", "CMYKA", "CCMMYYKK",
                                    "CCMMYYKKAA", "RRGGBB", "RRGGBBAA", "gg",   "ggAA", "RGBf"};

// Everything a scenario leaves behind: one byte string per result, named.
using Outcome = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The ways pixelcore can run: its fast paths with the widest vectors the
// processor has, its fast paths with the baseline vectors, its reference
// routines.
enum class Paths { kFast, kBaselineVectors, kReference };

using Scenario = std::function<void(host::Host&, Outcome&)>;

// Runs the scenario on a fresh host with the given paths, the deliverables
// loaded and each kept to `threads` threads, and checks the host's
// accounting afterwards.
Outcome RunScenario(Paths paths, const Scenario& scenario, int64_t threads = 1,
                    const std::vector<const char*>& deliverables = {"pixelcore"}) {
    setenv("RAWBITMAP_REFERENCE_PATHS", paths == Paths::kReference ? "1" : "0", 1);
    setenv("RAWBITMAP_VECTOR_BYTES", paths == Paths::kBaselineVectors ? "16" : "0", 1);
    // Bitmaps of 32768 pixels and more split, and codecs take 65536 pixels
    // in hand at a time (pixel operations split from 2^20 pixels otherwise,
    // codecs from 2^17), so that the scenarios stay small and yet reach
    // several chunks.
    setenv("RAWBITMAP_SPLIT_PIXELS", "32768", 1);
    Outcome outcome;
    {
        host::Host h;
        for (const char* deliverable : deliverables) {
            h.Load(deliverable);
            // The class through which the deliverable's thread count is set.
            const std::string name = deliverable;
            const char* threadsClass = name == "pixelcore"  ? "RawBitmap"
                                       : name == "hdrcodec" ? "RawHDRExporter"
                                       : name == "tgacodec" ? "RawTgaExporter"
                                                            : nullptr;
            if (threadsClass == nullptr) continue;
            h.CallShared(threadsClass, "Threads=", {Value(threads)});
            EXPECT_EQ(h.CallShared(threadsClass, "Threads").AsInteger(), threads);
        }
        scenario(h, outcome);
        EXPECT_EQ(h.Counts().liveObjects, 0);
        EXPECT_EQ(h.Faults(), std::vector<std::string>{});
    }
    unsetenv("RAWBITMAP_REFERENCE_PATHS");
    unsetenv("RAWBITMAP_VECTOR_BYTES");
    unsetenv("RAWBITMAP_SPLIT_PIXELS");
    return outcome;
}

void ExpectSameBytes(const Outcome& fast, const Outcome& reference) {
    ASSERT_EQ(fast.size(), reference.size());
    for (size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i].first, reference[i].first);
        if (fast[i].second == reference[i].second) continue;
        size_t at = 0;
        while (at < fast[i].second.size() && at < reference[i].second.size() &&
               fast[i].second[at] == reference[i].second[at])
            ++at;
        ADD_FAILURE() << fast[i].first << ": first difference at byte " << at << " of " << fast[i].second.size();
    }
}

// Both kinds of fast paths against the reference, on one thread.
void ExpectSame(const Scenario& scenario) {
    const Outcome reference = RunScenario(Paths::kReference, scenario);
    {
        SCOPED_TRACE("widest vectors");
        ExpectSameBytes(RunScenario(Paths::kFast, scenario), reference);
    }
    {
        SCOPED_TRACE("baseline vectors");
        ExpectSameBytes(RunScenario(Paths::kBaselineVectors, scenario), reference);
    }
}

// The fast paths split into bands on 2 and 3 threads against the reference
// on one.
void ExpectSameOnThreads(const Scenario& scenario, const std::vector<const char*>& deliverables) {
    const Outcome reference = RunScenario(Paths::kReference, scenario, 1, deliverables);
    for (int64_t threads : {2, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ExpectSameBytes(RunScenario(Paths::kFast, scenario, threads, deliverables), reference);
    }
}

// A bitmap of random bytes with padded rows; where the layout has alpha,
// a third of the alpha samples are 0 and a third fully opaque.
Value RandomBitmap(host::Host& h, const char* layout, int64_t width, int64_t height, int64_t padding,
                   std::mt19937& random) {
    Value probe = MakeBitmap(h, layout, 1, 1);
    const int64_t pixelBytes = Record(h, probe)->PixelBytes;
    Value b = MakeBitmap(h, layout, width, height, width * pixelBytes + padding);
    RawBitmapData* r = Record(h, b);
    for (int64_t i = 0; i < r->RowBytes * r->Height; ++i) r->pixels[i] = static_cast<uint8_t>(random());
    if (r->IsFloatPixelMap) {
        for (int64_t y = 0; y < height; ++y)
            for (int64_t i = 0; i < 3 * width; ++i) {
                const float f = static_cast<float>(random() % 1200) / 1000.0f - 0.1f;
                std::memcpy(r->pixels + y * r->RowBytes + 4 * i, &f, 4);
            }
    }
    if (r->HasAlphaChannel) {
        const int sampleBytes = r->Depth / 8;
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) {
                const unsigned pick = random() % 3;
                if (pick == 2) continue;
                std::memset(r->pixels + y * r->RowBytes + x * pixelBytes + r->alphaOffset, pick == 0 ? 0 : 0xFF,
                            static_cast<size_t>(sampleBytes));
            }
    }
    return b;
}

TEST(FastPaths, ConvertGivesTheBytesOfTheStepsForEveryPair) {
    auto scenario = [](host::Host& h, Outcome& out) {
        std::mt19937 random(1213);
        for (const char* from : kLayouts)
            for (const char* to : kLayouts) {
                const int64_t width = 1 + 2 * static_cast<int64_t>(random() % 34);
                const int64_t height = 1 + static_cast<int64_t>(random() % 4);
                Value source = RandomBitmap(h, from, width, height, static_cast<int64_t>(random() % 5), random);
                Value result = source.Call("Convert", {h.Enum("RawBitmap.RawBitmapFormat", to)});
                out.push_back(
                    {std::string(from) + " to " + to, result.IsNil() ? std::vector<uint8_t>{} : AllBytes(h, result)});
            }
    };
    ExpectSame(scenario);
}

// Receivers and sources of every layout pair, drawn at offsets that clip on
// each side (or miss), with padded rows on both; then once more with a large
// overlap, so that every pair blends a few hundred pixels.
TEST(FastPaths, DrawBitmapGivesTheBytesOfTheRowCopiersForEveryPair) {
    auto scenario = [](host::Host& h, Outcome& out) {
        std::mt19937 random(77);
        for (const char* receiverLayout : kLayouts)
            for (const char* sourceLayout : kLayouts)
                for (int round = 0; round < 2; ++round) {
                    const int64_t least = round == 0 ? 1 : 40;
                    auto size = [&](int64_t most) {
                        return least + static_cast<int64_t>(random() % (most - least + 1));
                    };
                    const int64_t rw = size(67), rh = round == 0 ? size(5) : 8, sw = size(67),
                                  sh = round == 0 ? size(5) : 8;
                    Value receiver =
                        RandomBitmap(h, receiverLayout, rw, rh, static_cast<int64_t>(random() % 5), random);
                    Value source = RandomBitmap(h, sourceLayout, sw, sh, static_cast<int64_t>(random() % 5), random);
                    const int64_t x = round == 0 ? static_cast<int64_t>(random() % static_cast<uint32_t>(rw + sw)) - sw
                                                 : static_cast<int64_t>(random() % 9) - 4;
                    const int64_t y = round == 0 ? static_cast<int64_t>(random() % static_cast<uint32_t>(rh + sh)) - sh
                                                 : static_cast<int64_t>(random() % 3) - 1;
                    receiver.Call("DrawBitmap", {source, x, y});
                    out.push_back(
                        {std::string(sourceLayout) + " onto " + receiverLayout + " round " + std::to_string(round),
                         AllBytes(h, receiver)});
                }
    };
    ExpectSame(scenario);
}

// Rectangles that clip on each side, in opaque, fully transparent and
// translucent colours, then an alpha-only rectangle, over every layout with
// padded rows.
TEST(FastPaths, FillRectAndFillRectAlphaGiveTheBytesOfDrawingEachPixel) {
    auto scenario = [](host::Host& h, Outcome& out) {
        std::mt19937 random(5150);
        for (const char* layout : kLayouts)
            for (uint32_t transparency : {0u, 255u, 1u, 128u, 200u}) {
                const int64_t w = 1 + static_cast<int64_t>(random() % 67), ht = 1 + static_cast<int64_t>(random() % 6);
                Value b = RandomBitmap(h, layout, w, ht, static_cast<int64_t>(random() % 5), random);
                const int64_t x = static_cast<int64_t>(random() % static_cast<uint32_t>(w + 4)) - 2;
                const int64_t y = static_cast<int64_t>(random() % static_cast<uint32_t>(ht + 2)) - 1;
                const int64_t fw = static_cast<int64_t>(random() % static_cast<uint32_t>(w + 3));
                const int64_t fh = static_cast<int64_t>(random() % static_cast<uint32_t>(ht + 2));
                const uint32_t color = transparency << 24 | (static_cast<uint32_t>(random()) & 0xFFFFFF);
                b.Call("FillRect", {x, y, fw, fh, Value::Color(color)});
                b.Call("FillRect", {0, 0, w, ht, Value::Color(color)});
                b.Call("FillRectAlpha", {y, x, fh, fw, static_cast<int64_t>(transparency ^ 0x5A)});
                out.push_back({std::string(layout) + " transparency " + std::to_string(transparency), AllBytes(h, b)});
            }
    };
    ExpectSame(scenario);
}

// Large rectangles over layouts with alpha, where the fill tables every
// (value, alpha) pair first.
TEST(FastPaths, LargeTranslucentFillsOverAlphaGiveTheBytesOfDrawingEachPixel) {
    auto scenario = [](host::Host& h, Outcome& out) {
        std::mt19937 random(262144);
        for (const char* layout : {"gA", "Ag", "RGBA", "ARGB", "BGRA", "ABGR"})
            for (uint32_t transparency : {1u, 77u, 255u}) {
                Value b = RandomBitmap(h, layout, 600, 450, 3, random);
                const uint32_t color = transparency << 24 | (static_cast<uint32_t>(random()) & 0xFFFFFF);
                b.Call("FillRect", {-3, 1, 700, 500, Value::Color(color)});
                out.push_back({std::string(layout) + " transparency " + std::to_string(transparency), AllBytes(h, b)});
            }
    };
    ExpectSame(scenario);
}

// Bitmaps big enough to be split into three bands of rows (odd sizes,
// padded rows): conversions through row routines and through the steps,
// DrawBitmap through every kind of path (a bitmap onto itself too, which
// stays in order), fills opaque and translucent, alpha fills, Fill with and
// without masks, Clone and Crop.
TEST(Bands, BigOperationsOnSeveralThreadsGiveTheBytesOfOne) {
    constexpr int64_t kWidth = 613, kHeight = 331;  // 202,903 pixels: three bands (see RunScenario)
    auto scenario = [](host::Host& h, Outcome& out) {
        std::mt19937 random(2027);
        for (const char* from : {"RGBA", "gA", "CMYKA", "RRGGBBAA", "RGBf", "BGRX", "g"})
            for (const char* to : {"RGB", "g", "RGBA", "CMYK", "RRGGBB"}) {
                Value source = RandomBitmap(h, from, kWidth, kHeight, 3, random);
                Value result = source.Call("Convert", {h.Enum("RawBitmap.RawBitmapFormat", to)});
                out.push_back({std::string("convert ") + from + " to " + to,
                               result.IsNil() ? std::vector<uint8_t>{} : AllBytes(h, result)});
            }
        const std::pair<const char*, const char*> pairs[] = {
            {"RGBA", "RGB"},  {"RGBA", "BGRA"},         {"gA", "RGB"},    {"gA", "gA"},     {"CMYKA", "CMYKA"},
            {"ARGB", "ABGR"}, {"RRGGBBAA", "RRGGBBAA"}, {"RGBf", "RGBf"}, {"ggAA", "ggAA"}, {"g", "RGBA"}};
        for (const auto& [from, onto] : pairs) {
            Value receiver = RandomBitmap(h, onto, kWidth, kHeight, 1, random);
            Value source = RandomBitmap(h, from, kWidth - 3, kHeight + 5, 2, random);
            receiver.Call("DrawBitmap", {source, int64_t(-2), int64_t(4)});
            receiver.Call("DrawBitmap", {receiver, int64_t(3), int64_t(2)});
            out.push_back({std::string("draw ") + from + " onto " + onto, AllBytes(h, receiver)});
        }
        for (const char* layout : {"RGBA", "gA", "RGB", "CMYK", "RRGGBBAA", "ggAA"})
            for (uint32_t transparency : {0u, 90u}) {
                Value b = RandomBitmap(h, layout, kWidth, kHeight, 2, random);
                const uint32_t color = transparency << 24 | (static_cast<uint32_t>(random()) & 0xFFFFFF);
                b.Call("FillRect", {int64_t(-1), int64_t(2), kWidth, kHeight, Value::Color(color)});
                b.Call("FillRectAlpha", {int64_t(5), int64_t(0), kWidth - 7, kHeight, int64_t(transparency)});
                out.push_back(
                    {std::string("fill ") + layout + " transparency " + std::to_string(transparency), AllBytes(h, b)});
            }
        // Fill with no mask, a toned rectangle mask and a bitmap mask (whose
        // partly open samples blend), in a translucent colour.
        Value gray = RandomBitmap(h, "g", kWidth, kHeight, 1, random);
        const Value masks[] = {Value::Nil(),
                               h.Make("RawBitmapMask", int64_t(7), int64_t(9), int64_t(500), int64_t(300), int64_t(90)),
                               h.Make("RawBitmapMask", gray)};
        const Value color = h.CallShared("VantorelColors.RGBColor", "From8BitComponents",
                                         {int64_t(200), int64_t(30), int64_t(99), int64_t(140)});
        // Copies: Clone as it is and with alpha added, Crop.
        for (const char* layout : {"RGB", "RRGGBB", "CMYK"}) {
            Value b = RandomBitmap(h, layout, kWidth, kHeight, 3, random);
            out.push_back({std::string("clone ") + layout, AllBytes(h, b.Call("Clone", {false}))});
            out.push_back({std::string("clone with alpha ") + layout, AllBytes(h, b.Call("Clone", {true}))});
            out.push_back({std::string("crop ") + layout,
                           AllBytes(h, b.Call("Crop", {int64_t(3), int64_t(5), kWidth - 4, kHeight - 9}))});
        }
        for (const char* layout : {"RGBA", "gA", "RGB", "RRGGBB"})
            for (size_t k = 0; k < std::size(masks); ++k) {
                Value b = RandomBitmap(h, layout, kWidth, kHeight, 2, random);
                b.Call("Fill", {color, masks[k]});
                out.push_back({std::string("mask fill ") + layout + " mask " + std::to_string(k), AllBytes(h, b)});
            }
    };
    ExpectSameOnThreads(scenario, {"pixelcore"});
}

// Radiance exports from every layout the exporter takes, and imports of
// them in every format, on several threads and through the fast codes
// against the straightforward curve on one. The floats include what the
// curve clamps, NaN, negatives and values too small for RGBE.
TEST(Bands, HdrCodingOnSeveralThreadsGivesTheBytesOfTheCurveOnOne) {
    constexpr int64_t kWidth = 613, kHeight = 331;
    auto scenario = [](host::Host& h, Outcome& out) {
        std::mt19937 random(1986);
        Value exporter = h.New("RawHDRExporter"), importer = h.New("RawHDRImporter");
        for (const char* layout : {"RGB", "BGRA", "g", "gA", "RRGGBB", "gg", "RGBf"}) {
            Value b = RandomBitmap(h, layout, kWidth, kHeight, 4, random);
            RawBitmapData* r = Record(h, b);
            if (r->IsFloatPixelMap) {
                const float special[] = {0.0f,     -0.5f, 1.0f,  0.04045f, 0.0404499f, 1e-35f, 1.3e-31f,
                                         1.2e-31f, 7e30f, 12.5f, 2.0f,     0.999999f,  1e-32f, std::nanf("")};
                for (int64_t y = 0; y < kHeight; y += 7)
                    for (int64_t i = 0; i < 3 * kWidth; ++i) {
                        const float f = special[random() % std::size(special)];
                        std::memcpy(r->pixels + y * r->RowBytes + 4 * i, &f, 4);
                    }
            }
            Value file = exporter.Call("SaveToString", {b});
            const std::string bytes = file.AsString();
            out.push_back({std::string("export ") + layout, std::vector<uint8_t>(bytes.begin(), bytes.end())});
            if (r->IsFloatPixelMap) {
                const std::string radiance = exporter.Call("SaveRadianceToString", {b}).AsString();
                out.push_back({"radiance export", std::vector<uint8_t>(radiance.begin(), radiance.end())});
            }
            for (const char* format : {"RGB", "RRGGBB", "RGBf"}) {
                Value back = importer.Call("OpenFromString", {file, h.Enum("RawHDRImporter.ImportFormat", format)});
                std::vector<uint8_t> got = AllBytes(h, back);
                const int64_t clipped = importer.Get("ClippedSamples").AsInteger();
                got.insert(got.end(), reinterpret_cast<const uint8_t*>(&clipped),
                           reinterpret_cast<const uint8_t*>(&clipped) + 8);
                out.push_back({std::string("import of ") + layout + " as " + format, got});
            }
            out.push_back({std::string("radiance import of ") + layout,
                           AllBytes(h, importer.Call("OpenRadianceFromString", {file}))});
        }
    };
    ExpectSameOnThreads(scenario, {"pixelcore", "hdrcodec"});
}

// Run-length TGA files of every stored pixel size (8-bit gray, 16-bit
// colour, 24 and 32-bit) with packets of every length that run across rows,
// short packets mostly (as photographs have them), whole and cut short at
// many places: the quick packet decoder against the general one.
TEST(FastPaths, TgaPacketsGiveTheBytesOfTheReference) {
    auto scenario = [](host::Host& h, Outcome& out) {
        std::mt19937 random(1984);
        Value importer = h.New("RawTgaImporter");
        for (int depth : {8, 16, 24, 32})
            for (int64_t width : {1, 5, 37, 300}) {
                const int64_t height = 7;
                const int pixelBytes = depth / 8;
                std::string file = {0,
                                    0,
                                    char(depth == 8 ? 11 : 10),
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    char(width & 255),
                                    char(width >> 8),
                                    char(height),
                                    0,
                                    char(depth),
                                    char(depth == 32 ? 0x28 : 0x20)};
                for (int64_t left = width * height; left > 0;) {
                    const int64_t n =
                        std::min<int64_t>(left, random() % 4 == 0 ? 1 + random() % 128 : 1 + random() % 4);
                    const bool run = random() % 2 == 0;
                    file += char((run ? 0x80 : 0) | (n - 1));
                    for (int64_t i = 0; i < (run ? 1 : n) * pixelBytes; ++i) file += char(random());
                    left -= n;
                }
                for (size_t cut : {file.size(), file.size() - 1, file.size() / 2, size_t(40), size_t(19)}) {
                    Value b = importer.Call("OpenFromString", {Value::String(file.substr(0, cut), 0)});
                    std::vector<uint8_t> got = b.IsNil() ? std::vector<uint8_t>{} : AllBytes(h, b);
                    got.push_back(uint8_t(importer.Get("LastError").AsInteger()));
                    out.push_back({std::to_string(depth) + "-bit width " + std::to_string(width) + " cut at " +
                                       std::to_string(cut),
                                   got});
                }
            }
    };
    const Outcome reference = RunScenario(Paths::kReference, scenario, 1, {"pixelcore", "ifacedecl", "tgacodec"});
    ExpectSameBytes(RunScenario(Paths::kFast, scenario, 1, {"pixelcore", "ifacedecl", "tgacodec"}), reference);
}

// Bitmaps of a few colours (so that regions form and break), every layout
// flood fill takes, seeds anywhere, with and without diagonals, several
// tolerances; the fill and the mask it makes.
TEST(FastPaths, FloodFillGivesTheBytesOfTheReference) {
    auto scenario = [](host::Host& h, Outcome& out) {
        std::mt19937 random(4096);
        for (const char* layout : {"g", "gA", "Ag", "RGB", "BGR", "RGBA", "ARGB", "BGRA", "ABGR", "RGBX", "XBGR",
                                   "RRGGBB", "RRGGBBAA", "gg", "ggAA"})
            for (int round = 0; round < 24; ++round) {
                const int64_t w = 1 + static_cast<int64_t>(random() % 67), ht = 1 + static_cast<int64_t>(random() % 9);
                Value b = RandomBitmap(h, layout, w, ht, static_cast<int64_t>(random() % 5), random);
                RawBitmapData* r = Record(h, b);
                const auto pb = static_cast<size_t>(r->PixelBytes);
                // Three colours from the first three pixels: unrelated, sharing
                // their first byte, or differing in their last byte only.
                std::vector<std::vector<uint8_t>> colours(3, std::vector<uint8_t>(pb));
                for (size_t c = 0; c < 3; ++c)
                    for (size_t k = 0; k < pb; ++k) colours[c][k] = static_cast<uint8_t>(random());
                for (size_t c = 1; c < 3; ++c) {
                    if (round % 3 == 1) colours[c][0] = colours[0][0];
                    if (round % 3 == 2) std::copy(colours[0].begin(), colours[0].end() - 1, colours[c].begin());
                }
                // Runs of one colour, up to 40 pixels long, so that rows hold long stretches.
                for (int64_t y = 0; y < ht; ++y)
                    for (int64_t x = 0; x < w;) {
                        const auto& colour = colours[random() % 3];
                        const int64_t n = std::min<int64_t>(w - x, 1 + static_cast<int64_t>(random() % 40));
                        for (int64_t i = 0; i < n; ++i, ++x)
                            std::memcpy(r->pixels + y * r->RowBytes + x * r->PixelBytes, colour.data(), pb);
                    }
                const int64_t x = static_cast<int64_t>(random() % static_cast<uint32_t>(w));
                const int64_t y = static_cast<int64_t>(random() % static_cast<uint32_t>(ht));
                const double tolerance = (round / 3) % 2 ? 0.0 : 0.3;
                const bool diagonal = (round / 6) % 2 == 1;
                Value mask = b.Call("GenerateFloodFillMask", {x, y, tolerance, diagonal});
                Value color = h.CallShared("VantorelColors.RGBColor", "From8BitComponents",
                                           {static_cast<int64_t>(random() % 256), 7, 200, 255});
                b.Call("FloodFill", {x, y, tolerance, color, diagonal});
                const std::string name = std::string(layout) + " round " + std::to_string(round);
                out.push_back({name, AllBytes(h, b)});
                out.push_back({name + " mask", AllBytes(h, mask.Get("Bitmap"))});
            }
    };
    ExpectSame(scenario);
}

// The codecs' stored-pixel rows (blue, green, red, alpha) against the
// reference that reads the record's offsets: every 8-bit layout the BMP and
// TGA writers take (four bytes a pixel where the layout has alpha), odd
// widths and padded rows; bytes past the row's end stay as they were.
TEST(FastPaths, CodecRowsGiveTheBytesOfTheReference) {
    host::Host h;
    h.Load("pixelcore");
    std::mt19937 random(1995);
    for (const char* layout :
         {"g", "gA", "Ag", "RGB", "BGR", "RGBA", "ARGB", "BGRA", "ABGR", "RGBX", "XRGB", "BGRX", "XBGR"})
        for (int64_t width : {1, 2, 3, 7, 16, 33}) {
            SCOPED_TRACE(std::string(layout) + " width " + std::to_string(width));
            Value b = RandomBitmap(h, layout, width, 2, width % 3, random);
            const RawBitmapData* r = Record(h, b);
            const bool alpha = r->HasAlphaChannel;
            std::vector<uint8_t> fast(size_t(width) * 4 + 8, 0xA5), reference = fast;
            ChooseBitmapToBgrRow(r, alpha)(r, r->pixels + r->RowBytes, fast.data(), width);
            ReferenceBitmapToBgrRow(alpha)(r, r->pixels + r->RowBytes, reference.data(), width);
            EXPECT_EQ(fast, reference);
        }
    EXPECT_EQ(h.Faults(), std::vector<std::string>{});
}

// The 8-bit blend of the row copiers, trunc(n / 255.0) for every numerator
// S * a + (255 - a) * D, is the integer quotient, which 16-bit lanes compute
// as (n + 1 + (n >> 8)) >> 8 up to 65279; the union of alphas
// (255 (d + a) - d a) / 255 is d + a minus the rounded-up d a / 255, and
// the blend of 255 over d.
TEST(FastPathArithmetic, EightBitBlendAndUnionInSixteenBits) {
    for (uint32_t n = 0; n <= 65279; ++n) {
        ASSERT_EQ(static_cast<uint32_t>(n / 255.0), n / 255) << n;
        ASSERT_EQ((n + 1 + (n >> 8)) >> 8, n / 255) << n;
    }
    for (uint32_t d = 0; d < 256; ++d)
        for (uint32_t a = 0; a < 256; ++a) {
            const uint32_t x = d * a + 254;
            ASSERT_EQ((255 * (d + a) - d * a) / 255, d + a - ((x + 1 + (x >> 8)) >> 8)) << d << " " << a;
            // ... which is also the blend of a source sample of 255.
            ASSERT_EQ((255 * (d + a) - d * a) / 255, static_cast<uint32_t>((255 * a + (255 - a) * d) / 255.0))
                << d << " " << a;
        }
}

// The gray average of three bytes, (R + G + B) / 3, as the high half of a
// 16-bit product.
TEST(FastPathArithmetic, AverageOfThreeBytesIsAHighProduct) {
    for (uint32_t sum = 0; sum <= 765; ++sum) ASSERT_EQ((sum * 21846u) >> 16, sum / 3) << sum;
}

// trunc(v / 257.0) is the integer quotient for every 16-bit v; v * 257 maps
// 8-bit samples onto 16 bits exactly and back.
TEST(FastPathArithmetic, SixteenBitNarrowingIsTheIntegerQuotient) {
    for (uint32_t v = 0; v < 65536; ++v) ASSERT_EQ(static_cast<uint32_t>(std::trunc(v / 257.0)), v / 257) << v;
    for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(v * 257 / 257, v);
    // The row copiers narrow in single precision.
    for (uint32_t v = 0; v < 65536; ++v) ASSERT_EQ(static_cast<uint32_t>(static_cast<float>(v) / 257.0f), v / 257) << v;
}

// The exporter's table of codes for the curve's power part against the
// curve itself, for every float sample in [0.04045, 1) and around it: the
// table rests on DecodeDisplay growing with its sample.
TEST(FastPathArithmetic, DisplayCodesOfEveryFloatSampleAreTheCurves) {
    const DisplayCodeBucket* buckets = DisplayCodeBuckets();
    uint32_t first, end;
    const float firstSample = 0.04045f, endSample = 1.0f;
    std::memcpy(&first, &firstSample, 4);
    std::memcpy(&end, &endSample, 4);
    for (uint32_t bits = first - 4096; bits <= end + 4096; ++bits) {
        float x;
        std::memcpy(&x, &bits, 4);
        const uint16_t fast = DisplayCodeOfSample(x, buckets), reference = ReferenceDisplayCode(x);
        if (fast != reference)
            FAIL() << "sample " << x << " (bits " << bits << "): " << fast << " against " << reference;
    }
    for (float x : {0.0f, -0.0f, -1.0f, std::nanf(""), 1e-40f, 1e-35f, 2.5f, 1e30f})
        EXPECT_EQ(DisplayCodeOfSample(x, buckets), ReferenceDisplayCode(x)) << x;
    // The code of a value is its exponent byte and its leading eight bits.
    for (float d : {1.0f, 0.5f, 0.75f, 0.0031308f, 1e-32f}) {
        int e = 0;
        const float m = std::frexp(d, &e);
        EXPECT_EQ(OwnRGBECode(d), uint16_t((e + 128) << 8 | int(m * 256.0f))) << d;
    }
}

}  // namespace
