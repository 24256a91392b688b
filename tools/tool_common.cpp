/*
 * Implements the helpers pixeltool's commands share. LoadedCodecs keeps the known codecs whose
 * importer or exporter class the host has at that moment. CodecForContent then picks one for
 * reading by a file's first bytes, and CodecForExtension picks one for writing by the file's
 * extension. Error text, progress bars and `--set` values go through the host's reflection calls
 * (PropertyType, EnumEntryName, DefineClass, MakeDelegate), so each codec class decides what is
 * available. The file checks and DeclaredSize let a command report a bad path or an oversized
 * image before any decoding. SetProgressShown changes a file-level flag that every later
 * ShowProgress call reads.
 */
#include "tools/tool_common.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace tool {

namespace {

// Accepts any of five two-character tags at the start; a head shorter than two bytes never
// matches.
bool IsBmp(const std::string& head) {
    if (head.size() < 2) return false;
    const std::string magic = head.substr(0, 2);
    return magic == "BM" || magic == "BA" || magic == "CI" || magic == "CP" || magic == "PT";
}

// Radiance files start with "#?" and their program's name; the reader takes
// a header without that line too, so text lines that declare the RGBE
// format before the blank line that ends them are a Radiance header as well.
bool IsHdr(const std::string& head) {
    // A head starting with "#?" is accepted without looking at any further line.
    if (head.compare(0, 2, "#?") == 0) return true;
    // Only lines ending in '\n' are examined, so a head with no newline in its first bytes is
    // rejected.
    for (size_t at = 0, end; (end = head.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = head.substr(at, end - at);
        // The blank line ends the header, so reaching it without the FORMAT line means this is not
        // a Radiance file.
        if (line.empty()) return false;
        if (line == "FORMAT=32-bit_rle_rgbe") return true;
        for (const unsigned char c : line)
            if (c < 0x20 && c != '\t' && c != '\r') return false;  // not text
    }
    return false;
}

// TGA has no signature: a header whose fields are all plausible.
bool IsTga(const std::string& head) {
    // Fewer bytes than the fixed header cannot be judged, e.g. a 10-byte file.
    if (head.size() < kTgaHeaderBytes) return false;
    auto byte = [&](size_t at) { return static_cast<uint8_t>(head[at]); };
    // Offsets into the header: 1 colour-map type, 2 image type, 7 map entry bits, 16 pixel depth.
    const uint8_t mapType = byte(1), type = byte(2), entryBits = byte(7), depth = byte(16);
    const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    const bool knownMap =
        mapType == 0 || (mapType == 1 && (entryBits == 15 || entryBits == 16 || entryBits == 24 || entryBits == 32));
    // Width is bytes 12–13 and height is bytes 14–15; either being zero rejects the header.
    const bool hasSize = (byte(12) | byte(13)) != 0 && (byte(14) | byte(15)) != 0;
    return mapType <= 1 && knownType && knownDepth && knownMap && hasSize;
}

std::string Lower(std::string s) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

const std::vector<std::string>& ShippedDeliverables() {
    // Built once, on the first call; the order of the names is the load order.
    static const std::vector<std::string> names = {"pixelcore", "ifacedecl", "bmpcodec",    "tgacodec",
                                                   "hdrcodec",  "picbridge", "picbridgecon"};
    return names;
}

void LoadAll(host::Host& h) {
    for (const std::string& name : ShippedDeliverables()) h.Load(name);
}

std::vector<Codec> LoadedCodecs(host::Host& h) {
    // The order of this table decides which matcher wins in CodecForContent.
    static const Codec kKnown[] = {
        {"BMP", "RawBMPImporter", "RawBMPExporter", {".bmp", ".dib"}, IsBmp},
        {"HDR", "RawHDRImporter", "RawHDRExporter", {".hdr"}, IsHdr},
        {"TGA", "RawTgaImporter", "RawTgaExporter", {".tga"}, IsTga},
    };
    std::vector<Codec> codecs;
    for (const Codec& c : kKnown)
        if (h.HasClass(c.importer) || h.HasClass(c.exporter)) codecs.push_back(c);
    return codecs;
}

const Codec* CodecForContent(const std::vector<Codec>& codecs, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads at most kHeadBytes, then shrinks to what was read. An unreadable file gives an empty
    // head, which no matcher accepts.
    std::string head(kHeadBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    for (const Codec& c : codecs)
        if (!c.importer.empty() && c.matches(head)) return &c;
    return nullptr;
}

const Codec* CodecForExtension(const std::vector<Codec>& codecs, const std::string& path) {
    // The last dot anywhere in the path is used, so "dir.v2/file" yields ".v2/file", which no
    // codec lists.
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return nullptr;
    // Lower-cased first, so "PIC.BMP" matches ".bmp".
    const std::string extension = Lower(path.substr(dot));
    for (const Codec& c : codecs)
        for (const std::string& e : c.extensions)
            if (e == extension && !c.exporter.empty()) return &c;
    return nullptr;
}

std::string DescribeError(host::Host& h, const host::Value& codec, const std::string& className) {
    const int64_t code = codec.Get("LastError").AsInteger();
    // Looks the code up in the class's ErrorValues enum; a code with no entry is shown as
    // UNLISTED.
    std::string name = h.EnumEntryName(className + ".ErrorValues", code);
    if (name.empty()) name = "UNLISTED";
    // ErrorMessage is read only when the class declares it. Trailing newlines are stripped, giving
    // e.g. "3 NAME: text".
    std::string message = h.PropertyType(className, "ErrorMessage").empty() ? "" : codec.Get("ErrorMessage").AsString();
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return std::to_string(code) + " " + name + (message.empty() ? "" : ": " + message);
}

namespace {

void DrawBar(const std::string& label, int64_t value, int64_t total, bool last) {
    const int width = 30;
    // With value 50 and total 200, 7 of the 30 cells are filled and 25% is shown; a total of 0
    // draws a full bar at 100%.
    const int filled = total > 0 ? static_cast<int>(value * width / total) : width;
    // The leading "\r" redraws over the previous bar on the same line.
    std::fprintf(stderr, "\r%-8s [%s%s] %3d%%", label.c_str(), std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(width - filled), '.').c_str(), total > 0 ? int(value * 100 / total) : 100);
    // Only the final call moves to a new line.
    if (last) std::fprintf(stderr, "\n");
}

}  // namespace

namespace {
bool gProgressShown = true;
}  // namespace

void SetProgressShown(bool shown) { gProgressShown = shown; }

void ShowProgress(host::Host& h, const host::Value& codec, const std::string& className, const std::string& label) {
    // When drawing is off or stderr is not a terminal, no handler is set on the codec.
    if (!gProgressShown || !isatty(STDERR_FILENO)) return;
    const std::string type = h.PropertyType(className, "ProgressHandler");
    if (type == "RawBitmap.ProgressDelegate") {
        codec.Set("ProgressHandler", h.MakeDelegate(type, [label](std::vector<host::Value>& args) {
            // The third delegate argument reaching 100 is taken as the final call.
            DrawBar(label, args[0].AsInteger(), args[1].AsInteger(), args[2].AsInteger() == 100);
            return host::Value();
        }));
    } else if (type == "IProgressHandlerV2") {
        // One class of the tool's own; its bar shows the label of the latest handler made.
        static std::string currentLabel;
        // One static label serves every PixeltoolProgressBar object, so the latest ShowProgress
        // call sets the label for all of them.
        currentLabel = label;
        // The class is defined only once per host; later calls create new objects of it.
        if (!h.HasClass("PixeltoolProgressBar"))
            h.DefineClass({"PixeltoolProgressBar",
                           "",
                           {"IProgressHandlerV2"},
                           {{"OnProgress(value as UInt64,total as UInt64,extraInfo as UInt64,ByRef cancel as Boolean)",
                             [](const host::Value&, std::vector<host::Value>& args) {
                                 const int64_t value = args[0].AsInteger(), total = args[1].AsInteger();
                                 // The bar ends when value equals total.
                                 DrawBar(currentLabel, value, total, value == total);
                                 return host::Value();
                             }}}});
        codec.Set("ProgressHandler", h.New("PixeltoolProgressBar"));
    }
}

std::string SetPropertyFromText(host::Host& h, const host::Value& object, const std::string& className,
                                const std::string& name, const std::string& text) {
    const std::string type = h.PropertyType(className, name);
    // An empty type means the class has no such property.
    if (type.empty()) return className + " has no property " + name;
    auto wrongType = [&] { return name + " is " + type + ": \"" + text + "\" is not one"; };
    host::Value value;
    const std::string lower = Lower(text);
    char* end = nullptr;
    if (type == "Boolean") {
        // Case-insensitive, so "TRUE" is accepted but "1" is not.
        if (lower != "true" && lower != "false") return wrongType();
        value = lower == "true";
    } else if (type == "String") {
        value = text;
    } else if (type == "Single" || type == "Double") {
        const double number = std::strtod(text.c_str(), &end);
        // The whole text must parse: "1.5x" stops at 'x' and is rejected, and empty text is
        // rejected as well.
        if (text.empty() || *end != '\0') return wrongType();
        value = number;
    } else if (type == "Integer" || type.rfind("Int", 0) == 0 || type.rfind("UInt", 0) == 0) {
        const long long number = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0') return wrongType();
        value = static_cast<int64_t>(number);
    } else {
        // An enum: an entry by name, or a number cast to it.
        try {
            // An entry name is tried first; a UsageError falls back to reading the text as a
            // number.
            value = h.Enum(type, text);
        } catch (const host::UsageError&) {
            const long long number = std::strtoll(text.c_str(), &end, 10);
            // A number is accepted only if some entry has that value, e.g. "2" needs an entry
            // equal to 2.
            if (text.empty() || *end != '\0' || h.EnumEntryName(type, number).empty()) return wrongType();
            try {
                value = h.EnumCast(type, number);
            } catch (const host::UsageError&) {
                return "cannot set " + name + " of type " + type + " from the command line";
            }
        }
    }
    try {
        object.Set(name, value);
    } catch (const host::UsageError& e) {
        // The host's own UsageError message is returned unchanged.
        return e.what();
    }
    return {};
}

host::Value FolderItemFor(host::Host& h, const std::string& path) { return h.Make("FolderItem", path); }

std::string InputProblem(const std::string& path) {
    struct stat info {};
    // Returns errno's text, e.g. "No such file or directory" for a missing path.
    if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    // Opening for reading checks read permission; the file is closed again at once.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::strerror(errno);
    std::fclose(file);
    return {};
}

std::string OutputProblem(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "out.bmp" gives ".", "/out.bmp" gives "/", and "a/b/out.bmp" gives "a/b".
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) return "directory " + directory + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return directory + " is not a directory";
    // Only the directory's write permission is checked, not the output file itself.
    if (::access(directory.c_str(), W_OK) != 0) return "directory " + directory + ": " + std::strerror(errno);
    return {};
}

bool DeclaredSize(host::Host& h, const Codec& codec, const std::string& path, int64_t* width, int64_t* height) {
    if (h.HasMethod(codec.importer, "ReadHeader")) {
        // A new importer object is made for each call; a nil header means no size.
        host::Value header = h.New(codec.importer).Call("ReadHeader", {FolderItemFor(h, path)});
        if (header.IsNil()) return false;
        *width = header.Get("Width").AsInteger();
        *height = header.Get("Height").AsInteger();
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (codec.name == "TGA") {
        unsigned char head[kTgaHeaderBytes] = {};
        // A file shorter than the header gives false.
        if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
        *width = head[12] | head[13] << 8;
        *height = head[14] | head[15] << 8;
        return true;
    }
    if (codec.name == "HDR") {
        // Header lines up to the blank one, then the resolution line; X first means columns.
        std::string line;
        // Scans at most 4096 lines for the blank line that ends the header.
        for (int lines = 0; lines < 4096 && std::getline(in, line); ++lines) {
            if (!line.empty()) continue;
            if (!std::getline(in, line)) return false;
            char first = 0, second = 0, sign1 = 0, sign2 = 0;
            long long a = 0, b = 0;
            // "-Y 480 +X 640" gives first 'Y', a 480 and b 640, so the width is 640 and the height
            // 480.
            if (std::sscanf(line.c_str(), "%c%c %lld %c%c %lld", &sign1, &first, &a, &sign2, &second, &b) != 6)
                return false;
            *width = first == 'X' ? a : b;
            *height = first == 'X' ? b : a;
            return true;
        }
    }
    // Other formats without ReadHeader, and HDR files without a blank line, give false.
    return false;
}

bool EnvironmentPixelBudget(int64_t* budget) {
    *budget = kDefaultPixelBudget;
    const char* env = std::getenv("PIXELTOOL_MAX_PIXELS");
    if (env == nullptr || *env == '\0') return true;
    // ParseCount returns -1 for anything that is not a number from 1 up, so "0" and "12k" both
    // lead to the message.
    const int64_t n = ParseCount(env, INT64_MAX);
    if (n <= 0) {
        std::fprintf(stderr, "pixeltool: $PIXELTOOL_MAX_PIXELS=%s is not a whole number of pixels from 1 up\n", env);
        return false;
    }
    *budget = n;
    return true;
}

int64_t ParseCount(const std::string& text, int64_t limit) {
    // Capping the text at 18 digits keeps n * 10 + digit below INT64_MAX, since 18 nines are about
    // 1e18.
    if (text.empty() || text.size() > 18) return -1;
    int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    // Zero is rejected, so "0" gives -1.
    return n >= 1 && n <= limit ? n : -1;
}

}  // namespace tool
