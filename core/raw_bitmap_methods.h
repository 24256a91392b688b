// Routines behind RawBitmap's host methods, by the files that hold them.
#ifndef CORE_RAW_BITMAP_METHODS_H
#define CORE_RAW_BITMAP_METHODS_H

#include "glue/plugin_api.h"

// raw_bitmap_properties.cpp: the property getters
RBInteger RawBitmap_Width(REALobject self, intptr_t);
// Each getter receives the instance and an unnamed intptr_t passed by the host. Integer properties
// return RBInteger and Boolean properties return RBBoolean.
RBInteger RawBitmap_Height(REALobject self, intptr_t);
RBInteger RawBitmap_Channels(REALobject self, intptr_t);
RBInteger RawBitmap_RowBytes(REALobject self, intptr_t);
RBInteger RawBitmap_PixelBytes(REALobject self, intptr_t);
RBInteger RawBitmap_ImageFormat(REALobject self, intptr_t);
RBInteger RawBitmap_ColorSpace(REALobject self, intptr_t);
RBInteger RawBitmap_Depth(REALobject self, intptr_t);
RBBoolean RawBitmap_HasAlphaChannel(REALobject self, intptr_t);
RBBoolean RawBitmap_IsValid(REALobject self, intptr_t);
RBBoolean RawBitmap_Premultiplied(REALobject self, intptr_t);
// The returned block carries a reference that the caller owns.
REALobject RawBitmap_MemoryBlock(REALobject self, intptr_t);

// raw_bitmap_pixels.cpp
void RawBitmap_DrawPixel(REALobject self, RBInteger x, RBInteger y, RBColor value);
// This pair serves as the getter and setter of Pixel; a read outside the bitmap returns 0.
RBColor RawBitmap_Pixel(REALobject self, RBInteger x, RBInteger y);
void RawBitmap_SetPixel(REALobject self, RBInteger x, RBInteger y, RBColor value);
uint8_t RawBitmap_PixelAlpha(REALobject self, RBInteger x, RBInteger y);
void RawBitmap_SetPixelAlpha(REALobject self, RBInteger x, RBInteger y, uint8_t value);
// The ByRef outputs arrive as float pointers and are written only when the pixel exists.
void RawBitmap_GetPixelComponents(REALobject self, RBInteger x, RBInteger y, float* r, float* g, float* b, float* k,
                                  float* a);
void RawBitmap_SetPixelComponents(REALobject self, RBInteger x, RBInteger y, float r, float g, float b, float k,
                                  float a);
// This does nothing unless the bitmap is valid.
void RawBitmap_Unpremultiply(REALobject self);

// convert.cpp
REALobject RawBitmap_Convert(REALobject self, RBInteger imageFormat);

// draw_bitmap.cpp, clone_crop.cpp
void RawBitmap_DrawBitmap(REALobject self, REALobject source, RBInteger x, RBInteger y);
// Declared to the host as returning a RawBitmap.
REALobject RawBitmap_Clone(REALobject self, RBBoolean addAlphaChannel);
REALobject RawBitmap_Crop(REALobject self, RBInteger x, RBInteger y, RBInteger width, RBInteger height);

// draw_shapes.cpp, draw_line.cpp, draw_ellipse.cpp
void RawBitmap_FillRect(REALobject self, RBInteger x, RBInteger y, RBInteger width, RBInteger height,
                        RBColor fillColor);
// The uint8_t alpha matches the UInt8 in the declaration text.
void RawBitmap_FillRectAlpha(REALobject self, RBInteger x, RBInteger y, RBInteger width, RBInteger height,
                             uint8_t alpha);
void RawBitmap_DrawRect(REALobject self, RBInteger x, RBInteger y, RBInteger width, RBInteger height,
                        RBColor drawColor);
void RawBitmap_DrawLine(REALobject self, RBInteger x1, RBInteger y1, RBInteger x2, RBInteger y2, RBColor lineColor);
void RawBitmap_DrawLineAntialiased(REALobject self, RBInteger x1, RBInteger y1, RBInteger x2, RBInteger y2,
                                   RBColor lineColor);
void RawBitmap_DrawEllipse(REALobject self, RBInteger x, RBInteger y, RBInteger width, RBInteger height,
                           RBColor drawColor, RBBoolean antialias);

// flood_fill.cpp, fill.cpp
void RawBitmap_FloodFill(REALobject self, RBInteger x, RBInteger y, float tolerance, REALobject colorValue,
                         RBBoolean diagonal);
// expandMask defaults to nil in the declaration text, so the routine must accept null.
REALobject RawBitmap_GenerateFloodFillMask(REALobject self, RBInteger x, RBInteger y, float tolerance,
                                           RBBoolean diagonal, REALobject expandMask);
// colorValue is a host object of VantorelColors.RGBColor, and mask may be null when the default is
// used.
void RawBitmap_Fill(REALobject self, REALobject colorValue, REALobject mask);

#endif
