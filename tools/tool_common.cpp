#include "tools/tool_common.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace tool {

namespace {

bool IsBmp(const std::string& head) {
    if (head.size() < 2) return false;
    const std::string magic = head.substr(0, 2);
    return magic == "BM" || magic == "BA" || magic == "CI" || magic == "CP" || magic == "PT";
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

const std::vector<std::string>& ShippedDeliverables() {
    static const std::vector<std::string> names = {"pixelcore", "ifacedecl", "bmpcodec"};
    return names;
}

void LoadAll(host::Host& h) {
    for (const std::string& name : ShippedDeliverables()) h.Load(name);
}

std::vector<Codec> LoadedCodecs(host::Host& h) {
    static const Codec kKnown[] = {
        {"BMP", "RawBMPImporter", "RawBMPExporter", {".bmp", ".dib"}, IsBmp},
    };
    std::vector<Codec> codecs;
    for (const Codec& c : kKnown)
        if (h.HasClass(c.importer) || h.HasClass(c.exporter)) codecs.push_back(c);
    return codecs;
}

const Codec* CodecForContent(const std::vector<Codec>& codecs, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    for (const Codec& c : codecs)
        if (!c.importer.empty() && c.matches(head)) return &c;
    return nullptr;
}

const Codec* CodecForExtension(const std::vector<Codec>& codecs, const std::string& path) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return nullptr;
    const std::string extension = Lower(path.substr(dot));
    for (const Codec& c : codecs)
        for (const std::string& e : c.extensions)
            if (e == extension && !c.exporter.empty()) return &c;
    return nullptr;
}

std::string DescribeError(host::Host& h, const host::Value& codec, const std::string& className) {
    const int64_t code = codec.Get("LastError").AsInteger();
    std::string name = h.EnumEntryName(className + ".ErrorValues", code);
    if (name.empty()) name = "UNLISTED";
    std::string message = codec.Get("ErrorMessage").AsString();
    return std::to_string(code) + " " + name + (message.empty() ? "" : ": " + message);
}

host::Value ProgressBar(host::Host& h, const std::string& label) {
    if (!isatty(STDERR_FILENO)) return host::Value::Nil();
    return h.MakeDelegate("RawBitmap.ProgressDelegate", [label](std::vector<host::Value>& args) {
        const int64_t value = args[0].AsInteger(), total = args[1].AsInteger();
        const int width = 30;
        const int filled = total > 0 ? static_cast<int>(value * width / total) : width;
        std::fprintf(stderr, "\r%-8s [%s%s] %3d%%", label.c_str(), std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(width - filled), '.').c_str(), total > 0 ? int(value * 100 / total) : 100);
        if (args[2].AsInteger() == 100) std::fprintf(stderr, "\n");
        return host::Value();
    });
}

host::Value FolderItemFor(host::Host& h, const std::string& path) { return h.Make("FolderItem", path); }

}  // namespace tool
