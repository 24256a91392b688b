// RawBMPImporter and RawBMPExporter through the host: byte-exact output,
// every header and pixel kind, errors, progress and cancellation.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/bmp_builder.h"
#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"
#include "tests/temporary_folder.h"

namespace {

using host::Value;
using Bytes = std::vector<uint8_t>;

// Fixture shared by the BMP tests. Its helpers create a fresh importer or exporter per call, so
// error state never carries over between tests. They also turn a bitmap into bytes or into ARGB
// words that can be compared directly.
class Bmp : public HostTest {
protected:
    // Both libraries are loaded here, so the codecs can find the RawBitmap class they build.
    // CodecsWithoutPixelcore below leaves pixelcore out to cover the other case.
    std::vector<std::string> Deliverables() const override { return {"pixelcore", "bmpcodec"}; }

    Value Importer() { return H().New("RawBMPImporter"); }
    Value Exporter() { return H().New("RawBMPExporter"); }
    // When the caller passes an importer, that importer is used, so its LastError or Aborted can
    // be read afterwards. Otherwise a throwaway importer is made and only the bitmap is returned.
    Value Open(const std::string& bytes, Value* importer = nullptr) {
        Value own = Importer();
        Value& i = importer ? *importer : own;
        return i.Call("OpenFromString", {Value::String(bytes, 0)});
    }
    // Checking LastError inside the helper means a failed save prints the exporter's ErrorMessage
    // beside the byte mismatch. The returned bytes are then compared to hand-built files.
    Bytes Save(const Value& bitmap) {
        Value e = Exporter();
        std::string s = e.Call("SaveToString", {bitmap}).AsString();
        EXPECT_EQ(e.Get("LastError").AsInteger(), 0) << e.Get("ErrorMessage").AsString();
        return Bytes(s.begin(), s.end());
    }
    // Pixels of a bitmap as 0xAARRGGBB (alpha 255 without an alpha channel).
    std::vector<uint32_t> Argb(const Value& b) {
        RawBitmapData* r = Record(H(), b);
        std::vector<uint32_t> out;
        for (int64_t y = 0; y < r->Height; ++y)
            for (int64_t x = 0; x < r->Width; ++x) {
                // The row step is RowBytes, not Width times PixelBytes, so bitmaps made with
                // padded rows are walked correctly.
                const uint8_t* p = r->pixels + y * r->RowBytes + x * r->PixelBytes;
                // An alphaOffset of 0xFF marks a record without an alpha channel; such pixels read
                // as fully opaque.
                const uint32_t a = r->alphaOffset != 0xFF ? p[r->alphaOffset] : 255;
                out.push_back(a << 24 | uint32_t(p[r->redOffset]) << 16 | uint32_t(p[r->greenOffset]) << 8 |
                              p[r->blueOffset]);
            }
        return out;
    }
    // Files go under the fixture's TemporaryFolder. A test can then check whether a file exists or
    // what size it has without touching anything else.
    std::string TempPath(const char* name) { return (folder_ / name).string(); }
    TemporaryFolder folder_;
};

// Least significant byte first, so 54 becomes 36 00 00 00, the byte order of every BMP header
// field.
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Builds the 14-byte file header and the 40-byte information header, 54 bytes in all. Planes is 1,
// compression is 0, and both colour counts are 0. The exporter is expected to write exactly this
// for uncompressed output.
Bytes Header(uint32_t fileSize, int32_t w, int32_t h, uint16_t bits, uint32_t imageSize, uint32_t xppm = 0,
             uint32_t yppm = 0) {
    Bytes b = {'B', 'M'};
    auto add = [&](const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); };
    add(Le32(fileSize));
    add(Le32(0));
    // The pixel data starts straight after the two headers: 14 + 40 = 54.
    add(Le32(54));
    add(Le32(40));
    // Width and height are stored as their two's-complement bits, so a negative height, the
    // top-down form, survives the cast.
    add(Le32(uint32_t(w)));
    add(Le32(uint32_t(h)));
    // Planes and bit count are 16-bit fields, so each is written as a low byte followed by a zero
    // high byte.
    b.push_back(1);
    b.push_back(0);
    b.push_back(uint8_t(bits));
    b.push_back(0);
    add(Le32(0));
    add(Le32(imageSize));
    // Pixels per metre. A zero means the bitmap had no resolution to write.
    add(Le32(xppm));
    add(Le32(yppm));
    add(Le32(0));
    add(Le32(0));
    return b;
}

