// The RawBitmap instance record and its pixel layouts. Other deliverables read
// and write this record through the host's plugin-data accessor, so its field
// order, widths and values are fixed; the checks at the end guard them.
#ifndef CORE_RAW_BITMAP_H
#define CORE_RAW_BITMAP_H

#include <cstdint>

#include "glue/layout_check.h"
#include "glue/plugin_api.h"

// RawBitmap.RawBitmapFormat
enum RawBitmapFormat : int64_t {
    kFormat_g = 0,
    kFormat_gA = 1,
    kFormat_Ag = 2,
    kFormat_RGB = 3,
    kFormat_BGR = 4,
    kFormat_RGBA = 5,
    kFormat_ARGB = 6,
    kFormat_BGRA = 7,
    kFormat_ABGR = 8,
    kFormat_RGBX = 9,
    kFormat_XRGB = 10,
    kFormat_BGRX = 11,
    kFormat_XBGR = 12,
    kFormat_CMYK = 13,
    kFormat_CMYKA = 14,
    kFormat_CCMMYYKK = 15,
    kFormat_CCMMYYKKAA = 16,
    kFormat_RRGGBB = 20,
    kFormat_RRGGBBAA = 21,
    kFormat_gg = 22,
    kFormat_ggAA = 23,
    kFormat_RGBf = 30
};

// The CMYK layouts, 13 to 16, which hold no RGB or gray colour.
constexpr bool IsCMYKFormat(RBInteger format) { return format >= kFormat_CMYK && format <= kFormat_CCMMYYKKAA; }

// RawBitmap.ColorSpaces
enum ColorSpaces : uint8_t { kColorSpaceGray = 0, kColorSpaceRGB = 1, kColorSpaceCMYK = 2, kColorSpaceUnknown = 30 };

// A channel offset of 0xFF marks an absent channel.
constexpr uint8_t kAbsentChannel = 0xFF;

struct RawBitmapData;

// Inclusive rectangle, already clipped to the bitmap by the caller.
struct RawRectangle {
    RBInteger left, top, right, bottom;
};

// Colour for the draw-pixel routine: components in 0..1.
struct DrawingColor {
    float red, green, blue, alpha;
};

// The eleven per-layout pixel routines, in slot order.
struct RawBitmapOperations {
    void (*setPixel)(RawBitmapData* bitmap, uint8_t* pixel, RBColor color);
    RBColor (*getPixel)(RawBitmapData* bitmap, const uint8_t* pixel);
    void (*fillRect)(RawBitmapData* bitmap, const RawRectangle* rect, RBColor color);
    void (*setICCProfile)(RawBitmapData* bitmap, const char* name, const void* data, uint32_t length);
    void (*setPixelAlpha)(RawBitmapData* bitmap, uint8_t* pixel, uint8_t alpha);
    uint8_t (*getPixelAlpha)(RawBitmapData* bitmap, const uint8_t* pixel);
    void (*fillRectAlpha)(RawBitmapData* bitmap, const RawRectangle* rect, uint8_t alpha);
    void (*unpremultiply)(RawBitmapData* bitmap);
    void (*getPixelComponents)(RawBitmapData* bitmap, const uint8_t* pixel, float* r, float* g, float* b, float* k,
                               float* a);
    void (*setPixelComponents)(RawBitmapData* bitmap, uint8_t* pixel, float r, float g, float b, float k, float a);
    void (*drawPixel)(RawBitmapData* bitmap, uint8_t* pixel, const DrawingColor* color);
};

// Copies `count` pixels of the source record's layout into an 8-bit RGB or
// RGBA destination run described by the destination record.
typedef void (*CopyPixelRowProc)(RawBitmapData* destination, uint8_t* destinationRun, const RawBitmapData* source,
                                 const uint8_t* sourceRun, int32_t count);

struct RawBitmapData {
    RBInteger Width;
    RBInteger Height;
    uint8_t* pixels;
    RBInteger RowBytes;
    RBInteger Channels;
    RBInteger HorizontalResolution;
    RBInteger VerticalResolution;
    RBInteger PixelBytes;
    REALobject memoryBlock;
    uint8_t redOffset;    // also cyan and gray
    uint8_t greenOffset;  // also magenta
    uint8_t blueOffset;   // also yellow
    uint8_t alphaOffset;
    uint8_t keyOffset;
    RBBoolean IsValid;
    RBInteger ImageFormat;
    const RawBitmapOperations* operations;
    uint8_t profileReservedFlag;
    uint32_t profileReservedWord;
    char* iccProfileName;
    uint32_t iccProfileLength;
    uint8_t* iccProfileData;
    RBBoolean HasAlphaChannel;
    uint8_t Depth;
    uint8_t ColorSpace;
    uint8_t channelOffsets[8];  // canonical component order; only the first five are used
    RBBoolean IsFloatPixelMap;
    CopyPixelRowProc copyRowToRGB;
    CopyPixelRowProc copyRowToRGBA;
    RBBoolean premultiplied;
};

