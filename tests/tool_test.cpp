// pixeltool as a user runs it: convert, info, demo, api and script.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "tests/file_helpers.h"
#include "tests/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out;
};

// Runs a shell command and collects its standard output and exit status.
Result RunShell(const std::string& command) {
    Result r{0, ""};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The tool as a shell command: under the emulator (TOOL_EMULATOR) when the
// tests run on another processor than the one the tool was built for.
std::string ToolCommand() {
    const std::string emulator = TOOL_EMULATOR;
    return emulator.empty() ? std::string(PIXELTOOL_PATH) : emulator + " " + PIXELTOOL_PATH;
}

// Replaces this (child) process with the tool and `arguments`.
[[noreturn]] void ExecTool(std::vector<const char*> arguments) {
    const std::string emulator = TOOL_EMULATOR;
    arguments.insert(arguments.begin(), PIXELTOOL_PATH);
    if (!emulator.empty()) arguments.insert(arguments.begin(), emulator.c_str());
    arguments.push_back(nullptr);
    execvp(arguments[0], const_cast<char* const*>(arguments.data()));
    _exit(127);
}

// Runs pixeltool with `args` (shell words); standard error joins standard output.
Result RunTool(const std::string& args, const fs::path& workingDir = {}) {
    return RunShell((workingDir.empty() ? "" : "cd '" + workingDir.string() + "' && ") + ToolCommand() + " " + args +
                    " 2>&1");
}

class Tool : public ::testing::Test {
protected:
    std::string P(const char* name) const { return (dir_ / name).string(); }
    // Runs a program given as text from standard input.
    Result Script(const std::string& program) {
        { std::ofstream(P("program.txt")) << program; }
        return RunTool("script - < " + P("program.txt"));
    }
    TemporaryFolder dir_;
};

TEST_F(Tool, DemoWritesFilesThatReadBack) {
    Result demo = RunTool("demo " + dir_.string());
    ASSERT_EQ(demo.status, 0) << demo.out;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        ++files;
        EXPECT_NE(demo.out.find(entry.path().string()), std::string::npos) << "listed " << entry.path();
        Result info = RunTool("info " + entry.path().string());
        EXPECT_EQ(info.status, 0) << info.out;
        EXPECT_NE(info.out.find("size         320 x 200"), std::string::npos) << info.out;
    }
    EXPECT_EQ(files, 10);  // three variants in BMP, TGA and HDR, and a PNG
}

TEST_F(Tool, ConvertKeepsPixelsAndConvertsLayouts) {
    ASSERT_EQ(RunTool("demo " + dir_.string()).status, 0);
    const std::string in = P("demo-rgb.bmp");
    ASSERT_EQ(RunTool("convert " + in + " " + P("copy.bmp")).status, 0);
    EXPECT_EQ(ReadFile(P("copy.bmp")), ReadFile(in));  // same pixels, same writer: the same bytes

    Result gray = RunTool("convert " + in + " " + P("gray.bmp") + " --layout g");
    ASSERT_EQ(gray.status, 0) << gray.out;
    const std::string bytes = ReadFile(P("gray.bmp"));
    ASSERT_GT(bytes.size(), 57u);
    EXPECT_EQ(bytes[54], bytes[55]);  // blue = green = red: written from a gray bitmap
    EXPECT_EQ(bytes[55], bytes[56]);

    Result cmyk = RunTool("convert " + in + " " + P("x.bmp") + " --layout CMYK");
    EXPECT_NE(cmyk.status, 0);
    Result unknown = RunTool("convert " + in + " " + P("x.bmp") + " --layout Purple");
    EXPECT_NE(unknown.status, 0);
    EXPECT_NE(unknown.out.find("unknown layout"), std::string::npos);
}

// Pixels as ImageMagick decodes a file, 16-bit RGBA: the common ground on
// which PNG, TGA and BMP files are compared.
std::string DecodedByImageMagick(const std::string& path) {
    return RunShell("convert '" + path + "' -depth 16 rgba:- 2>/dev/null | md5sum").out;
}

// PNGs of every colour type and bit depth, made by Pillow and ImageMagick,
// import to the layout that holds them and leave pixeltool with the same
// pixels: as PNG always (twice over), as TGA and BMP where those hold the
// samples (8 bits), fully transparent colours included. The ICC profile
// travels to PNG; BMP drops it and says so.
TEST_F(Tool, PngFilesKeepEveryKindExactly) {
    const std::string pillow = R"(
import random, sys
from PIL import Image, ImageCms
random.seed(5)
w, h = 37, 23
def pixels(n):
    return [tuple(random.randrange(256) for _ in range(n)) for _ in range(w * h)]
def save(mode, data, name, **options):
    im = Image.new(mode, (w, h))
    im.putdata(data)
    im.save(name, **options)
folder = sys.argv[1]
rgba = pixels(4)
rgba[0] = (10, 20, 30, 0)  # a colour no one sees, kept all the same
save("RGBA", rgba, folder + "/rgba8.png")
save("RGB", pixels(3), folder + "/rgb8.png")
save("L", [p[0] for p in pixels(1)], folder + "/g8.png")
save("LA", pixels(2), folder + "/ga8.png")
save("I;16", [random.randrange(65536) for _ in range(w * h)], folder + "/g16.png")
save("RGB", pixels(3), folder + "/rgbtrns.png", transparency=(1, 2, 3))
save("L", [p[0] for p in pixels(1)], folder + "/gtrns.png", transparency=7)
im = Image.new("P", (w, h))
im.putpalette([random.randrange(256) for _ in range(768)])
im.putdata([random.randrange(256) for _ in range(w * h)])
im.save(folder + "/palette.png")
im.save(folder + "/palettetrns.png", transparency=bytes(random.randrange(256) for _ in range(256)))
profile = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
save("RGB", pixels(3), folder + "/profile.png", icc_profile=profile)
open(folder + "/profile.icc", "wb").write(profile)
)";
    { std::ofstream(P("make.py")) << pillow; }
    ASSERT_EQ(std::system(("/usr/bin/python3 " + P("make.py") + " " + dir_.string()).c_str()), 0);
    const std::string noise = "convert -size 37x23 xc: -seed 3 +noise Random ";
    for (const std::string& make :
         {noise + "-depth 16 " + P("rgb16.png"),
          noise + "-alpha set -channel A -fx 'rand()' +channel -depth 16 " + P("rgba16.png"),
          noise + "-colorspace gray -alpha set -channel A -fx 'rand()' +channel -depth 16 -define png:color-type=4 " +
              P("ga16.png"),
          noise + "-depth 8 -interlace PNG " + P("interlaced.png"), noise + "-colorspace gray -depth 1 " + P("g1.png"),
          noise + "-colorspace gray -depth 4 " + P("g4.png")})
        ASSERT_EQ(std::system(make.c_str()), 0) << make;

    struct Case {
        const char* file;
        const char* layout;  // what it imports to
        bool eightBit;       // TGA and BMP hold it too
    };
    const Case cases[] = {
        {"g1", "g", true},           {"g4", "g", true},
        {"g8", "g", true},           {"g16", "gg", false},
        {"gtrns", "gA", true},       {"ga8", "gA", true},
        {"ga16", "ggAA", false},     {"rgb8", "RGB", true},
        {"rgb16", "RRGGBB", false},  {"rgbtrns", "RGBA", true},
        {"rgba8", "RGBA", true},     {"rgba16", "RRGGBBAA", false},
        {"palette", "RGB", true},    {"palettetrns", "RGBA", true},
        {"interlaced", "RGB", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string in = P((std::string(c.file) + ".png").c_str());
        const std::string original = DecodedByImageMagick(in);
        Result info = RunTool("info --pixels " + in);
        EXPECT_NE(info.out.find(std::string("layout       ") + c.layout + ","), std::string::npos) << info.out;
        const std::string once = P("once.png"), twice = P("twice.png");
        ASSERT_EQ(RunTool("convert " + in + " " + once).status, 0);
        ASSERT_EQ(RunTool("convert " + once + " " + twice).status, 0);
        EXPECT_EQ(DecodedByImageMagick(once), original);
        EXPECT_EQ(DecodedByImageMagick(twice), original);
        for (const char* other : {"out.tga", "out.bmp"}) {
            Result result = RunTool("convert " + in + " " + P(other));
            ASSERT_EQ(result.status, 0) << result.out;
            if (c.eightBit) {
                EXPECT_EQ(DecodedByImageMagick(P(other)), original) << other;
                EXPECT_EQ(result.out, "") << other;
            } else {
                // Wider samples are narrowed for these formats, and it is said.
                EXPECT_NE(result.out.find("converting to"), std::string::npos) << result.out;
            }
        }
    }

    // The profile reaches a PNG whole and is said to be dropped for BMP.
    Result kept = RunTool("convert " + P("profile.png") + " " + P("profiled.png"));
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.out, "");
    const std::string compare =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "sys.exit(Image.open(sys.argv[1]).info.get('icc_profile') != "
        "open(sys.argv[2], 'rb').read())\" ";
    EXPECT_EQ(std::system((compare + P("profiled.png") + " " + P("profile.icc")).c_str()), 0);
    // A conversion within the colour space keeps it; to grey it is dropped, and said.
    ASSERT_EQ(RunTool("convert " + P("profile.png") + " " + P("wide.png") + " --layout RRGGBB").status, 0);
    EXPECT_EQ(std::system((compare + P("wide.png") + " " + P("profile.icc")).c_str()), 0);
    Result grey = RunTool("convert " + P("profile.png") + " " + P("grey.png") + " --layout g");
    EXPECT_NE(grey.out.find("does not describe g pixels"), std::string::npos) << grey.out;
    EXPECT_NE(std::system((compare + P("grey.png") + " " + P("profile.icc")).c_str()), 0);
    Result dropped = RunTool("convert " + P("profile.png") + " " + P("profiled.bmp"));
    EXPECT_EQ(dropped.status, 0);
    EXPECT_NE(dropped.out.find("BMP files carry no ICC profile"), std::string::npos) << dropped.out;

    // A damaged PNG is refused with the reason, and nothing is written.
    { std::ofstream(P("bad.png"), std::ios::binary) << ReadFile(P("once.png")).substr(0, 60); }
    Result bad = RunTool("convert " + P("bad.png") + " " + P("x.bmp"));
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_FALSE(fs::exists(P("x.bmp")));
}