// Covers 24-bit RGB with padding, 32-bit BGRA, and both grey layouts against hand-built files.
TEST_F(Bmp, WriterOutputIsByteExact) {
    Value rgb = MakeBitmap(H(), "RGB", 3, 2);
    // Pixel (x, y) gets 0x102030 plus k times 0x010101, where k = x + 3y. Each channel therefore
    // differs per pixel: (2, 1) has k = 5 and becomes 0x152535.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            rgb.Call("Pixel=", {x, y, Value::Color(uint32_t(0x102030 + 0x010101 * (x + 3 * y)))});
    // File size 78 = 54 + 24. Each row is 3 pixels of 3 bytes, 9 bytes, padded to 12, and there
    // are two rows.
    Bytes expected = Header(78, 3, 2, 24, 24);
    // Bottom row first: pixels (0..2, 1), then (0..2, 0); blue, green, red; 3 padding bytes.
    for (int y : {1, 0}) {
        for (int x = 0; x < 3; ++x) {
            const uint8_t k = uint8_t(x + 3 * y);
            Bytes px = {uint8_t(0x30 + k), uint8_t(0x20 + k), uint8_t(0x10 + k)};
            expected.insert(expected.end(), px.begin(), px.end());
        }
        expected.insert(expected.end(), 3, 0);
    }
    EXPECT_EQ(Save(rgb), expected);

    // The four samples per pixel are written back unchanged in stored order, bottom row first. The
    // zero alpha of the last pixel is kept, not replaced.
    Value rgba = MakeBitmap(H(), "BGRA", 2, 2);
    PutPixelSamples(H(), rgba, 0, 0, {1, 2, 3, 4});
    PutPixelSamples(H(), rgba, 1, 0, {5, 6, 7, 8});
    PutPixelSamples(H(), rgba, 0, 1, {9, 10, 11, 12});
    PutPixelSamples(H(), rgba, 1, 1, {13, 14, 15, 0});
    Record(H(), rgba)->HorizontalResolution = 300;
    // 8-byte rows need no padding, so the size is 54 + 16 = 70. 300 pixels per inch is 300 /
    // 0.0254 = 11811.02 pixels per metre, written as 11811. The unset vertical resolution gives 0.
    expected = Header(70, 2, 2, 32, 16, 11811, 0);
    for (uint8_t v : {9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8}) expected.push_back(v);
    EXPECT_EQ(Save(rgba), expected);

    // A grey-with-alpha bitmap becomes 32-bit: the grey value 77 fills blue, green and red, and
    // 200 is stored as alpha.
    Value gray = MakeBitmap(H(), "Ag", 1, 1);
    PutPixelSamples(H(), gray, 0, 0, {200, 77});
    expected = Header(58, 1, 1, 32, 4);
    for (uint8_t v : {77, 77, 77, 200}) expected.push_back(v);
    EXPECT_EQ(Save(gray), expected);
    Value g = MakeBitmap(H(), "g", 1, 1);
    PutPixelSamples(H(), g, 0, 0, {77});
    // Plain grey becomes 24-bit: 3 copies of the grey byte plus 1 padding byte, so the file is 54
    // + 4 = 58 bytes.
    expected = Header(58, 1, 1, 24, 4);
    for (uint8_t v : {77, 77, 77, 0}) expected.push_back(v);
    EXPECT_EQ(Save(g), expected);
}

// 16-bit samples are divided by 257 (65535 → 255, 257 → 1, 514 → 2, 32896 → 128) and written as
// blue, green, red, alpha. The vertical resolution of 150 gives 150 / 0.0254 = 5905.5, written as
// 5905.
TEST_F(Bmp, SixteenBitAndFloatBitmapsAreWrittenFromAnEightBitCopyWithTheirResolutions) {
    Value deep = MakeBitmap(H(), "RRGGBBAA", 1, 1);
    PutPixelSamples(H(), deep, 0, 0, {65535, 257, 514, 32896});
    Record(H(), deep)->HorizontalResolution = 300;
    Record(H(), deep)->VerticalResolution = 150;
    Bytes expected = Header(58, 1, 1, 32, 4, 11811, 5905);
    for (uint8_t v : {2, 1, 255, 128}) expected.push_back(v);
    EXPECT_EQ(Save(deep), expected);

    // Float samples are clamped and scaled: 1.0 → 255, 0.5 → 128, -1.0 → 0. They are stored in
    // blue, green, red order followed by one padding byte.
    Value real = MakeBitmap(H(), "RGBf", 1, 1);
    PutSamples<float>(H(), real, 0, 0, {1.0f, 0.5f, -1.0f});
    expected = Header(58, 1, 1, 24, 4);
    for (uint8_t v : {0, 128, 255, 0}) expected.push_back(v);
    EXPECT_EQ(Save(real), expected);
}

