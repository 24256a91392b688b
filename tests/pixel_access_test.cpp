// Single-pixel access in every layout: packed colours, alpha bytes and float
// components, checked against the bytes in memory.
#include <cmath>

#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"

namespace {

using host::Value;

// Each out-parameter of GetPixelComponents starts at this value, so a component the bitmap does
// not write reads back as -9, which no value in 0 to 1 can match.
constexpr float kUnset = -9.0f;

// One row per layout; the integer samples are read at the layout's depth through PixelSamples, one
// entry per sample in memory order.
struct AccessCase {
    const char* layout;
    std::vector<uint32_t> afterPixel;       // samples after Pixel(0, 0) = &h80102030
    uint32_t pixelReads;                    // Pixel(0, 0) afterwards
    bool alphaByte;                         // PixelAlpha reaches an 8-bit alpha
    std::vector<uint32_t> afterComponents;  // samples after SetPixelComponents(.5, .25, .75, .125, 1)
    float read[5];                          // GetPixelComponents afterwards; kUnset = left alone
};

// Expected reads of .5, .25, .75 and .125 after storing: 0.5 * 255 = 127.5 is stored as 127, which
// reads back as 127/255, and 0.5 * 65535 stores 32767 at 16 bits.
constexpr float H8 = 127 / 255.0f, Q8 = 63 / 255.0f, T8 = 191 / 255.0f, E8 = 31 / 255.0f;
constexpr float H16 = 32767 / 65535.0f, Q16 = 16383 / 65535.0f, T16 = 49151 / 65535.0f, E16 = 8191 / 65535.0f;
constexpr float U = kUnset;

// The colour's top byte 0x80 lands in an 8-bit alpha sample as 0x7F and reads back as 0x80, or
// goes whole into the K sample for CMYK; 16-bit layouts keep zero samples and read 0 after Pixel=.
const AccessCase kCases[] = {
    {"g", {0x10}, 0x00101010, false, {0x7F}, {H8, U, U, U, U}},
    {"gA", {0x10, 0x7F}, 0x80101010, true, {0x7F, 0xFF}, {H8, U, U, U, 1}},
    {"Ag", {0x7F, 0x10}, 0x80101010, true, {0xFF, 0x7F}, {H8, U, U, U, 1}},
    {"RGB", {0x10, 0x20, 0x30}, 0x00102030, false, {0x7F, 0x3F, 0xBF}, {H8, Q8, T8, U, U}},
    {"BGR", {0x30, 0x20, 0x10}, 0x00102030, false, {0xBF, 0x3F, 0x7F}, {H8, Q8, T8, U, U}},
    {"RGBA", {0x10, 0x20, 0x30, 0x7F}, 0x80102030, true, {0x7F, 0x3F, 0xBF, 0xFF}, {H8, Q8, T8, U, 1}},
    {"ARGB", {0x7F, 0x10, 0x20, 0x30}, 0x80102030, true, {0xFF, 0x7F, 0x3F, 0xBF}, {H8, Q8, T8, U, 1}},
    {"BGRA", {0x30, 0x20, 0x10, 0x7F}, 0x80102030, true, {0xBF, 0x3F, 0x7F, 0xFF}, {H8, Q8, T8, U, 1}},
    {"ABGR", {0x7F, 0x30, 0x20, 0x10}, 0x80102030, true, {0xFF, 0xBF, 0x3F, 0x7F}, {H8, Q8, T8, U, 1}},
    {"RGBX", {0x10, 0x20, 0x30, 0}, 0x00102030, false, {0x7F, 0x3F, 0xBF, 0}, {H8, Q8, T8, U, U}},
    {"XRGB", {0, 0x10, 0x20, 0x30}, 0x00102030, false, {0, 0x7F, 0x3F, 0xBF}, {H8, Q8, T8, U, U}},
    {"BGRX", {0x30, 0x20, 0x10, 0}, 0x00102030, false, {0xBF, 0x3F, 0x7F, 0}, {H8, Q8, T8, U, U}},
    {"XBGR", {0, 0x30, 0x20, 0x10}, 0x00102030, false, {0, 0xBF, 0x3F, 0x7F}, {H8, Q8, T8, U, U}},
    {"CMYK", {0x10, 0x20, 0x30, 0x80}, 0x80102030, false, {0x7F, 0x3F, 0xBF, 0x1F}, {H8, Q8, T8, E8, U}},
    {"CMYKA", {0x10, 0x20, 0x30, 0x80, 0}, 0x80102030, true, {0x7F, 0x3F, 0xBF, 0x1F, 0xFF}, {H8, Q8, T8, E8, 1}},
    {"CCMMYYKK", {0, 0, 0, 0}, 0, false, {0x7FFF, 0x3FFF, 0xBFFF, 0x1FFF}, {H16, Q16, T16, E16, U}},
    {"CCMMYYKKAA", {0, 0, 0, 0, 0}, 0, false, {0x7FFF, 0x3FFF, 0xBFFF, 0x1FFF, 0xFFFF}, {H16, Q16, T16, E16, 1}},
    {"RRGGBB", {0, 0, 0}, 0, false, {0x7FFF, 0x3FFF, 0xBFFF}, {H16, Q16, T16, U, U}},
    {"RRGGBBAA", {0, 0, 0, 0}, 0, false, {0x7FFF, 0x3FFF, 0xBFFF, 0xFFFF}, {H16, Q16, T16, U, 1}},
    {"gg", {0}, 0, false, {0x7FFF}, {H16, U, U, U, U}},
    {"ggAA", {0, 0}, 0, false, {0x7FFF, 0xFFFF}, {H16, U, U, U, 1}},
    {"RGBf", {}, 0, false, {}, {0.5f, 0.25f, 0.75f, U, U}},
};

class PixelAccess : public HostTest {
protected:
    // All five entries come back in r, g, b, k, a order; an entry still equal to kUnset was not
    // touched by the call.
    std::vector<float> Components(const Value& bitmap, int64_t x, int64_t y) {
        Value r(double{kUnset}), g(double{kUnset}), b(double{kUnset}), k(double{kUnset}), a(double{kUnset});
        bitmap.Call("GetPixelComponents",
                    {x, y, Value::ByRef(r), Value::ByRef(g), Value::ByRef(b), Value::ByRef(k), Value::ByRef(a)});
        return {float(r.AsDouble()), float(g.AsDouble()), float(b.AsDouble()), float(k.AsDouble()),
                float(a.AsDouble())};
    }
    // All five components are always passed; the table shows which of them each layout stores.
    void SetComponents(const Value& bitmap, int64_t x, int64_t y, double r, double g, double b, double k, double a) {
        bitmap.Call("SetPixelComponents", {x, y, r, g, b, k, a});
    }
};

// The packed colour and alpha go to pixel (1,1) and the components to (2,0), so the components
// write cannot disturb the pixel checked earlier.
TEST_F(PixelAccess, EveryLayoutStoresAndReadsThroughItsOffsets) {
    for (const AccessCase& c : kCases) {
        SCOPED_TRACE(c.layout);
        Value bitmap = MakeBitmap(H(), c.layout, 3, 2);
        // Float layouts skip the raw-sample checks because PixelSamples reads only integer
        // samples; RGBf is checked through the component reads alone.
        bool isFloat = bitmap.Get("IsFloatPixelMap").AsBoolean();

        bitmap.Call("Pixel=", {1, 1, Value::Color(0x80102030)});
        if (!isFloat) {
            EXPECT_EQ(PixelSamples(H(), bitmap, 1, 1), c.afterPixel);
        }
        EXPECT_EQ(bitmap.Call("Pixel", {1, 1}).AsColor(), c.pixelReads);

        // Layouts with no alpha, and the 16-bit alpha layouts, ignore this write and read 0.
        bitmap.Call("PixelAlpha=", {1, 1, 77});
        EXPECT_EQ(bitmap.Call("PixelAlpha", {1, 1}).AsInteger(), c.alphaByte ? 77 : 0);

        SetComponents(bitmap, 2, 0, 0.5, 0.25, 0.75, 0.125, 1.0);
        if (!isFloat) {
            EXPECT_EQ(PixelSamples(H(), bitmap, 2, 0), c.afterComponents);
        }
        std::vector<float> read = Components(bitmap, 2, 0);
        for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(read[i], c.read[i]) << "component " << i;
    }
}

// Stored values are the truncated product taken modulo the sample range: 1.5 * 255 = 382.5 gives
// 382 - 256 = 126, -0.5 * 255 gives -127 + 256 = 129, and 1e12 * 255 has a low byte of 0.
TEST_F(PixelAccess, OutOfRangeComponentsWrapInsteadOfClamping) {
    struct Case {
        const char* layout;
        double value;
        uint32_t stored;
    };
    const Case cases[] = {
        {"g", 0.5, 127},    {"g", 1.5, 126},    {"g", -0.5, 129},    {"g", 1.0, 255},
        {"gg", 0.5, 32767}, {"gg", 1.5, 32766}, {"gg", -0.5, 32769}, {"g", 1e12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.value));
        Value bitmap = MakeBitmap(H(), c.layout, 1, 1);
        SetComponents(bitmap, 0, 0, c.value, 0, 0, 0, 0);
        EXPECT_EQ(PixelSamples(H(), bitmap, 0, 0), std::vector<uint32_t>{c.stored});
    }
}

