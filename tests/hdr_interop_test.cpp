// Radiance files against independent readers and writers: stb_image reads
// the linear values our exporter meant, ImageMagick reads them too (and
// writes them back), and files written by stb_image_write and ImageMagick
// import to what the straightforward computation gives from stb's floats.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/file_helpers.h"
#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"
#include "tests/temporary_folder.h"

#define STBI_ONLY_HDR
#include "tests/stb_oracle.h"

namespace {

using host::Value;
namespace fs = std::filesystem;

// Linear floats of a Radiance file as stb_image reads it.
std::vector<float> StbFloats(const std::string& file, int* w, int* h) {
    int n = 0;
    float* p = stbi_loadf_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), int(file.size()), w, h, &n, 3);
    if (p == nullptr) return {};
    std::vector<float> out(p, p + size_t(*w) * size_t(*h) * 3);
    stbi_image_free(p);
    return out;
}

// The straightforward computation of the codec's curves.
float Decode(float x) {
    if (!(x > 0.0f)) return 0.0f;
    if (x >= 1.0f) return 1.0f;
    return x < 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 1.8f);
}
int EncodeToByte(float v) {
    float e;
    if (!(v > 0.0f))
        e = 0.0f;
    else if (v >= 1.0f)
        e = 1.0f;
    else if (v < 0.0031308f)
        e = v * 12.92f;
    else
        e = std::max(0.0f, std::pow(v, 1.0f / 1.8f) * 1.055f - 0.055f);
    return int(std::clamp(std::round(e * 255.0f), 0.0f, 255.0f));
}

// Whether `got` holds each linear value within RGBE precision: one unit of
// the 8-bit mantissa of the pixel's largest component.
bool WithinRGBE(const std::vector<float>& got, const std::vector<float>& want) {
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < want.size(); i += 3) {
        const float largest = std::max({want[i], want[i + 1], want[i + 2]});
        const float unit = largest > 0 ? std::ldexp(1.0f, std::ilogb(largest) - 7) : 1e-30f;
        for (size_t c = 0; c < 3; ++c)
            if (std::fabs(got[i + c] - want[i + c]) > unit) return false;
    }
    return true;
}

class HdrInterop : public HostTest {
protected:
    std::vector<std::string> Deliverables() const override { return {"pixelcore", "hdrcodec"}; }
    TemporaryFolder dir_;
};

TEST_F(HdrInterop, IndependentReadersGetTheLinearValuesWeWrite) {
    std::mt19937 rng(9);
    for (int w : {3, 8, 40}) {
        SCOPED_TRACE(w);
        Value b = MakeBitmap(H(), "RGB", w, 5);
        RawBitmapData* r = Record(H(), b);
        std::vector<float> linear;
        for (int64_t y = 0; y < 5; ++y)
            for (int64_t x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    const uint8_t v = uint8_t(rng() % 4 == 0 ? 255 : rng());
                    r->pixels[y * r->RowBytes + x * 3 + c] = v;
                    linear.push_back(Decode(float(v) * (1.0f / 255.0f)));
                }
        Value exporter = H().New("RawHDRExporter");
        const std::string file = exporter.Call("SaveToString", {b}).AsString();
        int sw = 0, sh = 0;
        EXPECT_TRUE(WithinRGBE(StbFloats(file, &sw, &sh), linear)) << "stb_image";
        EXPECT_EQ(sw, w);
        EXPECT_EQ(sh, 5);
        // ImageMagick reads our file and writes the same linear values back.
        const fs::path ours = dir_ / "ours.hdr", again = dir_ / "again.hdr";
        { std::ofstream(ours, std::ios::binary) << file; }
        Shell("convert '" + ours.string() + "' '" + again.string() + "' 2>&1");
        EXPECT_TRUE(WithinRGBE(StbFloats(ReadFile(again), &sw, &sh), StbFloats(file, &sw, &sh))) << "ImageMagick";
    }
}

