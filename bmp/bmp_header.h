// BMP headers: the 14-byte file header and every information header in use
// (12-byte core, OS/2 2.x up to 64 bytes, and the 40, 52, 56, 108 and 124-byte
// Windows headers), with the bit-field masks that follow a 40-byte header.
#ifndef BMP_BMP_HEADER_H
#define BMP_BMP_HEADER_H

#include <cstdint>

#include "codecsupport/byte_io.h"

enum BmpCompression : uint32_t { kBmpRGB = 0, kBmpRLE8 = 1, kBmpRLE4 = 2, kBmpBitFields = 3, kBmpAlphaBitFields = 6 };

constexpr uint32_t kBmpProfileLinked = 0x4C494E4B;  // 'LINK': the profile is a file name

struct BmpInfo {
    uint32_t dataOffset = 0;
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0;  // as stored: negative for top-down rows
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    int32_t xPixelsPerMetre = 0;
    int32_t yPixelsPerMetre = 0;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {};  // red, green, blue, alpha
    bool hasAlphaMask = false;
    uint32_t colorSpaceType = 0;
    uint32_t profileOffset = 0;
    uint32_t profileSize = 0;
    uint64_t headersEnd = 0;  // position after the headers and masks

    int64_t Rows() const { return height < 0 ? -height : height; }
    bool TopDown() const { return height < 0; }
    bool HasPalette() const { return bitCount <= 8; }
    bool CoreHeader() const { return headerSize == 12; }
};

// Reads the file header and the information header. On failure returns false
// with the message for UNSUPPORTED_FORMAT.
bool ReadBmpHeaders(ByteSource& source, BmpInfo* info, const char** message);

// Checks that the header describes an image this reader can decode (sizes,
// bit count, compression). On failure returns false with the message.
bool CheckBmpImage(const BmpInfo& info, const char** message);

// Bytes of one stored pixel row, rounded up to a multiple of 4.
int64_t BmpRowBytes(int64_t width, int bitCount);

#endif
