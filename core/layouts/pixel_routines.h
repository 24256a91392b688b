// The named per-layout routines: pixel operations (the slots of the
// operation tables), row copiers, and the depth and layout steps of Convert.
// Each layout family keeps its routines together in one file.
#ifndef CORE_PIXEL_ROUTINES_H
#define CORE_PIXEL_ROUTINES_H

#include "core/raw_bitmap.h"

// ---- shared by several families (pixel_common.cpp) --------------------------
void SetPixelNoOperation(RawBitmapData*, uint8_t*, RBColor);
// Slots a layout lacks: the no-operation getters answer 0, and the setters and fills write
// nothing.
RBColor GetPixelNoOperation(RawBitmapData*, const uint8_t*);
void FillRectNoOperation(RawBitmapData*, const RawRectangle*, RBColor);
// For layouts without alpha, setting and filling alpha do nothing and reading alpha answers 0.
void SetPixelNoAlpaChannel(RawBitmapData*, uint8_t*, uint8_t);
uint8_t GetPixelNoAlphaChannel(RawBitmapData*, const uint8_t*);
void FillRectNoAlphaChannel(RawBitmapData*, const RawRectangle*, uint8_t);
void UnPremultiplyNoOp(RawBitmapData*);
// A table with this draw-pixel slot gets nothing from FillRectRGB8's per-pixel path, which draws
// through that slot.
void DrawPixelNoOperation(RawBitmapData*, uint8_t*, const DrawingColor*);
// "Alpa": the routine's fixed name, as the system spells it; keep it.
void SetPixelAlpaChannel(RawBitmapData*, uint8_t* pixel, uint8_t alpha);
// These read and write the single byte at alphaOffset, so they serve 8-bit layouts only.
uint8_t GetPixelAlphaChannel(RawBitmapData*, const uint8_t* pixel);
// Unless gReferencePathsOnly is set, this first tries FillRectAlphaByRows over bands of rows, on
// several threads for big rectangles. If that routine declines the bitmap, it writes pixel by
// pixel. The rectangle includes its right and bottom edges.
void FillRectAlphaChannel(RawBitmapData*, const RawRectangle*, uint8_t alpha);
// Takes the same path, but the per-pixel fallback widens alpha by 257 into a 16-bit sample: 255
// becomes 65535 and 128 becomes 32896.
void FillRectAlphaChannel16(RawBitmapData*, const RawRectangle*, uint8_t alpha);
// Turns the host colour into a DrawingColor and blends it like drawPixel. It uses whole rows where
// FillRectByRows serves the bitmap, and otherwise calls the bitmap's draw-pixel slot per pixel. An
// empty rectangle goes to the row routine whole rather than split into bands.
void FillRectRGB8(RawBitmapData*, const RawRectangle*, RBColor);
// Both return at once unless the bitmap has alpha and is premultiplied. Each non-alpha sample
// becomes (value << bits) / (alpha + 1); for 8-bit, 100 at alpha 127 gives 25600 / 128 = 200. The
// premultiplied flag is then cleared, so a second call changes nothing.
void UnPremultiply8Bit(RawBitmapData*);
void UnPremultiply16Bit(RawBitmapData*);

// The drawing colour of a host colour.
DrawingColor DrawingColorFromHost(RBColor color);

// ---- 8-bit gray: g, gA, Ag (gray8.cpp) ---------------------------------------
void SetPixel1Channel(RawBitmapData*, uint8_t*, RBColor);
// Gray reads back as an opaque host colour with the gray byte in red, green and blue. The
// two-channel forms store alpha as the inverted top byte.
RBColor GetPixel1Channel(RawBitmapData*, const uint8_t*);
void SetPixel2Channel(RawBitmapData*, uint8_t*, RBColor);
RBColor GetPixel2Channel(RawBitmapData*, const uint8_t*);
// These are the float component access and drawing routines for the 8-bit gray tables, which keep
// gray at the red offset.
void GetPixelComponents1Channel(RawBitmapData*, const uint8_t*, float*, float*, float*, float*, float*);
void SetPixelComponents1Channel(RawBitmapData*, uint8_t*, float, float, float, float, float);
void GetPixelComponents2Channel(RawBitmapData*, const uint8_t*, float*, float*, float*, float*, float*);
void SetPixelComponents2Channel(RawBitmapData*, uint8_t*, float, float, float, float, float);
void DrawPixel1Channel(RawBitmapData*, uint8_t*, const DrawingColor*);
void DrawPixel2Channel(RawBitmapData*, uint8_t*, const DrawingColor*);

