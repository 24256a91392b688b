// Fill, FloodFill and GenerateFloodFillMask: exceptions, layouts, masks, and
// the traced region against the straightforward node-per-push traversal.
#include <cmath>
#include <random>
#include <vector>

#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"

namespace {

using host::Value;

// Host test fixture for the fill methods. Its helpers build colours through the host's shared
// RGBColor constructors and check a raised exception's class, message and code in a single call.
class Fills : public HostTest {
protected:
    // Alpha defaults to 255, the top of the 8-bit range.
    Value RGB(int r, int g, int b, int a = 255) {
        return H().CallShared("VantorelColors.RGBColor", "From8BitComponents", {r, g, b, a});
    }
    // The 16-bit counterpart: the components and the default alpha run up to 65535.
    Value RGB16(int r, int g, int b, int a = 65535) {
        return H().CallShared("VantorelColors.RGBColor", "From16BitComponents", {r, g, b, a});
    }
    // Only host::RaisedException is caught here. A normal return records a failure, and any other
    // C++ exception leaves the test.
    void ExpectRaised(const std::function<void()>& call, const char* cls, const char* message, int64_t code) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const host::RaisedException& e) {
            EXPECT_EQ(e.ClassName(), cls);
            EXPECT_EQ(e.Message(), message);
            EXPECT_EQ(e.Code(), code);
        }
    }
};

TEST_F(Fills, ExceptionsComeBeforeAnyPixelChanges) {
    Value cmyk = MakeBitmap(H(), "CMYK", 3, 3);
    Value rgbf = MakeBitmap(H(), "RGBf", 3, 3);
    Value rgb = MakeBitmap(H(), "RGB", 3, 3);
    // These snapshots are taken before any raising call, so the comparisons after the calls show
    // that none of the failures wrote a byte.
    const std::vector<uint8_t> cmykBefore = AllBytes(H(), cmyk), rgbBefore = AllBytes(H(), rgb);
    Value red = RGB(255, 0, 0);
    const char* noFill = "Could not fill for this type of color space or this pixel depth.";
    const char* noFlood = "Could not flood fill for this type of color space or this pixel depth.";
    const char* noMask = "Could not generate flood fill mask for this type of color space or this pixel depth.";

    // Each method reports its own codes. Fill uses 7 for a nil colour and 8 for a layout it cannot
    // fill, FloodFill uses 6 and 5, and GenerateFloodFillMask uses 1 to 4.
    ExpectRaised([&] { rgb.Call("Fill", {Value::Nil()}); }, "InvalidArgumentException",
                 "colorValue parameter may not be nil", 7);
    ExpectRaised([&] { cmyk.Call("Fill", {red}); }, "RawBitmapException", noFill, 8);
    ExpectRaised([&] { rgbf.Call("Fill", {red}); }, "RawBitmapException", noFill, 8);
    ExpectRaised(
        [&] {
            rgb.Call("FloodFill", {0, 0, 0.5, Value::Nil()});
        },
        "InvalidArgumentException", "colorValue parameter may not be nil", 6);
    ExpectRaised([&] { cmyk.Call("FloodFill", {1, 1, 0.5, red}); }, "RawBitmapException", noFlood, 5);
    ExpectRaised([&] { rgbf.Call("FloodFill", {0, 0, 0.5, red, true}); }, "RawBitmapException", noFlood, 5);
    ExpectRaised([&] { cmyk.Call("GenerateFloodFillMask", {1, 1, 0.5}); }, "RawBitmapException", noMask, 1);

    // This mask is made from coordinates rather than from a bitmap, which GenerateFloodFillMask
    // refuses with code 2. wrongSize is 3 by 4 against the 3 by 3 bitmap, which gives code 4.
    Value rectMask = H().Make("RawBitmapMask", 0, 0, 3, 3);
    Value rgbMaskBitmap = MakeBitmap(H(), "RGB", 3, 3);
    Value wrongSize = MakeBitmap(H(), "g", 3, 4);
    ExpectRaised(
        [&] {
            rgb.Call("GenerateFloodFillMask", {0, 0, 0.5, false, rectMask});
        },
        "RawBitmapException", "The mask object does not contain bitmap mask.", 2);
    ExpectRaised(
        [&] {
            rgb.Call("GenerateFloodFillMask", {0, 0, 0.5, false, H().Make("RawBitmapMask", rgbMaskBitmap)});
        },
        "RawBitmapException", "The mask object does not contain bitmap with only gray channel.", 3);
    ExpectRaised(
        [&] {
            rgb.Call("GenerateFloodFillMask", {0, 0, 0.5, false, H().Make("RawBitmapMask", wrongSize)});
        },
        "RawBitmapException", "Size of the mask is incorrect", 4);

    EXPECT_EQ(AllBytes(H(), cmyk), cmykBefore);
    EXPECT_EQ(AllBytes(H(), rgb), rgbBefore);
    // A seed outside the bitmap is no error, even on a layout that cannot be filled.
    EXPECT_NO_THROW(cmyk.Call("FloodFill", {5, 1, 0.5, red}));
    EXPECT_NO_THROW(rgb.Call("FloodFill", {-1, 0, 0.5, red}));
    // Neither outside seed changed a byte of rgb.
    EXPECT_EQ(AllBytes(H(), rgb), rgbBefore);
}

