/*
 * Builds what a fill needs for 8- and 16-bit RGB and gray bitmaps. CreateFillPixelForBitmap makes
 * the fill pixel and its drawing colour. GetReferencePixel premultiplies a seed pixel.
 * ChooseComparePixel picks one of eight routines that measure how far a pixel is from that
 * reference, from 0.0 to 1.0. The reference and the compared pixel go through the same
 * Premultiply, so a pixel compared with its own reference gives 0. Fillable gates all three, so
 * CMYK, float and other depths get false or null.
 */
#include "core/layouts/pixel_compare.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/pixel_math.h"

namespace {

// A colour sample weighted by its alpha: trunc((X * A) / max), the product an
// integer and the division in single precision. The reference pixel and the
// pixels compared with it use this same arithmetic, so a pixel always
// matches itself.
template <typename Sample>
uint32_t Premultiply(uint32_t x, uint32_t alpha) {
    // x * alpha stays within 32 bits even for 16-bit samples (65535 * 65535 = 4294836225). With a
    // max of 255, x 200 and alpha 128 give 25600 / 255 = 100.39, truncated to 100.
    return static_cast<uint32_t>(static_cast<float>(x * alpha) / SampleTraits<Sample>::kMax);
}

// trunc(sqrt(2 dR^2 + 4 dG^2 + 3 dB^2)) / (3 * max).
template <typename Sample, bool Alpha>
double CompareRGB(const RawBitmapData* b, const uint8_t* c, const uint8_t* r) {
    // Without alpha, a is 0 and unused, and samples are compared as stored.
    const uint32_t a = Alpha ? LoadSample<Sample>(c + b->alphaOffset) : 0;
    auto delta = [&](uint8_t offset) -> int64_t {
        uint32_t current = LoadSample<Sample>(c + offset);
        if (Alpha) current = Premultiply<Sample>(current, a);
        // GetReferencePixel has already premultiplied the reference, so only the current pixel is
        // weighted here.
        return int64_t{LoadSample<Sample>(r + offset)} - current;
    };
    const int64_t dR = delta(b->redOffset), dG = delta(b->greenOffset), dB = delta(b->blueOffset);
    // This is 64-bit because weighted squares of 16-bit deltas can reach 9 * 65535^2, which is
    // past 32 bits.
    const int64_t sum = 2 * dR * dR + 4 * dG * dG + 3 * dB * dB;
    const auto root = static_cast<int64_t>(std::sqrt(static_cast<float>(sum)));
    // The weights sum to 9, so the greatest distance, every delta at max, gives sqrt(9 * max^2) =
    // 3 * max and divides to 1.0. For 8-bit, deltas of 255 give 765 / 765.
    return static_cast<double>(root) / (3.0 * SampleTraits<Sample>::kMaxInt);
}

template <typename Sample, bool Alpha>
double CompareGray(const RawBitmapData* b, const uint8_t* c, const uint8_t* r) {
    uint32_t current = LoadSample<Sample>(c + b->redOffset);
    if (Alpha) current = Premultiply<Sample>(current, LoadSample<Sample>(c + b->alphaOffset));
    const int64_t d = int64_t{LoadSample<Sample>(r + b->redOffset)} - current;
    // Gray sits at the red offset. A reference of 100 and a current value of 150 give 50 / 255,
    // about 0.196.
    return static_cast<double>(std::llabs(d)) / SampleTraits<Sample>::kMaxInt;
}

// clang-format off
double ComparePixelRGB8(const RawBitmapData* b, const uint8_t* c, const uint8_t* r) { return CompareRGB<uint8_t, false>(b, c, r); }
double ComparePixelRGB8A(const RawBitmapData* b, const uint8_t* c, const uint8_t* r) { return CompareRGB<uint8_t, true>(b, c, r); }
double ComparePixelRGB16(const RawBitmapData* b, const uint8_t* c, const uint8_t* r) { return CompareRGB<uint16_t, false>(b, c, r); }
double ComparePixelRGB16A(const RawBitmapData* b, const uint8_t* c, const uint8_t* r) { return CompareRGB<uint16_t, true>(b, c, r); }
double ComparePixelG8(const RawBitmapData* b, const uint8_t* c, const uint8_t* r) { return CompareGray<uint8_t, false>(b, c, r); }
double ComparePixelG8A(const RawBitmapData* b, const uint8_t* c, const uint8_t* r) { return CompareGray<uint8_t, true>(b, c, r); }
double ComparePixelG16(const RawBitmapData* b, const uint8_t* c, const uint8_t* r) { return CompareGray<uint16_t, false>(b, c, r); }
double ComparePixelG16A(const RawBitmapData* b, const uint8_t* c, const uint8_t* r) { return CompareGray<uint16_t, true>(b, c, r); }
// clang-format on

bool Fillable(const RawBitmapData* b) {
    return (b->ColorSpace == kColorSpaceRGB || b->ColorSpace == kColorSpaceGray) && (b->Depth == 8 || b->Depth == 16) &&
           !b->IsFloatPixelMap;
}

}  // namespace

