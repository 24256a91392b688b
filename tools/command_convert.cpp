// convert IN OUT [--layout NAME]: import by content, optionally Convert,
// export by extension. The output appears under OUT only when it is whole.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tools/commands.h"
#include "tools/tool_common.h"

namespace tool {

int RunConvert(host::Host& h, const Arguments& args) {
    std::string in, out, layout;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--layout" && i + 1 < args.size()) layout = args[++i];
        else if (in.empty()) in = args[i];
        else if (out.empty()) out = args[i];
        else in.clear(), out.clear(), i = args.size();
    }
    if (in.empty() || out.empty()) {
        std::fprintf(stderr, "usage: pixeltool convert IN OUT [--layout NAME]\n");
        return 2;
    }
    const std::vector<Codec> codecs = LoadedCodecs(h);
    const Codec* reader = CodecForContent(codecs, in);
    if (reader == nullptr) {
        std::fprintf(stderr, "pixeltool: %s: no loaded codec reads this file\n", in.c_str());
        return 1;
    }
    const Codec* writer = CodecForExtension(codecs, out);
    if (writer == nullptr) {
        std::fprintf(stderr, "pixeltool: %s: no loaded codec writes this extension\n", out.c_str());
        return 1;
    }

    host::Value importer = h.New(reader->importer);
    importer.Set("ProgressHandler", ProgressBar(h, "read"));
    host::Value bitmap = importer.Call("OpenFromFile", {FolderItemFor(h, in)});
    if (bitmap.IsNil()) {
        std::fprintf(stderr, "pixeltool: %s: %s\n", in.c_str(), DescribeError(h, importer, reader->importer).c_str());
        return 1;
    }
    if (!layout.empty()) {
        host::Value format;
        try {
            format = h.Enum("RawBitmap.RawBitmapFormat", layout);
        } catch (const host::UsageError&) {
            std::fprintf(stderr, "pixeltool: unknown layout %s\n", layout.c_str());
            return 1;
        }
        host::Value converted = bitmap.Call("Convert", {format});
        if (converted.IsNil() || !converted.Get("IsValid").AsBoolean()) {
            std::fprintf(stderr, "pixeltool: cannot convert to %s\n", layout.c_str());
            return 1;
        }
        bitmap = converted;
    }

    const std::string temporary = out + ".partial-" + std::to_string(getpid());
    host::Value exporter = h.New(writer->exporter);
    exporter.Set("ProgressHandler", ProgressBar(h, "write"));
    exporter.Call("SaveToFile", {bitmap, FolderItemFor(h, temporary)});
    if (exporter.Get("LastError").AsInteger() != 0) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        std::fprintf(stderr, "pixeltool: %s: %s\n", out.c_str(), DescribeError(h, exporter, writer->exporter).c_str());
        return 1;
    }
    std::error_code error;
    std::filesystem::rename(temporary, out, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        std::fprintf(stderr, "pixeltool: %s: cannot move the output into place\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tool
