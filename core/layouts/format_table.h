// The table of the twenty-two pixel layouts: what a constructor copies into a
// record once, so that no per-pixel code ever switches on the layout.
#ifndef CORE_FORMAT_TABLE_H
#define CORE_FORMAT_TABLE_H

#include "core/raw_bitmap.h"

struct RawBitmapFormatInfo {
    RawBitmapFormat format;
    const char* name;
    uint8_t channels;
    uint8_t pixelBytes;
    uint8_t depth;
    ColorSpaces colorSpace;
    bool hasAlpha;
    bool isFloat;
    uint8_t red, green, blue, alpha, key;  // byte offsets inside a pixel, kAbsentChannel when absent
    uint8_t channelOffsets[5];             // canonical component order; unused entries are 0
    const RawBitmapOperations* operations;
    CopyPixelRowProc copyRowToRGB;
    CopyPixelRowProc copyRowToRGBA;
};

// The entry of a RawBitmapFormat value, or null when the value names no layout.
const RawBitmapFormatInfo* FindRawBitmapFormat(RBInteger format);

// Every layout, in ascending format order.
const RawBitmapFormatInfo* RawBitmapFormats(size_t* count);

// Copies the layout fields of `info` into the record: channels, pixel bytes,
// offsets, format, operation table, alpha, depth, colour space, float flag and
// row copiers.
void ApplyRawBitmapFormat(RawBitmapData* bitmap, const RawBitmapFormatInfo& info);

#endif