// The colour's top byte is transparency, so 0x00 is opaque and 0xFF fully clear. In the
// half-over-half case both alphas are about 0.502, the result alpha is about 0.752 and is stored
// as 191, and blue is 255 * 0.502 / 0.752, stored as 170.
TEST_F(PixelAccess, DrawPixelBlendsWithTheOverOperator) {
    struct Case {
        const char* what;
        const char* layout;
        std::vector<uint32_t> before;
        uint32_t color;
        std::vector<uint32_t> after;
    };
    // In both gray cases the stored gray equals the red byte scaled by coverage, and 16-bit
    // layouts scale 0xFF to 65535; a clear colour drawn over a clear pixel leaves all zeros.
    const Case cases[] = {
        {"opaque over RGBA", "RGBA", {1, 2, 3, 4}, 0x00FF8040, {255, 128, 64, 255}},
        {"transparent over opaque", "RGBA", {10, 20, 30, 255}, 0xFF112233, {10, 20, 30, 255}},
        {"transparent over transparent", "RGBA", {10, 20, 30, 0}, 0xFF112233, {0, 0, 0, 0}},
        {"half over half", "BGRA", {0, 0, 200, 128}, 0x7F0000FF, {170, 0, 66, 191}},
        {"opaque over gray", "g", {9}, 0x00C80000, {200}},
        {"half over gray", "g", {0}, 0x7FFF0000, {128}},
        {"16-bit opaque", "RRGGBB", {1, 2, 3}, 0x00FF0000, {65535, 0, 0}},
        {"16-bit transparent over transparent", "ggAA", {500, 0}, 0xFF000000, {0, 0}},
        {"CMYK draws nothing", "CMYK", {1, 2, 3, 4}, 0x00FFFFFF, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value bitmap = MakeBitmap(H(), c.layout, 1, 1);
        PutPixelSamples(H(), bitmap, 0, 0, c.before);
        bitmap.Call("DrawPixel", {0, 0, Value::Color(c.color)});
        EXPECT_EQ(PixelSamples(H(), bitmap, 0, 0), c.after);
    }
}

// PixelAlpha= leaves a 16-bit alpha untouched, while FillRectAlpha widens 200 to 200 * 257 so that
// 255 maps to 65535.
TEST_F(PixelAccess, SixteenBitAlphaIsReachedOnlyByComponentsAndFills) {
    Value bitmap = MakeBitmap(H(), "RRGGBBAA", 2, 1);
    bitmap.Call("PixelAlpha=", {0, 0, 200});
    EXPECT_EQ(bitmap.Call("PixelAlpha", {0, 0}).AsInteger(), 0);
    EXPECT_EQ(PixelSamples(H(), bitmap, 0, 0), (std::vector<uint32_t>{0, 0, 0, 0}));
    bitmap.Call("FillRectAlpha", {0, 0, 1, 0, 200});
    EXPECT_EQ(PixelSamples(H(), bitmap, 1, 0), (std::vector<uint32_t>{0, 0, 0, 200 * 257}));
}

// Red, green and blue go to the C, M and Y samples, K is cleared and the alpha sample 99 stays as
// it was.
TEST_F(PixelAccess, CMYKFillStoresInksAndZeroKey) {
    Value bitmap = MakeBitmap(H(), "CMYKA", 2, 2);
    PutPixelSamples(H(), bitmap, 1, 1, {1, 2, 3, 4, 99});
    bitmap.Call("FillRect", {0, 0, 1, 1, Value::Color(0xFF102030)});
    EXPECT_EQ(PixelSamples(H(), bitmap, 1, 1), (std::vector<uint32_t>{0x10, 0x20, 0x30, 0, 99}));
}

// Coordinates cover negative values, one past each edge and 64-bit extremes. Every write must
// leave the byte snapshot unchanged, and every read must give 0 or leave the components at kUnset.
TEST_F(PixelAccess, NothingHappensOutsideTheBitmapOrWithoutStorage) {
    Value bitmap = MakeBitmap(H(), "RGBA", 3, 2);
    std::vector<uint8_t> before = AllBytes(H(), bitmap);
    const int64_t outside[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {INT64_MIN, INT64_MAX}, {INT64_MAX, 1}};
    for (const auto& p : outside) {
        SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]));
        bitmap.Call("Pixel=", {p[0], p[1], Value::Color(0x11223344)});
        bitmap.Call("PixelAlpha=", {p[0], p[1], 5});
        bitmap.Call("DrawPixel", {p[0], p[1], Value::Color(0)});
        SetComponents(bitmap, p[0], p[1], 1, 1, 1, 1, 1);
        EXPECT_EQ(bitmap.Call("Pixel", {p[0], p[1]}).AsColor(), 0u);
        EXPECT_EQ(bitmap.Call("PixelAlpha", {p[0], p[1]}).AsInteger(), 0);
        EXPECT_EQ(Components(bitmap, p[0], p[1]), std::vector<float>(5, kUnset));
    }
    EXPECT_EQ(AllBytes(H(), bitmap), before);

    // A 0 by 0 bitmap has no pixel storage; each call must return without effect, and reads give
    // 0.
    Value invalid = H().Make("RawBitmap", 0, 0);
    invalid.Call("Pixel=", {0, 0, Value::Color(1)});
    invalid.Call("DrawPixel", {0, 0, Value::Color(1)});
    invalid.Call("Unpremultiply");
    EXPECT_EQ(invalid.Call("Pixel", {0, 0}).AsColor(), 0u);
    EXPECT_EQ(Components(invalid, 0, 0), std::vector<float>(5, kUnset));
}

