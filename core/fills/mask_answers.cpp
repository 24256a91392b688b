// The answer routines of the four mask kinds (the protection each gives a
// position), normal and inverted, 8 and 16-bit.
#include <cmath>
#include <utility>

#include "core/fills/raw_bitmap_mask.h"
#include "core/pixel_math.h"

namespace {

// The full value of a test's width: 255 for one-byte answers, 65535 for two.
template <typename Value>
constexpr uint32_t kFull = sizeof(Value) == 1 ? 255 : 65535;

// ---- rectangle -------------------------------------------------------------------
// Inside answers the tone, outside its complement; inverted swaps the two.

template <typename Value, bool Inverted>
Value RectAnswer(const RawBitmapMaskData* m, bool inside) {
    // The 8-bit answers use tone, the 16-bit ones tone16.
    const uint32_t tone = sizeof(Value) == 1 ? m->tone : m->tone16;
    // With tone 64 on 8 bits, a normal rectangle answers 64 inside and 191 outside, an inverted
    // one 191 inside and 64 outside.
    return static_cast<Value>(inside != Inverted ? tone : kFull<Value> - tone);
}

template <typename Value, bool Inverted>
Value TestPointInRectT(const RawBitmapMaskData* m, RBInteger x, RBInteger y) {
    // Bounds are inclusive on all four sides.
    return RectAnswer<Value, Inverted>(m, m->left <= x && x <= m->right && m->top <= y && y <= m->bottom);
}

// The token is 1 for rows top through bottom and 0 for the rest, the same for both widths, so the
// row test only checks columns.
MaskRowToken PrepareRowForTestInRect(const RawBitmapMaskData* m, RBInteger y) { return m->top <= y && y <= m->bottom; }

// Relies on a token from PrepareRowForTestInRect for the same mask.
template <typename Value, bool Inverted>
Value TestRowPointInRectT(const RawBitmapMaskData* m, MaskRowToken row, RBInteger x) {
    return RectAnswer<Value, Inverted>(m, row == 1 && m->left <= x && x <= m->right);
}

// clang-format off
uint8_t TestPointInRect(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInRectT<uint8_t, false>(m, x, y); }
// Plain-function forms of each template instance, so they can fill the MaskTests tables.
uint8_t TestRowPointInRect(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInRectT<uint8_t, false>(m, r, x); }
uint16_t TestPointInRect16(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInRectT<uint16_t, false>(m, x, y); }
uint16_t TestRowPointInRect16(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInRectT<uint16_t, false>(m, r, x); }
uint8_t TestPointInRectInverted(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInRectT<uint8_t, true>(m, x, y); }
uint8_t TestRowPointInRectInverted(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInRectT<uint8_t, true>(m, r, x); }
uint16_t TestPointInRectInverted16(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInRectT<uint16_t, true>(m, x, y); }
uint16_t TestRowPointInRectInverted16(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInRectT<uint16_t, true>(m, r, x); }
// clang-format on

// ---- bitmap ----------------------------------------------------------------------
// The sample at the active offset, scaled to the test's width; outside the
// mask bitmap the full value (0 when inverted).

template <typename Sample, typename Value>
Value Scale(uint32_t s) {
    // Equal widths pass through; 8 to 16 bits multiplies by 257 (255 → 65535, 128 → 32896); 16 to
    // 8 divides by 257.0 and truncates (32895 → 127, 65535 → 255).
    if constexpr (sizeof(Sample) == sizeof(Value))
        return static_cast<Value>(s);
    else if constexpr (sizeof(Value) == 2)
        return static_cast<Value>(s * 257);
    else
        return static_cast<Value>(s / 257.0);
}

// The shared bitmap answer behind the row and point tests of every sample width, answer width and
// form.
template <typename Sample, typename Value, bool Inverted>
Value SampleAnswer(const RawBitmapMaskData* m, const uint8_t* row, RBInteger x) {
    const RawBitmapData* b = m->maskBitmap;
    // A null row comes from a row outside the mask bitmap; there, and for columns outside it, the
    // answer is the full value, or 0 when inverted.
    if (row == nullptr || x < 0 || x >= b->Width) return static_cast<Value>(Inverted ? 0 : kFull<Value>);
    // The sample sits activeOffset bytes into the pixel, whatever the pixel's other bytes hold.
    const Value v = Scale<Sample, Value>(LoadSample<Sample>(row + x * b->PixelBytes + m->activeOffset));
    // Inverted answers are the complement, so a sample of 200 answers 55 on 8 bits.
    return Inverted ? static_cast<Value>(kFull<Value> - v) : v;
}

// The token carries the row's start address, shared by every width and form; rows outside give 0,
// which SampleAnswer receives as a null row.
MaskRowToken PrepareRowForTestInBitmap(const RawBitmapMaskData* m, RBInteger y) {
    const RawBitmapData* b = m->maskBitmap;
    return y >= 0 && y < b->Height ? reinterpret_cast<MaskRowToken>(b->pixels + y * b->RowBytes) : 0;
}

// Only the token and the column are needed, so Fill can prepare a row once and ask for each x.
template <typename Sample, typename Value, bool Inverted>
Value TestRowPointInBitmap(const RawBitmapMaskData* m, MaskRowToken row, RBInteger x) {
    return SampleAnswer<Sample, Value, Inverted>(m, reinterpret_cast<const uint8_t*>(row), x);
}

template <typename Sample, typename Value, bool Inverted>
Value TestPointInBitmap(const RawBitmapMaskData* m, RBInteger x, RBInteger y) {
    // The point test is the row test with its row prepared on the spot.
    return TestRowPointInBitmap<Sample, Value, Inverted>(m, PrepareRowForTestInBitmap(m, y), x);
}

// clang-format off
uint8_t TestPointIn_8bit_Bitmap(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInBitmap<uint8_t, uint8_t, false>(m, x, y); }
uint8_t TestRowPointIn_8bit_Bitmap(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInBitmap<uint8_t, uint8_t, false>(m, r, x); }
uint16_t TestPointIn_8bit_Bitmap16(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInBitmap<uint8_t, uint16_t, false>(m, x, y); }
uint16_t TestRowPointIn_8bit_Bitmap16(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInBitmap<uint8_t, uint16_t, false>(m, r, x); }
uint8_t TestPointIn_16bit_Bitmap8(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInBitmap<uint16_t, uint8_t, false>(m, x, y); }
uint8_t TestRowPointIn_16bit_Bitmap8(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInBitmap<uint16_t, uint8_t, false>(m, r, x); }
uint16_t TestPointIn_16bit_Bitmap16(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInBitmap<uint16_t, uint16_t, false>(m, x, y); }
uint16_t TestRowPointIn_16bit_Bitmap16(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInBitmap<uint16_t, uint16_t, false>(m, r, x); }
uint8_t TestPointIn_8bit_BitmapInverted(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInBitmap<uint8_t, uint8_t, true>(m, x, y); }
uint8_t TestRowPointIn_8bit_BitmapInverted(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInBitmap<uint8_t, uint8_t, true>(m, r, x); }
uint16_t TestPointIn_8bit_BitmapInverted16(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInBitmap<uint8_t, uint16_t, true>(m, x, y); }
uint16_t TestRowPointIn_8bit_BitmapInverted16(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInBitmap<uint8_t, uint16_t, true>(m, r, x); }
uint8_t TestPointIn_16bit_BitmapInverted8(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInBitmap<uint16_t, uint8_t, true>(m, x, y); }
uint8_t TestRowPointIn_16bit_BitmapInverted8(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInBitmap<uint16_t, uint8_t, true>(m, r, x); }
uint16_t TestPointIn_16bit_BitmapInverted16(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInBitmap<uint16_t, uint16_t, true>(m, x, y); }
uint16_t TestRowPointIn_16bit_BitmapInverted16(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInBitmap<uint16_t, uint16_t, true>(m, r, x); }
// clang-format on

// ---- fade ------------------------------------------------------------------------
// 0 before the start, full past the end, trunc((p - s) / e * full) between.

template <typename Value>
Value FadeValue(float p, float start, float extent) {
    // Strictly past the end is full; p exactly at start + extent falls through to the formula,
    // which also gives full.
    if (p > start + extent) return static_cast<Value>(kFull<Value>);
    if (p < start) return 0;
    // With start 10 and extent 20 on 8 bits, p 15 gives 5 / 20 * 255 = 63.75, kept as 63.
    return static_cast<Value>((p - start) / extent * static_cast<float>(kFull<Value>));
}

template <typename Value>
MaskRowToken PrepareRowForFade(const RawBitmapMaskData* m, RBInteger y) {
    // FadeValue is never negative, so -1 cannot be mistaken for a row value.
    if (m->verticalExtent == 0.0f) return -1;  // a horizontal fade: the value comes from x
    // A vertical fade's value depends on y alone, so it is computed once per row and carried in
    // the token.
    return FadeValue<Value>(static_cast<float>(y), m->verticalStart, m->verticalExtent);
}

// Reads a token from PrepareRowForFade of the same width.
template <typename Value, bool Inverted>
Value TestRowPointInFadeT(const RawBitmapMaskData* m, MaskRowToken row, RBInteger x) {
    // A horizontal fade computes from x on each call; otherwise the token already holds the value.
    const Value v = row == -1 ? FadeValue<Value>(static_cast<float>(x), m->horizontalStart, m->horizontalExtent)
                              : static_cast<Value>(row);
    return Inverted ? static_cast<Value>(kFull<Value> - v) : v;
}

template <typename Value, bool Inverted>
Value TestPointInFadeT(const RawBitmapMaskData* m, RBInteger x, RBInteger y) {
    return TestRowPointInFadeT<Value, Inverted>(m, PrepareRowForFade<Value>(m, y), x);
}

// clang-format off
MaskRowToken PrepareRowForTestInFade(const RawBitmapMaskData* m, RBInteger y) { return PrepareRowForFade<uint8_t>(m, y); }
// The 16-bit fade needs its own preparation, as the token holds a value of the test's width.
MaskRowToken PrepareRowForTestInFade16(const RawBitmapMaskData* m, RBInteger y) { return PrepareRowForFade<uint16_t>(m, y); }
uint8_t TestPointInFade(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInFadeT<uint8_t, false>(m, x, y); }
uint8_t TestRowPointInFade(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInFadeT<uint8_t, false>(m, r, x); }
uint16_t TestPointInFade16(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInFadeT<uint16_t, false>(m, x, y); }
uint16_t TestRowPointInFade16(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInFadeT<uint16_t, false>(m, r, x); }
uint8_t TestPointInFadeInverted(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInFadeT<uint8_t, true>(m, x, y); }
uint8_t TestRowPointInFadeInverted(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInFadeT<uint8_t, true>(m, r, x); }
uint16_t TestPointInFadeInverted16(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInFadeT<uint16_t, true>(m, x, y); }
uint16_t TestRowPointInFadeInverted16(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInFadeT<uint16_t, true>(m, r, x); }
// clang-format on

// ---- polygon ---------------------------------------------------------------------
// The provider's routine answers; the row interface asks at (x, y + 1) and
// reads an answer of 1 as the protected side, the point test reads any
// non-zero answer as the open side.

MaskRowToken PrepareRowForTestInPolygon(const RawBitmapMaskData*, RBInteger y) {
    // Unlike the point test, the row interface asks the provider one row further on.
    return static_cast<MaskRowToken>(y + 1);
}

template <typename Value, bool Inverted>
Value TestRowPointInPolygonT(const RawBitmapMaskData* m, MaskRowToken row, RBInteger x) {
    const uint32_t tone = sizeof(Value) == 1 ? m->tone : m->tone16;
    // Only an answer of exactly 1 counts as a hit here.
    const bool hit = m->polygonTest(m->polygonProvider, static_cast<float>(x), static_cast<float>(row)) == 1;
    // A hit answers full minus tone, a miss the tone: with tone 64 on 8 bits, 191 and 64; inverted
    // swaps them.
    return static_cast<Value>(hit != Inverted ? kFull<Value> - tone : tone);
}

template <typename Value, bool Inverted>
Value TestPointInPolygonT(const RawBitmapMaskData* m, RBInteger x, RBInteger y) {
    const uint32_t tone = sizeof(Value) == 1 ? m->tone : m->tone16;
    // Here any non-zero answer counts as a hit, asked at y itself.
    const bool hit = m->polygonTest(m->polygonProvider, static_cast<float>(x), static_cast<float>(y)) != 0;
    // A hit answers the tone, a miss full minus tone; inverted swaps them.
    return static_cast<Value>(hit != Inverted ? tone : kFull<Value> - tone);
}

// clang-format off
uint8_t TestPointinPolygon(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInPolygonT<uint8_t, false>(m, x, y); }
uint8_t TestRowPointInPolygon(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInPolygonT<uint8_t, false>(m, r, x); }
uint16_t TestPointinPolygon16(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInPolygonT<uint16_t, false>(m, x, y); }
uint16_t TestRowPointInPolygon16(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInPolygonT<uint16_t, false>(m, r, x); }
uint8_t TestPointinPolygonInverted(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInPolygonT<uint8_t, true>(m, x, y); }
uint8_t TestRowPointInPolygonInverted(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInPolygonT<uint8_t, true>(m, r, x); }
uint16_t TestPointinPolygonInverted16(const RawBitmapMaskData* m, RBInteger x, RBInteger y) { return TestPointInPolygonT<uint16_t, true>(m, x, y); }
uint16_t TestRowPointInPolygonInverted16(const RawBitmapMaskData* m, MaskRowToken r, RBInteger x) { return TestRowPointInPolygonT<uint16_t, true>(m, r, x); }
// clang-format on

}  // namespace