// A Radiance file with values far above 1 keeps them through HDR to HDR
// (ImageMagick reads the same floats from both), and going to PNG, whose
// 16-bit display values stop at 1, says how many samples were clipped.
TEST_F(Tool, RadianceSurvivesHdrToHdrAndClippingIsSaid) {
    std::string file = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 16 +X 64\n";
    for (int i = 0; i < 64 * 16; ++i) {
        // Largest mantissa 128 to 255 with exponents 126 to 140: values from
        // about 0.002 to 32, a third of them above 1.
        file += static_cast<char>(128 + (i * 7) % 128);
        file += static_cast<char>((i * 13) % 128);
        file += static_cast<char>((i * 29) % 200);
        file += static_cast<char>(126 + i % 15);
    }
    { std::ofstream(P("bright.hdr"), std::ios::binary) << file; }
    Result same = RunTool("convert " + P("bright.hdr") + " " + P("copy.hdr"));
    ASSERT_EQ(same.status, 0) << same.out;
    EXPECT_EQ(same.out, "");
    auto floats = [](const std::string& path) {
        return RunShell("convert '" + path + "' -depth 32 -define quantum:format=floating-point rgb:- | md5sum").out;
    };
    EXPECT_EQ(floats(P("copy.hdr")), floats(P("bright.hdr")));

    Result png = RunTool("convert " + P("bright.hdr") + " " + P("shown.png"));
    ASSERT_EQ(png.status, 0) << png.out;
    EXPECT_NE(png.out.find("samples above 1 were clipped"), std::string::npos) << png.out;
    Result info = RunTool("info --pixels " + P("shown.png"));
    EXPECT_NE(info.out.find("layout       RRGGBB,"), std::string::npos) << info.out;
}

// info names each file's own kind from its header, and says that pixels
// were not read until --pixels asks for them.
TEST_F(Tool, InfoNamesTheFilesOwnKind) {
    ASSERT_EQ(RunTool("demo " + dir_.string()).status, 0);
    ASSERT_EQ(RunTool("convert " + P("demo.bmp") + " " + P("rle.tga") + " --set RLECompressed=True").status, 0);
    struct Case {
        const char* file;
        const char* kind;
    };
    const Case cases[] = {
        {"demo.bmp", "kind         40-byte header (version 3), 32 bits per pixel, no compression, bottom-up"},
        {"demo-rgb.tga", "kind         image type 2 (true colour), 24 bits per pixel"},
        {"rle.tga",
         "kind         image type 10 (true colour, run-length), 32 bits per pixel (8 of alpha), origin top left"},
        {"demo.hdr", "kind         #?RADIANCE; FORMAT=32-bit_rle_rgbe; -Y 200 +X 320"},
        {"demo.png", "kind         RGB"},
    };
    for (const Case& c : cases) {
        Result info = RunTool("info " + P(c.file));
        EXPECT_EQ(info.status, 0) << info.out;
        EXPECT_NE(info.out.find(c.kind), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("pixels       not read (--pixels reads them)"), std::string::npos) << info.out;
        EXPECT_EQ(RunTool("info --pixels " + P(c.file)).out.find("not read"), std::string::npos) << c.file;
    }
}