// Each case runs one exporter call. It then checks the same error through three views: the
// LastError property, GetLastErrorCode(), and the ErrorMessage text.
TEST_F(Bmp, ExporterErrors) {
    Value e = Exporter();
    struct Case {
        const char* what;
        std::function<void()> call;
        int64_t code;
        const char* message;
    };
    Value cmyk = MakeBitmap(H(), "CMYK", 2, 2);
    // The valid target in the temporary folder is used to prove that an unsupported bitmap leaves
    // no file behind. badItem points into a directory that does not exist, so creating the file
    // must fail.
    Value item = H().Make("FolderItem", TempPath("errors.bmp"));
    Value badItem = H().Make("FolderItem", "/nonexistent-dir/x.bmp");
    // clang-format off
    const Case cases[] = {
        {"nil image to a string", [&] { EXPECT_EQ(e.Call("SaveToString", {Value::Nil()}).AsString(), ""); }, -2, "Image is nil"},
        {"nil file", [&] { e.Call("SaveToFile", {cmyk, Value::Nil()}); }, -2, "FolderItem or image is nil"},
        {"CMYK", [&] { EXPECT_EQ(e.Call("SaveToString", {cmyk}).AsString(), ""); }, -20, "Color space not supported"},
        {"CMYK to a file", [&] { e.Call("SaveToFile", {cmyk, item}); }, -20, "Color space not supported"},
        {"unwritable", [&] { e.Call("SaveToFile", {MakeBitmap(H(), "RGB", 1, 1), badItem}); }, -10, "Could not create file"},
        {"too large", [&] { EXPECT_EQ(e.Call("SaveToString", {H().Make("RawBitmap", Value::Nil(), 37900, 37900, 0, Format("g"))}).AsString(), ""); },
         -108, "File format does not support files larger than 2GB"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A GetLastErrorCode() result different from LastError would show the two views of the
        // error drifting apart.
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(e.Get("LastError").AsInteger(), c.code);
        EXPECT_EQ(e.Call("GetLastErrorCode").AsInteger(), c.code);
        EXPECT_EQ(e.Get("ErrorMessage").AsString(), c.message);
    }
    // The CMYK save to a real path fails before any file is created, so none may exist.
    EXPECT_FALSE(std::filesystem::exists(TempPath("errors.bmp")));
    // A successful call resets both the code and the message left by the last failing case.
    e.Call("SaveToString", {MakeBitmap(H(), "RGB", 1, 1)});
    EXPECT_EQ(e.Get("LastError").AsInteger(), 0);
    EXPECT_EQ(e.Get("ErrorMessage").AsString(), "");
}

// The existing 5000-byte file must end up at exactly the 78 bytes of a 3 by 2 RGB image.
// Overwriting it in place would leave the old tail behind.
TEST_F(Bmp, SaveToFileReplacesAnExistingFile) {
    const std::string path = TempPath("replace.bmp");
    { std::ofstream(path) << std::string(5000, 'x'); }
    Value item = H().Make("FolderItem", path);
    Value e = Exporter();
    e.Call("SaveToFile", {MakeBitmap(H(), "RGB", 3, 2), item});
    EXPECT_EQ(e.Get("LastError").AsInteger(), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 78u);
    Value i = Importer();
    Value back = i.Call("OpenFromFile", {item});
    EXPECT_EQ(back.Get("Width").AsInteger(), 3);
    std::filesystem::remove(path);
}

// The delegate records the current row (argument 0) and the second reported value (argument 2),
// and checks that argument 1 is the height, 100. Writing true into argument 3 requests
// cancellation.
TEST_F(Bmp, ProgressReportsEveryTwentyRowsAndCancels) {
    Value bitmap = MakeBitmap(H(), "RGB", 2, 100);
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    Value progress = H().MakeDelegate("RawBitmap.ProgressDelegate", [&](std::vector<Value>& a) {
        calls.push_back({uint64_t(a[0].AsInteger()), uint64_t(a[2].AsInteger())});
        EXPECT_EQ(a[1].AsInteger(), 100);
        return Value();
    });
    Value e = Exporter();
    e.Set("ProgressHandler", progress);
    e.Call("SaveToString", {bitmap});
    // The exporter reports after rows 19, 39, … 99 with 0, and then once more with (100, 100) at
    // the end.
    EXPECT_EQ(calls,
              (std::vector<std::pair<uint64_t, uint64_t>>{{19, 0}, {39, 0}, {59, 0}, {79, 0}, {99, 0}, {100, 100}}));

    // This second save exists only to provide a file for the import checks. The recorded calls are
    // cleared after it.
    std::string file = e.Call("SaveToString", {bitmap}).AsString();
    calls.clear();
    Value i = Importer();
    i.Set("ProgressHandler", progress);
    i.Call("OpenFromString", {Value::String(file, 0)});
    // The importer reports on a different schedule from the exporter: first after row 1, then
    // after row 21.
    EXPECT_EQ(calls.front(), (std::pair<uint64_t, uint64_t>{1, 0}));
    EXPECT_EQ(calls[1], (std::pair<uint64_t, uint64_t>{21, 0}));
    EXPECT_EQ(calls.back(), (std::pair<uint64_t, uint64_t>{100, 100}));

    Value cancel = H().MakeDelegate("RawBitmap.ProgressDelegate", [&](std::vector<Value>& a) {
        a[3] = Value(true);
        return Value();
    });
    i.Set("ProgressHandler", cancel);
    Value partial = i.Call("OpenFromString", {Value::String(file, 0)});
    // A cancelled import still returns a bitmap. Aborted is set and LastError stays 0, so
    // cancelling is not an error.
    EXPECT_FALSE(partial.IsNil());
    EXPECT_TRUE(i.Get("Aborted").AsBoolean());
    EXPECT_EQ(i.Get("LastError").AsInteger(), 0);
    i.Set("ProgressHandler", Value::Nil());
    EXPECT_TRUE(i.Get("ProgressHandler").IsNil());
    // With the handler cleared, the next open runs to the end and Aborted is reset to false.
    i.Call("OpenFromString", {Value::String(file, 0)});
    EXPECT_FALSE(i.Get("Aborted").AsBoolean());
}

// An image big enough to be made in bands on several threads, a chunk of
// rows at a time: the same
// progress reports, the same bytes, and a cancellation that stops the
// written bytes at the same row, with one thread and with three.
TEST_F(Bmp, BandedExportReportsAndStopsAsOneThread) {
    // Row bytes of 613 × 4 + 5 = 2457 leave 5 padding bytes per row, which the writer must skip.
    Value bitmap = MakeBitmap(H(), "BGRA", 613, 1000, 613 * 4 + 5);  // three chunks of rows
    RawBitmapData* r = Record(H(), bitmap);
    // k × 131 + (k >> 9) makes bytes differ from row to row, so bands written in the wrong order
    // would change the output.
    for (int64_t k = 0; k < r->RowBytes * r->Height; ++k) r->pixels[k] = uint8_t(k * 131 + (k >> 9));
    std::vector<uint64_t> calls;
    // UINT64_MAX means no report ever reaches the threshold, so the first save of each pass runs
    // to the end.
    uint64_t cancelAt = UINT64_MAX;
    Value progress = H().MakeDelegate("RawBitmap.ProgressDelegate", [&](std::vector<Value>& a) {
        calls.push_back(uint64_t(a[0].AsInteger()));
        // Cancellation is requested at the first report at or past cancelAt. With cancelAt = 100,
        // reports 19 … 99 pass and 119 cancels.
        if (calls.back() >= cancelAt) a[3] = Value(true);
        return Value();
    });
    struct Outcome {
        std::vector<uint64_t> reports, cancelledReports;
        std::string whole, cancelled;
        bool aborted;
    };
    std::vector<Outcome> outcomes;
    for (int64_t threads : {1, 3}) {
        // Threads is a shared setting on the class, so it is set before the exporter is created.
        // It is put back to 0 after the loop so later tests run as they did before.
        H().CallShared("RawBMPExporter", "Threads=", {Value(threads)});
        Value e = Exporter();
        e.Set("ProgressHandler", progress);
        Outcome o;
        calls.clear();
        cancelAt = UINT64_MAX;
        o.whole = e.Call("SaveToString", {bitmap}).AsString();
        o.reports = calls;
        calls.clear();
        cancelAt = 100;
        o.cancelled = e.Call("SaveToString", {bitmap}).AsString();  // what was written before the cancellation
        o.cancelledReports = calls;
        o.aborted = e.Get("Aborted").AsBoolean();
        outcomes.push_back(o);
    }
    H().CallShared("RawBMPExporter", "Threads=", {Value(int64_t(0))});
    // 1000 rows give 50 reports (rows 19, 39, … 999) plus the final one, 51 in all.
    EXPECT_EQ(outcomes[0].reports.size(), 51u);  // every 20 rows of 1000, and the end
    EXPECT_EQ(outcomes[0].cancelledReports, (std::vector<uint64_t>{19, 39, 59, 79, 99, 119}));
    EXPECT_TRUE(outcomes[0].aborted);
    EXPECT_LT(outcomes[0].cancelled.size(), outcomes[0].whole.size());
    // The single-thread run is the reference: the three-thread run must match its bytes, reports
    // and abort flag exactly.
    EXPECT_TRUE(outcomes[0].whole == outcomes[1].whole);
    EXPECT_TRUE(outcomes[0].cancelled == outcomes[1].cancelled);
    EXPECT_EQ(outcomes[0].reports, outcomes[1].reports);
    EXPECT_EQ(outcomes[0].cancelledReports, outcomes[1].cancelledReports);
    EXPECT_EQ(outcomes[0].aborted, outcomes[1].aborted);
}

// One decoding case. The builder is serialised when the case runs, and format names the
// ImageFormat the importer must pick.
struct ReadCase {
    std::string what;
    BmpBuilder file;
    const char* format;
    std::vector<uint32_t> argb;  // row by row, top row first
};

// Palette entries 0 to 3 are black, red, green and blue as 0xRRGGBB. The list is then padded with
// 0x102030 to 2^bits entries; with 1 bit it is cut to black and red. The optional header size
// allows the 12-byte core form.
BmpBuilder Palette(uint16_t bits, int32_t w, int32_t h, std::vector<uint8_t> rows, uint32_t header = 40) {
    BmpBuilder b;
    b.headerSize = header;
    b.bitCount = bits;
    b.width = w;
    b.height = h;
    b.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    b.palette.resize(size_t(1) << bits, 0x102030);
    b.pixels = std::move(rows);
    return b;
}

std::vector<ReadCase> ReadCases() {
    std::vector<ReadCase> cases;
    {
        BmpBuilder b;  // 24-bit, bottom-up, width 3 (rows of 9 bytes padded to 12)
        b.width = 3;
        b.height = 2;
        // Each 3-byte pixel is blue, green, red, so 1, 2, 3 reads as 0xFF030201. The first stored
        // row is the bottom one, so it appears last in the expected list.
        b.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
        cases.push_back(
            {"24-bit bottom-up", b, "RGB", {0xFF0C0B0A, 0xFF0F0E0D, 0xFF121110, 0xFF030201, 0xFF060504, 0xFF090807}});
        // The same bytes with a negative height are read top-down, so the stored order is also the
        // display order.
        b.height = -2;
        cases.push_back(
            {"24-bit top-down", b, "RGB", {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A, 0xFF0F0E0D, 0xFF121110}});
        for (uint32_t size : {12u, 52u, 56u, 64u, 108u, 124u}) {
            BmpBuilder c = b;
            c.headerSize = size;
            // The 12-byte core header is given a positive height and so reads bottom-up. The
            // larger headers keep the top-down height.
            c.height = size == 12 ? 2 : -2;
            std::vector<uint32_t> expect =
                size == 12
                    ? std::vector<uint32_t>{0xFF0C0B0A, 0xFF0F0E0D, 0xFF121110, 0xFF030201, 0xFF060504, 0xFF090807}
                    : std::vector<uint32_t>{0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A, 0xFF0F0E0D, 0xFF121110};
            cases.push_back({"header size " + std::to_string(size), c, "RGB", expect});
        }
        BmpBuilder gap = b;
        // Seven extra bytes sit between the header and the pixels, so the pixels are found only by
        // honouring the data offset.
        gap.gap = 7;
        cases.push_back({"pixels at the data offset past a gap",
                         gap,
                         "RGB",
                         {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A, 0xFF0F0E0D, 0xFF121110}});
        BmpBuilder badOffset = b;
        // An offset far past the end of the file yields the same pixels as the plain file, read
        // from where they actually follow the header.
        badOffset.dataOffset = 1 << 30;
        cases.push_back({"a data offset past the end is ignored",
                         badOffset,
                         "RGB",
                         {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A, 0xFF0F0E0D, 0xFF121110}});
    }
    // A row of 10 one-bit pixels takes 2 bytes, padded to 4. Bits are read from the most
    // significant bit down: 10110000 then 01 gives red, black, red, red, black × 5, red.
    cases.push_back({"1-bit width 10",
                     Palette(1, 10, 1, {0b10110000, 0b01000000, 0, 0}),
                     "RGB",
                     {0xFFFF0000, 0xFF000000, 0xFFFF0000, 0xFFFF0000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
                      0xFF000000, 0xFFFF0000}});
    // High nibble first: 0x12 gives indices 1 and 2, and 0x30 gives 3. The unused low nibble is
    // ignored.
    cases.push_back(
        {"4-bit width 3", Palette(4, 3, 1, {0x12, 0x30, 0, 0}), "RGB", {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}});
    cases.push_back({"core header palette", Palette(8, 2, 1, {3, 1, 0, 0}, 12), "RGB", {0xFF0000FF, 0xFFFF0000}});
    {
        BmpBuilder b = Palette(8, 2, 1, {5, 1, 0, 0});
        // Only 2 palette entries are stored, so index 5 falls outside the table and reads as
        // black.
        b.colorsUsed = 2;
        b.palette.resize(2);
        cases.push_back({"indices past the colours used are black", b, "RGB", {0xFF000000, 0xFFFF0000}});
    }
    {
        BmpBuilder b;
        b.bitCount = 32;
        b.width = 2;
        b.pixels = {1, 2, 3, 0, 4, 5, 6, 200};
        // These 32-bit pixels keep their stored alpha, 0 and 200, because not every alpha is 0.
        cases.push_back({"32-bit alpha as stored, 0 included", b, "RGBA", {0x00030201, 0xC8060504}});
        b.height = 2;
        // Two bottom-up rows: stored bytes 7, 8, 9 and 10, 11, 12 form the top row. The single
        // non-zero alpha of 1 is enough to keep every alpha as stored.
        b.pixels = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
        cases.push_back({"32-bit alpha as stored when one pixel's is not 0",
                         b,
                         "RGBA",
                         {0x00090807, 0x010C0B0A, 0x00030201, 0x00060504}});
        // With the last alpha also 0, every alpha is 0, and the pixels are treated as fully
        // opaque.
        b.pixels[15] = 0;
        cases.push_back(
            {"32-bit with every alpha 0 is opaque", b, "RGBA", {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}});
        b.height = 1;
        b.pixels = {1, 2, 3, 0, 4, 5, 6, 200};
        b.compression = 3;
        // Compression 3 reads the channels through masks. With only three masks in a 40-byte
        // header there is no alpha mask, so the stored 200 is ignored even though the format is
        // RGBA.
        b.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
        cases.push_back({"32-bit bit fields without alpha are opaque", b, "RGBA", {0xFF030201, 0xFF060504}});
        b.headerSize = 56;
        // Pixel 1, 2, 3, 0 is the little-endian word 0x00030201. Applying the masks gives red 2,
        // green 3, blue 0 and alpha 1, which is 0x01020300.
        b.masks = {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF};
        cases.push_back({"32-bit bit fields with alpha", b, "RGBA", {0x01020300, 0x040506C8}});
    }
    {
        BmpBuilder b;
        b.bitCount = 16;
        b.width = 2;
        // 0x7FFF has all three 5-bit fields at 31, which scales to 255 (white); 0x001F has only
        // blue at 31.
        b.pixels = {0xFF, 0x7F, 0x1F, 0x00};  // 5-5-5: white, blue
        cases.push_back({"16-bit 5-5-5", b, "RGB", {0xFFFFFFFF, 0xFF0000FF}});
        b.compression = 3;
        b.masks = {0xF800, 0x07E0, 0x001F};
        // The first word, 0xF800, is red at 31 → 255. The second, 0x0020, is green 1 of 63, which
        // scales to 4 (1 × 255 / 63 = 4.05).
        b.pixels = {0x00, 0xF8, 0x20, 0x00};  // 5-6-5: red, green 1 of 63
        cases.push_back({"16-bit 5-6-5", b, "RGB", {0xFFFF0000, 0xFF000400}});
        // With a zero green mask, green reads as 0, so the second pixel, which only has green
        // bits, becomes black.
        b.masks = {0xF800, 0, 0x001F};
        cases.push_back({"16-bit with a channel left out", b, "RGB", {0xFFFF0000, 0xFF000000}});
        b.headerSize = 108;
        b.masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
        b.pixels = {0x21, 0x83, 0x00, 0x00};  // 4-4-4-4: a=8, r=3, g=2, b=1
        // Each 4-bit field is scaled by 17: 8 → 0x88, 3 → 0x33, 2 → 0x22, 1 → 0x11. The all-zero
        // second pixel keeps alpha 0.
        cases.push_back({"16-bit 4-4-4-4 with alpha", b, "RGBA", {0x88332211, 0x00000000}});
    }
    {
        BmpBuilder b = Palette(8, 4, 2, {});
        b.compression = 1;
        // Row 0: a run of 3 of index 1, then absolute 1 index (2); row 1: delta past x = 0..1, then 2 of index 3.
        b.pixels = {3, 1, 0, 3, 2, 2, 2, 0, 0, 0, 0, 2, 2, 0, 2, 3, 0, 1};
        cases.push_back(
            {"RLE8 runs, absolute runs, delta",
             b,
             "RGB",
             {0xFF000000, 0xFF000000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00}});
        // 9 red pixels on a 4-pixel row fill only that row; after the end of line, the next row
        // gets 2 blue pixels and 2 black.
        b.pixels = {9, 1, 0, 0, 2, 3, 0, 1};  // the first run overruns its row
        cases.push_back(
            {"RLE8 run past the row is cut",
             b,
             "RGB",
             {0xFF0000FF, 0xFF0000FF, 0xFF000000, 0xFF000000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000}});
    }
    {
        BmpBuilder b = Palette(4, 5, 1, {});
        b.compression = 2;
        b.pixels = {3, 0x12, 0, 3, 0x30, 0x00, 0, 1};  // run 1 2 1, absolute 3 0 0 (padded)
        cases.push_back({"RLE4", b, "RGB", {0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFF0000FF, 0xFF000000}});
    }
    return cases;
}

// Each case gets a fresh importer. If the result is nil, ASSERT stops that case and prints the
// importer's message.
TEST_F(Bmp, ReaderDecodesEveryKind) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.what);
        Value i = Importer();
        Value bitmap = i.Call("OpenFromString", {Value::String(c.file.String(), 0)});
        ASSERT_FALSE(bitmap.IsNil()) << i.Get("ErrorMessage").AsString();
        EXPECT_EQ(i.Get("LastError").AsInteger(), 0);
        EXPECT_EQ(bitmap.Get("ImageFormat").AsInteger(), Format(c.format).AsInteger());
        EXPECT_EQ(Argb(bitmap), c.argb);
    }
}

