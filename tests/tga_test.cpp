// The TGA codec: the writer byte for byte with its run-length rules and
// errors; the reader over every image type, depth and row order, run-length
// packets within and across rows, damaged files, streams and progress.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/file_helpers.h"
#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"
#include "tests/temporary_folder.h"

namespace {

using host::Value;
namespace fs = std::filesystem;
using Bytes = std::string;

// An 18-byte TGA header.
Bytes Header(int type, int width, int height, int depth, int descriptor, int idLength = 0, int mapType = 0,
             int firstEntry = 0, int mapLength = 0, int entryBits = 0) {
    // Sixteen-bit fields are written low byte first: firstEntry 5 gives 5, 0 and width 300 gives
    // 44, 1. Bytes 8 to 11, the image origin, are always zero. Type, depth and descriptor go into
    // bytes 2, 16 and 17.
    return B({idLength, mapType, type, firstEntry & 255, firstEntry >> 8, mapLength & 255, mapLength >> 8, entryBits, 0,
              0, 0, 0, width & 255, width >> 8, height & 255, height >> 8, depth, descriptor});
}

// The reader and writer tests share one fixture, and each test has its own temporary folder for
// file output.
class Tga : public HostTest {
protected:
    std::vector<std::string> Deliverables() const override { return {"pixelcore", "ifacedecl", "tgacodec"}; }