// The results match c * 256 / (a + 1) at 8 bits: with alpha 127, 100 becomes 200. At 16 bits the
// factor is 65536, so with alpha 32767, 1000 becomes 2000.
TEST_F(PixelAccess, UnpremultiplyActsOnceAndOnlyOnPremultipliedBitmaps) {
    Value bitmap = MakeBitmap(H(), "ARGB", 2, 1);
    PutPixelSamples(H(), bitmap, 0, 0, {127, 100, 50, 0});
    PutPixelSamples(H(), bitmap, 1, 0, {0, 255, 1, 0});
    // The new bitmap is not marked premultiplied, so this call leaves the samples unchanged.
    bitmap.Call("Unpremultiply");
    EXPECT_EQ(PixelSamples(H(), bitmap, 0, 0), (std::vector<uint32_t>{127, 100, 50, 0}));

    // The flag is set straight on the record, because the test sets it through no call.
    Record(H(), bitmap)->premultiplied = true;
    EXPECT_TRUE(bitmap.Get("Premultiplied").AsBoolean());
    bitmap.Call("Unpremultiply");
    EXPECT_EQ(PixelSamples(H(), bitmap, 0, 0), (std::vector<uint32_t>{127, 200, 100, 0}));
    EXPECT_EQ(PixelSamples(H(), bitmap, 1, 0),
              (std::vector<uint32_t>{0, 0, 0, 0}));  // 255 * 256 / 1 keeps its low byte
    // Unpremultiply clears the flag, so the next call must leave the samples unchanged.
    EXPECT_FALSE(bitmap.Get("Premultiplied").AsBoolean());
    bitmap.Call("Unpremultiply");
    EXPECT_EQ(PixelSamples(H(), bitmap, 0, 0), (std::vector<uint32_t>{127, 200, 100, 0}));

    Value wide = MakeBitmap(H(), "CCMMYYKKAA", 1, 1);
    PutPixelSamples(H(), wide, 0, 0, {1000, 2000, 3000, 4000, 32767});
    Record(H(), wide)->premultiplied = true;
    wide.Call("Unpremultiply");
    EXPECT_EQ(PixelSamples(H(), wide, 0, 0), (std::vector<uint32_t>{2000, 4000, 6000, 8000, 32767}));
}

// The first host is destroyed before a console-target host is built and pixelcore is loaded into
// it. There Unpremultiply and Convert raise UsageError, while DrawPixel stays available.
TEST_F(PixelAccess, ConsoleTargetLacksUnpremultiplyAndConvert) {
    host_.reset();
    host::HostConfig config;
    config.target = host::Target::Console;
    host_ = std::make_unique<host::Host>(config);
    H().Load("pixelcore");
    Value bitmap = MakeBitmap(H(), "RGBA", 1, 1);
    EXPECT_THROW(bitmap.Call("Unpremultiply"), host::UsageError);
    EXPECT_THROW(bitmap.Call("Convert", {H().Enum("RawBitmap.RawBitmapFormat", "RGB")}), host::UsageError);
    EXPECT_NO_THROW(bitmap.Call("DrawPixel", {0, 0, Value::Color(0)}));
}

}  // namespace