// Expected samples follow each layout's letter order. The 16-bit layouts hold the 8-bit value
// times 257, so 200 becomes 51400 and 255 would become 65535. The gray layouts expect 200, the red
// component, and RGBX's unused sample stays 0. Colour samples are written as given whatever the
// alpha, and layouts with alpha store 128 (or 128 times 257).
TEST_F(Fills, FillWritesTheColourInEveryFillableLayout) {
    struct Case {
        const char* layout;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"g", {200}},
        {"Ag", {128, 200}},
        {"BGR", {30, 10, 200}},
        {"ABGR", {128, 30, 10, 200}},
        {"RGBX", {200, 10, 30, 0}},
        {"gg", {200 * 257}},
        {"ggAA", {200 * 257, 128 * 257}},
        {"RRGGBB", {200 * 257, 10 * 257, 30 * 257}},
        {"RRGGBBAA", {200 * 257, 10 * 257, 30 * 257, 128 * 257}},
    };
    Value color = RGB(200, 10, 30, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        Value bitmap = MakeBitmap(H(), c.layout, 3, 2);
        bitmap.Call("Fill", {color});
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelSamples(H(), bitmap, x, y), c.expected) << x << "," << y;
    }
}

// Mask samples are 0, 255 and 128 at x = 0, 1 and 2. The colour replaces pixel 0 fully, leaves
// pixel 1 as it was, and is mixed into pixel 2.
TEST_F(Fills, MaskedFillActsFullyPartlyOrNotAtAll) {
    Value maskBitmap = MakeBitmap(H(), "g", 3, 1);
    PutPixelSamples(H(), maskBitmap, 0, 0, {0});
    PutPixelSamples(H(), maskBitmap, 1, 0, {255});
    PutPixelSamples(H(), maskBitmap, 2, 0, {128});
    Value mask = H().Make("RawBitmapMask", maskBitmap);
    Value bitmap = MakeBitmap(H(), "RGBA", 3, 1);
    // The pixels start as opaque black, so the partial mix at x = 2 can be read off directly.
    for (int x = 0; x < 3; ++x) PutPixelSamples(H(), bitmap, x, 0, {0, 0, 0, 255});
    bitmap.Call("Fill", {RGB(255, 100, 0), mask});
    EXPECT_EQ(PixelSamples(H(), bitmap, 0, 0), (std::vector<uint32_t>{255, 100, 0, 255}));
    EXPECT_EQ(PixelSamples(H(), bitmap, 1, 0), (std::vector<uint32_t>{0, 0, 0, 255}));
    // Alpha (255 - 128) / 255 over opaque black: 255 * 0.498 = 127, 100 * 0.498 = 49.
    EXPECT_EQ(PixelSamples(H(), bitmap, 2, 0), (std::vector<uint32_t>{127, 49, 0, 255}));
}