    // When error is given it receives LastError. The bitmap is returned even when it is nil.
    Value Import(const Bytes& file, int64_t* error = nullptr) {
        Value importer = H().New("RawTgaImporter");
        Value bitmap = importer.Call("OpenFromString", {Value::String(file, 0)});
        if (error != nullptr) *error = importer.Get("LastError").AsInteger();
        return bitmap;
    }
    // A fresh exporter is made per call, so one export's RLECompressed setting never carries over
    // to another.
    Bytes Export(const Value& bitmap, bool rle, int64_t* error = nullptr) {
        Value exporter = H().New("RawTgaExporter");
        exporter.Set("RLECompressed", rle);
        Bytes out = exporter.Call("SaveToString", {bitmap}).AsString();
        if (error != nullptr) *error = exporter.Get("LastError").AsInteger();
        return out;
    }
    // An IProgressHandlerV2 of user code that calls `onProgress` with the
    // arguments of each report (its last, ByRef, is the cancel flag).
    Value Watcher(std::function<Value(const Value&, std::vector<Value>&)> onProgress) {
        // Defines a user class Watcher whose OnProgress runs the given callback, then makes an
        // instance. The callback may change its argument vector to answer through the ByRef
        // cancel.
        H().DefineClass({"Watcher",
                         "",
                         {"IProgressHandlerV2"},
                         {{"OnProgress(value as UInt64,total as UInt64,extraInfo as UInt64,ByRef cancel as Boolean)",
                           std::move(onProgress)}}});
        return H().New("Watcher");
    }
    // Pixels as "RRGGBB" or "RRGGBBAA" hex words, row by row.
    std::vector<std::string> Pixels(const Value& bitmap) {
        RawBitmapData* r = Record(H(), bitmap);
        std::vector<std::string> out;
        for (int64_t y = 0; y < r->Height; ++y)
            for (int64_t x = 0; x < r->Width; ++x) {
                // A pixel starts at y times RowBytes plus x times PixelBytes. The channel offsets
                // then pick red, green, blue and alpha wherever the layout puts them, so bitmaps
                // of different layouts compare word for word.
                const uint8_t* p = r->pixels + y * r->RowBytes + x * r->PixelBytes;
                char text[16];
                if (r->HasAlphaChannel)
                    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", p[r->redOffset], p[r->greenOffset],
                                  p[r->blueOffset], p[r->alphaOffset]);
                else
                    std::snprintf(text, sizeof text, "%02X%02X%02X", p[r->redOffset], p[r->greenOffset],
                                  p[r->blueOffset]);
                out.push_back(text);
            }
        return out;
    }
    // Pixel samples are listed row by row: entry i goes to x = i % w, y = i / w, so with w = 2
    // entry 3 lands at (1, 1). An empty list leaves the bitmap as MakeBitmap made it.
    Value Bitmap(const char* layout, int64_t w, int64_t h, const std::vector<std::vector<uint32_t>>& pixels) {
        Value b = MakeBitmap(H(), layout, w, h);
        for (size_t i = 0; i < pixels.size(); ++i) PutPixelSamples(H(), b, int64_t(i) % w, int64_t(i) / w, pixels[i]);
        return b;
    }
    Value Folder(const std::string& name) { return H().Make("FolderItem", (dir_ / name).string()); }
    Bytes ReadFile(const std::string& name) {
        // Opened in binary so that every byte, zeros included, comes back unchanged.
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TemporaryFolder dir_;
};

// ---- writer ---------------------------------------------------------------------------------

TEST_F(Tga, WriterOutputIsByteExact) {
    // Each expected file is the 18-byte header followed by pixel bytes in blue, green, red (and
    // alpha) order. Every case expects descriptor 0x28.
    struct Case {
        const char* what;
        const char* layout;
        int w, h;
        std::vector<std::vector<uint32_t>> pixels;
        bool rle;
        Bytes expected;
    };
    // clang-format off
    const Case cases[] = {
        {"2x1 RGB raw", "RGB", 2, 1, {{1, 2, 3}, {4, 5, 6}}, false, Header(2, 2, 1, 24, 0x28) + B({3, 2, 1, 6, 5, 4})},
        {"2x1 RGB, two equal pixels run-length", "RGB", 2, 1, {{1, 2, 3}, {1, 2, 3}}, true,
         Header(10, 2, 1, 24, 0x28) + B({0x81, 3, 2, 1})},
        {"1x1 run-length is one raw packet", "BGR", 1, 1, {{9, 8, 7}}, true, Header(10, 1, 1, 24, 0x28) + B({0, 9, 8, 7})},
        {"gA as 32-bit", "gA", 2, 1, {{10, 200}, {20, 100}}, false,
         Header(2, 2, 1, 32, 0x28) + B({10, 10, 10, 200, 20, 20, 20, 100})},
        {"ARGB keeps alpha", "ARGB", 1, 1, {{40, 1, 2, 3}}, false, Header(2, 1, 1, 32, 0x28) + B({3, 2, 1, 40})},
        {"RGBX as 24-bit", "RGBX", 1, 1, {{1, 2, 3, 99}}, false, Header(2, 1, 1, 24, 0x28) + B({3, 2, 1})},
        {"XBGR as 24-bit", "XBGR", 1, 1, {{99, 3, 2, 1}}, false, Header(2, 1, 1, 24, 0x28) + B({3, 2, 1})},
        {"g as 24-bit", "g", 1, 2, {{7}, {8}}, false, Header(2, 1, 2, 24, 0x28) + B({7, 7, 7, 8, 8, 8})},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at -99, so a passing check shows that Export really stored 0.
        int64_t error = -99;
        // For example, the first case stores RGB {1,2,3},{4,5,6} as 3,2,1,6,5,4. In the second,
        // two equal pixels become one run packet 0x81 (high bit for a run, low bits count minus
        // one) followed by one pixel.
        EXPECT_EQ(Export(Bitmap(c.layout, c.w, c.h, c.pixels), c.rle, &error), c.expected);
        EXPECT_EQ(error, 0);
    }
}

// Parsing assumes an 18-byte header with no ID field or colour map and 3-byte pixels, which is
// what an RGB export writes.
TEST_F(Tga, RunLengthPacketsFollowTheRules) {
    // Each row's packets as (run?, count) pairs.
    auto packets = [&](const Value& b) {
        const Bytes file = Export(b, true);
        std::vector<std::pair<bool, int>> out;
        // A run packet carries one pixel whatever its count, while a raw packet carries count
        // pixels. So header 0x83 skips 1 + 3 bytes and header 0x03 skips 1 + 12.
        for (size_t at = 18; at < file.size();) {
            const int header = uint8_t(file[at]);
            const bool run = header & 0x80;
            const int count = (header & 0x7F) + 1;
            out.push_back({run, count});
            at += 1 + (run ? 3 : 3 * size_t(count));
        }
        return out;
    };
    auto row = [&](const std::vector<int>& values) {
        std::vector<std::vector<uint32_t>> pixels;
        for (int v : values) pixels.push_back({uint32_t(v), uint32_t(v), uint32_t(v)});
        return Bitmap("RGB", int64_t(values.size()), 1, pixels);
    };
    std::vector<int> different(200);
    for (int i = 0; i < 200; ++i) different[i] = i;
    using P = std::vector<std::pair<bool, int>>;
    // Five different values give raw packets of 4 and then 1, and 200 give 128, 71 and 1. In these
    // rows of all-different values, the last pixel stands in a raw packet of its own.
    EXPECT_EQ(packets(row({1, 2, 3, 4, 5})), (P{{false, 4}, {false, 1}}));
    EXPECT_EQ(packets(row(different)), (P{{false, 128}, {false, 71}, {false, 1}}));
    // 300 equal pixels give runs of 128, 128 and 44, since a packet holds at most 128 pixels.
    EXPECT_EQ(packets(row(std::vector<int>(300, 7))), (P{{true, 128}, {true, 128}, {true, 44}}));
    // Three equal pixels in the middle make a run of 3 between raw packets of 2 and 1.
    EXPECT_EQ(packets(row({1, 2, 3, 3, 3, 4})), (P{{false, 2}, {true, 3}, {false, 1}}));
    // Packets never span two rows.
    EXPECT_EQ(packets(Bitmap("RGB", 2, 2, {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}})), (P{{true, 2}, {true, 2}}));
}