// Several files at once: good ones are converted whatever the others do,
// -j 1 and -j 2 write the same files, the summary names the failures and
// the status says one failed; standard input and output work both ways.
TEST_F(Tool, ConvertsManyFilesAndGoesOnPastFailures) {
    const fs::path in = dir_ / "in";
    fs::create_directories(in);
    ASSERT_EQ(RunTool("demo " + in.string()).status, 0);
    // One name per input (demo.bmp and demo.tga would both make demo.png).
    for (const auto& entry : std::vector<fs::directory_entry>(fs::directory_iterator(in), {})) {
        const fs::path& path = entry.path();
        fs::rename(path,
                   in / (path.stem().string() + "-" + path.extension().string().substr(1) + path.extension().string()));
    }
    { std::ofstream(in / "damaged.tga", std::ios::binary) << ReadFile((in / "demo-rgb.tga").string()).substr(0, 300); }
    { std::ofstream(in / "notes.bmp") << "not an image"; }
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(in)) inputs.push_back(entry.path().string());
    std::sort(inputs.begin(), inputs.end());
    std::string list;
    for (const std::string& input : inputs) list += " '" + input + "'";

    std::map<std::string, std::string> outputs[2];
    for (int jobs : {1, 2}) {
        const fs::path out = dir_ / ("out" + std::to_string(jobs));
        fs::create_directories(out);
        Result batch = RunTool("convert" + list + " --to png -o " + out.string() + " -j " + std::to_string(jobs));
        EXPECT_EQ(batch.status, 1) << batch.out;
        EXPECT_NE(batch.out.find("converted 10 of 12 files; 2 failed: "), std::string::npos) << batch.out;
        EXPECT_NE(batch.out.find("damaged.tga"), std::string::npos) << batch.out;
        EXPECT_NE(batch.out.find("notes.bmp: no loaded codec reads this file"), std::string::npos) << batch.out;
        for (const auto& entry : fs::directory_iterator(out))
            outputs[jobs - 1][entry.path().filename().string()] = ReadFile(entry.path().string());
    }
    EXPECT_EQ(outputs[0].size(), 10u);
    EXPECT_TRUE(outputs[0] == outputs[1]);
    EXPECT_EQ(outputs[0].count("demo-gray-hdr.png"), 1u);

    // All good: status 0; an output that would replace its input is refused.
    Result good = RunTool("convert '" + (in / "demo-bmp.bmp").string() + "' --to tga -o " + (dir_ / "out1").string());
    EXPECT_EQ(good.status, 0) << good.out;
    Result same = RunTool("convert '" + (in / "demo-bmp.bmp").string() + "' --to bmp");
    EXPECT_EQ(same.status, 1) << same.out;
    EXPECT_NE(same.out.find("would replace the input"), std::string::npos) << same.out;

    // Standard input in, standard output out, and the pixels arrive.
    Result piped = RunShell("cat '" + (in / "demo-bmp.bmp").string() + "' | " + ToolCommand() +
                            " convert - - --to png | " + ToolCommand() + " convert - " + P("piped.tga") + " 2>&1");
    EXPECT_EQ(piped.status, 0) << piped.out;
    EXPECT_EQ(DecodedByImageMagick(P("piped.tga")), DecodedByImageMagick((in / "demo-bmp.bmp").string()));
    Result noFormat = RunTool("convert '" + (in / "demo-bmp.bmp").string() + "' -");
    EXPECT_EQ(noFormat.status, 2);
    EXPECT_NE(noFormat.out.find("needs --to FORMAT"), std::string::npos) << noFormat.out;
}

TEST_F(Tool, ConvertsToTgaWithSettingsAndConvertsWhatTheExporterRefuses) {
    ASSERT_EQ(RunTool("demo " + dir_.string()).status, 0);
    Result rle = RunTool("convert " + P("demo.bmp") + " " + P("rle.tga") + " --set RLECompressed=True");
    ASSERT_EQ(rle.status, 0) << rle.out;
    Result info = RunTool("info --pixels " + P("rle.tga"));
    EXPECT_NE(info.out.find("codec        TGA"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("run-length   yes"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("layout       RGBA"), std::string::npos) << info.out;
    // Back to BMP, by content: the same pixels as the demo's own BMP.
    ASSERT_EQ(RunTool("convert " + P("rle.tga") + " " + P("back.bmp")).status, 0);
    EXPECT_EQ(ReadFile(P("back.bmp")), ReadFile(P("demo.bmp")));

    // TGA to TGA, run-length to raw and back: the setting goes to the exporter,
    // the one side that lets it be set (the importer's only reports the file),
    // unnamed or by class.
    for (const char* setting : {"RLECompressed=False", "RawTgaExporter.RLECompressed=False"}) {
        SCOPED_TRACE(setting);
        Result raw = RunTool("convert " + P("rle.tga") + " " + P("raw.tga") + " --set " + setting);
        ASSERT_EQ(raw.status, 0) << raw.out;
        EXPECT_NE(RunTool("info --pixels " + P("raw.tga")).out.find("run-length   no"), std::string::npos);
    }
    Result again =
        RunTool("convert " + P("raw.tga") + " " + P("again.tga") + " --set RawTgaExporter.RLECompressed=True");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(ReadFile(P("again.tga")), ReadFile(P("rle.tga")));

    // TGA takes no 16-bit bitmap: the tool converts it to 8-bit and says so.
    Result deep = RunTool("convert " + P("demo.bmp") + " " + P("deep.tga") + " --layout RRGGBBAA");
    EXPECT_EQ(deep.status, 0) << deep.out;
    EXPECT_NE(deep.out.find("TGA does not write RRGGBBAA bitmaps; converting to RGBA"), std::string::npos) << deep.out;
    EXPECT_TRUE(fs::exists(P("deep.tga")));

    const std::pair<const char*, const char*> wrong[] = {
        {"--set RLECompressed=maybe", "RLECompressed is Boolean: \"maybe\" is not one"},
        {"--set Bogus=1", "--set Bogus: neither RawBMPImporter nor RawTgaExporter has such a property"},
        {"--set ErrorMessage=x", "--set ErrorMessage: property ErrorMessage is read-only"},
        {"--set RawTgaImporter.RLECompressed=True",
         "--set RawTgaImporter.RLECompressed: this conversion uses RawBMPImporter and RawTgaExporter"},
        {"--set RawBMPImporter.ErrorMessage=x", "property ErrorMessage is read-only"},
        {"--set =1", "usage: pixeltool convert"},
        {"--layout ''", "usage: pixeltool convert"},
    };
    for (const auto& [option, message] : wrong) {
        SCOPED_TRACE(option);
        Result r = RunTool("convert " + P("demo.bmp") + " " + P("never.tga") + " " + option);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(P("never.tga")));
    }
}

TEST_F(Tool, ReadsRadianceFilesInTheImportFormatSet) {
    ASSERT_EQ(RunTool("demo " + dir_.string()).status, 0);
    Result info = RunTool("info --pixels " + P("demo.hdr"));
    EXPECT_NE(info.out.find("codec        HDR"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("ICC profile  sRGB built-in, 588 bytes"), std::string::npos) << info.out;
    Result deep = RunTool("convert " + P("demo.hdr") + " " + P("deep.bmp") + " --set DefaultImportFormat=RRGGBB");
    EXPECT_EQ(deep.status, 0) << deep.out;
    Result floats = RunTool("convert " + P("demo.hdr") + " " + P("floats.tga") + " --set DefaultImportFormat=2");
    EXPECT_EQ(floats.status, 0) << floats.out;
    EXPECT_NE(floats.out.find("TGA does not write RGBf bitmaps; converting to RGB"), std::string::npos) << floats.out;
    // A header without its "#?" line is read by content all the same.
    const std::string demo = ReadFile(P("demo.hdr"));
    ASSERT_EQ(demo.compare(0, 11, "#?RADIANCE\n"), 0);
    { std::ofstream(P("bare.hdr"), std::ios::binary) << demo.substr(11); }
    ASSERT_EQ(RunTool("convert " + P("demo.hdr") + " " + P("from-demo.bmp")).status, 0);
    Result bare = RunTool("convert " + P("bare.hdr") + " " + P("from-bare.bmp"));
    ASSERT_EQ(bare.status, 0) << bare.out;
    EXPECT_EQ(ReadFile(P("from-bare.bmp")), ReadFile(P("from-demo.bmp")));
    { std::ofstream(P("bad.hdr"), std::ios::binary) << "#?RADIANCE\n\n-Y 1 +X 1\n"; }
    Result bad = RunTool("info --pixels " + P("bad.hdr"));
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.out.find("-9 UNSUPPORTED_FORMAT: HDR bad file format: no FORMAT specifier found\n"),
              std::string::npos)
        << bad.out;
}

// Help for the tool and each command goes to standard output with status 0,
// and says what the loaded deliverables offer; an environment value that is
// no number is an error, not ignored.
TEST_F(Tool, HelpListsWhatEachCommandTakes) {
    struct Case {
        std::string args;
        int status;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"--help", 0, {"usage: pixeltool COMMAND", "convert", "Formats read: BMP, HDR, TGA, PNG"}},
        {"-h", 0, {"usage: pixeltool COMMAND"}},
        {"help convert", 0, {"usage: pixeltool convert IN OUT"}},
        {"convert --help",
         0,
         {"--layout NAME", "RGBf", "Extensions written: .bmp .dib .hdr .tga .png",
          "RawTgaExporter: RLECompressed As Boolean",
          "RawHDRImporter: Gamma As Single, DefaultImportFormat As "
          "RawHDRImporter.ImportFormat"}},
        {"script --help", 0, {"usage: pixeltool script [--console] [FILE | -]"}},
        {"info -h", 0, {"--pixels"}},
        {"api --help", 0, {"--tsv"}},
        {"demo --help", 0, {"usage: pixeltool demo [DIR]"}},
        {"formats --help", 0, {"Layouts: g, gA"}},
        {"--version", 0, {"pixeltool 1."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = RunShell(ToolCommand() + " " + c.args + " 2>/dev/null");
        EXPECT_EQ(r.status, c.status) << r.out;
        for (const std::string& text : c.says) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    }
    ASSERT_EQ(RunTool("demo " + dir_.string()).status, 0);
    for (const char* command : {"info ", "convert "}) {
        Result r = RunShell("PIXELTOOL_MAX_PIXELS=abc " + ToolCommand() + " " + command + P("demo.bmp") + " " +
                            P("x.tga") + " 2>&1");
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find("$PIXELTOOL_MAX_PIXELS=abc is not a whole number of pixels from 1 up"), std::string::npos)
            << r.out;
    }
    EXPECT_FALSE(fs::exists(P("x.tga")));
}

// A BMP of 62 bytes that declares `side` x `side` run-length pixels.
std::string BombBmp(uint32_t side) {
    std::string b = "BM";
    // clang-format off
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b += char(v >> (8 * i)); };
    auto u16 = [&](uint16_t v) { b += char(v); b += char(v >> 8); };
    u32(64); u32(0); u32(62);
    u32(40); u32(side); u32(side); u16(1); u16(8); u32(1); u32(2); u32(2835); u32(2835); u32(2); u32(0);
    u32(0); u32(0x00FFFFFF);
    // clang-format on
    b += std::string("\0\1", 2);
    return b;
}

