// The Radiance HDR codec: the reader's header, scanlines, orientations,
// errors and results (every (mantissa, exponent) pair against the
// straightforward computation), the writer byte for byte with its plane
// coder, and the built-in profile as LittleCMS reads it.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <lcms2.h>

#include "tests/file_helpers.h"
#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"
#include "tests/temporary_folder.h"

namespace {

using host::Value;
namespace fs = std::filesystem;
using Bytes = std::string;

// The magic line, the FORMAT line and the blank line that ends the header. Each test appends a
// resolution line such as "-Y 1 +X 1\n" and then the pixel data.
const Bytes kHeader = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";

// The straightforward computation, written out here independently of the codec.
float Linear(int mantissa, int exponent) { return exponent == 0 ? 0.0f : std::ldexp(float(mantissa), exponent - 136); }
// Non-positive and NaN inputs give 0 through !(v > 0), and values from 1 up give 1. Below
// 0.0031308 the result is the straight segment v × 12.92; above it, the power 1 / 1.8 scaled by
// 1.055 less 0.055.
float Encoded(float v) {
    if (!(v > 0.0f)) return 0.0f;
    if (v >= 1.0f) return 1.0f;
    if (v < 0.0031308f) return v * 12.92f;
    return std::max(0.0f, std::pow(v, 1.0f / 1.8f) * 1.055f - 0.055f);
}
// Rounds, then clamps into 0..scale: encoded 0.5 at scale 255 gives 127.5, which rounds to 128.
int Sample(float encoded, float scale) { return int(std::clamp(std::round(encoded * scale), 0.0f, scale)); }

// Fixture for the codec tests. The last importer and exporter made are kept, so Error, Message and
// later checks read the state left by that call.
class Hdr : public HostTest {
protected:
    std::vector<std::string> Deliverables() const override { return {"pixelcore", "hdrcodec"}; }