// Every refused image leaves the existing file untouched, gives an empty string and writes nothing
// to a stream. LastError and GetLastErrorCode report the same code.
TEST_F(Tga, ExporterErrorsTouchNoDestination) {
    // A valid 2x2 bitmap, used below for the cases where only the destination is bad.
    Value ok = Bitmap("RGB", 2, 2, {});
    struct Case {
        const char* what;
        Value image;
        int64_t error;
    };
    const Case cases[] = {
        {"nil image", Value::Nil(), -2},
        {"16-bit", MakeBitmap(H(), "RRGGBB", 2, 2), -21},
        {"CMYK", MakeBitmap(H(), "CMYK", 2, 2), -20},
        {"wider than a TGA header allows", MakeBitmap(H(), "g", 65536, 1), -2},
        // A side of 0 makes no valid bitmap: refused, not "written" as nothing with success.
        {"width 0", H().Make("RawBitmap", 0, 5), -2},
        {"height 0", H().Make("RawBitmap", 5, 0), -2},
    };
    { std::ofstream(dir_ / "keep.tga", std::ios::binary) << "precious"; }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value exporter = H().New("RawTgaExporter");
        // A nil image is passed as a nil of type RawBitmap.
        exporter.Call("SaveToFile", {c.image.IsNil() ? H().NilOf("RawBitmap") : c.image, Folder("keep.tga")});
        EXPECT_EQ(exporter.Get("LastError").AsInteger(), c.error);
        EXPECT_EQ(ReadFile("keep.tga"), "precious");
        EXPECT_EQ(exporter.Call("SaveToString", {c.image.IsNil() ? H().NilOf("RawBitmap") : c.image}).AsString(), "");
        EXPECT_EQ(exporter.Call("GetLastErrorCode").AsInteger(), c.error);
        Value stream = H().New("ByteStream");
        exporter.Call("SaveToStream", {c.image.IsNil() ? H().NilOf("RawBitmap") : c.image, stream});
        EXPECT_EQ(exporter.Get("LastError").AsInteger(), c.error);
        EXPECT_EQ(stream.Call("Bytes").AsString(), "");
    }
    Value exporter = H().New("RawTgaExporter");
    // A destination inside folders that do not exist gives -10. The nil destination below gives
    // -2.
    exporter.Call("SaveToFile", {ok, H().Make("FolderItem", (dir_ / "no" / "such" / "dir.tga").string())});
    EXPECT_EQ(exporter.Get("LastError").AsInteger(), -10);
    exporter.Call("SaveToFile", {ok, H().NilOf("FolderItem")});
    EXPECT_EQ(exporter.Get("LastError").AsInteger(), -2);
}

// Every output form of one exporter must give the same bytes, and the file form must leave nothing
// else in the folder.
TEST_F(Tga, FileStringAndStreamOutputsAreTheSame) {
    Value b = MakeBitmap(H(), "BGRA", 7, 5);
    RawBitmapData* r = Record(H(), b);
    // i * 37 % 5 only gives values 0 to 4, so neighbouring bytes repeat often enough for run
    // packets as well as raw ones.
    for (int64_t i = 0; i < r->RowBytes * r->Height; ++i) r->pixels[i] = uint8_t(i * 37 % 5);
    for (bool rle : {false, true}) {
        SCOPED_TRACE(rle);
        Value exporter = H().New("RawTgaExporter");
        exporter.Set("RLECompressed", rle);
        const Bytes text = exporter.Call("SaveToString", {b}).AsString();
        { std::ofstream(dir_ / "out.tga", std::ios::binary) << "old contents"; }
        exporter.Call("SaveToFile", {b, Folder("out.tga")});
        EXPECT_EQ(exporter.Get("LastError").AsInteger(), 0);
        EXPECT_EQ(ReadFile("out.tga"), text);
        Value stream = H().New("ByteStream");
        exporter.Call("SaveToStream", {b, stream});
        EXPECT_EQ(stream.Call("Bytes").AsString(), text);
        // Reading the export back gives the original pixels.
        EXPECT_EQ(Pixels(Import(text)), Pixels(b));
    }
    // Any other name in the folder after the loop fails the test, so no side file may stay behind.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename(), "out.tga") << "a temporary file was left behind";
}