TEST_F(Tool, HostileInputsGiveTheirMessageAndStatus) {
    { std::ofstream(P("bomb.bmp"), std::ios::binary) << BombBmp(30000); }
    // 2^28 pixels: more than the default budget, as in Pillow and ImageMagick.
    { std::ofstream(P("bomb16k.bmp"), std::ios::binary) << BombBmp(16384); }
    fs::create_directory(P("adir"));
    ASSERT_EQ(RunTool("demo " + dir_.string()).status, 0);
    struct Case {
        std::string args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"info " + P("bomb.bmp"), 0, "size         30000 x 30000"},
        {"info --pixels " + P("bomb.bmp"), 1, "30000 x 30000 pixels are more than the budget of 134217728"},
        {"convert " + P("bomb.bmp") + " " + P("bomb-out.bmp"), 1, "more than the budget of 134217728 (--max-pixels)"},
        {"convert " + P("bomb16k.bmp") + " " + P("bomb-out.bmp"), 1, "16384 x 16384 pixels are more than the budget"},
        {"info --pixels --max-pixels 1000 " + P("demo.bmp"), 1, "320 x 200 pixels are more than the budget of 1000"},
        {"info " + P("missing.bmp"), 1, "error: No such file or directory"},
        {"info " + P("adir"), 1, "error: Is a directory"},
        {"convert " + P("missing.bmp") + " " + P("x.bmp"), 1, "missing.bmp: No such file or directory"},
        {"convert " + P("adir") + " " + P("x.bmp"), 1, "adir: Is a directory"},
        {"convert " + P("demo.bmp") + " " + P("nodir/x.bmp"), 1, "nodir: No such file or directory"},
        {"script " + P("adir"), 1, "adir: Is a directory"},
        {"convert " + P("demo.bmp") + " " + P("x.bmp") + " --layout ''", 2, "usage: pixeltool convert"},
        {"convert " + P("demo.bmp") + " " + P("x.bmp") + " --bogus", 2, "usage: pixeltool convert"},
        {"convert " + P("demo.bmp") + " " + P("x.bmp") + " extra", 2, "usage: pixeltool convert"},
        {"convert " + P("demo.bmp") + " " + P("x.bmp") + " --max-pixels -5", 2,
         "--max-pixels takes a whole number of pixels from 1 up, not -5"},
        {"info --max-pixels abc " + P("demo.bmp"), 2, "--max-pixels takes a whole number of pixels from 1 up, not abc"},
        {"convert " + P("demo.bmp") + " " + P("x.jpg"), 1,
         "no loaded codec writes this extension\nExtensions written: .bmp .dib .hdr .tga .png"},
        {"convert " + P("demo.bmp") + " " + P("adir"), 1, "adir is a folder: give the file to write"},
        {"convert " + P("demo.bmp") + " " + P("adir") + "/", 1, "is a folder: give the file to write"},
        {"convert " + P("demo.bmp") + " " + P("x.bmp") + " --layout Purple", 2,
         "unknown layout Purple; the layouts are g, gA, Ag, RGB"},
        {"info --bogus " + P("demo.bmp"), 2, "usage: pixeltool info"},
        {"formats abc def", 2, "usage: pixeltool formats"},
        {"formats 0 10", 2, "usage: pixeltool formats"},
        {"formats 5", 2, "usage: pixeltool formats"},
        {"api --bogus", 2, "usage: pixeltool api"},
        {"demo a b", 2, "usage: pixeltool demo"},
        {"nonsense", 2, "unknown command nonsense; the commands are info, convert, demo, api, script and formats"},
        {"", 2, "usage: pixeltool COMMAND [ARGUMENTS]; pixeltool --help lists the commands"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto start = std::chrono::steady_clock::now();
        Result r = RunTool(c.args);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    EXPECT_FALSE(fs::exists(P("bomb-out.bmp")));
    EXPECT_FALSE(fs::exists(P("x.bmp")));
}

TEST_F(Tool, HostileScriptsStopWithTheirLine) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        const char* what;
        std::string program;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"6500 nested parentheses", "Print " + repeat("(", 6500) + "1" + repeat(")", 6500) + "\n", 1,
         "-:1: syntax error: nesting too deep"},
        {"a sum of 41000 terms", "Print 1" + repeat(" + 1", 41000) + "\n", 1, "-:1: syntax error: nesting too deep"},
        {"41000 unary minus signs", "Print " + repeat("-", 41000) + "1\n", 1, "-:1: syntax error: nesting too deep"},
        {"22000 nested If blocks", repeat("If True Then\n", 22000) + "Print 1\n" + repeat("End If\n", 22000), 1,
         "syntax error: nesting too deep"},
        {"negating the smallest Integer", "Print 1\nPrint -(-9223372036854775807 - 1)\n", 1,
         "-:2: error: integer overflow"},
        {"a Double too large for an Integer", "Dim x As Integer = 1e300\n", 1, "-:1: error: integer overflow"},
        {"an Integer quotient too large", "Print 1e300 \\ 1.0\n", 1, "-:1: error: integer overflow"},
        {"a product too large", "Print 4611686018427387904 * 2\n", 1, "-:1: error: integer overflow"},
        {"a For loop up to the largest Integer", "For i = 9223372036854775806 To 9223372036854775807\nPrint i\nNext\n",
         1, "-:1: error: integer overflow"},
        {"a 17-digit &h literal", "Print &h11112222333344445\n", 1, "-:1: syntax error: &h literal too large"},
        {"a String in an Integer", "Dim x As Integer = \"hello\"\n", 1,
         "-:1: error: a String cannot be assigned to a variable of type Integer"},
        {"a bitmap in a MemoryBlock", "Dim m As MemoryBlock = New RawBitmap(2, 2)\n", 1,
         "a RawBitmap cannot be assigned to a variable of type MemoryBlock"},
        {"a Dim whose New raises still declares", "Dim m As New MemoryBlock(-1)\nPrint m = Nil\n", 0, "True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        Result r = Script(c.program);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(r.status, c.status) << r.out.substr(0, 300);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out.substr(0, 300);
    }
}

