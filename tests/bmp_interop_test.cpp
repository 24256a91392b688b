// BMP files against independent readers and writers: stb_image decodes what
// the exporter writes, ImageMagick decodes it too, and files that ImageMagick
// and Pillow write import to the pixels those tools (or stb_image) decode.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/file_helpers.h"
#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"
#include "tests/temporary_folder.h"

#define STBI_ONLY_BMP
#include "tests/stb_oracle.h"

namespace {

using host::Value;
namespace fs = std::filesystem;

// Loads the pixel and BMP deliverables; each test writes its files into the fixture's
// TemporaryFolder and compares packed RGBA byte strings.
class BmpInterop : public HostTest {
protected:
    std::vector<std::string> Deliverables() const override { return {"pixelcore", "bmpcodec"}; }

    // 8-bit RGBA bytes of a bitmap, compared byte for byte with what StbRgba and ImageMagick's
    // rgba:- output give.
    std::string Rgba(const Value& b) { return RgbaBytes(H(), b); }
    // A non-zero LastError fails the test with the importer's message but the bitmap is still
    // returned, so callers check IsNil themselves.
    Value Import(const std::string& file) {
        Value importer = H().New("RawBMPImporter");
        Value bitmap = importer.Call("OpenFromString", {Value::String(file, 0)});
        EXPECT_EQ(importer.Get("LastError").AsInteger(), 0) << importer.Get("ErrorMessage").AsString();
        return bitmap;
    }

    TemporaryFolder dir_;
};

TEST_F(BmpInterop, IndependentReadersDecodeWhatTheExporterWrites) {
    // Fixed seed, so every run fills the same pixels and a failure repeats.
    std::mt19937 rng(11);
    const char* layouts[] = {"RGB", "BGRX", "RGBA", "ABGR", "g", "gA", "RRGGBB", "RRGGBBAA", "gg", "RGBf"};
    // Each layout at 1x1, 5x3 and 9x4; at 3 bytes a pixel a 5-pixel row is 15 bytes, which a
    // 24-bit BMP pads to 16.
    for (const char* layout : layouts)
        for (auto [w, h] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{9, 4}}) {
            SCOPED_TRACE(std::string(layout) + " " + std::to_string(w) + "x" + std::to_string(h));
            Value b = MakeBitmap(H(), layout, w, h);
            RawBitmapData* r = Record(H(), b);
            // Random bytes over the whole buffer, row padding included, since RowBytes times
            // Height covers every stored row.
            for (int64_t i = 0; i < r->RowBytes * r->Height; ++i) r->pixels[i] = uint8_t(rng());
            // Float maps are refilled with values from 0 to 1 (rng() % 1000 / 999), three floats a
            // pixel, because random bytes can form NaN or out-of-range floats.
            if (r->IsFloatPixelMap)
                for (int64_t i = 0; i < w * h * 3; ++i)
                    reinterpret_cast<float*>(r->pixels)[i] = float(rng() % 1000) / 999.0f;
            Value exporter = H().New("RawBMPExporter");
            const std::string file = exporter.Call("SaveToString", {b}).AsString();
            ASSERT_EQ(exporter.Get("LastError").AsInteger(), 0);
            // What the file should hold: the bitmap as 8-bit RGB or RGBA.
            const bool alpha = b.Get("HasAlphaChannel").AsBoolean();
            Value eight = b;
            // For sources deeper than 8 bits the expected pixels come from importing the file
            // back, so this test only checks that other readers agree with the importer.
            if (r->Depth != 8) {
                eight = Import(file);  // 16-bit and float pixels are checked by the round-trip tests
            } else {
                eight = b.Call("Convert", {Format(alpha ? "RGBA" : "RGB")});
            }
            const std::string expected = Rgba(eight);

            int sw = 0, sh = 0;
            // stb_image must give the same bytes and the same size.
            EXPECT_EQ(StbRgba(file, &sw, &sh), expected);
            EXPECT_EQ(sw, w);
            EXPECT_EQ(sh, h);

            const fs::path path = dir_ / "ours.bmp";
            { std::ofstream(path, std::ios::binary) << file; }
            // ImageMagick's raw 8-bit RGBA; stderr is dropped so only pixel bytes reach the
            // comparison.
            const std::string magick = Shell("convert '" + path.string() + "' -depth 8 rgba:- 2>/dev/null");
            ASSERT_EQ(magick.size(), expected.size());
            // Colour bytes are always compared; the fourth byte only when the bitmap has alpha.
            for (size_t p = 0; p < expected.size(); p += 4) {
                EXPECT_EQ(magick.substr(p, 3), expected.substr(p, 3)) << "pixel " << p / 4;
                if (alpha) {
                    EXPECT_EQ(magick[p + 3], expected[p + 3]) << "alpha of pixel " << p / 4;
                }
            }
        }
}