// ---- 8-bit RGB: RGB, BGR, RGBX family, RGBA family (rgb8.cpp) -----------------
void SetPixel3Channel(RawBitmapData*, uint8_t*, RBColor);
// These are the 8-bit RGB counterparts used by ThreeChannelOperations and FourChannelOperations.
RBColor GetPixel3Channel(RawBitmapData*, const uint8_t*);
void SetPixel4Channel(RawBitmapData*, uint8_t*, RBColor);
RBColor GetPixel4Channel(RawBitmapData*, const uint8_t*);
void GetPixelComponents3Channel(RawBitmapData*, const uint8_t*, float*, float*, float*, float*, float*);
void SetPixelComponents3Channel(RawBitmapData*, uint8_t*, float, float, float, float, float);
void GetPixelComponents4Channel(RawBitmapData*, const uint8_t*, float*, float*, float*, float*, float*);
void SetPixelComponents4Channel(RawBitmapData*, uint8_t*, float, float, float, float, float);
void DrawPixel3Channel(RawBitmapData*, uint8_t*, const DrawingColor*);
void DrawPixel4Channel(RawBitmapData*, uint8_t*, const DrawingColor*);

// ---- 8-bit CMYK: CMYK, CMYKA (cmyk8.cpp) ------------------------------------------
void SetPixelCMYK(RawBitmapData*, uint8_t*, RBColor);
RBColor GetPixelCMYK(RawBitmapData*, const uint8_t*);
// CMYK fills through its own FillRectCMYK because its tables' draw-pixel slot does nothing.
void FillRectCMYK(RawBitmapData*, const RawRectangle*, RBColor);
void GetPixelComponentsCMYK(RawBitmapData*, const uint8_t*, float*, float*, float*, float*, float*);
void SetPixelComponentsCMYK(RawBitmapData*, uint8_t*, float, float, float, float, float);
void GetPixelComponentsCMYKA(RawBitmapData*, const uint8_t*, float*, float*, float*, float*, float*);
void SetPixelComponentsCMYKA(RawBitmapData*, uint8_t*, float, float, float, float, float);

// ---- 16-bit gray: gg, ggAA (gray16.cpp) ---------------------------------------------
void GetPixelComponents1Channel16(RawBitmapData*, const uint8_t*, float*, float*, float*, float*, float*);
void SetPixelComponents1Channel16(RawBitmapData*, uint8_t*, float, float, float, float, float);
void GetPixelComponents2Channel16(RawBitmapData*, const uint8_t*, float*, float*, float*, float*, float*);
void SetPixelComponents2Channel16(RawBitmapData*, uint8_t*, float, float, float, float, float);
// These are the draw-pixel slots of OneChannelOperations16 and TwoChannelOperations16. Those
// tables use the no-operations for host colour get and set.
void DrawPixel1Channel6(RawBitmapData*, uint8_t*, const DrawingColor*);
void DrawPixel2Channel6(RawBitmapData*, uint8_t*, const DrawingColor*);

// ---- 16-bit RGB: RRGGBB, RRGGBBAA (rgb16.cpp) ------------------------------------------
void GetPixelComponents3Channel16(RawBitmapData*, const uint8_t*, float*, float*, float*, float*, float*);
void SetPixelComponents3Channel16(RawBitmapData*, uint8_t*, float, float, float, float, float);
void GetPixelComponents4Channel16(RawBitmapData*, const uint8_t*, float*, float*, float*, float*, float*);
void SetPixelComponents4Channel16(RawBitmapData*, uint8_t*, float, float, float, float, float);
// The 16-bit RGB(A) draw-pixel routines: "Channel6" (for 16) is their fixed name; keep it.
void DrawPixel3Channel6(RawBitmapData*, uint8_t*, const DrawingColor*);
void DrawPixel4Channel6(RawBitmapData*, uint8_t*, const DrawingColor*);