// ---- progress and cancellation -----------------------------------------------------------------

TEST_F(Tga, ProgressEveryFiftyRowsAndCancellation) {
    std::vector<uint64_t> seen;
    uint64_t cancelAt = UINT64_MAX;
    // Every report must have total 120 and extra 0. Once the value reaches cancelAt, the callback
    // sets the ByRef cancel argument.
    auto onProgress = [&](const Value&, std::vector<Value>& a) -> Value {
        seen.push_back(uint64_t(a.at(0).AsInteger()));
        EXPECT_EQ(a.at(1).AsInteger(), 120);
        EXPECT_EQ(a.at(2).AsInteger(), 0);
        if (seen.back() >= cancelAt) a.at(3) = true;
        return Value();
    };
    Value watcher = Watcher(onProgress);
    Value b = MakeBitmap(H(), "RGB", 3, 120);
    Value exporter = H().New("RawTgaExporter");
    exporter.Set("ProgressHandler", watcher);
    const Bytes file = exporter.Call("SaveToString", {b}).AsString();
    // With 120 rows the reports fall at row 0, every 50 rows after that, and at the end: 0, 50,
    // 100, 120. The importer must report the same sequence.
    EXPECT_EQ(seen, (std::vector<uint64_t>{0, 50, 100, 120}));
    Value importer = H().New("RawTgaImporter");
    importer.Set("ProgressHandler", watcher);
    seen.clear();
    EXPECT_FALSE(importer.Call("OpenFromString", {Value::String(file, 0)}).IsNil());
    EXPECT_EQ(seen, (std::vector<uint64_t>{0, 50, 100, 120}));

    // Cancelling at 50 stops the import right after that report. The bitmap is still returned,
    // with LastError -1.
    cancelAt = 50;
    seen.clear();
    Value partial = importer.Call("OpenFromString", {Value::String(file, 0)});
    EXPECT_FALSE(partial.IsNil());
    EXPECT_EQ(importer.Get("LastError").AsInteger(), -1);
    EXPECT_EQ(seen, (std::vector<uint64_t>{0, 50}));
    // A cancelled export gives nothing and leaves an existing file as it was.
    { std::ofstream(dir_ / "keep.tga", std::ios::binary) << "precious"; }
    // The same handler cancels the export at 50, so nothing reaches the file or the string.
    exporter.Call("SaveToFile", {b, Folder("keep.tga")});
    EXPECT_EQ(exporter.Get("LastError").AsInteger(), -1);
    EXPECT_EQ(ReadFile("keep.tga"), "precious");
    EXPECT_EQ(exporter.Call("SaveToString", {b}).AsString(), "");
    // The handler's type is the interface: a bitmap is refused by the host.
    EXPECT_THROW(exporter.Set("ProgressHandler", b), host::UsageError);
    // A typed nil removes the handler, so the next export makes no reports.
    exporter.Set("ProgressHandler", H().NilOf("IProgressHandlerV2"));
    seen.clear();
    exporter.Call("SaveToString", {b});
    EXPECT_TRUE(seen.empty());
}

// ---- reader ----------------------------------------------------------------------------------

