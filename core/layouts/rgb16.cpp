// 16-bit RGB layouts: RRGGBB and RRGGBBAA. Packed host colours do not reach
// them; components, drawing and the row copiers do.
#include "core/layouts/layout_steps.h"
#include "core/layouts/pixel_routines.h"
#include "core/pixel_math.h"

// ---- pixel operations --------------------------------------------------------

void GetPixelComponents3Channel16(RawBitmapData* b, const uint8_t* p, float* r, float* g, float* bl, float* k,
                                  float* a) {
    // Reads canonical channels 0, 1 and 2 into r, g and bl, each divided by 65535 (65535 gives
    // 1.0, 32768 about 0.5); k and a keep the caller's values.
    GetComponents<uint16_t, kR, kG, kB>(b, p, r, g, bl, k, a);
}
void SetPixelComponents3Channel16(RawBitmapData* b, uint8_t* p, float r, float g, float bl, float k, float a) {
    // Stores trunc(v * 65535) in channels 0 to 2 and keeps only the low 16 bits, so a component
    // above 1 wraps rather than clamps; k and a are ignored.
    SetComponents<uint16_t, kR, kG, kB>(b, p, r, g, bl, k, a);
}
void GetPixelComponents4Channel16(RawBitmapData* b, const uint8_t* p, float* r, float* g, float* bl, float* k,
                                  float* a) {
    // Works like the three-channel reader, with a fourth canonical channel read into a.
    GetComponents<uint16_t, kR, kG, kB, kA>(b, p, r, g, bl, k, a);
}
void SetPixelComponents4Channel16(RawBitmapData* b, uint8_t* p, float r, float g, float bl, float k, float a) {
    SetComponents<uint16_t, kR, kG, kB, kA>(b, p, r, g, bl, k, a);
}

// Blends the drawing colour into the red, green and blue samples at the bitmap's colour offsets;
// no alpha sample is read or written.
void DrawPixel3Channel6(RawBitmapData* b, uint8_t* pixel, const DrawingColor* c) {
    DrawOverOpaque<uint16_t, 3>(b, pixel, c);
}
void DrawPixel4Channel6(RawBitmapData* b, uint8_t* pixel, const DrawingColor* c) {
    // Uses the pixel's 16-bit alpha sample in the over operator and writes the combined alpha
    // back.
    DrawOverAlpha<uint16_t, 3>(b, pixel, c);
}

// ---- row copiers -------------------------------------------------------------

namespace {

// Maps a 16-bit sample to 0..255 as a float: 65535 gives 255.0 and 32768 gives about 127.5, which
// callers truncate to 127.
inline float Scaled(const uint8_t* in, uint8_t offset) {
    return static_cast<float>(LoadSample<uint16_t>(in + offset)) / 257.0f;
}

template <bool WithAlpha>
void CopyRGB16(RawBitmapData* dst, uint8_t* out, const RawBitmapData* src, const uint8_t* in, int32_t count) {
    const uint8_t* o = dst->channelOffsets;
    const uint8_t offsets[3] = {src->redOffset, src->greenOffset, src->blueOffset};
    // Each pass steps both pointers by their own pixel size, so source and destination may differ
    // in pixel width and channel order; o[c] is the destination byte for red, green and blue in
    // turn.
    for (int32_t i = 0; i < count; ++i, in += src->PixelBytes, out += dst->PixelBytes) {
        for (int c = 0; c < 3; ++c) out[o[c]] = static_cast<uint8_t>(Scaled(in, offsets[c]));
        // The source has no alpha, so the destination alpha is set opaque.
        if constexpr (WithAlpha) out[dst->alphaOffset] = 255;
    }
}

}  // namespace

void CopyPixelRow_RGB16ToRGB(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyRGB16<false>(d, out, s, in, n);
}
void CopyPixelRow_RGB16ToRGBA(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyRGB16<true>(d, out, s, in, n);
}

// Blends with a = trunc(A16 / 257): trunc(((S16 / 257) * a + (255 - a) * D) / 255.0),
// the scaled source term in single precision.
void CopyPixelRow_RGBA16ToRGB(RawBitmapData* dst, uint8_t* out, const RawBitmapData* src, const uint8_t* in,
                              int32_t count) {
    const uint8_t* o = dst->channelOffsets;
    const uint8_t offsets[3] = {src->redOffset, src->greenOffset, src->blueOffset};
    for (int32_t i = 0; i < count; ++i, in += src->PixelBytes, out += dst->PixelBytes) {
        // Alpha is reduced to 8 bits first, so any A16 below 257, such as 128, gives a = 0 and
        // leaves the destination pixel unchanged.
        const uint32_t a = static_cast<uint32_t>(Scaled(in, src->alphaOffset));
        if (a == 0) continue;
        for (int c = 0; c < 3; ++c) {
            const float term = Scaled(in, offsets[c]) * static_cast<float>(a);
            // At a = 255 the destination term drops out: S16 = 65535 gives 255 * 255 / 255 = 255.
            out[o[c]] = static_cast<uint8_t>((static_cast<double>(term) + (255 - a) * out[o[c]]) / 255.0);
        }
    }
}

// Replaces colour and alpha without blending.
void CopyPixelRow_RGBA16ToRGBA(RawBitmapData* dst, uint8_t* out, const RawBitmapData* src, const uint8_t* in,
                               int32_t count) {
    const uint8_t* o = dst->channelOffsets;
    const uint8_t offsets[3] = {src->redOffset, src->greenOffset, src->blueOffset};
    for (int32_t i = 0; i < count; ++i, in += src->PixelBytes, out += dst->PixelBytes) {
        for (int c = 0; c < 3; ++c) out[o[c]] = static_cast<uint8_t>(Scaled(in, offsets[c]));
        // Alpha is reduced to 8 bits by the same division and overwrites the destination alpha
        // instead of being combined with it.
        out[dst->alphaOffset] = static_cast<uint8_t>(Scaled(in, src->alphaOffset));
    }
}

// ---- Convert layout steps from RGB sources (16-bit) --------------------------------------

namespace ls = layout_steps;

void PixelConverterRGB16ToRGB16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    // These wrappers pass the target pixel and its offsets (t, to) and the input pixel and its
    // offsets (in, io) straight to layout_steps templates built for 16-bit samples.
    ls::Copy<uint16_t, 3>(t, to, in, io);
}
void PixelConverterRGB16ToRGBA16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::AddOpaqueAlpha<uint16_t, 3>(t, to, in, io);
}
void PixelConverterRGBA16ToRGB16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::DropAlpha<uint16_t, 3>(t, to, in, io);
}
void PixelConverterRGBA16ToRGBA16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::Copy<uint16_t, 4>(t, to, in, io);
}
void PixelConverterRGB16ToG16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::RGBToG<uint16_t>(t, to, in, io);
}
void PixelConverterRGB16ToGA16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::RGBToGA<uint16_t>(t, to, in, io);
}
void PixelConverterRGBA16ToG16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::RGBAToG<uint16_t>(t, to, in, io);
}
void PixelConverterRGBA16ToGA16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::RGBAToGA<uint16_t>(t, to, in, io);
}