TEST_F(BmpInterop, FilesFromImageMagickImportAsItDecodesThem) {
    // stbReads false skips the stb_image check (set for RLE8); magickWidens false skips the
    // ImageMagick check.
    struct Case {
        const char* what;
        const char* options;
        bool stbReads;
        bool magickWidens = true;  // ImageMagick widens 4-bit fields by shifting, not by repeating bits
    };
    const Case cases[] = {
        {"24-bit", "BMP3:", true},
        {"8-bit palette", "-colors 40 -type Palette BMP3:", true},
        {"4-bit palette", "-colors 12 -type Palette -define bmp:format=bmp3 BMP3:", true},
        {"1-bit", "-monochrome BMP3:", true},
        {"RLE8", "-colors 20 -type Palette -compress RLE BMP3:", false},
        {"16-bit 5-6-5", "-define bmp:subtype=RGB565 BMP:", true},
        {"16-bit 5-5-5", "-define bmp:subtype=RGB555 BMP:", true},
        {"16-bit 4-4-4-4 alpha",
         "-alpha set -channel A -evaluate set 60% +channel -define bmp:subtype=ARGB4444 BMP:", true, false},
        {"32-bit alpha", "-alpha set -channel A -fx 'i/w' +channel BMP:", true},
        {"OS/2 core header", "BMP2:", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir_ / "magick.bmp";
        // The same 13x7 swirled gradient is written for every case, so palette and low-depth cases
        // hold many distinct colours.
        Shell(std::string("convert -size 13x7 gradient:'#ff2000'-'#0030c0' -swirl 90 ") + c.options + "'" +
              path.string() + "' 2>&1");
        const std::string file = ReadFile(path);
        // A file of 54 bytes is only the headers (14 + 40), so one not longer holds no pixels.
        ASSERT_GT(file.size(), 54u);
        Value bitmap = Import(file);
        ASSERT_FALSE(bitmap.IsNil());
        const std::string ours = Rgba(bitmap);
        if (c.stbReads) {
            int w = 0, h = 0;
            EXPECT_EQ(ours, StbRgba(file, &w, &h));
        }
        if (c.magickWidens) {
            const std::string magick = Shell("convert '" + path.string() + "' -depth 8 rgba:- 2>/dev/null");
            ASSERT_EQ(magick.size(), ours.size());
            for (size_t p = 0; p < ours.size(); p += 4)
                EXPECT_EQ(magick.substr(p, 3), ours.substr(p, 3)) << "pixel " << p / 4;
        }
        fs::remove(path);
    }
}

TEST_F(BmpInterop, FilesFromPillowImportAsStbDecodesThem) {
    // The script saves one 11x6 image as RGB, a 50-colour adaptive palette, greyscale and 1-bit
    // BMPs into the folder.
    const fs::path script = dir_ / "make.py";
    {
        std::ofstream out(script);
        out << "import sys\nfrom PIL import Image\n"
               "im = Image.new('RGB', (11, 6))\n"
               "im.putdata([((x * 23) % 256, (y * 41) % 256, (x * y * 7) % 256) for y in range(6) for x in "
               "range(11)])\n"
               "d = sys.argv[1]\n"
               "im.save(d + '/rgb.bmp')\n"
               "im.convert('P', palette=Image.ADAPTIVE, colors=50).save(d + '/p.bmp')\n"
               "im.convert('L').save(d + '/l.bmp')\n"
               "im.convert('1').save(d + '/one.bmp')\n";
    }
    // If Pillow is absent nothing is written, and the size check below reports it.
    Shell("/usr/bin/python3 '" + script.string() + "' '" + dir_.string() + "' 2>&1");
    for (const char* name : {"rgb.bmp", "p.bmp", "l.bmp", "one.bmp"}) {
        SCOPED_TRACE(name);
        const std::string file = ReadFile(dir_ / name);
        ASSERT_GT(file.size(), 54u) << "Pillow wrote nothing";
        Value bitmap = Import(file);
        ASSERT_FALSE(bitmap.IsNil());
        int w = 0, h = 0;
        // Pillow files are checked against stb_image only.
        EXPECT_EQ(Rgba(bitmap), StbRgba(file, &w, &h));
    }
}

}  // namespace
