// Sample access and the arithmetic rules every per-layout routine shares.
#ifndef CORE_PIXEL_MATH_H
#define CORE_PIXEL_MATH_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/raw_bitmap.h"

template <typename Sample>
struct SampleTraits;

template <>
struct SampleTraits<uint8_t> {
    static constexpr float kMax = 255.0f;
    static constexpr uint32_t kMaxInt = 255;
};

template <>
struct SampleTraits<uint16_t> {
    static constexpr float kMax = 65535.0f;
    static constexpr uint32_t kMaxInt = 65535;
};

// Samples may sit at any byte position (rows of odd length), so they are
// read and written bytewise.
template <typename Sample>
inline Sample LoadSample(const uint8_t* p) {
    Sample v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename Sample>
inline void StoreSample(uint8_t* p, Sample v) {
    std::memcpy(p, &v, sizeof v);
}

// Truncation toward zero to a 32-bit integer. A value that no 32-bit integer
// holds (NaN included) gives the integer-indefinite value 0x80000000, as the
// processor's own conversion does, so its low 8 and 16 bits are 0.
inline int32_t TruncateToInt32(float v) {
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline int32_t TruncateToInt32(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Float component to a stored sample: scale, truncate, keep the low bits.
// Out-of-range components wrap (1.5 at 8 bits stores 126).
template <typename Sample>
inline Sample FloatToSample(float v) {
    return static_cast<Sample>(static_cast<uint32_t>(TruncateToInt32(v * SampleTraits<Sample>::kMax)));
}

template <typename Sample>
inline float SampleToFloat(Sample v) {
    return static_cast<float>(v) / SampleTraits<Sample>::kMax;
}

// The alpha that a layer of alpha s over a receiver alpha d leaves,
// trunc((d + s - d*s) * max), computed exactly so opaque over anything stays opaque.
template <typename Sample>
inline Sample UnionAlpha(uint32_t d, uint32_t s) {
    constexpr uint64_t kMax = SampleTraits<Sample>::kMaxInt;
    return static_cast<Sample>((kMax * (uint64_t{d} + s) - uint64_t{d} * s) / kMax);
}

// Row-copier blend of an 8-bit receiver sample with a source sample of alpha
// a: trunc((S * a + (255 - a) * D) / 255.0); left alone when a is 0.
inline void BlendSample8(uint8_t* d, uint32_t s, uint32_t a) {
    if (a != 0) *d = static_cast<uint8_t>((s * a + (255 - a) * *d) / 255.0);
}

// Rounds half away from zero and clamps to 0..255.
inline uint8_t FloatToByteRounded(float v) {
    if (!(v > 0.0f)) return 0;
    float scaled = std::round(v * 255.0f);
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// Pixel address of (x, y) inside a valid record.
inline uint8_t* PixelAddress(const RawBitmapData* b, RBInteger x, RBInteger y) {
    return b->pixels + y * b->RowBytes + x * b->PixelBytes;
}

// Whether two bitmaps' pixel memory overlaps (one bitmap, or two over one
// block): work that reads one while writing the other must then go in order.
inline bool SharePixels(const RawBitmapData* a, const RawBitmapData* b) {
    const auto begin = [](const RawBitmapData* r) { return reinterpret_cast<uintptr_t>(r->pixels); };
    const auto end = [](const RawBitmapData* r) {
        return reinterpret_cast<uintptr_t>(r->pixels) + uintptr_t(r->RowBytes) * uintptr_t(r->Height);
    };
    return begin(a) < end(b) && begin(b) < end(a);
}

inline bool InsideBitmap(const RawBitmapData* b, RBInteger x, RBInteger y) {
    return b->IsValid && x >= 0 && y >= 0 && x < b->Width && y < b->Height;
}

// The components of the component routines, in argument order r, g, b, k, a.
enum Component { kR = 0, kG = 1, kB = 2, kK = 3, kA = 4 };

// Reads the listed components from canonical channels 0, 1, 2, ... in order;
// the other outputs keep the caller's values.
template <typename Sample, Component... Components>
inline void GetComponents(const RawBitmapData* b, const uint8_t* pixel, float* r, float* g, float* bl, float* k,
                          float* a) {
    float* out[5] = {r, g, bl, k, a};
    int channel = 0;
    ((*out[Components] = SampleToFloat(LoadSample<Sample>(pixel + b->channelOffsets[channel++]))), ...);
}

template <typename Sample, Component... Components>
inline void SetComponents(const RawBitmapData* b, uint8_t* pixel, float r, float g, float bl, float k, float a) {
    const float in[5] = {r, g, bl, k, a};
    int channel = 0;
    (StoreSample<Sample>(pixel + b->channelOffsets[channel++], FloatToSample<Sample>(in[Components])), ...);
}

// Blends the drawing colour over a pixel without alpha: each colour channel
// becomes (source * A + (1 - A) * d) * max.
template <typename Sample, int ColourChannels>
inline void DrawOverOpaque(const RawBitmapData* b, uint8_t* pixel, const DrawingColor* c) {
    const uint8_t offsets[3] = {b->redOffset, b->greenOffset, b->blueOffset};
    const float source[3] = {c->red, c->green, c->blue};
    const float A = c->alpha;
    for (int i = 0; i < ColourChannels; ++i) {
        float d = SampleToFloat(LoadSample<Sample>(pixel + offsets[i]));
        StoreSample<Sample>(pixel + offsets[i], FloatToSample<Sample>(source[i] * A + (1.0f - A) * d));
    }
}

// The "over" operator on a pixel with alpha. A transparent colour over a
// transparent pixel divides 0 by 0; the colour channels are then stored as 0.
template <typename Sample, int ColourChannels>
inline void DrawOverAlpha(const RawBitmapData* b, uint8_t* pixel, const DrawingColor* c) {
    const uint8_t offsets[3] = {b->redOffset, b->greenOffset, b->blueOffset};
    const float source[3] = {c->red, c->green, c->blue};
    const float A = c->alpha;
    const float dA = SampleToFloat(LoadSample<Sample>(pixel + b->alphaOffset));
    const float e = dA * (1.0f - A);
    const float f = A + e;
    for (int i = 0; i < ColourChannels; ++i) {
        float d = SampleToFloat(LoadSample<Sample>(pixel + offsets[i]));
        StoreSample<Sample>(pixel + offsets[i], FloatToSample<Sample>((A * source[i] + e * d) / f));
    }
    StoreSample<Sample>(pixel + b->alphaOffset, FloatToSample<Sample>(f));
}

#endif