TEST_F(Fills, FillThroughAHorizontalFade) {
    // The fade spans x = 10 to 100 on a 120-wide bitmap. The unfilled samples read 0 at x = 111
    // and 119, so a new bitmap starts at 0.
    Value bitmap = MakeBitmap(H(), "gg", 120, 2);
    Value fade = H().CallShared("RawBitmapMask", "CreateHorizontalFadingMask", {10, 100});
    bitmap.Call("Fill", {RGB16(60000, 0, 0), fade});
    // Before the fade starts, the mask lets the full colour through; beyond its end, nothing is
    // written.
    EXPECT_EQ(PixelSamples(H(), bitmap, 5, 1)[0], 60000u);
    EXPECT_EQ(PixelSamples(H(), bitmap, 10, 1)[0], 60000u);
    EXPECT_EQ(PixelSamples(H(), bitmap, 111, 1)[0], 0u);
    EXPECT_EQ(PixelSamples(H(), bitmap, 119, 0)[0], 0u);
    // At 60 the mask answers 127: alpha (255 - 127) / 255 of the colour over black.
    EXPECT_EQ(PixelSamples(H(), bitmap, 60, 0)[0], uint32_t(60000.0f / 65535.0f * (128 / 255.0f) * 65535.0f));
}

TEST_F(Fills, FloodFillFollowsTheNeighbourSense) {
    // A one-pixel diagonal line of another colour splits the bitmap for four neighbours only.
    for (bool diagonal : {false, true}) {
        SCOPED_TRACE(diagonal ? "eight neighbours" : "four neighbours");
        Value bitmap = MakeBitmap(H(), "RGB", 6, 6);
        // White pixels at (i, 5 - i) draw the anti-diagonal from (0, 5) to (5, 0). The seed (0, 0)
        // and the pixel (1, 1) lie above it, (4, 4) lies below it, and (2, 3) is on it.
        for (int i = 0; i < 6; ++i) bitmap.Call("Pixel=", {i, 5 - i, Value::Color(0x00FFFFFF)});
        bitmap.Call("FloodFill", {0, 0, 0.0, RGB(9, 9, 9), diagonal});
        // Through four neighbours the line is a closed wall, so (4, 4) keeps the starting black 0.
        // With eight neighbours, diagonal steps such as (2, 2) to (3, 3) pass between its pixels.
        EXPECT_EQ(bitmap.Call("Pixel", {4, 4}).AsColor(), diagonal ? 0x00090909u : 0u);
        EXPECT_EQ(bitmap.Call("Pixel", {1, 1}).AsColor(), 0x00090909u);
        EXPECT_EQ(bitmap.Call("Pixel", {2, 3}).AsColor(), 0x00FFFFFFu);
    }
}