TEST_F(Bmp, MagicValuesResolutionsAndHeaders) {
    BmpBuilder b;
    b.pixels = {1, 2, 3, 0};
    // The listed magics are checked against the accepted set. Matching is case-sensitive, so "bm"
    // fails like "IC".
    for (const char* magic : {"BM", "BA", "CI", "CP", "PT", "IC", "bm"}) {
        SCOPED_TRACE(magic);
        b.magic = magic;
        Value i = Importer();
        Value bitmap = i.Call("OpenFromString", {Value::String(b.String(), 0)});
        const bool accepted = std::string("BM BA CI CP PT").find(magic) != std::string::npos;
        EXPECT_EQ(bitmap.IsNil(), !accepted);
        if (!accepted) {
            EXPECT_EQ(i.Get("ErrorMessage").AsString(), "Incorrect magic number in header");
        }
    }
    b.magic = "BM";
    // The importer's conversion from pixels per metre gives 71 and 94 for these values. With no
    // resolution stored it falls back to 72.
    b.xPixelsPerMetre = 2835;
    b.yPixelsPerMetre = 3780;
    Value bitmap = Open(b.String());
    EXPECT_EQ(bitmap.Get("HorizontalResolution").AsInteger(), 71);
    EXPECT_EQ(bitmap.Get("VerticalResolution").AsInteger(), 94);
    b.xPixelsPerMetre = b.yPixelsPerMetre = 0;
    EXPECT_EQ(Open(b.String()).Get("HorizontalResolution").AsInteger(), 72);

    b.bitCount = 32;
    b.pixels = {1, 2, 3, 4};
    // ReadHeader reads only the header. A 32-bit uncompressed header reports no alpha channel even
    // though this pixel's fourth byte is non-zero.
    Value description = Importer().Call("ReadHeader", {Value::String(b.String(), 0)});
    EXPECT_EQ(description.Get("Depth").AsInteger(), 32);
    EXPECT_FALSE(description.Get("HasAlphaChannel").AsBoolean());
    EXPECT_EQ(description.Get("Width").AsInteger(), 1);
    // A negative height is reported as its magnitude. For an 8-bit image the description's plugin
    // data carries a palette pointer.
    BmpBuilder p = Palette(8, 3, -2, {0, 0, 0, 0, 0, 0, 0, 0});
    description = Importer().Call("ReadHeader", {Value::String(p.String(), 0)});
    EXPECT_EQ(description.Get("Height").AsInteger(), 2);
    EXPECT_TRUE(static_cast<RawBitmapDescriptionData*>(H().PluginData(description, "RawBitmapDescription"))->palette);
}

