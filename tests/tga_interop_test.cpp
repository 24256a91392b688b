// TGA files against independent readers and writers: stb_image, ImageMagick
// and Pillow decode what the exporter writes to the bitmap's pixels, and
// files written by ImageMagick, Pillow, netpbm and stb_image_write import to
// the pixels stb_image decodes from them.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/file_helpers.h"
#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"
#include "tests/temporary_folder.h"

#define STBI_ONLY_TGA
#include "tests/stb_oracle.h"

namespace {

using host::Value;
namespace fs = std::filesystem;

// Each test gets its own TemporaryFolder for scripts and TGA files, removed when the fixture is
// destroyed.
class TgaInterop : public HostTest {
protected:
    std::vector<std::string> Deliverables() const override { return {"pixelcore", "ifacedecl", "tgacodec"}; }

    // Bitmap pixels as RGBA bytes, four per pixel, row by row. This is the form that stb_image,
    // ImageMagick's rgba:- output and Pillow's tobytes all produce.
    std::string Rgba(const Value& b) { return RgbaBytes(H(), b); }
    // A nonzero LastError is reported without stopping the test, and the bitmap is returned either
    // way for the caller's checks.
    Value Import(const std::string& file) {
        Value importer = H().New("RawTgaImporter");
        Value bitmap = importer.Call("OpenFromString", {Value::String(file, 0)});
        EXPECT_EQ(importer.Get("LastError").AsInteger(), 0);
        return bitmap;
    }

