#include "bmp/bmp_header.h"

#include <cstring>

namespace {

// Parses a BMP file header and its information header from a ByteSource, reading forward only, so
// any source works. ReadBmpHeaders fills a BmpInfo from the little-endian fields and leaves the
// source just past the headers and any trailing masks, at info->headersEnd. The caller then passes
// that BmpInfo to CheckBmpImage to reject images the reader cannot decode. BmpRowBytes gives the
// padded size of a stored row.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Both readers take little-endian byte order: bytes 01 02 read as 0x0201.
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool AcceptedMagic(uint16_t magic) {
    // Each two-character tag is compared as U16 of its own bytes, in the same order as the file's
    // first two bytes.
    for (const char* m : {"BM", "BA", "CI", "CP", "PT"})
        if (magic == U16(reinterpret_cast<const uint8_t*>(m))) return true;
    return false;
}

constexpr const char* kShortInfo = "Incorrect bitmap header size";

// Skips `count` bytes by reading them, so it works on any source.
bool Skip(ByteSource& source, uint64_t count) {
    // A fixed 256-byte buffer bounds stack use however large the skip is.
    uint8_t scratch[256];
    while (count > 0) {
        const size_t step = count < sizeof scratch ? size_t(count) : sizeof scratch;
        if (!source.ReadExactly(scratch, step)) return false;
        count -= step;
    }
    return true;
}

}  // namespace

// Rounds bits up to whole 32-bit words: width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16 bytes,
// and width 3 at 1 bit gives 4.
int64_t BmpRowBytes(int64_t width, int bitCount) { return (width * bitCount + 31) / 32 * 4; }

bool ReadBmpHeaders(ByteSource& source, BmpInfo* info, const char** message) {
    *info = BmpInfo{};
    uint8_t file[14];
    if (!source.ReadExactly(file, sizeof file)) {
        *message = "Incorrect header size";
        return false;
    }
    if (!AcceptedMagic(U16(file))) {
        *message = "Incorrect magic number in header";
        return false;
    }
    // The pixel data offset lives at byte 10 of the file header.
    info->dataOffset = U32(file + 10);

    uint8_t sizeBytes[4];
    if (!source.ReadExactly(sizeBytes, 4)) {
        *message = kShortInfo;
        return false;
    }
    info->headerSize = U32(sizeBytes);
    const uint32_t size = info->headerSize;
    // The 12-byte core header has 16-bit width and height and no compression field, so compression
    // stays 0. Its headers end at 14 + 12 = 26.
    if (size == 12) {
        uint8_t core[8];
        if (!source.ReadExactly(core, sizeof core)) {
            *message = kShortInfo;
            return false;
        }
        info->width = U16(core);
        info->height = U16(core + 2);
        info->bitCount = U16(core + 6);
        info->headersEnd = 14 + 12;
        return true;
    }
    // Sizes 0 to 11 and 13 to 15 are too short to hold width, height and bit count, so they are
    // refused.
    if (size < 16) {
        *message = kShortInfo;
        return false;
    }
    // Fields a shorter header lacks stay 0; a longer one's extra bytes are skipped.
    uint8_t header[120] = {};
    // At most 120 bytes are kept, which is a 124-byte header less its size field. A 40-byte header
    // reads 36; a 200-byte header reads 120 and skips 76.
    const uint32_t stored = size - 4 < sizeof header ? size - 4 : uint32_t(sizeof header);
    if (!source.ReadExactly(header, stored) || !Skip(source, size - 4 - stored)) {
        *message = kShortInfo;
        return false;
    }
    // These offsets count from just after the size field, so header + 0 is the width.
    info->width = static_cast<int32_t>(U32(header));
    info->height = static_cast<int32_t>(U32(header + 4));
    info->bitCount = U16(header + 10);
    info->compression = U32(header + 12);
    info->xPixelsPerMetre = static_cast<int32_t>(U32(header + 20));
    info->yPixelsPerMetre = static_cast<int32_t>(U32(header + 24));
    info->colorsUsed = U32(header + 28);
    // Only these sizes count as Windows headers. Any other size of at least 16, such as 16 or 64,
    // is treated as OS/2 2.x and gets no masks.
    const bool windowsHeader = size == 40 || size == 52 || size == 56 || size >= 108;
    if (windowsHeader && size >= 52) {
        for (int i = 0; i < 3; ++i) info->masks[i] = U32(header + 36 + 4 * i);
    }
    if (windowsHeader && size >= 56) {
        info->masks[3] = U32(header + 48);
        info->hasAlphaMask = true;
    }
    if (size >= 108) info->colorSpaceType = U32(header + 52);
    if (size >= 124) {
        info->profileOffset = U32(header + 108);
        info->profileSize = U32(header + 112);
    }
    info->headersEnd = 14 + uint64_t{size};
    // 0xFFFFFFFF matches no supported compression, so CheckBmpImage refuses it.
    if (!windowsHeader && info->compression > kBmpRLE4) info->compression = 0xFFFFFFFF;  // OS/2 Huffman and RLE24
    // A 40-byte header is followed by its masks when the pixels are bit fields.
    if (size == 40 && (info->compression == kBmpBitFields || info->compression == kBmpAlphaBitFields)) {
        // Alpha bit fields carry a fourth mask after the red, green and blue masks.
        const int count = info->compression == kBmpAlphaBitFields ? 4 : 3;
        uint8_t masks[16];
        if (!source.ReadExactly(masks, size_t(4 * count))) {
            *message = kShortInfo;
            return false;
        }
        for (int i = 0; i < count; ++i) info->masks[i] = U32(masks + 4 * i);
        info->hasAlphaMask = count == 4;
        info->headersEnd += uint64_t(4 * count);
    }
    return true;
}

bool CheckBmpImage(const BmpInfo& info, const char** message) {
    // A negative height passes here, since it marks top-down rows.
    if (info.width <= 0 || info.height == 0) {
        *message = "Unsupported bitmap dimensions";
        return false;
    }
    switch (info.bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32: break;
        default: *message = "Unsupported bit count"; return false;
    }
    const uint32_t c = info.compression;
    const bool supported =
        c == kBmpRGB || (c == kBmpRLE8 && info.bitCount == 8) || (c == kBmpRLE4 && info.bitCount == 4) ||
        ((c == kBmpBitFields || c == kBmpAlphaBitFields) && (info.bitCount == 16 || info.bitCount == 32));
    if (!supported) {
        *message = "Unsupported compression";
        return false;
    }
    // A palette holds at most 256 entries, so a larger colour count is refused.
    if (info.HasPalette() && info.colorsUsed > 256) {
        *message = "Error reading color table";
        return false;
    }
    // Rows and the whole bitmap must be addressable: at most 2^31 - 1 pixels each way.
    if (info.Rows() > INT32_MAX) {
        *message = "Unsupported bitmap dimensions";
        return false;
    }
    return true;
}