TEST_F(Fills, ToleranceIsTheNormalisedDistance) {
    Value bitmap = MakeBitmap(H(), "RGB", 2, 1);
    bitmap.Call("Pixel=", {0, 0, Value::Color(0x00102030)});
    bitmap.Call("Pixel=", {1, 0, Value::Color(0x00102130)});  // green differs by 1: distance 2 / 765
    bitmap.Call("FloodFill", {0, 0, 0.002, RGB(1, 1, 1)});
    EXPECT_EQ(bitmap.Call("Pixel", {1, 0}).AsColor(), 0x00102130u);
    // The first FloodFill recoloured the seed, so the seed is restored before the second run with
    // the looser tolerance.
    bitmap.Call("Pixel=", {0, 0, Value::Color(0x00102030)});
    // 2 / 765 is about 0.00261, which is above 0.002 and below 0.003, so only this second run
    // reaches x = 1.
    bitmap.Call("FloodFill", {0, 0, 0.003, RGB(1, 1, 1)});
    EXPECT_EQ(bitmap.Call("Pixel", {1, 0}).AsColor(), 0x00010101u);

    // The grey values run from 0 to 240 in steps of 10. Tolerance 1.0 covers the whole normalised
    // range, so every pixel takes the value 7.
    Value anything = MakeBitmap(H(), "g", 5, 5);
    for (int i = 0; i < 25; ++i) PutPixelSamples(H(), anything, i % 5, i / 5, {uint32_t(i * 10)});
    anything.Call("FloodFill", {2, 2, 1.0, RGB(7, 0, 0)});
    for (int i = 0; i < 25; ++i) EXPECT_EQ(PixelSamples(H(), anything, i % 5, i / 5)[0], 7u);

    // The seed and x = 1 are both fully transparent, so they match at tolerance 0 even though
    // their greys differ. x = 2 differs by one premultiplied unit and keeps its samples.
    Value transparent = MakeBitmap(H(), "gA", 3, 1);
    PutPixelSamples(H(), transparent, 0, 0, {10, 0});
    PutPixelSamples(H(), transparent, 1, 0, {250, 0});
    PutPixelSamples(H(), transparent, 2, 0, {250, 2});  // premultiplied 250 * 2 / 255 = 1
    transparent.Call("FloodFill", {0, 0, 0.0, RGB(99, 0, 0)});
    EXPECT_EQ(PixelSamples(H(), transparent, 1, 0), (std::vector<uint32_t>{99, 255}));
    EXPECT_EQ(PixelSamples(H(), transparent, 2, 0), (std::vector<uint32_t>{250, 2}));
}

// A uniform bitmap is filled entirely at tolerance 0 in every 16-bit colour,
// because the seed's reference and the compared pixels share their arithmetic.
TEST_F(Fills, APixelAlwaysMatchesItself) {
    // The random seed is printed with any failure, so a failing round can be rerun.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 300; ++round) {
        const bool gray = round % 2 == 0;
        // Even rounds use 16-bit gray with alpha and odd rounds use 16-bit RGB with alpha, with
        // every sample random in 0..65535.
        Value bitmap = MakeBitmap(H(), gray ? "ggAA" : "RRGGBBAA", 3, 1);
        std::vector<uint32_t> pixel(gray ? 2 : 4);
        for (uint32_t& sample : pixel) sample = uint32_t(rng() & 0xFFFF);
        for (int x = 0; x < 3; ++x) PutPixelSamples(H(), bitmap, x, 0, pixel);
        bitmap.Call("FloodFill", {0, 0, 0.0, RGB(1, 2, 3, 4)});
        // The pixel farthest from the seed must have changed, which shows the flood reached it at
        // tolerance 0.
        ASSERT_NE(PixelSamples(H(), bitmap, 2, 0), pixel) << "round " << round;
    }
}

TEST_F(Fills, GeneratedMasksSelectTheRegionAndFillRecoloursExactlyIt) {
    Value bitmap = MakeBitmap(H(), "RGB", 5, 4);
    for (int x = 0; x < 5; ++x) bitmap.Call("Pixel=", {x, 2, Value::Color(0x00FF0000)});
    // With seed (0, 0) at tolerance 0, the black rows 0 and 1 form the region and the red row 2
    // stops it.
    Value mask = bitmap.Call("GenerateFloodFillMask", {0, 0, 0.0});
    Value maskBitmap = mask.Get("Bitmap");
    // The mask is a gray-only "g" bitmap in which 0 marks a selected position and 255 a position
    // left out.
    EXPECT_EQ(maskBitmap.Get("ImageFormat").AsInteger(), Format("g").AsInteger());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(PixelSamples(H(), maskBitmap, x, y)[0], y < 2 ? 0u : 255u) << x << "," << y;

    // Mask 0 means full effect, so only rows 0 and 1 become blue 200 (0x0000C8). The red row 2 and
    // the black row 3 stay as they were.
    bitmap.Call("Fill", {RGB(0, 0, 200), mask});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(bitmap.Call("Pixel", {x, y}).AsColor(), y < 2 ? 0x000000C8u : (y == 2 ? 0x00FF0000u : 0u));

    // Outside seed: the mask comes back untouched.
    Value untouched = bitmap.Call("GenerateFloodFillMask", {9, 0, 0.0});
    // x = 9 lies outside the 5-wide bitmap, so every mask byte keeps 255.
    for (uint8_t byte : AllBytes(H(), untouched.Get("Bitmap"))) EXPECT_EQ(byte, 255);
}

