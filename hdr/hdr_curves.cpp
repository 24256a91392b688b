/*
 * Builds the Radiance codec's display curves and the lookup tables made from them. Import tables
 * are keyed by mantissa << 8 | exponent and export tables by 8- or 16-bit sample. Each table is a
 * function-local static, filled once through Table from the reference functions. ExportCodes8 and
 * ExportCodes16 build on the export tables, and the bucket table is built from
 * ReferenceDisplayCode, which DisplayCodeOfSample falls back to for buckets marked twice.
 */
#include "hdr/hdr_curves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Mantissa 128 with exponent byte 129 gives 128 × 2^−7 = 1.0; exponent byte 0 is a zero component
// whatever the mantissa.
float RGBEComponentToFloat(uint8_t mantissa, uint8_t exponent) {
    if (exponent == 0) return 0.0f;
    return std::ldexp(static_cast<float>(mantissa), static_cast<int>(exponent) - 136);
}

// The negated test sends negatives and NaN to 0. Worked: 0.5 gives 0.5^(1/1.8) ≈ 0.6805, then ×
// 1.055 − 0.055 ≈ 0.6629, which EncodedToByte turns into 169.
float EncodeDisplay(float v) {
    if (!(v > 0.0f)) return 0.0f;
    if (v >= 1.0f) return 1.0f;
    if (v < 0.0031308f) return v * 12.92f;
    const float encoded = std::pow(v, 1.0f / 1.8f) * 1.055f - 0.055f;
    return encoded > 0.0f ? encoded : 0.0f;
}

// The clamp comes before the cast, because converting a float outside 0..255 to uint8_t is
// undefined.
uint8_t EncodedToByte(float encoded) {
    const float v = std::round(encoded * 255.0f);
    return static_cast<uint8_t>(v <= 0.0f ? 0.0f : v >= 255.0f ? 255.0f : v);
}

uint16_t EncodedToWord(float encoded) {
    const float v = std::round(encoded * 65535.0f);
    return static_cast<uint16_t>(v <= 0.0f ? 0.0f : v >= 65535.0f ? 65535.0f : v);
}

float DecodeDisplay(float x) {
    if (!(x > 0.0f)) return 0.0f;  // NaN counts as 0
    if (x >= 1.0f) return 1.0f;
    if (x < 0.04045f) return x / 12.92f;
    return std::pow((x + 0.055f) / 1.055f, 1.8f);
}

namespace {

template <typename T, typename Make>
std::vector<T> Table(size_t size, Make make) {
    std::vector<T> table(size);
    for (size_t i = 0; i < size; ++i) table[i] = make(i);
    return table;
}

// The index's high byte is the mantissa and its low byte the exponent, the key order the import
// tables are read with.
float EncodedPair(size_t i) { return EncodeDisplay(RGBEComponentToFloat(uint8_t(i >> 8), uint8_t(i))); }

}  // namespace

// Function-local statics are made once, also when two threads ask at once.
const uint8_t* ImportTable8() {
    static const std::vector<uint8_t> table =
        Table<uint8_t>(65536, [](size_t i) { return EncodedToByte(EncodedPair(i)); });
    return table.data();
}

const uint16_t* ImportTable16() {
    static const std::vector<uint16_t> table =
        Table<uint16_t>(65536, [](size_t i) { return EncodedToWord(EncodedPair(i)); });
    return table.data();
}

const float* ImportTableFloat() {
    static const std::vector<float> table = Table<float>(65536, EncodedPair);
    return table.data();
}

const float* ImportTableRadiance() {
    static const std::vector<float> table =
        Table<float>(65536, [](size_t i) { return RGBEComponentToFloat(uint8_t(i >> 8), uint8_t(i)); });
    return table.data();
}

const float* ExportTable8() {
    static const std::vector<float> table =
        Table<float>(256, [](size_t i) { return DecodeDisplay(float(i) * (1.0f / 255.0f)); });
    return table.data();
}

const float* ExportTable16() {
    static const std::vector<float> table =
        Table<float>(65536, [](size_t i) { return DecodeDisplay(float(i) * (1.0f / 65535.0f)); });
    return table.data();
}

const uint16_t* ExportCodes8() {
    static const std::vector<uint16_t> table =
        Table<uint16_t>(256, [](size_t i) { return OwnRGBECode(ExportTable8()[i]); });
    return table.data();
}

const uint16_t* ExportCodes16() {
    static const std::vector<uint16_t> table =
        Table<uint16_t>(65536, [](size_t i) { return OwnRGBECode(ExportTable16()[i]); });
    return table.data();
}

namespace {

uint32_t BitsOf(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    return bits;
}

float FloatOf(uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, 4);
    return x;
}

uint16_t ReferenceCode(uint32_t sampleBits) { return ReferenceDisplayCode(FloatOf(sampleBits)); }

// For positive floats the bit patterns order like the values, so the buckets can be cut and
// searched in bit space.
const uint32_t kPowerFirst = BitsOf(kDisplayPowerFirst);
const uint32_t kPowerEnd = BitsOf(1.0f);

std::vector<DisplayCodeBucket> MakeCodeBuckets() {
    std::vector<DisplayCodeBucket> buckets;
    // Starts at the bucket boundary at or below 0.04045 (low 13 bits cleared) and steps 8192
    // floats at a time up to, not including, 1.0, so bucket n serves the samples whose bits >> 13
    // lie n above those of 0.04045.
    for (uint32_t start = kPowerFirst >> kDisplayBucketShift << kDisplayBucketShift; start < kPowerEnd;
         start += uint32_t(1) << kDisplayBucketShift) {
        const uint32_t first = std::max(start, kPowerFirst);
        const uint32_t last = std::min(start + (uint32_t(1) << kDisplayBucketShift), kPowerEnd) - 1;
        // step stays UINT32_MAX when one code covers the whole bucket; no sample below 1.0 reaches
        // those bits, so the lookup answers below.
        DisplayCodeBucket bucket{UINT32_MAX, ReferenceCode(first), ReferenceCode(last), false};
        if (bucket.below != bucket.above) {
            // The first sample of the bucket with a code other than `below`.
            uint32_t lo = first, hi = last;  // code(lo) == below, code(hi) != below
            while (hi - lo > 1) {
                const uint32_t mid = lo + (hi - lo) / 2;
                (ReferenceCode(mid) == bucket.below ? lo : hi) = mid;
            }
            bucket.step = hi;
            // A code at hi other than above means a third code lies between them, so the bucket is
            // marked for the reference computation.
            bucket.twice = ReferenceCode(hi) != bucket.above;
        }
        buckets.push_back(bucket);
    }
    return buckets;
}

}  // namespace

uint16_t ReferenceDisplayCode(float x) { return OwnRGBECode(DecodeDisplay(x)); }

const DisplayCodeBucket* DisplayCodeBuckets() {
    static const std::vector<DisplayCodeBucket> buckets = MakeCodeBuckets();
    return buckets.data();
}