TEST_F(Bmp, EmbeddedProfilesAttachAndLinkedOrBrokenOnesDoNot) {
    BmpBuilder b;
    b.headerSize = 124;
    b.pixels = {1, 2, 3, 0};
    b.colorSpaceType = 0x4D424544;  // 'MBED'
    // 3144 profile bytes following k × 7 are compared byte for byte after import.
    b.profile.assign(3144, 0);
    for (size_t k = 0; k < b.profile.size(); ++k) b.profile[k] = uint8_t(k * 7);
    Value bitmap = Open(b.String());
    EXPECT_TRUE(bitmap.Get("HasICCColorProfile").AsBoolean());
    EXPECT_EQ(bitmap.Get("ICCColorProfileName").AsString(), "Unknown");
    EXPECT_EQ(bitmap.Get("ICCProfileData").AsString(), std::string(b.profile.begin(), b.profile.end()));

    // A linked profile names a file rather than carrying data, so nothing is attached.
    b.colorSpaceType = 0x4C494E4B;  // 'LINK': a file name
    EXPECT_FALSE(Open(b.String()).Get("HasICCColorProfile").AsBoolean());
    b.colorSpaceType = 0x4D424544;
    // With the last 10 bytes cut off, the profile is dropped but the image itself still opens.
    std::string cut = b.String();
    cut.resize(cut.size() - 10);  // the profile runs past the data
    Value truncated = Open(cut);
    ASSERT_FALSE(truncated.IsNil());
    EXPECT_FALSE(truncated.Get("HasICCColorProfile").AsBoolean());
}