REAL_CHECK_OFFSET(RawBitmapData, Height, 8, 8);
REAL_CHECK_OFFSET(RawBitmapData, pixels, 16, 16);
REAL_CHECK_OFFSET(RawBitmapData, RowBytes, 24, 20, 24);
REAL_CHECK_OFFSET(RawBitmapData, Channels, 32, 28, 32);
REAL_CHECK_OFFSET(RawBitmapData, HorizontalResolution, 40, 36, 40);
REAL_CHECK_OFFSET(RawBitmapData, VerticalResolution, 48, 44, 48);
REAL_CHECK_OFFSET(RawBitmapData, PixelBytes, 56, 52, 56);
REAL_CHECK_OFFSET(RawBitmapData, memoryBlock, 64, 60, 64);
REAL_CHECK_OFFSET(RawBitmapData, redOffset, 72, 64, 68);
REAL_CHECK_OFFSET(RawBitmapData, greenOffset, 73, 65, 69);
REAL_CHECK_OFFSET(RawBitmapData, blueOffset, 74, 66, 70);
REAL_CHECK_OFFSET(RawBitmapData, alphaOffset, 75, 67, 71);
REAL_CHECK_OFFSET(RawBitmapData, keyOffset, 76, 68, 72);
REAL_CHECK_OFFSET(RawBitmapData, IsValid, 77, 69, 73);
REAL_CHECK_OFFSET(RawBitmapData, ImageFormat, 80, 72, 80);
REAL_CHECK_OFFSET(RawBitmapData, operations, 88, 80, 88);
REAL_CHECK_OFFSET(RawBitmapData, profileReservedFlag, 96, 84, 92);
REAL_CHECK_OFFSET(RawBitmapData, profileReservedWord, 100, 88, 96);
REAL_CHECK_OFFSET(RawBitmapData, iccProfileName, 104, 92, 100);
REAL_CHECK_OFFSET(RawBitmapData, iccProfileLength, 112, 96, 104);
REAL_CHECK_OFFSET(RawBitmapData, iccProfileData, 120, 100, 108);
REAL_CHECK_OFFSET(RawBitmapData, HasAlphaChannel, 128, 104, 112);
REAL_CHECK_OFFSET(RawBitmapData, Depth, 129, 105, 113);
REAL_CHECK_OFFSET(RawBitmapData, ColorSpace, 130, 106, 114);
REAL_CHECK_OFFSET(RawBitmapData, channelOffsets, 131, 107, 115);
REAL_CHECK_OFFSET(RawBitmapData, IsFloatPixelMap, 139, 115, 123);
REAL_CHECK_OFFSET(RawBitmapData, copyRowToRGB, 144, 116, 124);
REAL_CHECK_OFFSET(RawBitmapData, copyRowToRGBA, 152, 120, 128);
REAL_CHECK_OFFSET(RawBitmapData, premultiplied, 160, 124, 132);
REAL_CHECK_SIZE(RawBitmapData, 168, 128, 136);
REAL_CHECK_SIZE(RawRectangle, 32, 32);

// The RawBitmapDescription record, written by importers and read by the host.
struct RawBitmapDescriptionData {
    RBInteger width;
    RBInteger height;
    RBBoolean hasAlpha;
    RBInteger depth;
    RBBoolean palette;
    RBBoolean lossy;
};

REAL_CHECK_OFFSET(RawBitmapDescriptionData, height, 8, 8);
REAL_CHECK_OFFSET(RawBitmapDescriptionData, hasAlpha, 16, 16);
REAL_CHECK_OFFSET(RawBitmapDescriptionData, depth, 24, 20, 24);
REAL_CHECK_OFFSET(RawBitmapDescriptionData, palette, 32, 28, 32);
REAL_CHECK_OFFSET(RawBitmapDescriptionData, lossy, 33, 29, 33);
REAL_CHECK_SIZE(RawBitmapDescriptionData, 40, 32, 40);

#endif
