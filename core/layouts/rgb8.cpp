// 8-bit RGB layouts: RGB, BGR, the padded RGBX family and the RGBA family.
// Padding bytes are never read or written.
#include "core/layouts/layout_steps.h"
#include "core/layouts/pixel_routines.h"
#include "core/pixel_math.h"

// ---- pixel operations --------------------------------------------------------

void SetPixel3Channel(RawBitmapData* b, uint8_t* pixel, RBColor color) {
    // The packed colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so
    // 0xFF8000 stores 255, 128 and 0; the top byte is not used here.
    pixel[b->redOffset] = static_cast<uint8_t>(color >> 16);
    pixel[b->greenOffset] = static_cast<uint8_t>(color >> 8);
    pixel[b->blueOffset] = static_cast<uint8_t>(color);
}

RBColor GetPixel3Channel(RawBitmapData* b, const uint8_t* pixel) {
    // Rebuilds the colour as 0x00RRGGBB, so the top byte is always 0.
    return static_cast<RBColor>(pixel[b->redOffset]) << 16 | static_cast<RBColor>(pixel[b->greenOffset]) << 8 |
           pixel[b->blueOffset];
}

void SetPixel4Channel(RawBitmapData* b, uint8_t* pixel, RBColor color) {
    SetPixel3Channel(b, pixel, color);
    // The top byte is stored inverted: a top byte of 0 writes alpha 255, and a top byte of 255
    // writes alpha 0.
    pixel[b->alphaOffset] = static_cast<uint8_t>(255 - (color >> 24));
}

RBColor GetPixel4Channel(RawBitmapData* b, const uint8_t* pixel) {
    // Reverses the same inversion, so alpha 255 comes back as top byte 0 and a colour set by
    // SetPixel4Channel reads back unchanged.
    return GetPixel3Channel(b, pixel) | static_cast<RBColor>(255 - pixel[b->alphaOffset]) << 24;
}

void GetPixelComponents3Channel(RawBitmapData* b, const uint8_t* p, float* r, float* g, float* bl, float* k, float* a) {
    // Channels 0 to 2 are read as byte / 255. The four-channel versions below add channel 3 as a,
    // and the setters store trunc(v * 255) in the low 8 bits.
    GetComponents<uint8_t, kR, kG, kB>(b, p, r, g, bl, k, a);
}
void SetPixelComponents3Channel(RawBitmapData* b, uint8_t* p, float r, float g, float bl, float k, float a) {
    SetComponents<uint8_t, kR, kG, kB>(b, p, r, g, bl, k, a);
}
void GetPixelComponents4Channel(RawBitmapData* b, const uint8_t* p, float* r, float* g, float* bl, float* k, float* a) {
    GetComponents<uint8_t, kR, kG, kB, kA>(b, p, r, g, bl, k, a);
}
void SetPixelComponents4Channel(RawBitmapData* b, uint8_t* p, float r, float g, float bl, float k, float a) {
    SetComponents<uint8_t, kR, kG, kB, kA>(b, p, r, g, bl, k, a);
}

// Blends the drawing colour into the bytes at the colour offsets; DrawPixel4Channel also combines
// with the alpha byte and rewrites it.
void DrawPixel3Channel(RawBitmapData* b, uint8_t* pixel, const DrawingColor* c) {
    DrawOverOpaque<uint8_t, 3>(b, pixel, c);
}
void DrawPixel4Channel(RawBitmapData* b, uint8_t* pixel, const DrawingColor* c) {
    DrawOverAlpha<uint8_t, 3>(b, pixel, c);
}

// ---- row copiers -------------------------------------------------------------

namespace {

template <bool WithAlpha>
void CopyRGB(RawBitmapData* dst, uint8_t* out, const RawBitmapData* src, const uint8_t* in, int32_t count) {
    const uint8_t* o = dst->channelOffsets;
    const uint8_t r = src->redOffset, g = src->greenOffset, b = src->blueOffset;
    // Bytes are copied without scaling. Reading through the source colour offsets and writing
    // through the destination channel offsets reorders channels, for example BGR into RGB.
    for (int32_t i = 0; i < count; ++i, in += src->PixelBytes, out += dst->PixelBytes) {
        out[o[0]] = in[r];
        out[o[1]] = in[g];
        out[o[2]] = in[b];
        // The source has no alpha, so the destination is made opaque.
        if constexpr (WithAlpha) out[dst->alphaOffset] = 255;
    }
}

template <bool WithAlpha>
void CopyRGBA(RawBitmapData* dst, uint8_t* out, const RawBitmapData* src, const uint8_t* in, int32_t count) {
    const uint8_t* o = dst->channelOffsets;
    const uint8_t r = src->redOffset, g = src->greenOffset, b = src->blueOffset, alpha = src->alphaOffset;
    for (int32_t i = 0; i < count; ++i, in += src->PixelBytes, out += dst->PixelBytes) {
        // Each colour byte is blended with weight a: a = 255 copies the source byte exactly, and a
        // = 0 leaves the destination byte as it was.
        const uint32_t a = in[alpha];
        BlendSample8(&out[o[0]], in[r], a);
        BlendSample8(&out[o[1]], in[g], a);
        BlendSample8(&out[o[2]], in[b], a);
        // Destination alpha becomes the union of both alphas: d = 128 and a = 128 give (255 * 256
        // - 16384) / 255, which truncates to 191, and a = 0 leaves d unchanged.
        if constexpr (WithAlpha) out[dst->alphaOffset] = UnionAlpha<uint8_t>(out[dst->alphaOffset], a);
    }
}

}  // namespace

void CopyPixelRow_RGBToRGB(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyRGB<false>(d, out, s, in, n);
}
void CopyPixelRow_RGBToRGBA(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyRGB<true>(d, out, s, in, n);
}
void CopyPixelRow_RGBAToRGB(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyRGBA<false>(d, out, s, in, n);
}
void CopyPixelRow_RGBAToRGBA(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyRGBA<true>(d, out, s, in, n);
}

// ---- Convert layout steps from RGB sources (8-bit) ------------------------------------

namespace ls = layout_steps;

// These wrappers pass the target and input pixels, with their offset tables, to layout_steps
// templates built for 8-bit samples.
void PixelConverterRGB8ToRGB8(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::Copy<uint8_t, 3>(t, to, in, io);
}
void PixelConverterRGB8ToRGBA(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::AddOpaqueAlpha<uint8_t, 3>(t, to, in, io);
}
void PixelConverterRGBA8ToRGB(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::DropAlpha<uint8_t, 3>(t, to, in, io);
}
void PixelConverterRGBA8ToRGBA8(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::Copy<uint8_t, 4>(t, to, in, io);
}
void PixelConverterRGB8ToG8(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::RGBToG<uint8_t>(t, to, in, io);
}
void PixelConverterRGB8ToGA8(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::RGBToGA<uint8_t>(t, to, in, io);
}
void PixelConverterRGBA8ToG8(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::RGBAToG<uint8_t>(t, to, in, io);
}
void PixelConverterRGBA8ToGA8(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::RGBAToGA<uint8_t>(t, to, in, io);
}