// Every case must give nil, error -9, and the message that names the part that failed.
TEST_F(Bmp, DamagedFilesFailCleanly) {
    BmpBuilder good;
    good.width = 3;
    good.height = 2;
    good.pixels.assign(24, 9);
    const std::string whole = good.String();
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // 10 bytes is shorter than the 14-byte file header; 30 bytes ends inside the 40-byte
    // information header that starts at byte 14.
    std::vector<Case> cases = {
        {"file header cut", whole.substr(0, 10), "Incorrect header size"},
        {"information header cut", whole.substr(0, 30), "Incorrect bitmap header size"},
        {"pixels cut", whole.substr(0, whole.size() - 1), "Error reading pixel data"},
        {"no pixels", whole.substr(0, 54), "Error reading pixel data"},
    };
    // Each variant starts from a copy of the good file, so a case changes only what its lambda
    // sets.
    auto variant = [&](const char* what, auto change, const char* message) {
        BmpBuilder b = good;
        change(b);
        cases.push_back({what, b.String(), message});
    };
    // clang-format off
    variant("zero width", [](BmpBuilder& b) { b.width = 0; }, "Unsupported bitmap dimensions");
    variant("negative width", [](BmpBuilder& b) { b.width = -3; }, "Unsupported bitmap dimensions");
    variant("zero height", [](BmpBuilder& b) { b.height = 0; }, "Unsupported bitmap dimensions");
    // The huge sizes fail at reading the pixels, not at allocating the bitmap.
    variant("huge image, few bytes", [](BmpBuilder& b) { b.width = b.height = 0x7FFFFFFF; }, "Error reading pixel data");
    variant("bit count 7", [](BmpBuilder& b) { b.bitCount = 7; }, "Unsupported bit count");
    variant("JPEG compression", [](BmpBuilder& b) { b.compression = 4; }, "Unsupported compression");
    variant("RLE8 on 24 bits", [](BmpBuilder& b) { b.compression = 1; }, "Unsupported compression");
    variant("absurd colours used", [](BmpBuilder& b) { b = Palette(8, 1, 1, {0, 0, 0, 0}); b.colorsUsed = 0xFFFFFFF0; },
            "Error reading color table");
    variant("colour table cut", [](BmpBuilder& b) { b = Palette(8, 1, 1, {}); b.colorsUsed = 256; b.palette.resize(10); },
            "Error reading color table");
    // A run followed by an end of line, with no end-of-bitmap marker and too little data for the
    // second row, must fail rather than return a partial image.
    variant("RLE without its end", [](BmpBuilder& b) { b = Palette(8, 2, 2, {2, 1, 0, 0}); b.compression = 1; },
            "Error reading pixel data");
    variant("header size 8", [](BmpBuilder& b) { b.headerSize = 8; }, "Incorrect bitmap header size");
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value i = Importer();
        EXPECT_TRUE(i.Call("OpenFromString", {Value::String(c.bytes, 0)}).IsNil());
        EXPECT_EQ(i.Get("LastError").AsInteger(), -9);
        EXPECT_EQ(i.Get("ErrorMessage").AsString(), c.message);
    }
}

