// What the fill operations need of a bitmap's layout: the fill pixel and
// drawing colour made from an RGBColor, the reference pixel of a seed, and
// the comparison of a pixel with that reference.
#ifndef CORE_PIXEL_COMPARE_H
#define CORE_PIXEL_COMPARE_H

#include "colors/color_classes.h"
#include "core/raw_bitmap.h"

// Distance of a pixel from the reference, 0.0 (identical) to 1.0.
typedef double (*ComparePixelProc)(const RawBitmapData* bitmap, const uint8_t* pixel, const uint8_t* reference);

// The comparison routine of the bitmap's layout, or null for CMYK and float layouts.
ComparePixelProc ChooseComparePixel(const RawBitmapData* bitmap);

// The seed pixel with its colour samples premultiplied by its alpha (when
// the layout has alpha), as the comparison routines expect it.
void GetReferencePixel(const RawBitmapData* bitmap, const uint8_t* seed, uint8_t reference[10]);

// One pixel of the bitmap's layout in the colour, and the colour as a drawing
// colour; false for CMYK and float layouts.
bool CreateFillPixelForBitmap(const RawBitmapData* bitmap, const RGBColorData* color, uint8_t pixel[10],
                              DrawingColor* drawing);

#endif