// Each table lists the 8-bit point test, row preparation and row-point test, then the same three
// for 16 bits; Fill reads its row slots as tests->prepareRow and tests->rowPoint.
const MaskTests RectOperations = {TestPointInRect,   PrepareRowForTestInRect, TestRowPointInRect,
                                  TestPointInRect16, PrepareRowForTestInRect, TestRowPointInRect16};
// Rectangles share PrepareRowForTestInRect across both widths and forms, since the token is only 0
// or 1.
const MaskTests RectOperationsInverted = {TestPointInRectInverted,    PrepareRowForTestInRect,
                                          TestRowPointInRectInverted, TestPointInRectInverted16,
                                          PrepareRowForTestInRect,    TestRowPointInRectInverted16};
// Named by the mask bitmap's sample width; both give 8 and 16-bit answers through Scale.
const MaskTests BitmapOperations8Bit = {TestPointIn_8bit_Bitmap,    PrepareRowForTestInBitmap,
                                        TestRowPointIn_8bit_Bitmap, TestPointIn_8bit_Bitmap16,
                                        PrepareRowForTestInBitmap,  TestRowPointIn_8bit_Bitmap16};
// A 16-bit mask bitmap answers 8-bit tests by dividing by 257 and 16-bit tests as is.
const MaskTests BitmapOperations16Bit = {TestPointIn_16bit_Bitmap8,    PrepareRowForTestInBitmap,
                                         TestRowPointIn_16bit_Bitmap8, TestPointIn_16bit_Bitmap16,
                                         PrepareRowForTestInBitmap,    TestRowPointIn_16bit_Bitmap16};