    TemporaryFolder dir_;
};

TEST_F(TgaInterop, IndependentReadersDecodeWhatTheExporterWrites) {
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    const fs::path script = dir_ / "decode.py";
    // The script prints to standard output the RGBA bytes of the file named as its argument.
    WriteFile(script,
              "import sys\nfrom PIL import Image\n"
              "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\n");
    // Four layouts, with and without alpha and with padding bytes, at odd widths 1 to 9, raw and
    // run-length: 40 files in all.
    for (const char* layout : {"RGB", "BGRA", "gA", "XRGB"})
        for (int w = 1; w <= 9; w += 2)
            for (bool rle : {false, true}) {
                SCOPED_TRACE(std::string(layout) + " width " + std::to_string(w) + (rle ? " rle" : " raw"));
                Value b = MakeBitmap(H(), layout, w, 4);
                RawBitmapData* r = Record(H(), b);
                // Short runs and noise, so that both packet kinds appear.
                for (int64_t i = 0; i < r->RowBytes * r->Height; ++i)
                    r->pixels[i] = uint8_t(rng() % 3 == 0 ? 200 : rng());
                Value exporter = H().New("RawTgaExporter");
                exporter.Set("RLECompressed", rle);
                // The exporter's bytes go to stb_image straight from memory and to the other two
                // readers through a file.
                const std::string file = exporter.Call("SaveToString", {b}).AsString();
                ASSERT_EQ(exporter.Get("LastError").AsInteger(), 0);
                const std::string expected = Rgba(b);

                int sw = 0, sh = 0;
                EXPECT_EQ(StbRgba(file, &sw, &sh), expected);
                EXPECT_EQ(sw, w);
                EXPECT_EQ(sh, 4);
                const fs::path path = dir_ / "ours.tga";
                WriteFile(path, file);
                // With -depth 8 and rgba:-, ImageMagick writes bare RGBA bytes. The single quotes
                // keep the path one shell word.
                EXPECT_EQ(Shell("convert '" + path.string() + "' -depth 8 rgba:- 2>/dev/null"), expected)
                    << "ImageMagick";
                EXPECT_EQ(Shell("/usr/bin/python3 '" + script.string() + "' '" + path.string() + "' 2>/dev/null"),
                          expected)
                    << "Pillow";
            }
}

TEST_F(TgaInterop, FilesFromOtherWritersImportAsStbDecodesThem) {
    const fs::path source = dir_ / "source.ppm";
    // A 13x7 swirled gradient serves as the opaque source. The next command adds an alpha ramp
    // that rises along each row (i/w), so alpha varies as well.
    Shell("convert -size 13x7 gradient:'#ff2000'-'#0030c0' -swirl 90 -depth 8 '" + source.string() + "' 2>&1");
    const fs::path alphaSource = dir_ / "alpha.png";
    Shell("convert -size 13x7 gradient:'#ff2000'-'#0030c0' -swirl 90 -alpha set -channel A -fx 'i/w' +channel '" +
          alphaSource.string() + "' 2>&1");
    struct Case {
        const char* name;
        std::string command;
    };
    const std::string s = "'" + source.string() + "' ", a = "'" + alphaSource.string() + "' ";
    const std::string out = dir_.string() + "/";
    const std::vector<Case> cases = {
        {"magick-24.tga", "convert " + s + "-compress None '" + out + "magick-24.tga'"},
        {"magick-24-rle.tga", "convert " + s + "-compress RLE '" + out + "magick-24-rle.tga'"},
        {"magick-32.tga", "convert " + a + "-compress None '" + out + "magick-32.tga'"},
        {"magick-32-rle.tga", "convert " + a + "-compress RLE '" + out + "magick-32-rle.tga'"},
        {"magick-gray.tga", "convert " + s + "-type Grayscale '" + out + "magick-gray.tga'"},
        {"magick-palette.tga", "convert " + s + "-colors 30 -type Palette '" + out + "magick-palette.tga'"},
        {"magick-palette-rle.tga",
         "convert " + s + "-colors 30 -type Palette -compress RLE '" + out + "magick-palette-rle.tga'"},
        {"netpbm-rgb.tga", "ppmtotga -rgb -norle " + s + "> '" + out + "netpbm-rgb.tga'"},
        {"netpbm-rgb-rle.tga", "ppmtotga -rgb " + s + "> '" + out + "netpbm-rgb-rle.tga'"},
        {"netpbm-cmap.tga", "ppmquant 40 " + s + "2>/dev/null | ppmtotga -cmap > '" + out + "netpbm-cmap.tga'"},
        {"netpbm-mono.tga", "ppmtopgm " + s + "| ppmtotga -mono > '" + out + "netpbm-mono.tga'"},
    };
    // Error output is dropped. A writer that is not installed shows up later as a missing file.
    for (const Case& c : cases) Shell(c.command + " 2>/dev/null");
    const fs::path script = dir_ / "make.py";
    WriteFile(
        script,
        "import sys\nfrom PIL import Image\nd = sys.argv[1]\n"
        "im = Image.open(sys.argv[2]).convert('RGB')\nal = Image.open(sys.argv[3]).convert('RGBA')\n"
        "for rle in (False, True):\n"
        "    c = 'tga_rle' if rle else None\n"
        "    s = '-rle' if rle else ''\n"
        "    im.save(d + '/pil-rgb' + s + '.tga', compression=c)\n"
        "    al.save(d + '/pil-rgba' + s + '.tga', compression=c)\n"
        "    im.convert('L').save(d + '/pil-l' + s + '.tga', compression=c)\n"
        "    al.convert('LA').save(d + '/pil-la' + s + '.tga', compression=c)\n"
        "    im.convert('P', palette=Image.ADAPTIVE, colors=50).save(d + '/pil-p' + s + '.tga', compression=c)\n");
    // Pillow writes ten files: RGB, RGBA, grey, grey with alpha and palette, each raw and
    // run-length.
    Shell("/usr/bin/python3 '" + script.string() + "' '" + dir_.string() + "' " + s + a + "2>&1");
    // stb_image_write, with and without run-length coding.
    const std::string magickRgba = Shell("convert " + a + "-depth 8 rgba:-");
    // 13 by 7 pixels at four bytes each is 364 bytes.
    ASSERT_EQ(magickRgba.size(), 13u * 7u * 4u);
    for (int rle : {0, 1}) {
        // This library-wide flag chooses run-length coding for the next write. After both writes
        // it is set back to 1, stb_image_write's default.
        stbi_write_tga_with_rle = rle;
        stbi_write_tga((out + "stb" + (rle ? "-rle" : "") + ".tga").c_str(), 13, 7, 4, magickRgba.data());
    }
    stbi_write_tga_with_rle = 1;

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
        if (entry.path().extension() == ".tga") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // 11 command cases, 10 Pillow files and 2 stb files make 23 TGA files.
    EXPECT_EQ(names.size(), cases.size() + 10 + 2) << "a writer is missing";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string file = ReadFile(dir_ / name);
        Value bitmap = Import(file);
        ASSERT_FALSE(bitmap.IsNil());
        int sw = 0, sh = 0;
        // The reference is stb_image's decode of the very same bytes, so the check needs no
        // knowledge of which writer made the file.
        EXPECT_EQ(Rgba(bitmap), StbRgba(file, &sw, &sh));
    }
}

}  // namespace
