// Whole rows of DrawBitmap onto 8-bit RGB receivers from every source that
// has a row copier (8-bit and 16-bit gray and RGB, float RGB): one routine
// per pair of layouts with the channel positions known when it is compiled,
// computing exactly what the source's row copier does.
#ifndef CORE_DRAW_BITMAP_ROWS_H
#define CORE_DRAW_BITMAP_ROWS_H

#include "core/raw_bitmap.h"

typedef void (*DrawBitmapRowProc)(const uint8_t* in, uint8_t* out, RBInteger count);

// The routine for drawing `source` rows onto `receiver`; null when the pair
// has none and the row copier does the work.
DrawBitmapRowProc ChooseDrawBitmapRow(const RawBitmapData* receiver, const RawBitmapData* source);

// Whole rows of DrawBitmap between 8-bit layouts of one colour space other
// than RGB receivers: gray with alpha (gA, Ag) onto g, gA or Ag, CMYKA onto
// CMYK or CMYKA, computing exactly what the general path does. Null for
// other pairs.
DrawBitmapRowProc ChooseSameSpaceRow(const RawBitmapData* receiver, const RawBitmapData* source);

#endif
