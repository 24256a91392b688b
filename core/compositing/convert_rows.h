// Whole rows of Convert for pairs of 8-bit and 16-bit layouts of the gray and
// RGB families: one routine per pair with the channel positions known when
// it is compiled, chosen once per call. Each computes exactly what the depth
// step and layout step of the pair compute pixel by pixel.
#ifndef CORE_CONVERT_ROWS_H
#define CORE_CONVERT_ROWS_H

#include "core/raw_bitmap.h"

typedef void (*ConvertRowProc)(const uint8_t* in, uint8_t* out, RBInteger width);

// The row routine for converting `from` into `to`; null when the pair has none
// (CMYK, float, gray to gray) and the pixel-by-pixel steps do the work.
ConvertRowProc ChooseConvertRow(const RawBitmapData* from, const RawBitmapData* to);

#endif
