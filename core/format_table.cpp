/*
 * Holds one fixed description per pixel layout and offers lookup by format code, the whole list,
 * and copying a description into a bitmap record. Each row gives channel count, bytes per pixel,
 * bit depth, colour space, alpha and float flags, the byte offset of each named channel, and all
 * channel offsets in colour-space order (R, G, B or C, M, Y, K, then alpha), with a padding byte
 * listed last. Padded layouts such as RGBX count three channels in four bytes, and 16-bit and
 * float layouts step offsets by 2 and 4. A bitmap takes on a layout found with FindRawBitmapFormat
 * through ApplyRawBitmapFormat.
 */
#include "core/format_table.h"

#include <iterator>

namespace {

// X marks a channel the layout lacks in the r, g, b, a and k columns.
constexpr uint8_t X = kAbsentChannel;

// Operation tables and row copiers are attached by the pixel routines; a null
// entry means the layout has none yet.
constexpr RawBitmapFormatInfo kFormats[] = {
    // format          name          ch  pb  dep  space              alpha  float  r  g  b  a  k   channel offsets
    {kFormat_g,          "g",          1, 1,  8,  kColorSpaceGray, false, false, 0, X, X, X, X, {0},             nullptr, nullptr, nullptr},
    {kFormat_gA,         "gA",         2, 2,  8,  kColorSpaceGray, true,  false, 0, X, X, 1, X, {0, 1},          nullptr, nullptr, nullptr},
    {kFormat_Ag,         "Ag",         2, 2,  8,  kColorSpaceGray, true,  false, 1, X, X, 0, X, {1, 0},          nullptr, nullptr, nullptr},
    {kFormat_RGB,        "RGB",        3, 3,  8,  kColorSpaceRGB,  false, false, 0, 1, 2, X, X, {0, 1, 2},       nullptr, nullptr, nullptr},
    {kFormat_BGR,        "BGR",        3, 3,  8,  kColorSpaceRGB,  false, false, 2, 1, 0, X, X, {2, 1, 0},       nullptr, nullptr, nullptr},
    {kFormat_RGBA,       "RGBA",       4, 4,  8,  kColorSpaceRGB,  true,  false, 0, 1, 2, 3, X, {0, 1, 2, 3},    nullptr, nullptr, nullptr},
    {kFormat_ARGB,       "ARGB",       4, 4,  8,  kColorSpaceRGB,  true,  false, 1, 2, 3, 0, X, {1, 2, 3, 0},    nullptr, nullptr, nullptr},
    {kFormat_BGRA,       "BGRA",       4, 4,  8,  kColorSpaceRGB,  true,  false, 2, 1, 0, 3, X, {2, 1, 0, 3},    nullptr, nullptr, nullptr},
    {kFormat_ABGR,       "ABGR",       4, 4,  8,  kColorSpaceRGB,  true,  false, 3, 2, 1, 0, X, {3, 2, 1, 0},    nullptr, nullptr, nullptr},
    {kFormat_RGBX,       "RGBX",       3, 4,  8,  kColorSpaceRGB,  false, false, 0, 1, 2, X, X, {0, 1, 2, 3},    nullptr, nullptr, nullptr},
    {kFormat_XRGB,       "XRGB",       3, 4,  8,  kColorSpaceRGB,  false, false, 1, 2, 3, X, X, {1, 2, 3, 0},    nullptr, nullptr, nullptr},
    {kFormat_BGRX,       "BGRX",       3, 4,  8,  kColorSpaceRGB,  false, false, 2, 1, 0, X, X, {2, 1, 0, 3},    nullptr, nullptr, nullptr},
    {kFormat_XBGR,       "XBGR",       3, 4,  8,  kColorSpaceRGB,  false, false, 3, 2, 1, X, X, {3, 2, 1, 0},    nullptr, nullptr, nullptr},
    {kFormat_CMYK,       "CMYK",       4, 4,  8,  kColorSpaceCMYK, false, false, 0, 1, 2, X, 3, {0, 1, 2, 3},    nullptr, nullptr, nullptr},
    {kFormat_CMYKA,      "CMYKA",      5, 5,  8,  kColorSpaceCMYK, true,  false, 0, 1, 2, 4, 3, {0, 1, 2, 3, 4}, nullptr, nullptr, nullptr},
    {kFormat_CCMMYYKK,   "CCMMYYKK",   4, 8,  16, kColorSpaceCMYK, false, false, 0, 2, 4, X, 6, {0, 2, 4, 6},    nullptr, nullptr, nullptr},
    {kFormat_CCMMYYKKAA, "CCMMYYKKAA", 5, 10, 16, kColorSpaceCMYK, true,  false, 0, 2, 4, 8, 6, {0, 2, 4, 6, 8}, nullptr, nullptr, nullptr},
    {kFormat_RRGGBB,     "RRGGBB",     3, 6,  16, kColorSpaceRGB,  false, false, 0, 2, 4, X, X, {0, 2, 4},       nullptr, nullptr, nullptr},
    {kFormat_RRGGBBAA,   "RRGGBBAA",   4, 8,  16, kColorSpaceRGB,  true,  false, 0, 2, 4, 6, X, {0, 2, 4, 6},    nullptr, nullptr, nullptr},
    {kFormat_gg,         "gg",         1, 2,  16, kColorSpaceGray, false, false, 0, X, X, X, X, {0},             nullptr, nullptr, nullptr},
    {kFormat_ggAA,       "ggAA",       2, 4,  16, kColorSpaceGray, true,  false, 0, X, X, 2, X, {0, 2},          nullptr, nullptr, nullptr},
    {kFormat_RGBf,       "RGBf",       3, 12, 32, kColorSpaceRGB,  false, true,  0, 4, 8, X, X, {0, 4, 8},       nullptr, nullptr, nullptr},
};

}  // namespace

