// RawBitmapMask answers, read through the test table its record points to:
// point and row forms, 8-bit and 16-bit, normal and inverted.
#include "core/fills/raw_bitmap_mask.h"
#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"

namespace {

using host::Value;

// The four answers for one position: the 8-bit point and row forms, then the 16-bit point and row
// forms. Keeping them apart lets Expect report which form disagrees.
struct Answers {
    uint8_t point, row;
    uint16_t point16, row16;
};

class Masks : public HostTest {
protected:
    // Reaches the record through PluginData under the class name and calls every form through its
    // tests table. Each row form is given the value prepareRow or prepareRow16 returns for the
    // same y, so a row is always prepared before x is read from it.
    Answers At(const Value& mask, int64_t x, int64_t y) {
        auto* m = static_cast<RawBitmapMaskData*>(H().PluginData(mask, "RawBitmapMask"));
        return Answers{m->tests->point(m, x, y), m->tests->rowPoint(m, m->tests->prepareRow(m, y), x),
                       m->tests->point16(m, x, y), m->tests->rowPoint16(m, m->tests->prepareRow16(m, y), x)};
    }
    // Both 8-bit forms give `v8` and both 16-bit forms `v16`.
    void Expect(const Value& mask, int64_t x, int64_t y, int v8, int v16) {
        Answers a = At(mask, x, y);
        EXPECT_EQ(a.point, v8) << "point " << x << "," << y;
        EXPECT_EQ(a.row, v8) << "row " << x << "," << y;
        EXPECT_EQ(a.point16, v16) << "point16 " << x << "," << y;
        EXPECT_EQ(a.row16, v16) << "row16 " << x << "," << y;
    }
};

// Without a tone the inside answers 0 and the outside 255. With tone 200 the inside answers 200
// and the outside 255 - 200 = 55. The 16-bit forms scale each by 257, giving 51400 and 14135.
TEST_F(Masks, RectanglesAnswerTheirToneInsideAndItsComplementOutside) {
    struct Case {
        int64_t x, y;
        bool inside;
    };
    // The rectangle covers x 2 to 5 and y 3 to 7. (6,3) and (2,8) sit one past its far edges, and
    // (1,3) and (2,2) one before its near ones.
    const Case cases[] = {{2, 3, true},  {5, 7, true},  {3, 5, true},   {6, 3, false},        {2, 8, false},
                          {1, 3, false}, {2, 2, false}, {-1, 3, false}, {INT64_MAX, 3, false}};
    Value plain = H().Make("RawBitmapMask", 2, 3, 4, 5);
    Value toned = H().Make("RawBitmapMask", 2, 3, 4, 5, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Expect(plain, c.x, c.y, c.inside ? 0 : 255, c.inside ? 0 : 65535);
        Expect(toned, c.x, c.y, c.inside ? 200 : 55, c.inside ? 51400 : 14135);
    }
    // Inverting swaps the two answers: (3,4), inside, now gives 55 and (9,9), outside, gives 200.
    toned.Set("Inverted", true);
    EXPECT_TRUE(toned.Get("Inverted").AsBoolean());
    Expect(toned, 3, 4, 55, 14135);
    Expect(toned, 9, 9, 200, 51400);
    toned.Set("Inverted", true);  // the same value changes nothing
    Expect(toned, 3, 4, 55, 14135);
    toned.Set("Inverted", false);
    Expect(toned, 3, 4, 200, 51400);
}

TEST_F(Masks, RectangleBoundsDoNotWrap) {
    // A width or height of 0 covers nothing, so every position gets the outside answer 255.
    Value empty = H().Make("RawBitmapMask", 0, 0, 0, 5);
    for (int64_t x : {0, 1, 1000}) Expect(empty, x, 2, 255, 65535);
    Value flat = H().Make("RawBitmapMask", 3, 3, 4, 0);
    Expect(flat, 3, 3, 255, 65535);
    // At x 4294967295 with width 1, only that column is inside. x 0 must stay outside, which it
    // would not if the end wrapped at 32 bits.
    Value far = H().Make("RawBitmapMask", 4294967295LL, 0, 1, 1);
    Expect(far, 4294967295LL, 0, 0, 0);
    Expect(far, 0, 0, 255, 65535);
    // 4294967295 + 4294967295 - 1 = 8589934589 and 4294967295 + 2 - 1 = 4294967296, so the tested
    // position is the last inside corner.
    Value wide = H().Make("RawBitmapMask", 4294967295LL, 4294967295LL, 4294967295LL, 2);
    Expect(wide, 8589934589LL, 4294967296LL, 0, 0);
}

TEST_F(Masks, BitmapMasksReadTheActiveSample) {
    // A 4×4 gray bitmap with sample 77 at (1,2). The 16-bit forms widen by 257, giving 19789.
    Value gray = MakeBitmap(H(), "g", 4, 4);
    PutPixelSamples(H(), gray, 1, 2, {77});
    Value mask = H().Make("RawBitmapMask", gray);
    EXPECT_EQ(mask.Get("Bitmap").AsObject(), gray.AsObject());
    Expect(mask, 1, 2, 77, 77 * 257);
    Expect(mask, 0, 0, 0, 0);
    // x or y equal to 4 lies past the bitmap and answers like a rectangle's outside, 255.
    Expect(mask, 4, 0, 255, 65535);
    Expect(mask, 0, 4, 255, 65535);
    mask.Set("Inverted", true);
    // Inverting gives 255 - 77 = 178, and positions past the bitmap now answer 0.
    Expect(mask, 1, 2, 178, 65535 - 77 * 257);
    Expect(mask, 4, 1, 0, 0);
    // The second Make argument sets Inverted at creation.
    Value inverted = H().Make("RawBitmapMask", gray, true);
    Expect(inverted, 1, 2, 178, 65535 - 77 * 257);

    Value argb = MakeBitmap(H(), "ARGB", 2, 2);
    PutPixelSamples(H(), argb, 0, 0, {10, 20, 30, 40});
    // With the four samples 10, 20, 30, 40, the default reads 20. A channel argument of 3 reads
    // 40, and 4 reads 20 again.
    Expect(H().Make("RawBitmapMask", argb), 0, 0, 20, 20 * 257);
    Expect(H().Make("RawBitmapMask", argb, false, 3), 0, 0, 40, 40 * 257);
    Expect(H().Make("RawBitmapMask", argb, false, 4), 0, 0, 20, 20 * 257);

    Value deep = MakeBitmap(H(), "RRGGBB", 2, 1);
    PutPixelSamples(H(), deep, 0, 0, {65535, 1, 1});
    PutPixelSamples(H(), deep, 1, 0, {514, 1, 1});
    Value deepMask = H().Make("RawBitmapMask", deep);
    // For 16-bit samples the 16-bit forms return the sample itself and the 8-bit forms divide by
    // 257: 65535 gives 255 and 514 gives 2. x 2 is past the width.
    Expect(deepMask, 0, 0, 255, 65535);
    Expect(deepMask, 1, 0, 2, 514);
    Expect(deepMask, 2, 0, 255, 65535);
    deepMask.Set("Inverted", true);
    Expect(deepMask, 1, 0, 253, 65535 - 514);

    // Later changes to the mask bitmap are seen by later tests.
    PutPixelSamples(H(), gray, 1, 2, {5});
    // Answers follow the bitmap's current samples: after the change, the inverted mask gives 255 -
    // 5 = 250.
    Expect(inverted, 1, 2, 250, 65535 - 5 * 257);
}

TEST_F(Masks, NilAndForeignProvidersCoverEverythingWithTheTone) {
    // A nil bitmap answers the tone, 0 by default, at every position, and Bitmap reads back nil.
    Value nilBitmap = H().Make("RawBitmapMask", Value::Nil());
    Expect(nilBitmap, 0, 0, 0, 0);
    Expect(nilBitmap, 100000, 100000, 0, 0);
    EXPECT_TRUE(nilBitmap.Get("Bitmap").IsNil());

    // Inverted is stored and reported, but a nil mask's answer stays the tone either way.
    Value nilInverted = H().Make("RawBitmapMask", Value::Nil(), true);
    EXPECT_TRUE(nilInverted.Get("Inverted").AsBoolean());
    Expect(nilInverted, 5, 5, 0, 0);
    nilInverted.Set("Inverted", false);
    Expect(nilInverted, 5, 5, 0, 0);

    // Given a MemoryBlock, the mask answers the tone at any position: 0, or 9 and 9 × 257 = 2313
    // when a tone of 9 is passed.
    Value block = H().Make("MemoryBlock", 8);
    Expect(H().Make("RawBitmapMask", block), 3, 3, 0, 0);
    Expect(H().Make("RawBitmapMask", block, 9), 3, 3, 9, 2313);
}

TEST_F(Masks, FadesRiseFromTheStartToTheEnd) {
    struct Case {
        int64_t p;
        int v8, v16;
    };
    // Start 10, length 100 gives 0 up to position 10, then a linear rise. At 60, 255 × 50 / 100 =
    // 127.5 truncates to 127 and 32767.5 to 32767. From 110 on the answer is full.
    const Case cases[] = {{0, 0, 0}, {9, 0, 0}, {10, 0, 0}, {60, 127, 32767}, {110, 255, 65535}, {111, 255, 65535}};
    Value horizontal = H().CallShared("RawBitmapMask", "CreateHorizontalFadingMask", {10, 100});
    Value vertical = H().CallShared("RawBitmapMask", "CreateVerticalFadingMask", {10, 100});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        Expect(horizontal, c.p, 999, c.v8, c.v16);
        Expect(vertical, 999, c.p, c.v8, c.v16);
    }
    horizontal.Set("Inverted", true);
    // Inverted answers are complements: 255 - 127 = 128 and 65535 - 32767 = 32768.
    Expect(horizontal, 5, 0, 255, 65535);
    Expect(horizontal, 60, 0, 128, 32768);
    Expect(horizontal, 200, 0, 0, 0);
    // A length of 0 gives nil whatever the start.
    EXPECT_TRUE(H().CallShared("RawBitmapMask", "CreateVerticalFadingMask", {0, 0}).IsNil());
    EXPECT_TRUE(H().CallShared("RawBitmapMask", "CreateHorizontalFadingMask", {5, 0}).IsNil());
}

