// The display curves of the Radiance codec and their tables. The importer's
// result for one component depends only on its (mantissa byte, exponent
// byte) pair, so each import format has a 65536-entry table of results; the
// exporter decodes 8 and 16-bit samples through tables of 256 and 65536
// floats. Every table is made once, on first use, from the straightforward
// functions below, which stay the reference.
#ifndef HDR_HDR_CURVES_H
#define HDR_HDR_CURVES_H

#include <cstdint>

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

#endif
