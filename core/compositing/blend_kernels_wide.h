// DrawBitmap's vector blend (and Convert's removal of alpha and gray average) compiled for wider vectors (AVX2, 32
// bytes), in a file of its own built for that instruction set; used only when the processor has it (gWideVectors).
#ifndef CORE_BLEND_KERNELS_WIDE_H
#define CORE_BLEND_KERNELS_WIDE_H

#include "core/raw_bitmap.h"

// Blends whole vectors of pixels of `Source` (a four-byte layout with alpha)
// onto `Receiver` (an 8-bit RGB layout); answers the pixels done. Defined
// for every such pair when the wide kernels are built (RAWBITMAP_WIDE_VECTORS).
template <typename Source, typename Receiver>
RBInteger WideBlendRow(const uint8_t* in, uint8_t* out, RBInteger count);

// Convert's removal of alpha from `Source` into the three-byte `Target`
// (RGB, BGR), whole vectors of pixels; answers the pixels done.
template <typename Source, typename Target>
RBInteger WideDropAlphaRow(const uint8_t* in, uint8_t* out, RBInteger count);

// Convert's gray average of a three-byte 8-bit RGB layout into g, whole
// vectors of pixels; answers the pixels done.
RBInteger WideAverageRow(const uint8_t* in, uint8_t* out, RBInteger count);

#endif
