/*
 * Holds one constant row for each of the twenty-two pixel layouts: channel count, pixel size,
 * depth, colour space, alpha and float flags, the byte offset of each named channel, the canonical
 * channel offsets, an operation table and two row copiers to 8-bit RGB and RGBA.
 * FindRawBitmapFormat looks a format value up, RawBitmapFormats hands out the whole array, and
 * ApplyRawBitmapFormat copies one row into a RawBitmapData record. Per-pixel code then reads
 * offsets and routines from the record. Gray layouts keep their sample at the red offset; CMYK
 * layouts keep cyan, magenta and yellow at the red, green and blue offsets, with key at its own.
 */
#include "core/layouts/format_table.h"

#include <iterator>

#include "core/layouts/pixel_routines.h"

namespace {

// Marks a named channel that a layout lacks, such as alpha in RGB or green in gray.
constexpr uint8_t X = kAbsentChannel;

// CMYK layouts have no row copiers.
// clang-format off
const RawBitmapFormatInfo kFormats[] = {
    // format          name          ch  pb  dep  space              alpha  float  r  g  b  a  k   channel offsets  operations, row copiers
    {kFormat_g,          "g",          1, 1,  8,  kColorSpaceGray, false, false, 0, X, X, X, X, {0},             &OneChannelOperations, CopyPixelRow_gToRGB, CopyPixelRow_gToRGBA},
    {kFormat_gA,         "gA",         2, 2,  8,  kColorSpaceGray, true,  false, 0, X, X, 1, X, {0, 1},          &TwoChannelOperations, CopyPixelRow_gAToRGB, CopyPixelRow_gAToRGBA},
    {kFormat_Ag,         "Ag",         2, 2,  8,  kColorSpaceGray, true,  false, 1, X, X, 0, X, {1, 0},          &TwoChannelOperations, CopyPixelRow_gAToRGB, CopyPixelRow_gAToRGBA},
    {kFormat_RGB,        "RGB",        3, 3,  8,  kColorSpaceRGB,  false, false, 0, 1, 2, X, X, {0, 1, 2},       &ThreeChannelOperations, CopyPixelRow_RGBToRGB, CopyPixelRow_RGBToRGBA},
    {kFormat_BGR,        "BGR",        3, 3,  8,  kColorSpaceRGB,  false, false, 2, 1, 0, X, X, {2, 1, 0},       &ThreeChannelOperations, CopyPixelRow_RGBToRGB, CopyPixelRow_RGBToRGBA},
    {kFormat_RGBA,       "RGBA",       4, 4,  8,  kColorSpaceRGB,  true,  false, 0, 1, 2, 3, X, {0, 1, 2, 3},    &FourChannelOperations, CopyPixelRow_RGBAToRGB, CopyPixelRow_RGBAToRGBA},
    {kFormat_ARGB,       "ARGB",       4, 4,  8,  kColorSpaceRGB,  true,  false, 1, 2, 3, 0, X, {1, 2, 3, 0},    &FourChannelOperations, CopyPixelRow_RGBAToRGB, CopyPixelRow_RGBAToRGBA},
    {kFormat_BGRA,       "BGRA",       4, 4,  8,  kColorSpaceRGB,  true,  false, 2, 1, 0, 3, X, {2, 1, 0, 3},    &FourChannelOperations, CopyPixelRow_RGBAToRGB, CopyPixelRow_RGBAToRGBA},
    {kFormat_ABGR,       "ABGR",       4, 4,  8,  kColorSpaceRGB,  true,  false, 3, 2, 1, 0, X, {3, 2, 1, 0},    &FourChannelOperations, CopyPixelRow_RGBAToRGB, CopyPixelRow_RGBAToRGBA},
    {kFormat_RGBX,       "RGBX",       3, 4,  8,  kColorSpaceRGB,  false, false, 0, 1, 2, X, X, {0, 1, 2, 3},    &ThreeChannelOperations, CopyPixelRow_RGBToRGB, CopyPixelRow_RGBToRGBA},
    {kFormat_XRGB,       "XRGB",       3, 4,  8,  kColorSpaceRGB,  false, false, 1, 2, 3, X, X, {1, 2, 3, 0},    &ThreeChannelOperations, CopyPixelRow_RGBToRGB, CopyPixelRow_RGBToRGBA},
    {kFormat_BGRX,       "BGRX",       3, 4,  8,  kColorSpaceRGB,  false, false, 2, 1, 0, X, X, {2, 1, 0, 3},    &ThreeChannelOperations, CopyPixelRow_RGBToRGB, CopyPixelRow_RGBToRGBA},
    {kFormat_XBGR,       "XBGR",       3, 4,  8,  kColorSpaceRGB,  false, false, 3, 2, 1, X, X, {3, 2, 1, 0},    &ThreeChannelOperations, CopyPixelRow_RGBToRGB, CopyPixelRow_RGBToRGBA},
    {kFormat_CMYK,       "CMYK",       4, 4,  8,  kColorSpaceCMYK, false, false, 0, 1, 2, X, 3, {0, 1, 2, 3},    &CMYKOperations, nullptr, nullptr},
    {kFormat_CMYKA,      "CMYKA",      5, 5,  8,  kColorSpaceCMYK, true,  false, 0, 1, 2, 4, 3, {0, 1, 2, 3, 4}, &CMYKOperationsA, nullptr, nullptr},
    {kFormat_CCMMYYKK,   "CCMMYYKK",   4, 8,  16, kColorSpaceCMYK, false, false, 0, 2, 4, X, 6, {0, 2, 4, 6},    &CMYK16Operations, nullptr, nullptr},
    {kFormat_CCMMYYKKAA, "CCMMYYKKAA", 5, 10, 16, kColorSpaceCMYK, true,  false, 0, 2, 4, 8, 6, {0, 2, 4, 6, 8}, &CMYKA16Operations, nullptr, nullptr},
    {kFormat_RRGGBB,     "RRGGBB",     3, 6,  16, kColorSpaceRGB,  false, false, 0, 2, 4, X, X, {0, 2, 4},       &ThreeChannelOperations16, CopyPixelRow_RGB16ToRGB, CopyPixelRow_RGB16ToRGBA},
    {kFormat_RRGGBBAA,   "RRGGBBAA",   4, 8,  16, kColorSpaceRGB,  true,  false, 0, 2, 4, 6, X, {0, 2, 4, 6},    &FourChannelOperations16, CopyPixelRow_RGBA16ToRGB, CopyPixelRow_RGBA16ToRGBA},
    {kFormat_gg,         "gg",         1, 2,  16, kColorSpaceGray, false, false, 0, X, X, X, X, {0},             &OneChannelOperations16, CopyPixelRow_g16ToRGB, CopyPixelRow_g16ToRGBA},
    {kFormat_ggAA,       "ggAA",       2, 4,  16, kColorSpaceGray, true,  false, 0, X, X, 2, X, {0, 2},          &TwoChannelOperations16, CopyPixelRow_gA16ToRGB, CopyPixelRow_gA16ToRGBA},
    {kFormat_RGBf,       "RGBf",       3, 12, 32, kColorSpaceRGB,  false, true,  0, 4, 8, X, X, {0, 4, 8},       &FloatOperations, CopyPixelRow_RGBfToRGB, CopyPixelRow_RGBfToRGBA},
};
// clang-format on

}  // namespace