// ---- 16-bit CMYK: CCMMYYKK, CCMMYYKKAA (cmyk16.cpp) --------------------------------------
void GetPixelComponentsCMYK16(RawBitmapData*, const uint8_t*, float*, float*, float*, float*, float*);
// 16-bit CMYK samples are reached only through these float component routines; its tables use the
// no-operations for host colour access and fills.
void SetPixelComponentsCMYK16(RawBitmapData*, uint8_t*, float, float, float, float, float);
void GetPixelComponentsCMYKA16(RawBitmapData*, const uint8_t*, float*, float*, float*, float*, float*);
void SetPixelComponentsCMYKA16(RawBitmapData*, uint8_t*, float, float, float, float, float);

// ---- 32-bit float RGB: RGBf (rgbf.cpp) ---------------------------------------------------
void GetPixelComponentsFloat(RawBitmapData*, const uint8_t*, float*, float*, float*, float*, float*);
void SetPixelComponentsFloat(RawBitmapData*, uint8_t*, float, float, float, float, float);

// ---- row copiers into 8-bit RGB and RGBA receivers ---------------------------------------
#define ROW_COPIER(name)                                                                        \
    void name(RawBitmapData* destination, uint8_t* destinationRun, const RawBitmapData* source, \
              const uint8_t* sourceRun, int32_t count)
// Each copier writes count pixels from the source run into the destination run, stepping each by
// its own bitmap's PixelBytes. The gray copiers put gray in the destination's first three channel
// offsets. Their ToRGBA forms also set or merge destination alpha.
ROW_COPIER(CopyPixelRow_gToRGB);
ROW_COPIER(CopyPixelRow_gToRGBA);
ROW_COPIER(CopyPixelRow_gAToRGB);
ROW_COPIER(CopyPixelRow_gAToRGBA);
ROW_COPIER(CopyPixelRow_RGBToRGB);
ROW_COPIER(CopyPixelRow_RGBToRGBA);
ROW_COPIER(CopyPixelRow_RGBAToRGB);
ROW_COPIER(CopyPixelRow_RGBAToRGBA);
ROW_COPIER(CopyPixelRow_RGB16ToRGB);
ROW_COPIER(CopyPixelRow_RGB16ToRGBA);
ROW_COPIER(CopyPixelRow_RGBA16ToRGB);
ROW_COPIER(CopyPixelRow_RGBA16ToRGBA);
ROW_COPIER(CopyPixelRow_g16ToRGB);
ROW_COPIER(CopyPixelRow_g16ToRGBA);
ROW_COPIER(CopyPixelRow_gA16ToRGB);
ROW_COPIER(CopyPixelRow_gA16ToRGBA);
ROW_COPIER(CopyPixelRow_RGBfToRGB);
ROW_COPIER(CopyPixelRow_RGBfToRGBA);
#undef ROW_COPIER

// ---- Convert: depth steps (convert_depth.cpp) and layout steps (by source family) -------
// A depth step writes `channels` samples of one source pixel at the target
// depth into the scratch pixel; a layout step writes one target pixel.
typedef void (*DepthStep)(const uint8_t* source, const uint8_t* sourceOffsets, int channels, uint8_t* scratch,
                          const uint8_t* scratchOffsets);
// The offsets arrays give each canonical channel's byte position in the pixel, so one step serves
// every channel order. Channel 0 is gray in gray layouts, and channel 3 is alpha in RGBA targets.
typedef void (*LayoutStep)(uint8_t* target, const uint8_t* targetOffsets, const uint8_t* input,
                           const uint8_t* inputOffsets);

#define DEPTH_STEP(name)                                                                           \
    void name(const uint8_t* source, const uint8_t* sourceOffsets, int channels, uint8_t* scratch, \
              const uint8_t* scratchOffsets)
// Depth steps between 8-bit, 16-bit and 32-bit float samples, named source depth then target
// depth.
DEPTH_STEP(PreMapper16To8);
DEPTH_STEP(PreMapper8To16);
DEPTH_STEP(PreMapper32fTo8);
DEPTH_STEP(PreMapper8To32f);
DEPTH_STEP(PreMapper32fTo16);
DEPTH_STEP(PreMapper16To32f);
#undef DEPTH_STEP

