// Rows of blue, green, red (and alpha) bytes, the pixel order BMP and TGA
// files store, to and from the rows of 8-bit RawBitmaps.
#ifndef CODECSUPPORT_BGR_ROWS_H
#define CODECSUPPORT_BGR_ROWS_H

#include <cstddef>
#include <cstdint>

#include "core/raw_bitmap.h"

// Writes `width` stored pixels to `out` from a row of the bitmap: blue,
// green, red and, when the row routine was chosen with alpha, alpha (3 or 4
// bytes a pixel). Gray layouts repeat their sample three times.
typedef void (*BgrRowProc)(const RawBitmapData* bitmap, const uint8_t* in, uint8_t* out, RBInteger width);

// The routine for the bitmap's layout (an 8-bit layout that is not CMYK),
// chosen once per image: where the layout is one of the known 8-bit ones its
// channel positions are fixed when compiled, else the reference below.
BgrRowProc ChooseBitmapToBgrRow(const RawBitmapData* bitmap, bool alpha);

// The reference: any such layout, through the record's channel offsets.
BgrRowProc ReferenceBitmapToBgrRow(bool alpha);

// Stored blue, green, red (and alpha) pixels of `kBytes` (3 or 4) into the
// red, green, blue (and alpha) bytes of an RGB or RGBA row: the readers'
// common case in one tight loop.
template <size_t kBytes>
inline void BgrToRgbPixels(const uint8_t* __restrict in, uint8_t* __restrict out, size_t pixels) {
    static_assert(kBytes == 3 || kBytes == 4);
    for (size_t x = 0; x < pixels; ++x, in += kBytes, out += kBytes) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if constexpr (kBytes == 4) out[3] = in[3];
    }
}

#endif
