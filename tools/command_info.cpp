// info FILE...: the header and the imported bitmap's properties of each file.
#include <cstdio>

#include "tools/commands.h"
#include "tools/tool_common.h"

namespace tool {

namespace {

const char* LayoutName(host::Host& h, int64_t format) {
    static std::string name;
    name = h.EnumEntryName("RawBitmap.RawBitmapFormat", format);
    return name.c_str();
}

bool Describe(host::Host& h, const std::vector<Codec>& codecs, const std::string& path) {
    std::printf("%s\n", path.c_str());
    const Codec* codec = CodecForContent(codecs, path);
    if (codec == nullptr) {
        std::printf("  error: no loaded codec reads this file\n");
        return false;
    }
    host::Value importer = h.New(codec->importer);
    host::Value item = FolderItemFor(h, path);
    // Importers that read headers on their own say what the file declares.
    host::Value header;
    if (h.HasMethod(codec->importer, "ReadHeader")) {
        header = importer.Call("ReadHeader", {item});
        if (header.IsNil()) {
            std::printf("  error %s\n", DescribeError(h, importer, codec->importer).c_str());
            return false;
        }
    }
    std::printf("  codec        %s\n", codec->name.c_str());
    if (!header.IsNil())
        std::printf("  header       %lld x %lld, %lld bits per pixel%s\n",
                    static_cast<long long>(header.Get("Width").AsInteger()),
                    static_cast<long long>(header.Get("Height").AsInteger()),
                    static_cast<long long>(header.Get("Depth").AsInteger()),
                    header.Get("LossyFormat").AsBoolean() ? ", lossy" : "");
    host::Value bitmap = importer.Call("OpenFromFile", {item});
    if (bitmap.IsNil()) {
        std::printf("  error %s\n", DescribeError(h, importer, codec->importer).c_str());
        return false;
    }
    if (h.PropertyType(codec->importer, "RLECompressed") == "Boolean")
        std::printf("  run-length   %s\n", importer.Get("RLECompressed").AsBoolean() ? "yes" : "no");
    std::printf("  size         %lld x %lld\n", static_cast<long long>(bitmap.Get("Width").AsInteger()),
                static_cast<long long>(bitmap.Get("Height").AsInteger()));
    std::printf("  layout       %s, depth %lld, %lld channels, %s\n", LayoutName(h, bitmap.Get("ImageFormat").AsInteger()),
                static_cast<long long>(bitmap.Get("Depth").AsInteger()),
                static_cast<long long>(bitmap.Get("Channels").AsInteger()),
                bitmap.Get("HasAlphaChannel").AsBoolean() ? "alpha" : "no alpha");
    std::printf("  resolution   %lld x %lld ppi\n", static_cast<long long>(bitmap.Get("HorizontalResolution").AsInteger()),
                static_cast<long long>(bitmap.Get("VerticalResolution").AsInteger()));
    if (bitmap.Get("HasICCColorProfile").AsBoolean())
        std::printf("  ICC profile  %s, %zu bytes\n", bitmap.Get("ICCColorProfileName").AsString().c_str(),
                    bitmap.Get("ICCProfileData").AsString().size());
    else
        std::printf("  ICC profile  none\n");
    return true;
}

}  // namespace

int RunInfo(host::Host& h, const Arguments& files) {
    if (files.empty()) {
        std::fprintf(stderr, "usage: pixeltool info FILE...\n");
        return 2;
    }
    const std::vector<Codec> codecs = LoadedCodecs(h);
    bool ok = true;
    for (const std::string& path : files) ok = Describe(h, codecs, path) && ok;
    return ok ? 0 : 1;
}

}  // namespace tool
