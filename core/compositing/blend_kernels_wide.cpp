// The vector blend for 32-byte vectors. This file alone is compiled for
// AVX2; it defines nothing but the kernels, and includes no header whose
// inline functions other files share, so no AVX2 code can stand in for
// baseline code elsewhere.
#include "core/compositing/blend_kernels_wide.h"

#include "core/compositing/blend_kernels.h"
#include "core/layout_constants.h"

template <typename Source, typename Receiver>
RBInteger WideBlendRow(const uint8_t* in, uint8_t* out, RBInteger count) {
    return blend_kernels::BlendRow<32, Source, Receiver>(in, out, count);
}

template <typename Source, typename Target>
RBInteger WideDropAlphaRow(const uint8_t* in, uint8_t* out, RBInteger count) {
    return blend_kernels::DropAlphaRow<32, Source, Target>(in, out, count);
}

RBInteger WideAverageRow(const uint8_t* in, uint8_t* out, RBInteger count) {
    return blend_kernels::AverageRow<32>(in, out, count);
}

using namespace layout_constants;

// Every four-byte source with alpha onto every 8-bit RGB receiver.
#define RAWBITMAP_WIDE_ROW(S, R) template RBInteger WideBlendRow<S, R>(const uint8_t*, uint8_t*, RBInteger);
// clang-format off
#define RAWBITMAP_WIDE_ROWS(S) \
    RAWBITMAP_WIDE_ROW(S, RGB)  RAWBITMAP_WIDE_ROW(S, BGR)  \
    RAWBITMAP_WIDE_ROW(S, RGBX) RAWBITMAP_WIDE_ROW(S, XRGB) \
    RAWBITMAP_WIDE_ROW(S, BGRX) RAWBITMAP_WIDE_ROW(S, XBGR) \
    RAWBITMAP_WIDE_ROW(S, RGBA) RAWBITMAP_WIDE_ROW(S, ARGB) \
    RAWBITMAP_WIDE_ROW(S, BGRA) RAWBITMAP_WIDE_ROW(S, ABGR)
// clang-format on
RAWBITMAP_WIDE_ROWS(RGBA)
RAWBITMAP_WIDE_ROWS(ARGB)
RAWBITMAP_WIDE_ROWS(BGRA)
RAWBITMAP_WIDE_ROWS(ABGR)

#define RAWBITMAP_WIDE_DROP(S)                                                        \
    template RBInteger WideDropAlphaRow<S, RGB>(const uint8_t*, uint8_t*, RBInteger); \
    template RBInteger WideDropAlphaRow<S, BGR>(const uint8_t*, uint8_t*, RBInteger);
RAWBITMAP_WIDE_DROP(RGBA)
RAWBITMAP_WIDE_DROP(ARGB)
RAWBITMAP_WIDE_DROP(BGRA)
RAWBITMAP_WIDE_DROP(ABGR)
