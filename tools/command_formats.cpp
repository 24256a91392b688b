// formats [WIDTH HEIGHT]: a bitmap of every layout and its properties.
#include <cstdio>
#include <cstdlib>

#include "tools/commands.h"
#include "tools/tool_common.h"

namespace tool {

int RunFormats(host::Host& h, const Arguments& args) {
    // Sizes are taken from the arguments only when exactly two are given; otherwise the bitmap is
    // 64 x 48. Each is parsed with 65535 as its cap.
    const int64_t width = args.size() == 2 ? ParseCount(args[0], 65535) : 64;
    const int64_t height = args.size() == 2 ? ParseCount(args[1], 65535) : 48;
    // Refuses one argument, more than two, or a size that ParseCount returned as negative.
    if ((args.size() != 0 && args.size() != 2) || width < 0 || height < 0) {
        std::fprintf(stderr, "usage: pixeltool formats [WIDTH HEIGHT], each 1 to 65535\n");
        return 2;
    }
    std::printf("%-11s %6s %6s %8s %8s %5s %6s %5s %5s %7s\n", "layout", "width", "height", "channels", "rowBytes",
                "pixel", "depth", "space", "alpha", "float");
    // Probes the format numbers 0 to 30. Numbers with no entry name are skipped, so gaps in the
    // enumeration are passed over.
    for (int64_t format = 0; format <= 30; ++format) {
        const std::string name = h.EnumEntryName("RawBitmap.RawBitmapFormat", format);
        if (name.empty()) continue;
        host::Value bitmap =
            h.Make("RawBitmap", host::Value::Nil(), width, height, 0, h.EnumCast("RawBitmap.RawBitmapFormat", format));
        // Stops at the first layout that cannot be created and exits with 1; the rows already
        // printed stay on standard output.
        if (!bitmap.Get("IsValid").AsBoolean()) {
            std::printf("%-11s could not be created\n", name.c_str());
            return 1;
        }
        std::printf("%-11s %6lld %6lld %8lld %8lld %5lld %6lld %5s %5s %7s\n", name.c_str(),
                    static_cast<long long>(bitmap.Get("Width").AsInteger()),
                    static_cast<long long>(bitmap.Get("Height").AsInteger()),
                    static_cast<long long>(bitmap.Get("Channels").AsInteger()),
                    static_cast<long long>(bitmap.Get("RowBytes").AsInteger()),
                    static_cast<long long>(bitmap.Get("PixelBytes").AsInteger()),
                    static_cast<long long>(bitmap.Get("Depth").AsInteger()),
                    h.EnumEntryName("RawBitmap.ColorSpaces", bitmap.Get("ColorSpace").AsInteger()).c_str(),
                    bitmap.Get("HasAlphaChannel").AsBoolean() ? "yes" : "no",
                    bitmap.Get("IsFloatPixelMap").AsBoolean() ? "yes" : "no");
    }
    // Reached only when every named layout produced a valid bitmap.
    return 0;
}

}  // namespace tool