TEST_F(Masks, PolygonsAskTheProvider) {
    Value square = H().New("PolygonF");
    for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{10.0, 0.0}, std::pair{10.0, 10.0}, std::pair{0.0, 10.0}})
        square.Call("AddPoint", {x, y});
    // A 10×10 square from (0,0), with tone 20.
    Value mask = H().Make("RawBitmapMask", square, 20);
    // The row form asks at (x, y + 1) and protects where the provider answers 1.
    Answers inside = At(mask, 5, 4), outside = At(mask, 15, 4), belowEdge = At(mask, 5, 9);
    // Inside, the row form protects: 255 - 20 = 235, and 65535 - 20 × 257 = 60395 in 16 bits.
    EXPECT_EQ(inside.row, 235);
    EXPECT_EQ(inside.row16, 65535 - 5140);
    EXPECT_EQ(outside.row, 20);
    EXPECT_EQ(belowEdge.row, 20);  // asks at y = 10, outside the even-odd square
    // The point form answers the other way round at the same positions: 20 inside, 235 outside.
    EXPECT_EQ(inside.point, 20);
    EXPECT_EQ(outside.point, 235);
    // Inverting swaps both forms.
    mask.Set("Inverted", true);
    EXPECT_EQ(At(mask, 5, 4).row, 20);
    EXPECT_EQ(At(mask, 5, 4).point, 235);
}

}  // namespace