// An image big enough to be coded in bands on several threads, a chunk of
// rows at a time: the same
// progress reports, the same bytes, and a cancellation that stops the
// written bytes at the same row, with one thread and with three.
TEST_F(Tga, BandedExportReportsAndStopsAsOneThread) {
    std::vector<uint64_t> seen;
    uint64_t cancelAt = UINT64_MAX;
    auto onProgress = [&](const Value&, std::vector<Value>& a) -> Value {
        seen.push_back(uint64_t(a.at(0).AsInteger()));
        if (seen.back() >= cancelAt) a.at(3) = true;
        return Value();
    };
    Value watcher = Watcher(onProgress);
    // The last argument, 613 * 4 + 3 = 2455, is three more than the 2452 pixel bytes of one RGBA
    // row. The image has 1000 rows.
    Value b = MakeBitmap(H(), "RGBA", 613, 1000, 613 * 4 + 3);  // three chunks of rows
    RawBitmapData* r = Record(H(), b);
    uint32_t state = 7;
    for (int64_t i = 0; i < r->RowBytes * r->Height; ++i) {
        // A linear congruential generator with a fixed seed gives the same bytes on every run.
        // About one byte in five is 0x40, which makes runs among the literal bytes.
        state = state * 1103515245u + 12345u;
        r->pixels[i] = (state >> 16) % 5 == 0 ? 0x40 : uint8_t(state >> 24);  // runs and literals
    }
    struct Outcome {
        std::vector<uint64_t> reports, cancelledReports;
        Bytes whole, cancelled;
        int64_t lastError;
    };
    for (bool rle : {false, true}) {
        SCOPED_TRACE(rle ? "run-length" : "raw");
        std::vector<Outcome> outcomes;
        // For each thread count the test makes one full export and one export cancelled at row
        // 150, recording the reports of each.
        for (int64_t threads : {1, 3}) {
            // Threads is a shared setting of the class, so it applies to every exporter used after
            // this call.
            H().CallShared("RawTgaExporter", "Threads=", {Value(threads)});
            Value exporter = H().New("RawTgaExporter");
            exporter.Set("RLECompressed", rle);
            exporter.Set("ProgressHandler", watcher);
            Outcome o;
            seen.clear();
            cancelAt = UINT64_MAX;
            o.whole = exporter.Call("SaveToString", {b}).AsString();
            o.reports = seen;
            seen.clear();
            cancelAt = 150;
            Value stream = H().New("ByteStream");
            exporter.Call("SaveToStream", {b, stream});
            o.cancelled = stream.Call("Bytes").AsString();
            o.cancelledReports = seen;
            o.lastError = exporter.Get("LastError").AsInteger();
            outcomes.push_back(o);
        }
        // Sets the shared value to 0 after both runs, so the setting of 3 threads does not stay in
        // place for later tests.
        H().CallShared("RawTgaExporter", "Threads=", {Value(int64_t(0))});
        std::vector<uint64_t> everyFifty;
        // 0, 50, … 950 and then 1000: 21 reports for 1000 rows.
        for (uint64_t row = 0; row < 1000; row += 50) everyFifty.push_back(row);
        everyFifty.push_back(1000);
        EXPECT_EQ(outcomes[0].reports, everyFifty);
        EXPECT_EQ(outcomes[0].cancelledReports, (std::vector<uint64_t>{0, 50, 100, 150}));
        EXPECT_EQ(outcomes[0].lastError, -1);
        // EXPECT_TRUE on == keeps a failure from printing both megabyte-sized strings.
        EXPECT_TRUE(outcomes[0].whole == outcomes[1].whole);
        EXPECT_TRUE(outcomes[0].cancelled == outcomes[1].cancelled);
        // The cancelled output must stop short of the whole file, and at the same byte for one
        // thread and for three.
        EXPECT_LT(outcomes[0].cancelled.size(), outcomes[0].whole.size());
        EXPECT_EQ(outcomes[0].reports, outcomes[1].reports);
        EXPECT_EQ(outcomes[0].cancelledReports, outcomes[1].cancelledReports);
        EXPECT_EQ(outcomes[0].lastError, outcomes[1].lastError);
    }
}