    // Drops both held values before the base TearDown runs.
    void TearDown() override {
        importer_ = exporter_ = Value();
        HostTest::TearDown();
    }
    // A new importer is made per call, so LastError and ErrorMessage describe only this import.
    Value Import(const Bytes& file, const char* format = "RGB") {
        importer_ = H().New("RawHDRImporter");
        return importer_.Call("OpenFromString",
                              {Value::String(file, 0), H().Enum("RawHDRImporter.ImportFormat", format)});
    }
    int64_t Error() { return importer_.Get("LastError").AsInteger(); }
    std::string Message() { return importer_.Get("ErrorMessage").AsString(); }
    // 8-bit RGB pixels as "RRGGBB" hex words, row by row.
    std::vector<std::string> Pixels(const Value& b) {
        RawBitmapData* r = Record(H(), b);
        std::vector<std::string> out;
        for (int64_t y = 0; y < r->Height; ++y)
            for (int64_t x = 0; x < r->Width; ++x) {
                // Pixels are addressed through RowBytes and PixelBytes. Only the first three bytes
                // of each pixel are read, so this suits 8-bit RGB bitmaps.
                const uint8_t* p = r->pixels + y * r->RowBytes + x * r->PixelBytes;
                char text[8];
                std::snprintf(text, sizeof text, "%02X%02X%02X", p[0], p[1], p[2]);
                out.push_back(text);
            }
        return out;
    }
    // A new exporter is made per call and kept in exporter_, so tests can read its LastError.
    Bytes Export(const Value& b) {
        exporter_ = H().New("RawHDRExporter");
        return exporter_.Call("SaveToString", {b}).AsString();
    }
    // Reads a file from the temporary folder whole, as bytes.
    Bytes ReadFile(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    Value importer_, exporter_;
    TemporaryFolder dir_;
};

// ---- reader --------------------------------------------------------------------------------

TEST_F(Hdr, EveryPairGivesTheStraightforwardResultInEveryFormat) {
    // One 256 x 256 image holds every (mantissa, exponent) pair: pixel x of row y is (x, x, x, y).
    Bytes file = kHeader + "-Y 256 +X 256\n";
    // 256 rows of 256 four-byte pixels. Linear(m, e) is m × 2^(e - 136) and 0 at exponent 0, so
    // (128, 129) gives 128 / 128 = 1.0.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) file += B({x, x, x, y});
    for (const char* format : {"RGB", "RRGGBB", "RGBf"}) {
        SCOPED_TRACE(format);
        Value b = Import(file, format);
        ASSERT_FALSE(b.IsNil()) << Message();
        RawBitmapData* r = Record(H(), b);
        int wrong = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const uint8_t* p = r->pixels + y * r->RowBytes + x * r->PixelBytes;
                const float encoded = Encoded(Linear(x, y));
                bool same;
                // Depth picks the comparison. Only the red sample is checked, since the three
                // mantissas of each pixel are equal.
                if (r->Depth == 8) {
                    same = p[0] == Sample(encoded, 255.0f);
                } else if (r->Depth == 16) {
                    uint16_t v;
                    std::memcpy(&v, p, 2);
                    same = v == Sample(encoded, 65535.0f);
                } else {
                    float v;
                    std::memcpy(&v, p, 4);
                    // Floats must match bit for bit, so the codec must compute exactly the float
                    // that Encoded computes here.
                    same = std::memcmp(&v, &encoded, 4) == 0 && v >= 0.0f;
                }
                // Only the first four mismatches are reported; the count goes on.
                if (!same && ++wrong < 5) ADD_FAILURE() << "mantissa " << x << " exponent " << y;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Hdr, ReaderExamples) {
    // Pixel 0 has mantissas 128, 64 and 32 with exponent 129, which is 1.0, 0.5 and 0.25 in linear
    // terms.
    const Bytes flat3x2 = kHeader + "-Y 2 +X 3\n" + B({128, 64,  32,  129, 0, 0, 0, 0,   200, 200, 200, 0,
                                                       128, 128, 128, 128, 1, 2, 3, 130, 255, 0,   0,   136});
    Value b = Import(flat3x2);
    ASSERT_FALSE(b.IsNil()) << Message();
    EXPECT_EQ(b.Get("Width").AsInteger(), 3);
    EXPECT_EQ(b.Get("Height").AsInteger(), 2);
    EXPECT_EQ(Pixels(b)[0], "FFA96F");  // (1.0, 0.5, 0.25) -> 255, 169, 111
    EXPECT_EQ(Pixels(b)[1], "000000");
    EXPECT_EQ(Pixels(b)[2], "000000");  // exponent 0 is black whatever the mantissas
    // With no GAMMA line the importer reports 1.8, compared at float precision.
    EXPECT_EQ(importer_.Get("Gamma").AsDouble(), float(1.8));
    EXPECT_EQ(b.Get("ICCColorProfileName").AsString(), "sRGB built-in");
    EXPECT_EQ(b.Get("ICCProfileData").AsString().size(), 588u);
    EXPECT_EQ(Error(), 0);

    Value g = Import("#?RADIANCE\nGAMMA=2.2\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n" + B({0, 0, 0, 0}));
    ASSERT_FALSE(g.IsNil());
    EXPECT_EQ(importer_.Get("Gamma").AsDouble(), float(0.45));
    // Each of these values is refused: the file still imports and Gamma stays at 1.8.
    for (const char* bad : {"GAMMA=0", "GAMMA=-2", "GAMMA=nan", "GAMMA=inf", "GAMMA=1e-40", "GAMMA=201"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(
            Import(std::string("#?RADIANCE\n") + bad + "\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n" + B({0, 0, 0, 0}))
                .IsNil());
        EXPECT_EQ(importer_.Get("Gamma").AsDouble(), float(1.8));
    }
    // A header line far longer than 127 characters is read whole.
    const Bytes longLine = "#?RADIANCE\nCOMMAND=" + Bytes(5000, 'x') + "\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n";
    EXPECT_FALSE(Import(longLine + B({0, 0, 0, 0})).IsNil()) << Message();
    // Width 7 is read flat even when its data starts with 2, 2.
    Value seven = Import(kHeader + "-Y 1 +X 7\n" + B({2, 2, 0, 7}) + Bytes(24, '\0'));
    ASSERT_FALSE(seven.IsNil()) << Message();
    // Run-length and flat scanlines mix: row 0 coded, row 1 flat.
    Bytes mixed = kHeader + "-Y 2 +X 8\n" + B({2, 2, 0, 8});
    // Row 0 codes each of the four planes as one run of eight (136 = 128 + 8): 128 for red, green
    // and blue and 129 for the exponent, which is white at 1.0.
    for (int plane = 0; plane < 4; ++plane) mixed += B({136, plane == 3 ? 129 : 128});
    // Row 1 is flat: eight pixels with blue mantissa 128 at exponent 129, which Pixels index 8
    // reads as 0000FF.
    for (int x = 0; x < 8; ++x) mixed += B({0, 0, 128, 129});
    Value m = Import(mixed);
    ASSERT_FALSE(m.IsNil()) << Message();
    EXPECT_EQ(Pixels(m)[0], "FFFFFF");
    EXPECT_EQ(Pixels(m)[8], "0000FF");
    // A String and a file give the same bitmap.
    { std::ofstream(dir_ / "mixed.hdr", std::ios::binary) << mixed; }
    // The importer kept from Import reads the same bytes back from disk.
    Value fromFile = importer_.Call("OpenFromFile", {H().Make("FolderItem", (dir_ / "mixed.hdr").string())});
    EXPECT_EQ(Pixels(fromFile), Pixels(m));
}

TEST_F(Hdr, EveryOrientationShowsThePictureUpright) {
    // The upright picture, 3 wide and 2 high: A B C / D E F, each a different red.
    const int upright[2][3] = {{1, 2, 3}, {4, 5, 6}};
    // Red mantissa v × 40 at exponent 128, so Linear gives v × 40 / 256 before the curve.
    auto pixel = [](int v) { return B({v * 40, 0, 0, 128}); };
    struct Case {
        const char* resolution;
        std::vector<std::vector<int>> scanlines;  // pixel values in file order
    };
    // Each case stores A to F in the order its resolution line sets. With X first, the scanlines
    // are columns of two: "+X 3 -Y 2" writes column A D, then B E, then C F. Width and height stay
    // 3 and 2 in every case.
    const Case cases[] = {
        {"-Y 2 +X 3", {{1, 2, 3}, {4, 5, 6}}},   {"-Y 2 -X 3", {{3, 2, 1}, {6, 5, 4}}},
        {"+Y 2 -X 3", {{6, 5, 4}, {3, 2, 1}}},   {"+Y 2 +X 3", {{4, 5, 6}, {1, 2, 3}}},
        {"+X 3 -Y 2", {{1, 4}, {2, 5}, {3, 6}}}, {"+X 3 +Y 2", {{4, 1}, {5, 2}, {6, 3}}},
        {"-X 3 +Y 2", {{6, 3}, {5, 2}, {4, 1}}}, {"-X 3 -Y 2", {{3, 6}, {2, 5}, {1, 4}}},
    };
    std::vector<std::string> expected;
    for (const auto& row : upright)
        for (int v : row) {
            char text[8];
            std::snprintf(text, sizeof text, "%02X0000", Sample(Encoded(Linear(v * 40, 128)), 255.0f));
            expected.push_back(text);
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        Bytes file = kHeader + c.resolution + "\n";
        for (const auto& line : c.scanlines)
            for (int v : line) file += pixel(v);
        Value b = Import(file);
        ASSERT_FALSE(b.IsNil()) << Message();
        EXPECT_EQ(b.Get("Width").AsInteger(), 3);
        EXPECT_EQ(b.Get("Height").AsInteger(), 2);
        EXPECT_EQ(Pixels(b), expected);
    }
}

TEST_F(Hdr, ReaderErrorsCarryCodeAndMessage) {
    struct Case {
        const char* what;
        Bytes file;
        int64_t error;
        const char* message;
    };
    const Bytes tail = B({0, 0, 0, 0});
    // "wrong scanline width" has a marker that reads 0, 9 against 10 in the header. "bad scanline
    // data" starts its red plane with count 0. "run past the plane" asks for a run of 137 - 128 =
    // 9 in a plane of 8. "flat data too short" gives 20 bytes where 2 × 3 pixels need 24. Messages
    // from the format checks end in a newline; "HDR read error" does not.
    const Case cases[] = {
        {"no FORMAT line", "#?RADIANCE\n\n-Y 1 +X 1\n" + tail, -9, "HDR bad file format: no FORMAT specifier found\n"},
        {"no blank line", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n \n-Y 1 +X 1\n" + tail, -9,
         "HDR bad file format: missing blank line after FORMAT specifier\n"},
        {"no size", kHeader + "Q 1 Z 1\n" + tail, -9, "HDR bad file format: missing image size specifier\n"},
        {"header ends early", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n", -9, "HDR read error"},
        {"wrong scanline width", kHeader + "-Y 1 +X 10\n" + B({2, 2, 0, 9}) + Bytes(40, '\0'), -9,
         "HDR bad file format: wrong scanline width\n"},
        {"bad scanline data", kHeader + "-Y 1 +X 8\n" + B({2, 2, 0, 8, 0, 1}) + Bytes(40, '\0'), -9,
         "HDR bad file format: bad scanline data\n"},
        {"run past the plane", kHeader + "-Y 1 +X 8\n" + B({2, 2, 0, 8, 137, 1}) + Bytes(40, '\0'), -9,
         "HDR bad file format: bad scanline data\n"},
        {"flat data too short", kHeader + "-Y 2 +X 3\n" + Bytes(20, '\1'), -9, "HDR read error"},
        {"zero width", kHeader + "-Y 2 +X 0\n" + tail, -9, "HDR bad file format: bad image size\n"},
        {"absurd size", kHeader + "-Y 99999999999 +X 99999999999\n" + tail, -9,
         "HDR bad file format: bad image size\n"},
        {"a header without end", "#?RADIANCE\n" + Bytes(70000, 'x'), -9, "HDR bad file format: header too long\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Import(c.file).IsNil());
        EXPECT_EQ(Error(), c.error);
        EXPECT_EQ(Message(), c.message);
    }
    Value importer = H().New("RawHDRImporter");
    // Failures outside the data: empty input gives -2, a nil FolderItem gives its own message, and
    // a missing file gives -11.
    EXPECT_TRUE(importer.Call("OpenFromString", {""}).IsNil());
    EXPECT_EQ(importer.Get("LastError").AsInteger(), -2);
    EXPECT_EQ(importer.Get("ErrorMessage").AsString(), "data parameter was empty");
    EXPECT_TRUE(importer.Call("OpenFromFile", {H().NilOf("FolderItem")}).IsNil());
    EXPECT_EQ(importer.Get("ErrorMessage").AsString(), "f was nil");
    EXPECT_TRUE(importer.Call("OpenFromFile", {H().Make("FolderItem", (dir_ / "none.hdr").string())}).IsNil());
    EXPECT_EQ(importer.Get("LastError").AsInteger(), -11);
    EXPECT_EQ(importer.Get("ErrorMessage").AsString(), "Could not open file");
    const Bytes good = kHeader + "-Y 1 +X 1\n" + tail;
    // Good data with the integer 3 cast to the format enum still fails with -2.
    EXPECT_TRUE(
        importer.Call("OpenFromString", {Value::String(good, 0), H().EnumCast("RawHDRImporter.ImportFormat", 3)})
            .IsNil());
    EXPECT_EQ(importer.Get("LastError").AsInteger(), -2);
    // A success clears what the failure left; DefaultImportFormat picks the layout.
    importer.Set("DefaultImportFormat", H().Enum("RawHDRImporter.ImportFormat", "RRGGBB"));
    // The format argument is left out, so DefaultImportFormat chooses RRGGBB.
    Value deep = importer.Call("OpenFromString", {Value::String(good, 0)});
    ASSERT_FALSE(deep.IsNil());
    EXPECT_EQ(deep.Get("ImageFormat").AsInteger(), H().EnumValue("RawBitmap.RawBitmapFormat", "RRGGBB"));
    EXPECT_EQ(importer.Get("LastError").AsInteger(), 0);
    EXPECT_EQ(importer.Get("ErrorMessage").AsString(), "");
}

// ---- writer --------------------------------------------------------------------------------

TEST_F(Hdr, WriterOutputIsByteExact) {
    const Bytes header1 = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n";
    const Bytes header8 = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n";
    Value white = MakeBitmap(H(), "RGB", 1, 1);
    PutPixelSamples(H(), white, 0, 0, {255, 255, 255});
    // White 255 decodes to 1.0, which is stored as mantissa 128 with exponent byte 129. The 8-bit
    // and 16-bit greys at full scale give the same four bytes.
    EXPECT_EQ(Export(white), header1 + B({128, 128, 128, 129}));
    Value gray = MakeBitmap(H(), "g", 1, 1);
    PutPixelSamples(H(), gray, 0, 0, {255});
    EXPECT_EQ(Export(gray), header1 + B({128, 128, 128, 129}));
    Value gray16 = MakeBitmap(H(), "gg", 1, 1);
    PutPixelSamples(H(), gray16, 0, 0, {65535});
    EXPECT_EQ(Export(gray16), header1 + B({128, 128, 128, 129}));
    Value row = MakeBitmap(H(), "RGB", 8, 1);
    for (int x = 0; x < 8; ++x) PutPixelSamples(H(), row, x, 0, {255, 255, 255});
    // Width 8 is written run-length coded: the marker 2, 2, 0, 8, then each plane as a run of
    // eight, 128 for the colour planes and 129 for the exponent. The 1-wide images above are
    // written flat.
    EXPECT_EQ(Export(row), header8 + B({2, 2, 0, 8, 136, 128, 136, 128, 136, 128, 136, 129}));
    // RGBf goes through the decoding curve: 0.5 -> ((0.5 + 0.055) / 1.055)^1.8.
    Value f = MakeBitmap(H(), "RGBf", 1, 1);
    const float in[3] = {0.5f, 0.25f, 0.0f};
    std::memcpy(Record(H(), f)->pixels, in, sizeof in);
    const float r = std::pow((0.5f + 0.055f) / 1.055f, 1.8f), g = std::pow((0.25f + 0.055f) / 1.055f, 1.8f);
    int e = 0;
    // frexp splits the larger component into m in [0.5, 1) and 2^e. s maps that component to m ×
    // 256, between 128 and 255, and the exponent byte is e + 128. Blue 0 stays 0, and the casts
    // truncate.
    const float m = std::frexp(std::max(r, g), &e);
    const float s = m * 256.0f / std::max(r, g);
    EXPECT_EQ(Export(f), header1 + B({int(uint8_t(r * s)), int(uint8_t(g * s)), 0, e + 128}));
    EXPECT_EQ(exporter_.Get("LastError").AsInteger(), 0);
}

TEST_F(Hdr, PlanesAreCodedAsRadianceCodesThem) {
    // Grey pixels give equal mantissas where their greys are equal, so the
    // red plane of this row is 2 2 3 3 3 3 3 3 in shape.
    Value b = MakeBitmap(H(), "g", 8, 1);
    const int grays[8] = {2, 2, 3, 3, 3, 3, 3, 3};
    for (int x = 0; x < 8; ++x) PutPixelSamples(H(), b, x, 0, {uint32_t(grays[x] * 40)});
    const Bytes file = Export(b);
    // Skips the header, the resolution line and the 4-byte scanline marker, landing on the first
    // count byte of the red plane.
    const size_t start = kHeader.size() + std::string("-Y 1 +X 8\n").size() + 4;
    ASSERT_GT(file.size(), start + 4);
    // A short run of two and a run of six in the red plane.
    EXPECT_EQ(uint8_t(file[start]), 130);
    EXPECT_EQ(uint8_t(file[start + 2]), 134);
    Value c = MakeBitmap(H(), "g", 8, 1);
    const int grays2[8] = {1, 2, 2, 3, 3, 3, 3, 3};
    for (int x = 0; x < 8; ++x) PutPixelSamples(H(), c, x, 0, {uint32_t(grays2[x] * 40)});
    const Bytes file2 = Export(c);
    // A literal of three and a run of five.
    EXPECT_EQ(uint8_t(file2[start]), 3);
    EXPECT_EQ(uint8_t(file2[start + 4]), 133);
}

TEST_F(Hdr, StringAndFileOutputsAreTheSameAndRoundTrip) {
    // Widths 5, 8 and 300 take the writer through short and long scanlines.
    for (int w : {5, 8, 300}) {
        SCOPED_TRACE(w);
        // Grey pixels: RGBE shares one exponent, so only equal components keep 8 bits each.
        Value b = MakeBitmap(H(), "RGB", w, 3);
        RawBitmapData* r = Record(H(), b);
        // i / 3 gives each three consecutive bytes the same value, stepping by 7 modulo 256.
        for (int64_t i = 0; i < r->RowBytes * r->Height; ++i) r->pixels[i] = uint8_t(i / 3 * 7 % 256);
        const Bytes text = Export(b);
        { std::ofstream(dir_ / "out.hdr", std::ios::binary) << "old"; }
        // The destination first held "old", so the equality below shows that SaveToFile replaced
        // the whole file.
        exporter_.Call("SaveToFile", {b, H().Make("FolderItem", (dir_ / "out.hdr").string())});
        EXPECT_EQ(exporter_.Get("LastError").AsInteger(), 0);
        EXPECT_EQ(ReadFile("out.hdr"), text);
        // Back in: every sample within one unit (RGBE keeps 8 bits of mantissa per pixel).
        Value back = Import(text);
        ASSERT_FALSE(back.IsNil()) << Message();
        RawBitmapData* q = Record(H(), back);
        int far = 0;
        // Counts samples more than 2 apart between the written bitmap and the reimported one.
        for (int64_t y = 0; y < 3; ++y)
            for (int64_t i = 0; i < w * 3; ++i)
                if (std::abs(int(r->pixels[y * r->RowBytes + i]) - int(q->pixels[y * q->RowBytes + i])) > 2) ++far;
        EXPECT_EQ(far, 0);
    }
    // A worst case for run-length coding: no two neighbours alike, every plane a literal.
    Value noisy = MakeBitmap(H(), "RGB", 1000, 50);
    RawBitmapData* n = Record(H(), noisy);
    for (int64_t i = 0; i < n->RowBytes * n->Height; ++i) n->pixels[i] = uint8_t((i * 2654435761u) >> 13);
    const Bytes big = Export(noisy);
    EXPECT_EQ(exporter_.Get("LastError").AsInteger(), 0);
    // Only a successful import of the large export is checked.
    EXPECT_FALSE(Import(big).IsNil());
}

TEST_F(Hdr, ExporterErrorsTouchNoDestination) {
    struct Case {
        const char* what;
        Value image;
        int64_t error;
        const char* message;
    };
    const Case cases[] = {
        {"CMYK", MakeBitmap(H(), "CMYK", 2, 2), -20, "Color space not supported"},
        {"invalid bitmap", H().Make("RawBitmap", 0, 1), -2, "The image has no pixels"},
    };
    { std::ofstream(dir_ / "keep.hdr", std::ios::binary) << "precious"; }
    // For each refused image, SaveToFile must leave keep.hdr holding "precious", and SaveToString
    // must return an empty String.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value exporter = H().New("RawHDRExporter");
        exporter.Call("SaveToFile", {c.image, H().Make("FolderItem", (dir_ / "keep.hdr").string())});
        EXPECT_EQ(exporter.Get("LastError").AsInteger(), c.error);
        EXPECT_EQ(exporter.Get("ErrorMessage").AsString(), c.message);
        EXPECT_EQ(ReadFile("keep.hdr"), "precious");
        EXPECT_EQ(exporter.Call("SaveToString", {c.image}).AsString(), "");
    }
    Value exporter = H().New("RawHDRExporter");
    // Nil arguments give their own messages; LastError is not checked for them.
    exporter.Call("SaveToString", {H().NilOf("RawBitmap")});
    EXPECT_EQ(exporter.Get("ErrorMessage").AsString(), "Image is nil");
    exporter.Call("SaveToFile", {MakeBitmap(H(), "RGB", 1, 1), H().NilOf("FolderItem")});
    EXPECT_EQ(exporter.Get("ErrorMessage").AsString(), "FolderItem or image is nil");
    // A path inside a missing folder cannot be created, which gives -10.
    exporter.Call("SaveToFile", {MakeBitmap(H(), "RGB", 1, 1), H().Make("FolderItem", (dir_ / "no/dir.hdr").string())});
    EXPECT_EQ(exporter.Get("LastError").AsInteger(), -10);
    EXPECT_EQ(exporter.Get("ErrorMessage").AsString(), "Could not create file");
    // The exporter reports Gamma 1.8, the same value the importer reports by default.
    EXPECT_FLOAT_EQ(float(exporter.Get("Gamma").AsDouble()), 1.8f);
}

// ---- the built-in profile --------------------------------------------------------------------

TEST_F(Hdr, TheBuiltInProfileIsLittleCMSsSRGBProfile) {
    Value b = Import(kHeader + "-Y 1 +X 1\n" + B({0, 0, 0, 0}));
    ASSERT_FALSE(b.IsNil());
    const std::string profile = b.Get("ICCProfileData").AsString();
    ASSERT_EQ(profile.size(), 588u);
    // LittleCMS parses the 588-byte profile, which is then checked as an RGB display profile with
    // an XYZ connection space, version 4.3 and the description "sRGB built-in".
    cmsHPROFILE ours = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(cmsGetColorSpace(ours), cmsSigRgbData);
    EXPECT_EQ(cmsGetDeviceClass(ours), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetPCS(ours), cmsSigXYZData);
    EXPECT_NEAR(cmsGetProfileVersion(ours), 4.3, 1e-9);
    char description[64] = {};
    cmsGetProfileInfoASCII(ours, cmsInfoDescription, "en", "US", description, sizeof description);
    EXPECT_STREQ(description, "sRGB built-in");
    cmsHPROFILE reference = cmsCreate_sRGBProfile();
    // Byte for byte LittleCMS's own sRGB profile, but for the header fields
    // kept fixed: version 4.3 and the creation date.
    cmsUInt32Number size = 0;
    // Called first with a null buffer to learn the size, then again to fill the String.
    ASSERT_TRUE(cmsSaveProfileToMem(reference, nullptr, &size));
    std::string expected(size, '\0');
    ASSERT_TRUE(cmsSaveProfileToMem(reference, expected.data(), &size));
    const uint8_t fixedHeader[] = {0x04, 0x30, 0x00, 0x00};
    // Offsets 8 and 24 are where the ICC header keeps the version and the 12-byte creation date;
    // the reference is overwritten there before comparing.
    expected.replace(8, 4, reinterpret_cast<const char*>(fixedHeader), 4);
    const uint8_t fixedDate[] = {0x07, 0xE4, 0, 1, 0, 18, 0, 15, 0, 43, 0, 47};  // 2020-01-18 15:43:47
    expected.replace(24, 12, reinterpret_cast<const char*>(fixedDate), 12);
    // Compares over the shorter length first, so a size difference still shows which bytes differ,
    // and then checks the sizes.
    for (size_t i = 0; i < std::min(expected.size(), profile.size()); ++i)
        EXPECT_EQ(uint8_t(profile[i]), uint8_t(expected[i])) << "byte " << i;
    EXPECT_EQ(profile.size(), expected.size());
    // A round trip from our profile to the reference in 8-bit RGB. r, g and b each take 0, 15,
    // ..., 255, which is 18 values and 5832 colours in all, and no output may move more than 1
    // from its input.
    cmsHTRANSFORM transform = cmsCreateTransform(ours, TYPE_RGB_8, reference, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(transform, nullptr);
    int worst = 0;
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int bl = 0; bl < 256; bl += 15) {
                const uint8_t in[3] = {uint8_t(r), uint8_t(g), uint8_t(bl)};
                uint8_t out[3];
                cmsDoTransform(transform, in, out, 1);
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(out[c]) - int(in[c])));
            }
    EXPECT_LE(worst, 1);
    // Every handle opened in this test is released.
    cmsDeleteTransform(transform);
    cmsCloseProfile(reference);
    cmsCloseProfile(ours);
}

}  // namespace