TEST_F(Bmp, ImporterParameterErrorsAndReset) {
    Value i = Importer();
    EXPECT_TRUE(i.Call("OpenFromFile", {Value::Nil()}).IsNil());
    EXPECT_EQ(i.Get("LastError").AsInteger(), -2);
    EXPECT_EQ(i.Get("ErrorMessage").AsString(), "f was nil");
    EXPECT_TRUE(i.Call("OpenFromFile", {H().Make("FolderItem", "/nonexistent/file.bmp")}).IsNil());
    EXPECT_EQ(i.Get("LastError").AsInteger(), -11);
    EXPECT_EQ(i.Get("ErrorMessage").AsString(), "Could not open file");
    // An empty string fails with code -2, while ErrorMessage still shows the message from the
    // previous call.
    EXPECT_TRUE(i.Call("OpenFromString", {""}).IsNil());
    EXPECT_EQ(i.Get("LastError").AsInteger(), -2);
    EXPECT_EQ(i.Get("ErrorMessage").AsString(), "Could not open file");  // a String failure keeps the old message
    BmpBuilder b;
    b.pixels = {1, 2, 3, 0};
    // A good file after the failures returns the error code to 0.
    EXPECT_FALSE(i.Call("OpenFromString", {Value::String(b.String(), 0)}).IsNil());
    EXPECT_EQ(i.Call("GetLastErrorCode").AsInteger(), 0);
}

