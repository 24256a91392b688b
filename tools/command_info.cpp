// info [--pixels] [--max-pixels N] FILE...: what each file's header declares;
// with --pixels also the imported bitmap's properties, for images within the
// pixel budget.
#include <cstdint>
#include <cstdio>

#include "tools/commands.h"
#include "tools/file_kinds.h"
#include "tools/png_files.h"
#include "tools/tool_common.h"

namespace tool {

namespace {

// Returns a pointer into a function-static string that the next call overwrites. Each caller
// therefore has to use the pointer before calling again, as the single use per printf in
// PrintBitmap does.
const char* LayoutName(host::Host& h, int64_t format) {
    static std::string name;
    name = h.EnumEntryName("RawBitmap.RawBitmapFormat", format);
    return name.c_str();
}

// budget starts at kDefaultPixelBudget; RunInfo then lets the environment and --max-pixels replace
// it, in that order.
struct InfoOptions {
    bool pixels = false;  // decode the pixels too
    int64_t budget = kDefaultPixelBudget;
};

// What an imported bitmap is: size, layout, resolution, profile.
void PrintBitmap(host::Host& h, const host::Value& bitmap) {
    std::printf("  pixels       %lld x %lld\n", static_cast<long long>(bitmap.Get("Width").AsInteger()),
                static_cast<long long>(bitmap.Get("Height").AsInteger()));
    std::printf("  layout       %s, depth %lld, %lld channels, %s\n",
                LayoutName(h, bitmap.Get("ImageFormat").AsInteger()),
                static_cast<long long>(bitmap.Get("Depth").AsInteger()),
                static_cast<long long>(bitmap.Get("Channels").AsInteger()),
                bitmap.Get("HasAlphaChannel").AsBoolean() ? "alpha" : "no alpha");
    std::printf("  resolution   %lld x %lld ppi\n",
                static_cast<long long>(bitmap.Get("HorizontalResolution").AsInteger()),
                static_cast<long long>(bitmap.Get("VerticalResolution").AsInteger()));
    // The byte count is the length of ICCProfileData, read only when the bitmap says it has a
    // profile.
    if (bitmap.Get("HasICCColorProfile").AsBoolean())
        std::printf("  ICC profile  %s, %zu bytes\n", bitmap.Get("ICCColorProfileName").AsString().c_str(),
                    bitmap.Get("ICCProfileData").AsString().size());
    else
        std::printf("  ICC profile  none\n");
}

// Compares the height with budget / width rather than width * height, so the product never
// overflows. For example, with a budget of 100 and a width of 30, the limit is 3, so a height of 3
// passes (90 pixels) and 4 fails (120). A width of zero or less is never too large.
bool TooLarge(int64_t width, int64_t height, const InfoOptions& options) {
    if (width <= 0 || height <= options.budget / width) return false;
    std::printf("  error: %lld x %lld pixels are more than the budget of %lld (--max-pixels)\n",
                static_cast<long long>(width), static_cast<long long>(height), static_cast<long long>(options.budget));
    return true;
}

// A PNG file: its colour type, depth and chunks that matter, then its
// pixels with --pixels.
bool DescribePng(host::Host& h, const std::string& path, const InfoOptions& options) {
    std::printf("  codec        PNG\n");
    PngKind kind;
    std::string problem;
    // ReadPngKind fills in kind on success, or problem on failure.
    if (!ReadPngKind(path, &kind, &problem)) {
        std::printf("  error: %s\n", problem.c_str());
        return false;
    }
    std::printf("  kind         %s\n", DescribePngKind(kind).c_str());
    // The iCCP line appears only when the PNG's kind carries a profile name.
    if (!kind.profileName.empty())
        std::printf("  iCCP         %s, %zu bytes\n", kind.profileName.c_str(), kind.profileBytes);
    std::printf("  size         %lld x %lld\n", static_cast<long long>(kind.width),
                static_cast<long long>(kind.height));
    // Without --pixels, only the layout the PNG would import as is reported, and nothing is
    // decoded.
    if (!options.pixels) {
        std::printf("  imports as   %s\n", PngImportLayout(kind).c_str());
        std::printf("  pixels       not read (--pixels reads them)\n");
        return true;
    }
    // The budget is checked against the header's size before any pixel is read.
    if (TooLarge(kind.width, kind.height, options)) return false;
    host::Value bitmap = ReadPngBitmap(h, path, &problem);
    if (bitmap.IsNil()) {
        std::printf("  error: %s\n", problem.c_str());
        return false;
    }
    PrintBitmap(h, bitmap);
    return true;
}

bool Describe(host::Host& h, const std::vector<Codec>& codecs, const std::string& path, const InfoOptions& options) {
    // The path heads each entry, and every later line is indented under it.
    std::printf("%s\n", path.c_str());
    if (const std::string problem = InputProblem(path); !problem.empty()) {
        std::printf("  error: %s\n", problem.c_str());
        return false;
    }
    // PNG is recognised before any codec lookup, so it is described even when no loaded codec
    // reads it.
    if (IsPngFile(path)) return DescribePng(h, path, options);
    // The codec is chosen from the file's content, not its extension.
    const Codec* codec = CodecForContent(codecs, path);
    if (codec == nullptr) {
        std::printf("  error: no loaded codec reads this file\n");
        return false;
    }
    host::Value importer = h.New(codec->importer);
    host::Value item = FolderItemFor(h, path);
    // Importers that read headers on their own say what the file declares.
    host::Value header;
    // Only importers that declare ReadHeader are asked for a header, and a nil header counts as a
    // failure. For the other importers, header stays nil and no header line is printed.
    if (h.HasMethod(codec->importer, "ReadHeader")) {
        header = importer.Call("ReadHeader", {item});
        if (header.IsNil()) {
            std::printf("  error %s\n", DescribeError(h, importer, codec->importer).c_str());
            return false;
        }
    }
    std::printf("  codec        %s\n", codec->name.c_str());
    // The kind line appears only for codecs that DescribeFileKind knows and that yield text.
    if (const std::string kind = DescribeFileKind(codec->name, path); !kind.empty())
        std::printf("  kind         %s\n", kind.c_str());
    if (!header.IsNil())
        std::printf("  header       %lld x %lld, %lld bits per pixel%s\n",
                    static_cast<long long>(header.Get("Width").AsInteger()),
                    static_cast<long long>(header.Get("Height").AsInteger()),
                    static_cast<long long>(header.Get("Depth").AsInteger()),
                    header.Get("LossyFormat").AsBoolean() ? ", lossy" : "");
    int64_t width = 0, height = 0;
    // When the size cannot be found before importing, the budget check below is skipped and the
    // import goes ahead.
    const bool declared = DeclaredSize(h, *codec, path, &width, &height);
    if (declared)
        std::printf("  size         %lld x %lld\n", static_cast<long long>(width), static_cast<long long>(height));
    if (!options.pixels) {
        std::printf("  pixels       not read (--pixels reads them)\n");
        return true;
    }
    if (declared && TooLarge(width, height, options)) return false;
    host::Value bitmap = importer.Call("OpenFromFile", {item});
    if (bitmap.IsNil()) {
        std::printf("  error %s\n", DescribeError(h, importer, codec->importer).c_str());
        return false;
    }
    // Shown only for importers that have a Boolean RLECompressed property; it is read after
    // OpenFromFile has run.
    if (h.PropertyType(codec->importer, "RLECompressed") == "Boolean")
        std::printf("  run-length   %s\n", importer.Get("RLECompressed").AsBoolean() ? "yes" : "no");
    PrintBitmap(h, bitmap);
    return true;
}

}  // namespace

// Exits with 2 on a usage or environment error, 1 if any file fails, and 0 otherwise.
int RunInfo(host::Host& h, const Arguments& args) {
    InfoOptions options;
    std::vector<std::string> files;
    // The environment's budget is read first so that --max-pixels can override it; a bad value
    // ends with status 2.
    if (!EnvironmentPixelBudget(&options.budget)) return 2;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--pixels") {
            options.pixels = true;
        } else if (args[i] == "--max-pixels" && i + 1 < args.size() &&
                   (options.budget = ParseCount(args[i + 1], INT64_MAX)) > 0) {
            ++i;
        } else if (args[i] == "--max-pixels") {
            std::fprintf(stderr, "pixeltool: --max-pixels takes a whole number of pixels from 1 up%s%s\n",
                         i + 1 < args.size() ? ", not " : "", i + 1 < args.size() ? args[i + 1].c_str() : "");
            return 2;
        } else if (args[i].rfind("--", 0) == 0) {
            files.clear();
            break;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: pixeltool info [--pixels] [--max-pixels N] FILE...\n");
        return 2;
    }
    const std::vector<Codec> codecs = LoadedCodecs(h);
    bool ok = true;
    // Describe runs before the && so that every file is described, even after an earlier failure.
    for (const std::string& path : files) ok = Describe(h, codecs, path, options) && ok;
    return ok ? 0 : 1;
}

}  // namespace tool