ComparePixelProc ChooseComparePixel(const RawBitmapData* b) {
    if (!Fillable(b)) return nullptr;
    const bool rgb = b->ColorSpace == kColorSpaceRGB, wide = b->Depth == 16, alpha = b->HasAlphaChannel;
    if (rgb)
        return wide ? (alpha ? ComparePixelRGB16A : ComparePixelRGB16) : (alpha ? ComparePixelRGB8A : ComparePixelRGB8);
    return wide ? (alpha ? ComparePixelG16A : ComparePixelG16) : (alpha ? ComparePixelG8A : ComparePixelG8);
}

void GetReferencePixel(const RawBitmapData* b, const uint8_t* seed, uint8_t reference[10]) {
    // Copies PixelBytes bytes of the seed into the 10-byte buffer, so a layout without alpha is
    // compared against the seed exactly as stored.
    std::memcpy(reference, seed, static_cast<size_t>(b->PixelBytes));
    if (!b->HasAlphaChannel) return;
    if (b->Depth == 16) {
        const uint32_t alpha = LoadSample<uint16_t>(seed + b->alphaOffset);
        for (RBInteger i = 0; i < b->Channels; ++i)
            StoreSample<uint16_t>(reference + 2 * i, static_cast<uint16_t>(Premultiply<uint16_t>(
                                                         LoadSample<uint16_t>(seed + 2 * i), alpha)));
    } else {
        // In 8-bit layouts the sample index equals the byte offset, so the loop skips the alpha
        // byte and premultiplies every colour sample by it.
        const uint32_t alpha = seed[b->alphaOffset];
        for (RBInteger i = 0; i < b->Channels; ++i)
            if (i != b->alphaOffset) reference[i] = static_cast<uint8_t>(Premultiply<uint8_t>(seed[i], alpha));
    }
}

bool CreateFillPixelForBitmap(const RawBitmapData* b, const RGBColorData* color, uint8_t pixel[10],
                              DrawingColor* drawing) {
    if (!Fillable(b)) return false;
    // Zeroes all 10 bytes first, so any byte that no channel below writes, such as padding or
    // trailing bytes, is 0.
    std::memset(pixel, 0, 10);
    const bool rgb = b->ColorSpace == kColorSpaceRGB;
    // Gray layouts keep gray at the red offset, so red becomes their gray and green and blue are
    // written only for RGB. The drawing colour gets all four components either way, divided by
    // 65535 or 255. Unlike a host colour, this alpha is not inverted.
    if (b->Depth == 16) {
        StoreSample<uint16_t>(pixel + b->redOffset, color->Red16);
        if (rgb) {
            StoreSample<uint16_t>(pixel + b->greenOffset, color->Green16);
            StoreSample<uint16_t>(pixel + b->blueOffset, color->Blue16);
        }
        if (b->HasAlphaChannel) StoreSample<uint16_t>(pixel + b->alphaOffset, color->Alpha16);
        *drawing = DrawingColor{color->Red16 / 65535.0f, color->Green16 / 65535.0f, color->Blue16 / 65535.0f,
                                color->Alpha16 / 65535.0f};
    } else {
        pixel[b->redOffset] = color->Red8;
        if (rgb) {
            pixel[b->greenOffset] = color->Green8;
            pixel[b->blueOffset] = color->Blue8;
        }
        if (b->HasAlphaChannel) pixel[b->alphaOffset] = color->Alpha8;
        *drawing =
            DrawingColor{color->Red8 / 255.0f, color->Green8 / 255.0f, color->Blue8 / 255.0f, color->Alpha8 / 255.0f};
    }
    return true;
}