TEST_F(Bmp, AnOutOfMemoryBitmapIsReportedNotSwallowed) {
    // RLE lets a 40000 by 40000 image fit in a file of a few bytes, since 0, 1 ends the bitmap at
    // once. The importer therefore gets as far as creating the bitmap. Compare the uncompressed
    // huge image, which fails earlier at the pixel data.
    BmpBuilder b = Palette(8, 40000, 40000, {});
    b.compression = 1;
    b.pixels = {0, 1};
    // The limit is set before the importer is made and is far below the 1.6 × 10^9 pixels needed.
    H().Config().memoryBlockLimit = 1 << 20;
    Value i = Importer();
    EXPECT_TRUE(i.Call("OpenFromString", {Value::String(b.String(), 0)}).IsNil());
    EXPECT_EQ(i.Get("LastError").AsInteger(), -23);
    EXPECT_EQ(H().EnumValue("RawBMPImporter.ErrorValues", "OUT_OF_MEMORY_ERROR"), -23);
}

TEST_F(Bmp, RoundTripsEveryWritableLayoutAtOddSizes) {
    const char* layouts[] = {"g",    "gA",   "Ag",   "RGB",  "BGR",  "RGBA", "ARGB",
                             "BGRA", "ABGR", "RGBX", "XRGB", "BGRX", "XBGR"};
    // A fixed seed keeps the random colours the same on every run.
    std::mt19937 rng(5);
    for (const char* layout : layouts)
        for (int w = 1; w <= 9; ++w) {
            SCOPED_TRACE(std::string(layout) + " width " + std::to_string(w));
            // h = 1 + w % 4 gives heights 1 to 4 as the width runs from 1 to 9.
            const int h = 1 + w % 4;
            // w × 5 + 3 row bytes is more than 4 bytes per pixel needs, so every layout has
            // padding at the end of each row.
            Value b = MakeBitmap(H(), layout, w, h, w * 5 + 3);  // padded rows
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) b.Call("Pixel=", {x, y, Value::Color(uint32_t(rng()))});
            Bytes file = Save(b);
            Value back = Open(std::string(file.begin(), file.end()));
            ASSERT_FALSE(back.IsNil());
            // The reader returns RGBA for layouts with alpha and RGB for the rest. The X layouts
            // fall in the second group, so comparing against a converted copy checks both the
            // format and the pixels.
            Value expected = b.Call("Convert", {Format(b.Get("HasAlphaChannel").AsBoolean() ? "RGBA" : "RGB")});
            EXPECT_EQ(back.Get("ImageFormat").AsInteger(), expected.Get("ImageFormat").AsInteger());
            EXPECT_EQ(Argb(back), Argb(expected));
        }
}

TEST_F(Bmp, MetadataAndInterfaces) {
    // The importer and the exporter must report identical media types, extensions and type
    // identifiers.
    for (Value codec : {Importer(), Exporter()}) {
        EXPECT_EQ(codec.Call("InternetMediaTypes").AsStrings(), (std::vector<std::string>{"image/bmp", "image/x-bmp"}));
        EXPECT_EQ(codec.Call("FileExtensions").AsStrings(), (std::vector<std::string>{".bmp", ".dib"}));
        EXPECT_EQ(codec.Call("UTI").AsString(), "com.microsoft.bmp");
        EXPECT_EQ(codec.Call("UTIDescription").AsString(), "Windows bitmap");
        EXPECT_EQ(codec.Call("UTIConformsTo").AsString(), "public.image");
    }
    EXPECT_EQ(H().EnumValue("RawBMPExporter.ErrorValues", "COULD_NOT_CONVERT_RAWBITMAP_FORMAT"), -106);
}

}  // namespace

namespace {

// User code runs here before pixelcore is loaded, which a real host never
// allows: the codecs' declarations name RawBitmap and pixelcore's interfaces.
// Only the codecs' lazy lookups are under test, so registration is not checked.
class CodecsWithoutPixelcore : public HostTest {
protected:
    // pixelcore is left out so the codecs start without RawBitmap. It is loaded partway through
    // the test.
    std::vector<std::string> Deliverables() const override { return {"bmpcodec", "tgacodec", "hdrcodec"}; }
    host::HostConfig Configuration() const override {
        host::HostConfig config;
        config.strict.declarations = false;
        return config;
    }
};

// With no RawBitmap to be had, an import gives nil and no error; the codecs
// find RawBitmap lazily, so the same import works once pixelcore is loaded.
TEST_F(CodecsWithoutPixelcore, NoBitmapClassGivesNilWithoutErrorUntilPixelcoreIsLoaded) {
    BmpBuilder b;
    b.pixels = {1, 2, 3, 0};
    const std::string tga("\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x18\x20\x01\x02\x03", 21);
    const std::string hdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n\x80\x80\x80\x81";
    struct Case {
        const char* importer;
        std::string file;
        bool hasMessage;
    };
    const Case cases[] = {
        {"RawBMPImporter", b.String(), true}, {"RawTgaImporter", tga, false}, {"RawHDRImporter", hdr, true}};
    // The first pass runs without pixelcore; the second loads it into the same host. Both use new
    // importers, so a successful second pass shows the class lookup happens at import time.
    for (bool loaded : {false, true}) {
        if (loaded) H().Load("pixelcore");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.importer) + (loaded ? " with pixelcore" : " without pixelcore"));
            host::Value importer = H().New(c.importer);
            host::Value bitmap = importer.Call("OpenFromString", {host::Value::String(c.file, 0)});
            EXPECT_EQ(bitmap.IsNil(), !loaded);
            // LastError stays 0 in both passes, so an empty result without pixelcore is not
            // reported as an error.
            EXPECT_EQ(importer.Get("LastError").AsInteger(), 0);
            if (c.hasMessage) {
                EXPECT_EQ(importer.Get("ErrorMessage").AsString(), "");
            }
        }
    }
}

}  // namespace