TEST_F(Tool, ScriptLoopsSelectByRefAndBuiltIns) {
    Result r = Script(
        "Dim b As New RawBitmap(Nil, 2, 2, 0, RawBitmap.RawBitmapFormat.RGBA)\n"
        "b.Pixel(1, 1) = &h40102030\n"
        "Dim r As Double\n"
        "Dim g As Double\n"
        "Dim bl As Double\n"
        "Dim k As Double\n"
        "Dim a As Double\n"
        "b.GetPixelComponents(1, 1, r, g, bl, k, a)\n"
        "Print Round(r * 255), Round(g * 255), Round(bl * 255), Round(a * 255)\n"
        "Dim i As Integer = 0\n"
        "While i < 3\n"
        "  i = i + 1\n"
        "Wend\n"
        "Print i\n"
        "Do\n"
        "  i = i - 1\n"
        "  If i = 1 Then Exit Do\n"
        "Loop Until i = 0\n"
        "Print i\n"
        "For j = 1 To 10\n"
        "  If j = 4 Then Exit For\n"
        "Next\n"
        "Print j\n"
        "Select Case i\n"
        "Case 0, 2\n"
        "  Print \"zero or two\"\n"
        "Case 1\n"
        "  Print \"one\"\n"
        "Case Else\n"
        "  Print \"other\"\n"
        "End Select\n"
        "Print Len(\"héllo\"), LenB(\"héllo\"), Mid(\"abcdef\", 2, 3), Left(\"abc\", 2), Right(\"abc\", 2), Str(1.5), "
        "Val(\"2.5\") + 1\n"
        "Print Hex(255), Chr(65), Asc(\"A\"), Abs(-3), Floor(2.7), Ceil(2.1), Round(2.5), Sqrt(16), Min(3, 2), "
        "Max(1.5, 2)\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "16 32 48 191\n"
              "3\n"
              "1\n"
              "4\n"
              "one\n"
              "5 6 bcd ab bc 1.5 3.5\n"
              "FF A 65 3 2 3 3 4 2 2\n");
    Result outside = Script("Print 1\nExit For\n");
    EXPECT_EQ(outside.status, 1);
    EXPECT_NE(outside.out.find("-:2: error: Exit For outside a For loop"), std::string::npos) << outside.out;
    Result unmatched = Script("While True\nPrint 1\n");
    EXPECT_EQ(unmatched.status, 1);
    EXPECT_NE(unmatched.out.find("syntax error: expected Wend"), std::string::npos) << unmatched.out;
}

// Enum values pass into parameters and variables of their own type (and no
// other), and an enum converts an Integer, listed or not; Asc gives a binary
// String's bytes, and a text's code points.
TEST_F(Tool, ScriptEnumParametersAndAscOfBytes) {
    Result r = Script(
        "Sub Show(f As RawBitmap.RawBitmapFormat)\n"
        "  Dim b As New RawBitmap(Nil, 1, 1, 0, f)\n"
        "  Print b.ImageFormat\n"
        "End Sub\n"
        "Show(RawBitmap.RawBitmapFormat.RGBA)\n"
        "Dim g As RawBitmap.RawBitmapFormat = RawBitmap.RawBitmapFormat.gA\n"
        "Show(g)\n"
        "Dim b As New RawBitmap(Nil, 2, 1, 0, RawBitmap.RawBitmapFormat.RGB)\n"
        "b.Pixel(0, 0) = &h00818000\n"
        "b.Pixel(1, 0) = &h00FFFE7F\n"
        "Dim e As New RawBMPExporter\n"
        "Dim s As String = e.SaveToString(b)\n"
        "Dim i As Integer\n"
        "Dim bytes As String = \"\"\n"
        "For i = 55 To 60\n"
        "  bytes = bytes + Str(Asc(MidB(s, i, 1))) + \" \"\n"
        "Next\n"
        "Print bytes\n"
        "Print Asc(\"é\"), Asc(\"€\"), Asc(Chr(128))\n"
        "Dim odd As New RawBitmap(Nil, 1, 1, 0, RawBitmap.RawBitmapFormat(-1))\n"
        "Dim five As New RawBitmap(Nil, 1, 1, 0, RawBitmap.RawBitmapFormat(5))\n"
        "Print odd.IsValid, five.ImageFormat\n"
        "Dim wrong As RawBitmap.RawBitmapFormat = RawHDRImporter.ImportFormat.RGBf\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find("-:23:")),
              "5\n"
              "1\n"
              "0 128 129 127 254 255 \n"
              "233 8364 128\n"
              "False 5\n");
    EXPECT_NE(r.out.find("-:23: error: a RawHDRImporter.ImportFormat cannot be assigned to a variable of type "
                         "RawBitmap.RawBitmapFormat"),
              std::string::npos)
        << r.out;
}