// The inverted bitmap tables give 0 outside the mask bitmap, where the normal ones give full.
const MaskTests BitmapOperationsInverted8Bit = {
    TestPointIn_8bit_BitmapInverted,   PrepareRowForTestInBitmap, TestRowPointIn_8bit_BitmapInverted,
    TestPointIn_8bit_BitmapInverted16, PrepareRowForTestInBitmap, TestRowPointIn_8bit_BitmapInverted16};
const MaskTests BitmapOperationsInverted16Bit = {
    TestPointIn_16bit_BitmapInverted8,  PrepareRowForTestInBitmap, TestRowPointIn_16bit_BitmapInverted8,
    TestPointIn_16bit_BitmapInverted16, PrepareRowForTestInBitmap, TestRowPointIn_16bit_BitmapInverted16};
const MaskTests FadingOperations = {TestPointInFade,   PrepareRowForTestInFade,   TestRowPointInFade,
                                    TestPointInFade16, PrepareRowForTestInFade16, TestRowPointInFade16};
// Inverted fades reuse the normal preparations: inversion is applied after the token is read.
const MaskTests FadingOperationsInverted = {TestPointInFadeInverted,    PrepareRowForTestInFade,
                                            TestRowPointInFadeInverted, TestPointInFadeInverted16,
                                            PrepareRowForTestInFade16,  TestRowPointInFadeInverted16};