// Each case builds a file from Header plus pixel bytes. Descriptor bit 0x20 puts the first stored
// row at the top, and bit 0x10 stores each row right to left.
TEST_F(Tga, ReaderDecodesEveryTypeDepthAndOrder) {
    struct Case {
        const char* what;
        Bytes file;
        int w, h;
        std::vector<std::string> pixels;  // top row first
        bool rle;
    };
    // Each entry is stored blue, green, red.
    const Bytes map24 = B({0, 0, 255, 0, 255, 0, 255, 0, 0});  // red, green, blue
    // clang-format off
    const Case cases[] = {
        {"24-bit bottom first", Header(2, 2, 2, 24, 0) + B({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 2, 2,
         {"090807", "0C0B0A", "030201", "060504"}, false},
        {"24-bit top first", Header(2, 2, 2, 24, 0x20) + B({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 2, 2,
         {"030201", "060504", "090807", "0C0B0A"}, false},
        {"24-bit right to left, top first", Header(2, 2, 1, 24, 0x30) + B({1, 2, 3, 4, 5, 6}), 2, 1,
         {"060504", "030201"}, false},
        {"24-bit right to left, bottom first", Header(2, 2, 2, 24, 0x10) + B({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 2,
         2, {"0C0B0A", "090807", "060504", "030201"}, false},
        {"32-bit", Header(2, 1, 1, 32, 0x28) + B({10, 20, 30, 40}), 1, 1, {"1E140A28"}, false},
        {"32-bit with descriptor 0 keeps its alpha", Header(2, 1, 1, 32, 0x20) + B({10, 20, 30, 40}), 1, 1,
         {"1E140A28"}, false},
        {"16-bit 5-5-5, attribute bit ignored", Header(2, 2, 1, 16, 0x20) + B({0x1F, 0x7C, 0xE0, 0x83}), 2, 1,
         {"FF00FF", "00FF00"}, false},
        {"15-bit", Header(2, 1, 1, 15, 0x20) + B({0xE0, 0x03}), 1, 1, {"00FF00"}, false},
        {"ID field and colour map skipped", Header(2, 1, 1, 24, 0x20, 3, 1, 0, 2, 24) + "abc" + B({1, 1, 1, 2, 2, 2}) +
                                                 B({7, 8, 9}),
         1, 1, {"090807"}, false},
        {"type 3 grey", Header(3, 2, 1, 8, 0x20) + B({5, 250}), 2, 1, {"050505", "FAFAFA"}, false},
        {"type 3 grey with alpha", Header(3, 1, 1, 16, 0x20) + B({5, 128}), 1, 1, {"05050580"}, false},
        {"type 3 with 24 bits reads as true colour", Header(3, 1, 1, 24, 0x20) + B({1, 2, 3}), 1, 1, {"030201"}, false},
        {"type 1, 24-bit map", Header(1, 3, 1, 8, 0x20, 0, 1, 0, 3, 24) + map24 + B({2, 1, 0}), 3, 1,
         {"0000FF", "00FF00", "FF0000"}, false},
        {"type 1, first entry 5", Header(1, 2, 1, 8, 0x20, 0, 1, 5, 3, 24) + map24 + B({5, 7}), 2, 1,
         {"FF0000", "0000FF"}, false},
        {"type 1, 32-bit map", Header(1, 1, 1, 8, 0x20, 0, 1, 0, 1, 32) + B({1, 2, 3, 4}) + B({0}), 1, 1, {"03020104"},
         false},
        {"type 1, 16-bit map", Header(1, 1, 1, 8, 0x20, 0, 1, 0, 1, 16) + B({0x00, 0x7C}) + B({0}), 1, 1, {"FF0000"},
         false},
        {"type 10 run", Header(10, 4, 1, 24, 0x20) + B({0x83, 1, 2, 3}), 4, 1, {"030201", "030201", "030201", "030201"},
         true},
        {"type 10 raw then run", Header(10, 3, 1, 32, 0x20) + B({0x00, 1, 2, 3, 4, 0x81, 5, 6, 7, 8}), 3, 1,
         {"03020104", "07060508", "07060508"}, true},
        {"type 10 run across rows", Header(10, 2, 2, 24, 0x20) + B({0x82, 1, 2, 3, 0x00, 4, 5, 6}), 2, 2,
         {"030201", "030201", "030201", "060504"}, true},
        {"type 10 raw packet across rows", Header(10, 2, 2, 24, 0x20) + B({0x03, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}), 2,
         2, {"010101", "020202", "030303", "040404"}, true},
        {"type 9 colour-mapped run", Header(9, 3, 1, 8, 0x20, 0, 1, 0, 3, 24) + map24 + B({0x82, 1}), 3, 1,
         {"00FF00", "00FF00", "00FF00"}, true},
        {"type 11 grey run", Header(11, 2, 1, 8, 0x20) + B({0x81, 9}), 2, 1, {"090909", "090909"}, true},
        {"footer after the pixels is ignored", Header(2, 1, 1, 24, 0x20) + B({1, 2, 3}) + Bytes(26, 'F'), 1, 1,
         {"030201"}, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value importer = H().New("RawTgaImporter");
        // In the 16-bit case, the bytes 1F 7C form 0x7C1F: red 11111, green 00000, blue 11111,
        // which gives FF00FF. 0x83E0 has the attribute bit set, which is ignored, and only green
        // full, which gives 00FF00.
        Value bitmap = importer.Call("OpenFromString", {Value::String(c.file, 0)});
        ASSERT_EQ(importer.Get("LastError").AsInteger(), 0);
        ASSERT_FALSE(bitmap.IsNil());
        EXPECT_EQ(bitmap.Get("Width").AsInteger(), c.w);
        EXPECT_EQ(bitmap.Get("Height").AsInteger(), c.h);
        // With first entry 5, the indices 5 and 7 select map entries 0 and 2, red and blue.
        EXPECT_EQ(Pixels(bitmap), c.pixels);
        // RLECompressed reports whether the file was one of the run-length types 9, 10 and 11.
        EXPECT_EQ(importer.Get("RLECompressed").AsBoolean(), c.rle);
        // The same String again gives the same bitmap.
        EXPECT_EQ(Pixels(importer.Call("OpenFromString", {Value::String(c.file, 0)})), c.pixels);
    }
}

// Every damaged file gives a nil bitmap with the listed code. An empty string, nil inputs and a
// missing file each give their own code.
TEST_F(Tga, DamagedFilesFailCleanly) {
    // The map has only two entries (six bytes), so index 2 is past its end.
    const Bytes map24 = B({0, 0, 255, 0, 255, 0});
    struct Case {
        const char* what;
        Bytes file;
        int64_t error;
    };
    const Case cases[] = {
        {"shorter than a header", B({0, 0, 2, 0, 0}), -9},
        {"truncated raw pixels", Header(2, 2, 2, 24, 0) + B({1, 2, 3, 4, 5, 6, 7, 8, 9}), -9},
        {"truncated run-length data", Header(10, 4, 2, 24, 0) + B({0x83, 1, 2, 3}), -9},
        {"run packet without its pixel", Header(10, 4, 1, 24, 0) + B({0x83, 1, 2}), -9},
        {"width 0", Header(2, 0, 5, 24, 0) + B({1, 2, 3}), -9},
        {"height 0", Header(2, 5, 0, 24, 0) + B({1, 2, 3}), -9},
        {"index outside the map", Header(1, 2, 1, 8, 0x20, 0, 1, 0, 2, 24) + map24 + B({0, 2}), -9},
        {"index below the first entry", Header(1, 1, 1, 8, 0x20, 0, 1, 4, 2, 24) + map24 + B({3}), -9},
        {"colour-mapped without a map", Header(1, 1, 1, 8, 0x20) + B({0}), -9},
        {"unknown image type", Header(12, 1, 1, 24, 0) + B({1, 2, 3}), -7},
        {"type 2 with 8 bits", Header(2, 1, 1, 8, 0) + B({1}), -9},
        {"pixels that cannot be there", Header(2, 65535, 65535, 32, 0) + B({1, 2, 3, 4}), -9},
        {"run-length pixels that cannot be there", Header(10, 65535, 65535, 32, 0) + B({0xFF, 1, 2, 3, 4}), -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int64_t error = 0;
        // This includes the headers claiming 65535 by 65535 pixels at four bytes, about 17 GB,
        // with four bytes present. They fail with -9 like any short file.
        EXPECT_TRUE(Import(c.file, &error).IsNil());
        EXPECT_EQ(error, c.error);
    }
    Value importer = H().New("RawTgaImporter");
    // An empty string gives -2, not the -9 of a file shorter than a header.
    EXPECT_TRUE(importer.Call("OpenFromString", {""}).IsNil());
    EXPECT_EQ(importer.Get("LastError").AsInteger(), -2);
    EXPECT_TRUE(importer.Call("OpenFromFile", {H().NilOf("FolderItem")}).IsNil());
    EXPECT_EQ(importer.Get("LastError").AsInteger(), -2);
    // A file that is not there gives -11.
    EXPECT_TRUE(importer.Call("OpenFromFile", {Folder("missing.tga")}).IsNil());
    EXPECT_EQ(importer.Get("LastError").AsInteger(), -11);
    EXPECT_TRUE(importer.Call("OpenFromStream", {H().NilOf("IBinaryStreamReader")}).IsNil());
    EXPECT_EQ(importer.Get("LastError").AsInteger(), -2);
    // A success afterwards reads 0 again.
    EXPECT_FALSE(importer.Call("OpenFromString", {Value::String(Header(2, 1, 1, 24, 0) + B({1, 2, 3}), 0)}).IsNil());
    // After a success the code reads 0 again.
    EXPECT_EQ(importer.Call("GetLastErrorCode").AsInteger(), 0);
}

TEST_F(Tga, StreamsAreReadAsTheyAnswer) {
    // A run of four pixels fills the top row, and a raw packet of four fills the bottom one.
    const Bytes file = Header(10, 4, 2, 24, 0x20) + B({0x83, 1, 2, 3, 0x03, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7});
    Value importer = H().New("RawTgaImporter");
    // A ByteStream over the same bytes must read the same as the string does.
    Value fromStream = importer.Call("OpenFromStream", {H().Make("ByteStream", Value::String(file, 0))});
    ASSERT_EQ(importer.Get("LastError").AsInteger(), 0);
    EXPECT_EQ(Pixels(fromStream), Pixels(Import(file)));

    // A stream that answers with fewer bytes than asked, or raises, ends the import with -9.
    size_t limit = 0;
    size_t position = 0;
    bool raise = false;
    int calls = 0;
    // Each Read answers at most what is left below limit. Once position reaches limit, the stream
    // returns empty strings while EOF keeps saying false.
    auto read = [&](const Value&, std::vector<Value>& a) -> Value {
        ++calls;
        // With raise set, the third Read throws instead of answering.
        if (raise && calls == 3) throw host::RaisedException("IOException", "disk gone", 5);
        // min(limit, position) keeps the unsigned subtraction from wrapping once position passes
        // limit.
        const size_t n = std::min<size_t>(size_t(a.at(0).AsInteger()), limit - std::min(limit, position));
        Value out = Value::String(file.substr(std::min(position, file.size()), n), 0);
        position += n;
        return out;
    };
    // Makes a method that ignores its arguments and always answers v.
    auto constant = [](Value v) { return [v](const Value&, std::vector<Value>&) { return v; }; };
    H().DefineClass({"FlakyStream",
                     "",
                     {"IBinaryStreamReader"},
                     {{"Read(count as Integer) as String", read},
                      {"EOF() as Boolean", constant(false)},
                      {"LastError() as Integer", constant(0)}}});
    // The cuts fall at 10 bytes, inside the 18-byte header; at 20, two bytes into the packets; and
    // one byte before the end.
    for (size_t cut : {size_t(10), size_t(20), file.size() - 1}) {
        SCOPED_TRACE(cut);
        limit = cut;
        position = 0;
        calls = 0;
        EXPECT_TRUE(importer.Call("OpenFromStream", {H().New("FlakyStream")}).IsNil());
        EXPECT_EQ(importer.Get("LastError").AsInteger(), -9);
    }
    limit = file.size();
    position = 0;
    calls = 0;
    raise = true;
    // The raised exception does not escape OpenFromStream, and the import ends with -9 like a
    // short read.
    EXPECT_NO_THROW(EXPECT_TRUE(importer.Call("OpenFromStream", {H().New("FlakyStream")}).IsNil()));
    EXPECT_EQ(importer.Get("LastError").AsInteger(), -9);
}

// Every layout the writer takes, at widths 1, 5 and 9, raw and run-length, is written, read back
// and compared.
TEST_F(Tga, EveryWritableLayoutRoundTrips) {
    for (const char* layout :
         {"g", "gA", "Ag", "RGB", "BGR", "RGBA", "ARGB", "BGRA", "ABGR", "RGBX", "XRGB", "BGRX", "XBGR"})
        for (int w = 1; w <= 9; w += 4)
            for (bool rle : {false, true}) {
                SCOPED_TRACE(std::string(layout) + " width " + std::to_string(w) + (rle ? " rle" : " raw"));
                // (w * 4 + 7) / 8 * 8 + 8 gives 16 for width 1, 32 for width 5 and 48 for width 9,
                // at least eight bytes beyond four bytes per pixel.
                Value b = MakeBitmap(H(), layout, w, 3, (w * 4 + 7) / 8 * 8 + 8);
                RawBitmapData* r = Record(H(), b);
                // Every third byte is 77, so repeated bytes appear next to varying ones.
                for (int64_t i = 0; i < r->RowBytes * r->Height; ++i) r->pixels[i] = uint8_t(i % 3 == 0 ? 77 : i * 13);
                int64_t error = -1;
                Value back = Import(Export(b, rle, &error));
                ASSERT_EQ(error, 0);
                ASSERT_FALSE(back.IsNil());
                const bool alpha = b.Get("HasAlphaChannel").AsBoolean();
                // The expected pixels are the source converted to RGBA when it has alpha, and to
                // RGB otherwise.
                EXPECT_EQ(Pixels(back), Pixels(b.Call("Convert", {Format(alpha ? "RGBA" : "RGB")})));
            }
}

}  // namespace