// Linear search over the table; an unknown code gives null, which must be checked before
// ApplyRawBitmapFormat, since it takes a reference.
const RawBitmapFormatInfo* FindRawBitmapFormat(RBInteger format) {
    for (const RawBitmapFormatInfo& info : kFormats)
        if (info.format == format) return &info;
    return nullptr;
}

// The returned pointer is the static table itself, valid for the whole program, and count receives
// its entry count, 22.
const RawBitmapFormatInfo* RawBitmapFormats(size_t* count) {
    *count = std::size(kFormats);
    return kFormats;
}

// Only the layout fields are written; everything else in the record keeps its value.
void ApplyRawBitmapFormat(RawBitmapData* bitmap, const RawBitmapFormatInfo& info) {
    bitmap->ImageFormat = info.format;
    bitmap->Channels = info.channels;
    bitmap->PixelBytes = info.pixelBytes;
    bitmap->Depth = info.depth;
    bitmap->ColorSpace = info.colorSpace;
    bitmap->HasAlphaChannel = info.hasAlpha;
    bitmap->IsFloatPixelMap = info.isFloat;
    bitmap->redOffset = info.red;
    bitmap->greenOffset = info.green;
    bitmap->blueOffset = info.blue;
    bitmap->alphaOffset = info.alpha;
    bitmap->keyOffset = info.key;
    // Every slot is copied, so slots beyond the layout's channels become 0 from the table's
    // aggregate initialization; for g only slot 0 has meaning.
    for (size_t i = 0; i < std::size(info.channelOffsets); ++i) bitmap->channelOffsets[i] = info.channelOffsets[i];
    // Copied as stored, so a bitmap whose layout has no routines attached gets null pointers here
    // too.
    bitmap->operations = info.operations;
    bitmap->copyRowToRGB = info.copyRowToRGB;
    bitmap->copyRowToRGBA = info.copyRowToRGBA;
}
