// The depth steps of Convert: each sample of one pixel rescaled to the target
// depth, channel arrangement unchanged. Float components outside 0..1 are
// clamped when they become 8 or 16-bit samples.
#include <cmath>

#include "core/layouts/pixel_routines.h"
#include "core/pixel_math.h"

namespace {

template <typename From, typename To, typename Map>
void MapSamples(const uint8_t* source, const uint8_t* sourceOffsets, int channels, uint8_t* scratch,
                const uint8_t* scratchOffsets, Map map) {
    for (int c = 0; c < channels; ++c)
        StoreSample<To>(scratch + scratchOffsets[c], map(LoadSample<From>(source + sourceOffsets[c])));
}

// f * max in double precision, truncated, clamped to 0..max (NaN gives 0).
template <typename To>
To FloatToClampedSample(float f) {
    const double scaled = static_cast<double>(f) * SampleTraits<To>::kMaxInt;
    if (!(scaled > 0.0)) return 0;
    if (scaled >= SampleTraits<To>::kMaxInt) return static_cast<To>(SampleTraits<To>::kMaxInt);
    return static_cast<To>(scaled);
}

}  // namespace

void PreMapper16To8(const uint8_t* s, const uint8_t* so, int n, uint8_t* t, const uint8_t* to) {
    MapSamples<uint16_t, uint8_t>(s, so, n, t, to, [](uint16_t v) { return static_cast<uint8_t>(v / 257.0); });
}
void PreMapper8To16(const uint8_t* s, const uint8_t* so, int n, uint8_t* t, const uint8_t* to) {
    MapSamples<uint8_t, uint16_t>(s, so, n, t, to, [](uint8_t v) { return static_cast<uint16_t>(v * 257); });
}
void PreMapper32fTo8(const uint8_t* s, const uint8_t* so, int n, uint8_t* t, const uint8_t* to) {
    MapSamples<float, uint8_t>(s, so, n, t, to, FloatToClampedSample<uint8_t>);
}
void PreMapper8To32f(const uint8_t* s, const uint8_t* so, int n, uint8_t* t, const uint8_t* to) {
    MapSamples<uint8_t, float>(s, so, n, t, to, [](uint8_t v) { return static_cast<float>(v) / 255.0f; });
}
void PreMapper32fTo16(const uint8_t* s, const uint8_t* so, int n, uint8_t* t, const uint8_t* to) {
    MapSamples<float, uint16_t>(s, so, n, t, to, FloatToClampedSample<uint16_t>);
}
void PreMapper16To32f(const uint8_t* s, const uint8_t* so, int n, uint8_t* t, const uint8_t* to) {
    MapSamples<uint16_t, float>(s, so, n, t, to, [](uint16_t v) { return static_cast<float>(v) / 65535.0f; });
}