// A linear scan of the rows; a value that matches none gives null, so callers must check the
// result before applying it.
const RawBitmapFormatInfo* FindRawBitmapFormat(RBInteger format) {
    for (const RawBitmapFormatInfo& info : kFormats)
        if (info.format == format) return &info;
    return nullptr;
}

// The array has static storage, so the returned pointer stays valid for the program's life; the
// count is written through the argument.
const RawBitmapFormatInfo* RawBitmapFormats(size_t* count) {
    *count = std::size(kFormats);
    return kFormats;
}

// Every layout field except the name is overwritten, so a second call switches the record wholly
// to the new layout.
void ApplyRawBitmapFormat(RawBitmapData* bitmap, const RawBitmapFormatInfo& info) {
    bitmap->ImageFormat = info.format;
    bitmap->Channels = info.channels;
    bitmap->PixelBytes = info.pixelBytes;
    bitmap->Depth = info.depth;
    bitmap->ColorSpace = info.colorSpace;
    bitmap->HasAlphaChannel = info.hasAlpha;
    bitmap->IsFloatPixelMap = info.isFloat;
    // Gray layouts put their one sample in redOffset: 0 for g, and 1 for Ag, whose alpha is at 0.
    bitmap->redOffset = info.red;
    bitmap->greenOffset = info.green;
    bitmap->blueOffset = info.blue;
    bitmap->alphaOffset = info.alpha;
    bitmap->keyOffset = info.key;
    // All five entries are copied, unused ones as 0; in padded layouts such as RGBX the fourth
    // entry is the pad byte's offset, 3, although channels is 3.
    for (size_t i = 0; i < std::size(info.channelOffsets); ++i) bitmap->channelOffsets[i] = info.channelOffsets[i];
    // Layouts of the same shape share one table (RGB and BGR both use ThreeChannelOperations) and
    // differ only in the offsets set above.
    bitmap->operations = info.operations;
    // These are null for the four CMYK layouts, which have no row copiers.
    bitmap->copyRowToRGB = info.copyRowToRGB;
    bitmap->copyRowToRGBA = info.copyRowToRGBA;
}
