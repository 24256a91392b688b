/*
 * Turns the first bytes of a BMP, TGA or HDR file into one line of text describing its header,
 * which info prints as the file's kind. DescribeFileKind picks the reader by codec name and the
 * number of bytes to read. Head reads that prefix, and each Describe function decodes fixed fields
 * from it. The result is an empty string for other codec names and for a BMP or TGA whose prefix
 * is too short.
 */
#include "tools/file_kinds.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace tool {

namespace {

// Returns fewer bytes than asked when the file is shorter, and an empty string when it cannot be
// opened, because gcount is then 0.
std::string Head(const std::string& path, size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::string head(bytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(bytes));
    head.resize(static_cast<size_t>(in.gcount()));
    return head;
}

// Assembles count bytes, least significant first; for example, bytes 28 00 give 40. The caller
// must make sure that at + count does not exceed the size.
uint32_t Little(const std::string& bytes, size_t at, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    return value;
}

std::string DescribeBmp(const std::string& head) {
    // 30 bytes cover the bits-per-pixel field at offset 28.
    if (head.size() < 30) return {};
    const uint32_t headerSize = Little(head, 14, 4);
    // A 12-byte header keeps its bit count at offset 24 and has no compression field.
    const bool core = headerSize == 12;
    const char* version = headerSize == 12    ? "OS/2 1.x core"
                          : headerSize == 40  ? "version 3"
                          : headerSize == 52  ? "version 3 with bit masks"
                          : headerSize == 56  ? "version 3 with alpha mask"
                          : headerSize == 64  ? "OS/2 2.x"
                          : headerSize == 108 ? "version 4"
                          : headerSize == 124 ? "version 5"
                                              : "unknown";
    std::string text = std::to_string(headerSize) + "-byte header (" + version + "), ";
    text += std::to_string(Little(head, core ? 24 : 28, 2)) + " bits per pixel";
    // The compression field occupies bytes 30 to 33, so it needs 34 bytes.
    if (core || head.size() < 34) return text;
    static const char* const kCompressions[] = {"no compression", "run-length 8", "run-length 4",    "bit fields",
                                                "JPEG",           "PNG",          "alpha bit fields"};
    const uint32_t compression = Little(head, 30, 4);
    text += ", ";
    // Values past the table are printed as numbers.
    text += compression < std::size(kCompressions) ? kCompressions[compression]
                                                   : "compression " + std::to_string(compression);
    // The height at offset 22 is read as signed; a negative height means top-down.
    text += static_cast<int32_t>(Little(head, 22, 4)) < 0 ? ", top-down" : ", bottom-up";
    return text;
}

std::string DescribeTga(const std::string& head) {
    if (head.size() < 18) return {};
    // The low three bits pick the kind and bit 8 marks run-length. For example, type 10 is true
    // colour, run-length.
    const int type = static_cast<uint8_t>(head[2]);
    const char* kind = (type & 7) == 1   ? "colour-mapped"
                       : (type & 7) == 2 ? "true colour"
                       : (type & 7) == 3 ? "grey"
                                         : "no image";
    std::string text = std::string("image type ") + std::to_string(type) + " (" + kind;
    if (type & 8) text += ", run-length";
    text += "), " + std::to_string(static_cast<uint8_t>(head[16])) + " bits per pixel";
    const int descriptor = static_cast<uint8_t>(head[17]);
    // The low four bits of the descriptor give the alpha bits; bit 0x20 gives a top origin, and
    // bit 0x10 gives a right one.
    if ((descriptor & 15) != 0) text += " (" + std::to_string(descriptor & 15) + " of alpha)";
    text += std::string(", origin ") + ((descriptor & 0x20) ? "top" : "bottom") +
            ((descriptor & 0x10) ? " right" : " left");
    return text;
}

std::string DescribeHdr(const std::string& head) {
    // Header lines up to the blank line, then the resolution line.
    std::string text;
    size_t start = 0;
    bool blank = false;
    // Reads at most 16 lines, each cut to 80 characters and joined with "; "; a last line without
    // a newline is dropped.
    for (int lines = 0; lines < 16 && start < head.size(); ++lines) {
        const size_t end = head.find('\n', start);
        if (end == std::string::npos) break;
        const std::string line = head.substr(start, std::min<size_t>(end - start, 80));
        start = end + 1;
        if (line.empty()) {
            blank = true;
            continue;
        }
        text += (text.empty() ? "" : "; ") + line;
        // After the blank line, the first non-empty line is the last one taken.
        if (blank) break;  // the resolution line ends the header
    }
    return text;
}

}  // namespace

std::string DescribeFileKind(const std::string& codecName, const std::string& path) {
    // BMP gets 64 bytes, TGA its 18-byte header, and HDR 4096 bytes for its text lines.
    if (codecName == "BMP") return DescribeBmp(Head(path, 64));
    if (codecName == "TGA") return DescribeTga(Head(path, 18));
    if (codecName == "HDR") return DescribeHdr(Head(path, 4096));
    return {};
}

}  // namespace tool
