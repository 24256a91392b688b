// 8-bit gray layouts: g, gA and Ag. Gray is the red offset (and channel 0);
// a host colour is stored as its red byte and read back as opaque gray.
#include "core/layouts/layout_steps.h"
#include "core/layouts/pixel_routines.h"
#include "core/pixel_math.h"

// ---- pixel operations --------------------------------------------------------

void SetPixel1Channel(RawBitmapData* b, uint8_t* pixel, RBColor color) {
    // Keeps only the red byte of the host colour. 0x00C08040 stores 0xC0; green, blue and the top
    // byte are dropped.
    pixel[b->redOffset] = static_cast<uint8_t>(color >> 16);
}

// Multiplying by 0x010101 copies the gray byte into red, green and blue, so 0xC0 reads back as
// 0x00C0C0C0. The top byte stays 0, which a host colour treats as opaque.
RBColor GetPixel1Channel(RawBitmapData* b, const uint8_t* pixel) { return pixel[b->redOffset] * 0x010101u; }

void SetPixel2Channel(RawBitmapData* b, uint8_t* pixel, RBColor color) {
    pixel[b->redOffset] = static_cast<uint8_t>(color >> 16);
    // The host colour's top byte is inverted alpha: a top byte of 0 stores 255 (opaque), and 0x20
    // stores 0xDF.
    pixel[b->alphaOffset] = static_cast<uint8_t>(255 - (color >> 24));
}

RBColor GetPixel2Channel(RawBitmapData* b, const uint8_t* pixel) {
    // Undoes both stores, so stored alpha 0xDF gives a top byte of 0x20 again.
    return pixel[b->redOffset] * 0x010101u | static_cast<RBColor>(255 - pixel[b->alphaOffset]) << 24;
}

void GetPixelComponents1Channel(RawBitmapData* b, const uint8_t* p, float* r, float* g, float* bl, float* k, float* a) {
    GetComponents<uint8_t, kR>(b, p, r, g, bl, k, a);
}
void SetPixelComponents1Channel(RawBitmapData* b, uint8_t* p, float r, float g, float bl, float k, float a) {
    SetComponents<uint8_t, kR>(b, p, r, g, bl, k, a);
}
void GetPixelComponents2Channel(RawBitmapData* b, const uint8_t* p, float* r, float* g, float* bl, float* k, float* a) {
    GetComponents<uint8_t, kR, kA>(b, p, r, g, bl, k, a);
}
void SetPixelComponents2Channel(RawBitmapData* b, uint8_t* p, float r, float g, float bl, float k, float a) {
    SetComponents<uint8_t, kR, kA>(b, p, r, g, bl, k, a);
}

void DrawPixel1Channel(RawBitmapData* b, uint8_t* pixel, const DrawingColor* c) {
    DrawOverOpaque<uint8_t, 1>(b, pixel, c);
}
void DrawPixel2Channel(RawBitmapData* b, uint8_t* pixel, const DrawingColor* c) {
    // The two-channel form uses the alpha-aware drawing template and the one-channel form the
    // opaque one, both with one colour sample.
    DrawOverAlpha<uint8_t, 1>(b, pixel, c);
}

// ---- row copiers -------------------------------------------------------------

namespace {

// Writes each source gray into the destination's first three channel offsets, so any RGB order
// works. Each run steps by its own PixelBytes, and a count of 0 writes nothing. With alpha, the
// destination becomes opaque (255).
template <bool WithAlpha>
void CopyGray(RawBitmapData* dst, uint8_t* out, const RawBitmapData* src, const uint8_t* in, int32_t count) {
    const uint8_t* o = dst->channelOffsets;
    for (int32_t i = 0; i < count; ++i, in += src->PixelBytes, out += dst->PixelBytes) {
        const uint8_t gray = in[src->redOffset];
        out[o[0]] = out[o[1]] = out[o[2]] = gray;
        if constexpr (WithAlpha) out[dst->alphaOffset] = 255;
    }
}

// Unlike CopyGray, this reads the destination. BlendSample8 blends each of its three colour
// samples toward the source gray by the source alpha. With alpha, UnionAlpha merges the
// destination alpha with the source alpha.
template <bool WithAlpha>
void CopyGrayAlpha(RawBitmapData* dst, uint8_t* out, const RawBitmapData* src, const uint8_t* in, int32_t count) {
    const uint8_t* o = dst->channelOffsets;
    for (int32_t i = 0; i < count; ++i, in += src->PixelBytes, out += dst->PixelBytes) {
        const uint32_t gray = in[src->redOffset];
        const uint32_t a = in[src->alphaOffset];
        for (int c = 0; c < 3; ++c) BlendSample8(&out[o[c]], gray, a);
        if constexpr (WithAlpha) out[dst->alphaOffset] = UnionAlpha<uint8_t>(out[dst->alphaOffset], a);
    }
}

}  // namespace

void CopyPixelRow_gToRGB(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyGray<false>(d, out, s, in, n);
}
void CopyPixelRow_gToRGBA(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyGray<true>(d, out, s, in, n);
}
void CopyPixelRow_gAToRGB(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyGrayAlpha<false>(d, out, s, in, n);
}
void CopyPixelRow_gAToRGBA(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyGrayAlpha<true>(d, out, s, in, n);
}

// ---- Convert layout steps from gray sources (8-bit) ----------------------------------

namespace ls = layout_steps;

void PixelConverterG8ToRGB8(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::GToRGB<uint8_t>(t, to, in, io);
}
void PixelConverterGA8ToRGB8(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    // Composites over black: gray becomes ((alpha + 1) * gray) >> 8. Gray 200 stays 200 at alpha
    // 255, becomes 100 at alpha 127 and becomes 0 at alpha 0.
    ls::GAToRGB<uint8_t>(t, to, in, io);
}
void PixelConverterG8ToRGBA8(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::GToRGBA<uint8_t>(t, to, in, io);
}
void PixelConverterGA8ToRGBA8(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    // Keeps gray unweighted and copies the source alpha (input channel 1) to target channel 3.
    ls::GAToRGBA<uint8_t>(t, to, in, io);
}