TEST_F(Fills, ExpandMaskAddsToTheOldRegionAndRespectsItsValues) {
    // Two black halves split by a red row; the old mask holds the upper half
    // and a half-open position in the lower half.
    Value bitmap = MakeBitmap(H(), "RGB", 4, 5);
    for (int x = 0; x < 4; ++x) bitmap.Call("Pixel=", {x, 2, Value::Color(0x00FF0000)});
    // The starting mask has rows 0 and 1 at 0 and rows 2 to 4 at 255.
    Value old = bitmap.Call("GenerateFloodFillMask", {0, 0, 0.0});
    Value oldBitmap = old.Get("Bitmap");
    PutPixelSamples(H(), oldBitmap, 1, 4, {100});
    PutPixelSamples(H(), oldBitmap, 0, 3, {0});  // an old open position next to the new seed

    // Growing from (1, 3) at tolerance 0.1 writes into the given mask and returns that same
    // object, which is checked by identity next.
    Value grown = bitmap.Call("GenerateFloodFillMask", {1, 3, 0.1, false, old});
    EXPECT_EQ(grown.AsObject(), old.AsObject());
    // (0, 4) is cut off: its neighbours are the old open position and the 100.
    const std::vector<std::vector<uint32_t>> expected = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}, {0, 0, 0, 0}, {255, 100, 0, 0}};
    // Rows 0 and 1 keep the old 0, and row 2 stays 255 because it is red. Row 3 becomes 0. In row
    // 4 the old 100 at x = 1 stays, while x = 2 and 3 join with 0.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelSamples(H(), oldBitmap, x, y)[0], expected[y][x]) << x << "," << y;
}

// ---- the region against the node-per-push traversal --------------------------------

struct Literal {
    // The straightforward traversal: a LIFO stack of positions, visit marks,
    // each popped position compared against the seed's reference.
    static std::vector<bool> Region(const std::vector<uint8_t>& px, int w, int h, int channels, int sx, int sy,
                                    double tolerance, bool diagonal) {
        // The reference is always the seed's own pixel in px, which is never written. For gray the
        // distance is the absolute difference over 255. For RGB it is the weighted squares 2, 4
        // and 3, square-rooted in float, truncated to an integer and divided by 765. Green off by
        // 1 gives sum 4, root 2, distance 2 / 765; all three channels 255 apart give 9 × 65025 =
        // 585225, root 765, distance 1.0.
        auto distance = [&](int x, int y) {
            const uint8_t* c = &px[(y * w + x) * channels];
            const uint8_t* r = &px[(sy * w + sx) * channels];
            if (channels == 1) return std::abs(int(r[0]) - int(c[0])) / 255.0;
            int64_t d[3] = {int64_t(r[0]) - c[0], int64_t(r[1]) - c[1], int64_t(r[2]) - c[2]};
            int64_t sum = 2 * d[0] * d[0] + 4 * d[1] * d[1] + 3 * d[2] * d[2];
            return double(int64_t(std::sqrt(float(sum)))) / 765.0;
        };
        // marked keeps a position from being pushed again once it has been popped; region holds
        // the answer.
        std::vector<bool> region(w * h, false), marked(w * h, false);
        std::vector<std::pair<int, int>> stack;
        // The four side neighbours come first, and the four diagonals are added only when diagonal
        // is set. Positions outside the bitmap or already marked are not pushed.
        auto pushNeighbours = [&](int x, int y) {
            const int order[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
            for (int i = 0; i < (diagonal ? 8 : 4); ++i) {
                int nx = x + order[i][0], ny = y + order[i][1];
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && !marked[ny * w + nx]) stack.push_back({nx, ny});
            }
        };
        // The seed joins the region without a distance test.
        marked[sy * w + sx] = region[sy * w + sx] = true;
        pushNeighbours(sx, sy);
        while (!stack.empty()) {
            auto [x, y] = stack.back();
            stack.pop_back();
            // Marking at pop rather than at push lets one position sit on the stack more than
            // once. A repeat pop gives the same distance and pushes only neighbours that are still
            // unmarked.
            marked[y * w + x] = true;
            // The tolerance is inclusive: a distance equal to it joins the region.
            if (distance(x, y) <= tolerance) {
                region[y * w + x] = true;
                pushNeighbours(x, y);
            }
        }
        return region;
    }
};

