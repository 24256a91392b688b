// The display curves of the Radiance codec and their tables. The importer's
// result for one component depends only on its (mantissa byte, exponent
// byte) pair, so each import format has a 65536-entry table of results; the
// exporter decodes 8 and 16-bit samples through tables of 256 and 65536
// floats. Every table is made once, on first use, from the straightforward
// functions below, which stay the reference.
#ifndef HDR_HDR_CURVES_H
#define HDR_HDR_CURVES_H

#include <cstdint>
#include <cstring>

// RGBE component to linear float: 0 when the exponent byte is 0, else
// mantissa × 2^(exponent − 136).
float RGBEComponentToFloat(uint8_t mantissa, uint8_t exponent);

// The encoding curve: clamp to 0..1, then v × 12.92 below 0.0031308, else
// v^(1/1.8) × 1.055 − 0.055, never below 0.
float EncodeDisplay(float linear);

// The encoded value as a sample: round(v × 255) or round(v × 65535), halves
// away from zero, limited to the range.
uint8_t EncodedToByte(float encoded);
uint16_t EncodedToWord(float encoded);

// The decoding curve: clamp to 0..1, x / 12.92 below 0.04045, else ((x + 0.055) / 1.055)^1.8.
float DecodeDisplay(float x);

// Tables indexed by mantissa << 8 | exponent.
const uint8_t* ImportTable8();
const uint16_t* ImportTable16();
const float* ImportTableFloat();
// The stored value itself, RGBEComponentToFloat, for radiance imports.
const float* ImportTableRadiance();

// Whether the display curve clamps a component: its value is above 1.
inline bool ClampedForDisplay(uint8_t mantissa, uint8_t exponent) {
    // mantissa × 2^(exponent − 136) > 1: never below exponent 129, any
    // mantissa from 137 on, else one above 2^(136 − exponent).
    return exponent > 128 && (exponent >= 137 ? mantissa > 0 : mantissa > (1u << (136 - exponent)));
}

// Decoded linear values of every 8-bit (256) and 16-bit (65536) sample.
const float* ExportTable8();
const float* ExportTable16();

// ---- the exporter's RGBE codes ----
//
// A linear value d >= 0 has its own RGBE code: exponent byte e + 128 in the
// high byte and mantissa floor(d × 2^(8 − e)) (128 to 255) in the low one,
// where d = f × 2^e with 0.5 <= f < 1; 0 for 0 and for values below the
// normal range of floats. Codes grow with d. With the shared exponent E of
// the pixel's largest component, a component's mantissa is its own
// mantissa shifted right by E − e: floor(floor(a) / 2^k) = floor(a / 2^k).
// So a pixel's RGBE bytes follow from its three codes alone, and samples can
// be coded through tables.

// The code of one linear value, from the bits of the float.
inline uint16_t OwnRGBECode(float d) {
    uint32_t bits;
    std::memcpy(&bits, &d, 4);
    const uint32_t exponentField = bits >> 23;  // sign is 0 here: d >= 0
    if (!(d > 0.0f) || exponentField == 0) return 0;
    return uint16_t(((exponentField + 2) << 8) | (((bits & 0x7FFFFF) | 0x800000) >> 16));
}

// A pixel's RGBE bytes from its components' codes (the largest code is the
// largest component's); zero when all three are.
inline void RGBEFromCodes(uint16_t r, uint16_t g, uint16_t b, uint8_t* rgbe) {
    const uint16_t largest = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const unsigned e = largest >> 8;
    auto mantissa = [e](uint16_t code) -> uint8_t {
        const unsigned shift = e - (code >> 8u);
        return shift >= 8 ? 0 : uint8_t((code & 0xFFu) >> shift);
    };
    rgbe[0] = mantissa(r);
    rgbe[1] = mantissa(g);
    rgbe[2] = mantissa(b);
    rgbe[3] = uint8_t(e);
}

// The codes of the decoded values of every 8-bit (256) and 16-bit (65536) sample.
const uint16_t* ExportCodes8();
const uint16_t* ExportCodes16();

// OwnRGBECode(DecodeDisplay(x)) for any float sample x. The power part of
// the curve, [0.04045, 1), goes through a table of the samples where the
// code steps, made once from DecodeDisplay itself, which grows with x: in
// buckets of 2^13 consecutive floats, the code is `below` up to the sample
// `step` and `above` from there on. A bucket where the code steps twice
// (none is expected: one step of the code is several buckets wide) says so
// with `twice` and is computed.
struct DisplayCodeBucket {
    uint32_t step;
    uint16_t below, above;
    bool twice;
};
constexpr uint32_t kDisplayBucketShift = 13;
constexpr float kDisplayPowerFirst = 0.04045f;
const DisplayCodeBucket* DisplayCodeBuckets();  // made on first use
uint16_t ReferenceDisplayCode(float x);         // OwnRGBECode(DecodeDisplay(x))

inline uint16_t DisplayCodeOfSample(float x, const DisplayCodeBucket* buckets) {
    if (!(x > 0.0f)) return 0;
    if (x >= 1.0f) return OwnRGBECode(1.0f);
    if (x < kDisplayPowerFirst) return OwnRGBECode(x / 12.92f);
    uint32_t bits, first;
    std::memcpy(&bits, &x, 4);
    const float firstSample = kDisplayPowerFirst;
    std::memcpy(&first, &firstSample, 4);
    const DisplayCodeBucket& bucket = buckets[(bits >> kDisplayBucketShift) - (first >> kDisplayBucketShift)];
    if (bucket.twice) return ReferenceDisplayCode(x);
    return bits >= bucket.step ? bucket.above : bucket.below;
}

#endif
