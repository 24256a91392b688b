// 32-bit float RGB: RGBf. Components are copied unchanged; there is no alpha.
#include "core/layouts/layout_steps.h"
#include "core/layouts/pixel_routines.h"
#include "core/pixel_math.h"

// Reads three floats at channel offsets 0 to 2 without scaling; the k and a outputs are neither
// read nor written.
void GetPixelComponentsFloat(RawBitmapData* b, const uint8_t* p, float* r, float* g, float* bl, float*, float*) {
    float* out[3] = {r, g, bl};
    for (int c = 0; c < 3; ++c) *out[c] = LoadSample<float>(p + b->channelOffsets[c]);
}

// Stores r, g and bl as given, so values outside 0..1 are kept; k and a are ignored.
void SetPixelComponentsFloat(RawBitmapData* b, uint8_t* p, float r, float g, float bl, float, float) {
    const float in[3] = {r, g, bl};
    for (int c = 0; c < 3; ++c) StoreSample<float>(p + b->channelOffsets[c], in[c]);
}

// ---- row copiers: f * 255 rounded half away from zero, clamped ------------------------

namespace {

template <bool WithAlpha>
void CopyRGBf(RawBitmapData* dst, uint8_t* out, const RawBitmapData* src, const uint8_t* in, int32_t count) {
    const uint8_t* o = dst->channelOffsets;
    const uint8_t offsets[3] = {src->redOffset, src->greenOffset, src->blueOffset};
    for (int32_t i = 0; i < count; ++i, in += src->PixelBytes, out += dst->PixelBytes) {
        // FloatToByteRounded maps 0.5 to round(127.5) = 128, anything not above 0 (NaN included)
        // to 0, and anything at or above 1 to 255.
        for (int c = 0; c < 3; ++c) out[o[c]] = FloatToByteRounded(LoadSample<float>(in + offsets[c]));
        if constexpr (WithAlpha) out[dst->alphaOffset] = 255;
    }
}

// Float samples copied to the RGBf target, alpha dropped.
template <int Gray>
void ToRGBf(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    // With Gray set, input offset 0 is read for all three targets, spreading one grey float over
    // red, green and blue. Otherwise input channels 0 to 2 go to them in order. Input alpha is
    // never read.
    for (int c = 0; c < 3; ++c) StoreSample<float>(t + to[c], LoadSample<float>(in + io[Gray ? 0 : c]));
}

}  // namespace

void CopyPixelRow_RGBfToRGB(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyRGBf<false>(d, out, s, in, n);
}
void CopyPixelRow_RGBfToRGBA(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyRGBf<true>(d, out, s, in, n);
}

// ---- Convert layout steps into RGBf ------------------------------------------------------

void PixelConverterGToRGBA32f(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    // The G and GA converters share one instantiation because only the grey sample is read.
    ToRGBf<1>(t, to, in, io);
}
void PixelConverterGAToRGBA32f(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ToRGBf<1>(t, to, in, io);
}
void PixelConverterRGBToRGBA32f(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ToRGBf<0>(t, to, in, io);
}
void PixelConverterRGBAToRGBA32f(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ToRGBf<0>(t, to, in, io);
}