// Declares each step with exactly the LayoutStep signature, so every name below fits a LayoutStep
// pointer.
#define LAYOUT_STEP(name) \
    void name(uint8_t* target, const uint8_t* targetOffsets, const uint8_t* input, const uint8_t* inputOffsets)
LAYOUT_STEP(PixelConverterRGB8ToRGB8);
LAYOUT_STEP(PixelConverterRGB8ToRGBA);
LAYOUT_STEP(PixelConverterRGBA8ToRGB);
LAYOUT_STEP(PixelConverterRGBA8ToRGBA8);
// layout_steps.h has templates for these cases. RGBToG takes the truncated average, so (10 + 20 +
// 31) / 3 = 20. RGBAToG weights that average by (alpha + 1) >> bits, so 8-bit 200 stays 200 at
// alpha 255 and becomes 0 at alpha 0.
LAYOUT_STEP(PixelConverterRGB8ToG8);
LAYOUT_STEP(PixelConverterRGB8ToGA8);
LAYOUT_STEP(PixelConverterRGBA8ToG8);
LAYOUT_STEP(PixelConverterRGBA8ToGA8);
LAYOUT_STEP(PixelConverterG8ToRGB8);
LAYOUT_STEP(PixelConverterGA8ToRGB8);
LAYOUT_STEP(PixelConverterG8ToRGBA8);
LAYOUT_STEP(PixelConverterGA8ToRGBA8);
// layout_steps.h's AddOpaqueAlpha writes maximum alpha after the colour channels. Its DropAlpha
// composites the colour channels over black using the alpha that follows them.
LAYOUT_STEP(PixelConverterCMYK8ToCMYKA8);
LAYOUT_STEP(PixelConverterCMYKA8ToCMYK8);
LAYOUT_STEP(PixelConverterRGB16ToRGB16);
LAYOUT_STEP(PixelConverterRGB16ToRGBA16);
LAYOUT_STEP(PixelConverterRGBA16ToRGB16);
LAYOUT_STEP(PixelConverterRGBA16ToRGBA16);
LAYOUT_STEP(PixelConverterRGB16ToG16);
LAYOUT_STEP(PixelConverterRGB16ToGA16);
LAYOUT_STEP(PixelConverterRGBA16ToG16);
LAYOUT_STEP(PixelConverterRGBA16ToGA16);
LAYOUT_STEP(PixelConverterG16ToRGB16);
LAYOUT_STEP(PixelConverterGA16ToRGB16);
LAYOUT_STEP(PixelConverterG16ToRGBA16);
LAYOUT_STEP(PixelConverterGA16ToRGBA16);
LAYOUT_STEP(PixelConverterCMYK16ToCMYKA16);
LAYOUT_STEP(PixelConverterCMYKA16ToCMYK16);
LAYOUT_STEP(PixelConverterGToRGBA32f);
LAYOUT_STEP(PixelConverterGAToRGBA32f);
LAYOUT_STEP(PixelConverterRGBToRGBA32f);
LAYOUT_STEP(PixelConverterRGBAToRGBA32f);
#undef LAYOUT_STEP

// ---- the thirteen operation tables (operation_tables.cpp) --------------------------------
extern const RawBitmapOperations OneChannelOperations;
extern const RawBitmapOperations TwoChannelOperations;
extern const RawBitmapOperations ThreeChannelOperations;
extern const RawBitmapOperations FourChannelOperations;
extern const RawBitmapOperations CMYKOperations;
extern const RawBitmapOperations CMYKOperationsA;
extern const RawBitmapOperations CMYK16Operations;
extern const RawBitmapOperations CMYKA16Operations;
extern const RawBitmapOperations ThreeChannelOperations16;
extern const RawBitmapOperations FourChannelOperations16;
extern const RawBitmapOperations OneChannelOperations16;
extern const RawBitmapOperations TwoChannelOperations16;
extern const RawBitmapOperations FloatOperations;

#endif