TEST_F(HdrInterop, FilesFromOtherWritersImportAsTheCurveGivesFromStbFloats) {
    std::vector<std::string> files;
    // stb_image_write, run-length scanlines (width 13) and flat ones (width 5).
    std::mt19937 rng(4);
    for (int w : {13, 5}) {
        std::vector<float> values(size_t(w) * 4 * 3);
        for (float& v : values) v = float(rng() % 1000) / 400.0f;  // up to 2.5: some clamp
        std::string out;
        stbi_write_hdr_to_func(
            [](void* c, void* d, int n) { static_cast<std::string*>(c)->append((char*)d, size_t(n)); }, &out, w, 4, 3,
            values.data());
        files.push_back(out);
    }
    // ImageMagick, from a gradient.
    const fs::path magick = dir_ / "magick.hdr";
    Shell("convert -size 21x6 gradient:'#ff2000'-'#0030c0' -swirl 90 '" + magick.string() + "' 2>&1");
    files.push_back(ReadFile(magick));
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        int w = 0, h = 0;
        const std::vector<float> stb = StbFloats(files[i], &w, &h);
        ASSERT_FALSE(stb.empty());
        Value importer = H().New("RawHDRImporter");
        Value b = importer.Call("OpenFromString", {Value::String(files[i], 0)});
        ASSERT_FALSE(b.IsNil()) << importer.Get("ErrorMessage").AsString();
        RawBitmapData* r = Record(H(), b);
        ASSERT_EQ(r->Width, w);
        ASSERT_EQ(r->Height, h);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                if (r->pixels[y * r->RowBytes + x] != EncodeToByte(stb[size_t(y * w * 3 + x)])) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace

namespace {

// A flat Radiance file holding every pair of a shared exponent byte (the
// rows, 1 to 255) and a largest mantissa (the columns, 1 to 255), the other
// two mantissas below it: every scale RGBE has, normalised or not.
std::string EveryExponentAndMantissa() {
    std::string file = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 255 +X 255\n";
    for (int e = 1; e <= 255; ++e)
        for (int m = 1; m <= 255; ++m) {
            file += static_cast<char>(m);
            file += static_cast<char>(m / 2);
            file += static_cast<char>((m * 37) % (m + 1));
            file += static_cast<char>(e);
        }
    return file;
}

}  // namespace

// Radiance imports as stb_image reads the file, to the bit, and is written
// back to the same values, at every exponent and mantissa; the display
// import counts the components its curve clamps.
TEST_F(HdrInterop, RadianceIsReadAsStoredAndWrittenBackExactly) {
    const std::string file = EveryExponentAndMantissa();
    int w = 0, h = 0;
    const std::vector<float> stb = StbFloats(file, &w, &h);
    ASSERT_EQ(w, 255);
    ASSERT_EQ(h, 255);
    auto floats = [&](const Value& bitmap) {
        std::vector<float> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (float v : GetSamples<float>(H(), bitmap, x, y, 3)) out.push_back(v);
        return out;
    };
    Value importer = H().New("RawHDRImporter");
    Value radiance = importer.Call("OpenRadianceFromString", {Value(file)});
    ASSERT_FALSE(radiance.IsNil()) << importer.Get("ErrorMessage").AsString();
    EXPECT_EQ(H().EnumEntryName("RawBitmap.RawBitmapFormat", radiance.Get("ImageFormat").AsInteger()), "RGBf");
    EXPECT_FALSE(radiance.Get("HasICCColorProfile").AsBoolean());
    ASSERT_EQ(floats(radiance), stb);

    Value exporter = H().New("RawHDRExporter");
    const std::string written = exporter.Call("SaveRadianceToString", {radiance}).AsString();
    ASSERT_EQ(exporter.Get("LastError").AsInteger(), 0);
    int w2 = 0, h2 = 0;
    EXPECT_EQ(StbFloats(written, &w2, &h2), stb);
    Value again = importer.Call("OpenRadianceFromString", {Value(written)});
    ASSERT_FALSE(again.IsNil());
    EXPECT_EQ(floats(again), stb);

    const auto clamped = std::count_if(stb.begin(), stb.end(), [](float v) { return v > 1.0f; });
    ASSERT_FALSE(importer.Call("OpenFromString", {Value(file)}).IsNil());
    EXPECT_EQ(importer.Get("ClippedSamples").AsInteger(), clamped);
    ASSERT_FALSE(importer.Call("OpenRadianceFromString", {Value(file)}).IsNil());
    EXPECT_EQ(importer.Get("ClippedSamples").AsInteger(), 0);
}