TEST_F(Tool, ScriptSubsDelegatesAndClassesReachTheInterfaces) {
    // A Sub as the BMP exporter's progress delegate cancels it; a script class is
    // the TGA exporter's IProgressHandlerV2 and the TGA importer's IBinaryStreamReader.
    Result r = Script(
        "Dim calls As Integer = 0\n"
        "Sub Progress(value As UInt64, total As UInt64, extraInfo As UInt64, ByRef cancel As Boolean)\n"
        "  calls = calls + 1\n"
        "  If value >= 40 Then cancel = True\n"
        "End Sub\n"
        "Function Twice(x As Integer) As Integer\n"
        "  Return x * 2\n"
        "End Function\n"
        "Function Fact(n As Integer) As Integer\n"
        "  If n <= 1 Then Return 1\n"
        "  Return n * Fact(n - 1)\n"
        "End Function\n"
        "Sub Swap(ByRef a As Integer, ByRef b As Integer)\n"
        "  Dim t As Integer = a\n"
        "  a = b\n"
        "  b = t\n"
        "End Sub\n"
        "Class Watcher Implements IProgressHandlerV2\n"
        "  Sub OnProgress(value As UInt64, total As UInt64, extraInfo As UInt64, ByRef cancel As Boolean)\n"
        "    calls = calls + 100\n"
        "  End Sub\n"
        "End Class\n"
        "Dim data As String\n"
        "Dim position As Integer = 1\n"
        "Class Source Implements IBinaryStreamReader\n"
        "  Function Read(count As Integer) As String\n"
        "    Dim piece As String = MidB(data, position, count)\n"
        "    position = position + count\n"
        "    Return piece\n"
        "  End Function\n"
        "  Function EOF() As Boolean\n"
        "    Return False\n"
        "  End Function\n"
        "  Function LastError() As Integer\n"
        "    Return 0\n"
        "  End Function\n"
        "End Class\n"
        "Print Twice(21), Fact(10)\n"
        "Dim x As Integer = 1\n"
        "Dim y As Integer = 2\n"
        "Swap(x, y)\n"
        "Print x, y\n"
        "Dim b As New RawBitmap(Nil, 4, 100, 0, RawBitmap.RawBitmapFormat.RGB)\n"
        "Dim e As New RawBMPExporter\n"
        "e.ProgressHandler = AddressOf Progress\n"
        "Dim s As String = e.SaveToString(b)\n"
        "Print calls, e.Aborted\n"
        "Dim t As New RawTgaExporter\n"
        "t.ProgressHandler = New Watcher\n"
        "s = t.SaveToString(b)\n"
        "Print calls\n"
        "data = s\n"
        "Dim i As New RawTgaImporter\n"
        "Dim back As RawBitmap = i.OpenFromStream(New Source)\n"
        "Print back.Width, back.Height, i.LastError\n");
    EXPECT_EQ(r.status, 0) << r.out;
    // A delegate variable holds AddressOf and hands it on.
    Result held = Script(
        "Sub P(value As UInt64, total As UInt64, extraInfo As UInt64, ByRef cancel As Boolean)\nEnd Sub\n"
        "Dim d As RawBitmap.ProgressDelegate = AddressOf P\nd = AddressOf P\nDim e As New RawBMPExporter\n"
        "e.ProgressHandler = d\nPrint e.ProgressHandler = d\n");
    EXPECT_EQ(held.out, "True\n");
    EXPECT_EQ(r.out,
              "42 3628800\n"
              "2 1\n"
              "3 True\n"
              "303\n"
              "4 100 0\n");
    const std::pair<const char*, const char*> wrong[] = {
        {"Sub Forever(n As Integer)\n  Forever(n + 1)\nEnd Sub\nForever(1)\n", "-:2: error: calls nested too deep"},
        {"Return 1\n", "-:1: error: Return outside a Sub or Function"},
        {"Sub P()\nEnd Sub\nDim x As Integer = 1\nx = AddressOf P\n", "-:4: error: unknown delegate type Integer"},
        {"Sub P()\nEnd Sub\nPrint AddressOf P\n", "needs a delegate type"},
        {"Class C Implements IProgressHandlerV2\nEnd Class\n",
         "-:1: error: user code: class C: implements IProgressHandlerV2"},
        {"If True Then\nSub P()\nEnd Sub\nEnd If\n", "syntax error: a Sub or Function is declared at the top level"},
    };
    for (const auto& [program, message] : wrong) {
        SCOPED_TRACE(program);
        Result bad = Script(program);
        EXPECT_EQ(bad.status, 1) << bad.out;
        EXPECT_NE(bad.out.find(message), std::string::npos) << bad.out;
    }
}

// What is typed into the console, and what it answers before the next
// keys are typed: `until` when given, else a prompt ("> " or ". ") starting
// the last line of what it has written.
struct Keys {
    std::string text;
    std::string until;
};

// Types each Keys into `pixeltool script` on a pseudo-terminal once the
// console has answered the ones before (control characters as they are:
// \x03 is Ctrl-C, \t is Tab), then Ctrl-D. Waiting for answers rather than
// for a fixed time keeps the keys in step on a loaded or emulated machine.
Result ConsoleKeys(const std::vector<Keys>& keys) {
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) ExecTool({"script"});
    Result r{-1, ""};
    if (child < 0) return r;
    char buffer[4096];
    // Reads until `answered` says so (true) or 30 seconds pass, or the console ends (false).
    auto readUntil = [&](const std::function<bool()>& answered) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!answered() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) return false;
            r.out.append(buffer, size_t(n));
        }
        return true;
    };
    // A prompt starts a line (a typed "n > 5" must not pass for one).
    auto prompted = [&](size_t from) {
        return [&r, from] {
            return r.out.size() > from && r.out.size() >= 3 &&
                   (r.out.compare(r.out.size() - 3, 3, "\n> ") == 0 || r.out.compare(r.out.size() - 3, 3, "\n. ") == 0);
        };
    };
    // After an answer, the console is given a moment of quiet to go back to
    // reading keys (line editing takes the terminal from the system's own
    // line mode only when it reads again; keys typed before are echoed twice,
    // and a Ctrl-D then is lost).
    auto settle = [&] {
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, 150) > 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) return;
            r.out.append(buffer, size_t(n));
        }
    };
    readUntil(prompted(0));
    settle();
    for (const Keys& k : keys) {
        const size_t from = r.out.size();
        if (write(master, k.text.data(), k.text.size()) < 0) break;
        if (k.until.empty())
            readUntil(prompted(from));
        else
            readUntil([&r, &k, from] { return r.out.find(k.until, from) != std::string::npos; });
        settle();
    }
    bool ended = false;
    if (write(master, "\x04", 1) == 1) ended = !readUntil([] { return false; });
    if (!ended) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Runs `pixeltool script` on a pseudo-terminal, types `input` a line at a
// time, then Ctrl-D.
Result Console(const std::string& input) {
    std::vector<Keys> lines;
    std::istringstream in(input);
    for (std::string line; std::getline(in, line);) lines.push_back({line + "\n", ""});
    return ConsoleKeys(lines);
}

