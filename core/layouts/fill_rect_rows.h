// Whole rows of FillRect and FillRectAlpha. FillRect: what the draw-pixel routine makes of the colour is
// learnt once per call from scratch pixels, then written row by row.
#ifndef CORE_FILL_RECT_ROWS_H
#define CORE_FILL_RECT_ROWS_H

#include "core/raw_bitmap.h"

// Fills the inclusive rectangle as drawing `color` into every pixel with the
// layout's draw-pixel routine would, when that can be done row by row: an
// opaque colour gives every pixel the same bytes (padding bytes the routine
// leaves alone stay as they are); a translucent colour over an 8-bit layout
// maps each byte through a table (of the byte, or of the byte and the
// pixel's alpha over a large rectangle). False when none of this holds; the
// caller then draws pixel by pixel.
bool FillRectByRows(RawBitmapData* bitmap, const RawRectangle* rect, const DrawingColor& color);

// FillRectAlpha's store of the alpha sample (8-bit, or 16-bit as alpha * 257)
// for layouts with alpha, along whole rows with the pixel size and alpha
// position fixed when compiled. False where the layout is not one of these.
bool FillRectAlphaByRows(RawBitmapData* bitmap, const RawRectangle* rect, uint8_t alpha);

#endif