TEST_F(Fills, TracedRegionsEqualTheStraightforwardTraversal) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 120; ++round) {
        // Gray is used on even rounds and diagonal on every third round, so all four pairings
        // occur.
        const bool gray = round % 2 == 0, diagonal = round % 3 == 0;
        const int w = 1 + int(rng() % 24), h = 1 + int(rng() % 18), channels = gray ? 1 : 3;
        const int levels = 2 + int(rng() % 3);
        std::vector<uint8_t> px(w * h * channels);
        // Samples are multiples of 40 drawn from 2 to 4 levels, so equal neighbours form regions.
        // One gray step gives 40 / 255 ≈ 0.157, which is inside tolerance 0.2 but outside 0.1.
        for (uint8_t& v : px) v = uint8_t((rng() % levels) * 40);
        const int sx = int(rng() % w), sy = int(rng() % h);
        const double tolerance = std::vector<double>{0.0, 0.05, 0.1, 0.2}[rng() % 4];
        SCOPED_TRACE("round " + std::to_string(round));

        Value bitmap = MakeBitmap(H(), gray ? "g" : "RGB", w, h);
        for (int y = 0; y < h; ++y)
            PutSamples(H(), bitmap, 0, y,
                       std::vector<uint8_t>(px.begin() + y * w * channels, px.begin() + (y + 1) * w * channels));
        const std::vector<bool> expected = Literal::Region(px, w, h, channels, sx, sy, tolerance, diagonal);

        // The mask is generated before FloodFill because the fill recolours the very pixels the
        // mask would be traced from.
        Value mask = bitmap.Call("GenerateFloodFillMask", {sx, sy, tolerance, diagonal});
        Value maskBitmap = mask.Get("Bitmap");
        bitmap.Call("FloodFill", {sx, sy, tolerance, RGB(1, 2, 3), diagonal});
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The mask must be 0 inside the region and 255 outside. The fill must have written
                // 1 (gray) or 1, 2, 3 inside, and left the original samples outside.
                ASSERT_EQ(PixelSamples(H(), maskBitmap, x, y)[0], expected[y * w + x] ? 0u : 255u) << x << "," << y;
                std::vector<uint32_t> now = PixelSamples(H(), bitmap, x, y);
                std::vector<uint32_t> was(px.begin() + (y * w + x) * channels, px.begin() + (y * w + x + 1) * channels);
                ASSERT_EQ(
                    now, expected[y * w + x] ? (gray ? std::vector<uint32_t>{1} : std::vector<uint32_t>{1, 2, 3}) : was)
                    << x << "," << y;
            }
    }
}

}  // namespace