// The console forgives: Ctrl-C abandons a half-typed line and stops a
// runaway loop with every variable kept; Tab completes; a bare expression
// answers with its value; a failed typed Dim leaves its type's default;
// help shows the reference.
TEST_F(Tool, TheConsoleForgives) {
    Result r = ConsoleKeys({{"Dim n As Integer = 5\n", ""},
                            {"Print 999 + ", "999 + "},
                            {"\x03", ""},
                            {"Dim x As Integer = \"abc\"\n", ""},
                            {"x = x + 1\n", ""},
                            {"x\n", ""},
                            {"While True\n", ""},
                            {"n = n + 1\n", ""},
                            {"If n = 10 Then\n", ""},
                            {"Print \"looping\"\n", ""},
                            {"End If\n", ""},
                            {"Wend\n", "looping"},
                            {"\x03", ""},
                            {"Print n > 5\n", ""},
                            {"Dim b As New RawBitmap(3, 2)\n", ""},
                            {"Print b.Hei\t", "ght"},
                            {"\n", ""},
                            {"b\n", ""},
                            {"help RawBitmap.Crop\n", ""}});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("syntax error"), std::string::npos) << r.out;  // the abandoned line never ran
    EXPECT_NE(r.out.find("x\r\n1\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("interrupted"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Print n > 5\r\nTrue"), std::string::npos) << r.out;
    const size_t completed = r.out.find("ght", r.out.find("Print b.Hei"));  // completed to b.Height
    EXPECT_NE(completed, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\r\n2\r\n", completed), r.out.find("\r\n", completed)) << r.out;
    EXPECT_NE(r.out.find("b\r\n<RawBitmap>"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("#### `Crop(x as Integer"), std::string::npos) << r.out;
}

TEST_F(Tool, TheConsoleRunsCompleteBlocksAndSurvivesErrors) {
    Result r = Console("Dim x As Integer = 2\nFor i = 1 To 2\nPrint x * i\nNext\nPrint y\nPrint 5\n");
    EXPECT_EQ(r.status, 0) << r.out;
    // The block runs only when its Next has arrived; the error does not end the console.
    const size_t four = r.out.find("\n4\r");
    const size_t next = r.out.find(". Next");
    EXPECT_NE(four, std::string::npos) << r.out;
    EXPECT_LT(next, four) << r.out;
    EXPECT_NE(r.out.find("console:5: error: unknown name y"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n5\r"), std::string::npos) << r.out;
    // Without a terminal, no argument is a usage error.
    EXPECT_EQ(RunTool("script < /dev/null").status, 2);
}

// Runs every ```script block of a document (a ```script console block as a
// console program) in the test's directory and requires the ```output block
// that follows it; answers the number of examples run.
int RunDocumentExamples(const fs::path& dir, const std::string& document) {
    std::istringstream doc(ReadFile(document));
    std::string line, program, expected;
    enum { kText, kScript, kOutput } state = kText;
    bool console = false;
    int examples = 0;
    while (std::getline(doc, line)) {
        if (state == kText && (line == "```script" || line == "```script console")) {
            state = kScript;
            console = line != "```script";
            program.clear();
        } else if (state == kText && line == "```output") {
            state = kOutput;
            expected.clear();
        } else if (state != kText && line == "```") {
            if (state == kOutput) {
                SCOPED_TRACE(program);
                ++examples;
                { std::ofstream(dir / "program.txt") << program; }
                const Result r = RunTool(std::string("script ") + (console ? "--console " : "") + "- < '" +
                                             (dir / "program.txt").string() + "'",
                                         dir);
                EXPECT_EQ(r.out, expected);
            }
            state = kText;
        } else if (state == kScript) {
            program += line + "\n";
        } else if (state == kOutput) {
            expected += line + "\n";
        }
    }
    EXPECT_EQ(state, kText) << document << ": a block is not closed";
    return examples;
}

TEST_F(Tool, TheScriptDocumentExamplesPrintWhatTheySay) { EXPECT_GE(RunDocumentExamples(dir_, SCRIPT_DOC_PATH), 7); }

// The reference's examples: at least one per class, run as they stand.
TEST_F(Tool, TheApiReferenceExamplesPrintWhatTheySay) { EXPECT_GE(RunDocumentExamples(dir_, DOCS_API_PATH), 70); }

// An ending signal during the write of any output format ends the tool
// with nothing left behind: no temporary file, no output.
TEST_F(Tool, AnInterruptedConvertLeavesNothingBehind) {
    ASSERT_EQ(std::system(("convert -size 5000x5000 xc:red '" + P("big.bmp") + "' 2>/dev/null").c_str()), 0);
    for (const char* output : {"big.tga", "big.png", "big.hdr", "copy.bmp"}) {
        SCOPED_TRACE(output);
        const pid_t child = fork();
        if (child == 0) {
            std::freopen("/dev/null", "w", stderr);
            const std::string in = P("big.bmp"), out = P(output);
            ExecTool({"convert", in.c_str(), out.c_str()});
        }
        ASSERT_GT(child, 0);
        // Once the export has begun (a temporary file exists), end the tool.
        bool writing = false;
        for (int i = 0; i < 10000 && !writing; ++i) {
            for (const auto& entry : fs::directory_iterator(dir_))
                writing = writing || entry.path().string().find(".partial-") != std::string::npos;
            if (!writing) usleep(1000);
        }
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        if (!writing) continue;  // the conversion ended before it could be interrupted
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_EQ(entry.path().string().find(".partial-"), std::string::npos) << entry.path();
        EXPECT_FALSE(fs::exists(P(output)));
    }
}

TEST_F(Tool, AFailedExportLeavesNoFile) {
    ASSERT_EQ(RunTool("demo " + dir_.string()).status, 0);
    // A 16-bit CMYK picture cannot be written as BMP; nothing may appear under OUT.
    Result r = RunTool("convert " + P("demo.bmp") + " " + P("out.bmp") + " --layout CCMMYYKK");
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(fs::exists(P("out.bmp")));
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().string().find("partial"), std::string::npos) << entry.path();
}

TEST_F(Tool, InfoReportsADamagedFile) {
    { std::ofstream(P("bad.bmp"), std::ios::binary) << std::string("BM\x10\0\0\0\0\0\0\0\x36\0\0\0\x28\0", 16); }
    Result r = RunTool("info " + P("bad.bmp"));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("-9 UNSUPPORTED_FORMAT: Incorrect bitmap header size"), std::string::npos) << r.out;
}

TEST_F(Tool, ScriptRunsEveryStatementForm) {
    const std::string program =
        "' every form\n"
        "Dim b As New RawBitmap(Nil, 4, 3, 0, RawBitmap.RawBitmapFormat.RGB)\n"
        "Dim c As Color = &h00102030\n"
        "Dim n As Integer\n"
        "b.Pixel(1, 2) = c\n"
        "Print b.Width, b.Height, b.Pixel(1, 2), n\n"
        "Dim red As VantorelColors.RGBColor = VantorelColors.RGBColor.From8BitComponents(200, 10, 10)\n"
        "Print red.Red8, red.Green16, RawBitmap.RawBitmapFormat.RGBA\n"
        "red.Alpha8 = 1\n"
        "Print red.Alpha16, red Is Nil\n";
    Result bad = Script(program);
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.out.find("-:10: syntax error"), std::string::npos) << bad.out;

    const std::string good =
        "' every form\n"
        "Dim b As New RawBitmap(Nil, 4, 3, 0, RawBitmap.RawBitmapFormat.RGB)\n"
        "Dim c As Color = &h00102030\n"
        "Dim n As Integer\n"
        "b.Pixel(1, 2) = c\n"
        "Print b.Width, b.Height, b.Pixel(1, 2), n\n"
        "Dim red As VantorelColors.RGBColor = VantorelColors.RGBColor.From8BitComponents(200, 10, 10)\n"
        "red.Alpha8 = 1\n"
        "Print red.Red8, red.Alpha16, RawBitmap.RawBitmapFormat.RGBA, red = Nil\n"
        "Dim g As RawBitmap = b.Convert(RawBitmap.RawBitmapFormat.g)\n"
        "Print g.ImageFormat, g.Pixel(1, 2), g\n"
        "For i = 3 To 1 Step -1\n"
        "  If i Mod 2 = 1 Then\n"
        "    Print \"odd\", i, i / 2\n"
        "  Else\n"
        "    Print \"even\", i \\ 2\n"
        "  End If\n"
        "Next i\n"
        "If n = 0 Then Print \"single line\", True And Not False, \"a\" + \"b\"\n"
        "b.Fill(Nil)\n"
        "Dim importer As New RawBMPImporter\n"
        "Print \"goes on\", importer.FileExtensions()\n";
    Result r = Script(good);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "4 3 &h00102030 0\n"
              "200 257 5 False\n"
              "0 &h00202020 <RawBitmap>\n"
              "odd 3 1.5\n"
              "even 1\n"
              "odd 1 0.5\n"
              "single line True ab\n"
              "exception InvalidArgumentException 7: colorValue parameter may not be nil\n"
              "goes on [.bmp, .dib]\n");

    Result misuse = Script("Dim b As New RawBitmap(2, 2)\nPrint b.NoSuchThing\nPrint \"not reached\"\n");
    EXPECT_NE(misuse.status, 0);
    EXPECT_NE(misuse.out.find("-:2: error"), std::string::npos) << misuse.out;
    EXPECT_EQ(misuse.out.find("not reached"), std::string::npos);
}