// Polygons share one preparation, since the token is only y + 1.
const MaskTests PolygonOperations = {TestPointinPolygon,   PrepareRowForTestInPolygon, TestRowPointInPolygon,
                                     TestPointinPolygon16, PrepareRowForTestInPolygon, TestRowPointInPolygon16};
const MaskTests PolygonOperationsInverted = {TestPointinPolygonInverted,    PrepareRowForTestInPolygon,
                                             TestRowPointInPolygonInverted, TestPointinPolygonInverted16,
                                             PrepareRowForTestInPolygon,    TestRowPointInPolygonInverted16};

const MaskTests* MaskTestsForm(const MaskTests* tests, bool wantInverted) {
    // Each kind's normal and inverted tables, paired so one can be swapped for the other.
    static const std::pair<const MaskTests*, const MaskTests*> kPairs[] = {
        {&RectOperations, &RectOperationsInverted},
        {&BitmapOperations8Bit, &BitmapOperationsInverted8Bit},
        {&BitmapOperations16Bit, &BitmapOperationsInverted16Bit},
        {&FadingOperations, &FadingOperationsInverted},
        {&PolygonOperations, &PolygonOperationsInverted},
    };
    for (const auto& [normal, inverted] : kPairs) {
        // Finds the pair holding tests in either form and returns the form asked for:
        // BitmapOperationsInverted16Bit with wantInverted false gives BitmapOperations16Bit.
        if (tests == normal || tests == inverted) return wantInverted ? inverted : normal;
    }
    // A table in no pair comes back unchanged, whatever form was asked for.
    return tests;
}

bool IsBitmapMask(const RawBitmapMaskData* mask) {
    // Matches the four bitmap tables, either sample width and either form, by address.
    return mask->tests == &BitmapOperations8Bit || mask->tests == &BitmapOperations16Bit ||
           mask->tests == &BitmapOperationsInverted8Bit || mask->tests == &BitmapOperationsInverted16Bit;
}
