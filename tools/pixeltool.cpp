// pixeltool: drives the deliverables through the host stand-in, by their
// host-visible names only, as a host-language program would.
//
//   pixeltool formats [WIDTH HEIGHT]   one bitmap of every layout and its properties
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

constexpr const char* kFormats[] = {"g",    "gA",   "Ag",   "RGB",  "BGR",   "RGBA",     "ARGB",       "BGRA",
                                    "ABGR", "RGBX", "XRGB", "BGRX", "XBGR",  "CMYK",     "CMYKA",      "CCMMYYKK",
                                    "CCMMYYKKAA",   "RRGGBB",       "RRGGBBAA", "gg", "ggAA", "RGBf"};

constexpr const char* kColorSpaces[] = {"GRAY", "RGB", "CMYK"};

const char* ColorSpaceName(int64_t value) {
    return value >= 0 && value < 3 ? kColorSpaces[value] : (value == 30 ? "UNKNOWN" : "?");
}

int Formats(host::Host& h, int64_t width, int64_t height) {
    std::printf("%-11s %6s %6s %8s %8s %5s %6s %5s %5s %7s\n", "layout", "width", "height", "channels", "rowBytes",
                "pixel", "depth", "space", "alpha", "float");
    for (const char* name : kFormats) {
        int64_t format = h.EnumValue("RawBitmap.RawBitmapFormat", name);
        host::Value bitmap = h.Make("RawBitmap", host::Value::Nil(), width, height, 0, format);
        if (!bitmap.Get("IsValid").AsBoolean()) {
            std::printf("%-11s could not be created\n", name);
            return 1;
        }
        std::printf("%-11s %6lld %6lld %8lld %8lld %5lld %6lld %5s %5s %7s\n", name,
                    static_cast<long long>(bitmap.Get("Width").AsInteger()),
                    static_cast<long long>(bitmap.Get("Height").AsInteger()),
                    static_cast<long long>(bitmap.Get("Channels").AsInteger()),
                    static_cast<long long>(bitmap.Get("RowBytes").AsInteger()),
                    static_cast<long long>(bitmap.Get("PixelBytes").AsInteger()),
                    static_cast<long long>(bitmap.Get("Depth").AsInteger()),
                    ColorSpaceName(bitmap.Get("ColorSpace").AsInteger()),
                    bitmap.Get("HasAlphaChannel").AsBoolean() ? "yes" : "no",
                    bitmap.Get("IsFloatPixelMap").AsBoolean() ? "yes" : "no");
    }
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: pixeltool formats [WIDTH HEIGHT]\n"
                 "  formats   creates a bitmap of every layout and prints its properties\n"
                 "Deliverables are loaded from $RAWBITMAP_PLUGIN_DIR or the build tree.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    try {
        host::Host h;
        h.Load("pixelcore");
        if (args[0] == "formats" && (args.size() == 1 || args.size() == 3)) {
            int64_t width = args.size() == 3 ? std::atoll(args[1].c_str()) : 64;
            int64_t height = args.size() == 3 ? std::atoll(args[2].c_str()) : 48;
            return Formats(h, width, height);
        }
        return Usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pixeltool: %s\n", e.what());
        return 1;
    }
}