TEST_F(Tool, ApiListsEveryDeclarationAndTheDocumentIsCurrent) {
    Result tsv = RunTool("api --tsv");
    ASSERT_EQ(tsv.status, 0);
    for (const char* text :
         {"pixelcore\tRawBitmap\tmethod\t0x4\tDrawLine(x1 as Integer, y1 as Integer,x2 as Integer, y2 as Integer, "
          "lineColor as Color)\n",
          "pixelcore\tRawBitmap\tmethod\t0x0\tConvert(imageFormat as RawBitmapFormat) as RawBitmap\n",
          "pixelcore\tVantorelRuntime.Task\tmethod\t0x84\tConstructor()\n",
          "pixelcore\tRawBitmap\tdelegate\t0x4\tProgressDelegate(value as UInt64,total as UInt64,extraInfo as "
          "UInt64,ByRef cancel as Boolean)\n",
          "bmpcodec\tRawBMPImporter\tconstant\t0x4\tVersion = 10.5\n",
          "ifacedecl\tIStreamReader\tinterface method\t0x4\tRead(Count as Integer) as String\n",
          "ifacedecl\tIRawBitmapProcessor\tinterface method\t0x4\tApply(source as RawBitMap) as RawBitMap\n"})
        EXPECT_NE(tsv.out.find(text), std::string::npos) << text;
    Result markdown = RunTool("api");
    ASSERT_EQ(markdown.status, 0);
    EXPECT_EQ(markdown.out, ReadFile(DOCS_API_PATH)) << "docs/API.md is out of date: run pixeltool api > docs/API.md";
}

// One class or member by name: its declaration, description and examples.
TEST_F(Tool, ApiShowsOneClassOrMember) {
    Result member = RunTool("api RawBitmap.FloodFill");
    EXPECT_EQ(member.status, 0);
    EXPECT_NE(member.out.find("#### `FloodFill(x as Integer, y as Integer, tolerance as Single, colorValue as "
                              "VantorelColors.RGBColor, diagonal as Boolean = false)`"),
              std::string::npos)
        << member.out;
    EXPECT_NE(member.out.find("```script\n"), std::string::npos) << member.out;
    EXPECT_EQ(member.out.find("GenerateFloodFillMask"), std::string::npos) << member.out;

    // Overloads come together; a class lists its members.
    Result overloads = RunTool("api RawHDRImporter.OpenFromString");
    EXPECT_NE(overloads.out.find("OpenFromString(data as String, format as RawHDRImporter.ImportFormat)"),
              std::string::npos);
    EXPECT_NE(overloads.out.find("OpenFromString(data as String) as RawBitmap"), std::string::npos);
    Result cls = RunTool("api VantorelColors.RGBColor");
    EXPECT_EQ(cls.status, 0);
    EXPECT_NE(cls.out.find("# class VantorelColors.RGBColor\n"), std::string::npos) << cls.out;
    EXPECT_NE(cls.out.find("Members: Red8, "), std::string::npos) << cls.out;

    for (const char* name : {"RawBitmap.NoSuchMember", "NoSuchClass", "RawBitmap.", ".Width"}) {
        Result unknown = RunTool(std::string("api '") + name + "'");
        EXPECT_EQ(unknown.status, 1) << name;
        EXPECT_NE(unknown.out.find("nothing is registered as"), std::string::npos) << unknown.out;
    }
    EXPECT_EQ(RunTool("api a b").status, 2);
}

// A name is found in any case and by its last part when one name ends so;
// otherwise the nearest names are suggested.
TEST_F(Tool, ApiFindsTheNameMeant) {
    struct Case {
        const char* name;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"rawbitmap", 0, "# class RawBitmap\n"},
        {"RGBColor", 0, "# class VantorelColors.RGBColor\n"},
        {"RawBitmapFormat", 0, "# RawBitmap.RawBitmapFormat\n"},
        {"rawbitmap.floodfill", 0, "# RawBitmap.FloodFill\n"},
        {"RawBitmap.FloodFil", 1, "nothing is registered as RawBitmap.FloodFil; did you mean RawBitmap.FloodFill?"},
        {"CancelationToken", 1, "did you mean VantorelRuntime.CancellationToken,"},
        // The host classes scripts use are described too.
        {"picture", 0, "# class Picture\n"},
        {"ByteStream.Read", 0, "#### `Read(count as Integer) as String`"},
        // A member without an example shows its class's.
        {"RawBMPImporter.OpenFromFile", 0, "The example of RawBMPImporter:\n\n```script\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = RunTool(std::string("api ") + c.name);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

// The reference is refused while a registered member has no description, a
// description names nothing registered, or a class has no example.
TEST_F(Tool, ApiRefusesAnIncompleteReference) {
    std::istringstream list(REFERENCE_SOURCES);
    std::string path;
    while (std::getline(list, path, '|')) {
        fs::create_directories((dir_ / path).parent_path());
        fs::copy_file(fs::path(SOURCE_DIR) / path, dir_ / path);
    }
    const std::string env = "PIXELTOOL_REFERENCE_DIR='" + dir_.string() + "' ";
    // The problems, on standard error; the document itself is not wanted here.
    auto api = [&] { return RunShell(env + ToolCommand() + " api 2>&1 >/dev/null"); };
    ASSERT_EQ(api().status, 0) << api().out;

    auto edit = [&](const std::string& file, const std::string& from, const std::string& to) {
        std::string text = ReadFile(dir_ / file);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        std::ofstream(dir_ / file) << text;
    };
    edit("core/reference.md", "## ClearICCColorProfile()\n", "## ClearICCColourProfile()\n");
    edit("runtime/reference.md", "# class VantorelRuntime.CancellationToken\n",
         "# class VantorelRuntime.CancellationToken\n\n## Reset()\n\nGone.\n\n# class Placeholder\n");
    Result r = api();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("no description of method RawBitmap: ClearICCColorProfile()"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("RawBitmap: ClearICCColourProfile() is described but not registered"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("VantorelRuntime.CancellationToken: Reset() is described but not registered"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("class VantorelRuntime.CancellationToken has no example"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Placeholder is described but not registered"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the reference is not written"), std::string::npos) << r.out;
}

}  // namespace
