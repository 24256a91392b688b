// DrawBitmap (row copiers and general path), Clone and Crop.
#include <cstdlib>
#include <cstring>

#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"

namespace {

using host::Value;

// One DrawBitmap scenario for a one-pixel source and a one-pixel receiver: both layouts, the
// source's samples, and the receiver's samples before and after the draw, each list in the
// layout's memory order.
struct CopyCase {
    const char* what;
    const char* source;
    std::vector<uint32_t> sourcePixel;
    const char* receiver;
    std::vector<uint32_t> before;
    std::vector<uint32_t> after;
};

// Fixture for drawing, cloning and cropping; every helper reaches the host through H().
class Compositing : public HostTest {
protected:
    // A gray-coded RGB bitmap: pixel (x, y) holds (x + 1, y + 1, 10 * y + x).
    Value Numbered(const char* layout, int w, int h) {
        Value b = MakeBitmap(H(), layout, w, h);
        // The +1 on x and y keeps every written pixel nonzero, so a zero in the receiver can only
        // mean "not drawn". For example, (2, 3) gives 0x030420: 3 and 4 in the upper bytes and 32
        // (0x20) in the low byte. The low byte stays below 256 only while 10 * y + x does, which
        // holds for the 20x20 bitmap used by Crop: 10 * 19 + 19 = 209.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.Call("Pixel=",
                       {x, y, Value::Color(uint32_t(x + 1) << 16 | uint32_t(y + 1) << 8 | uint32_t(10 * y + x))});
        return b;
    }

    // Draws a one-pixel source over a one-pixel receiver for every case.
    template <size_t N>
    void DrawOnePixel(const CopyCase (&cases)[N]);
};

// Draws a 4x4 numbered source at offsets around a 6x5 receiver, including offsets that overflow
// int64 arithmetic. It then checks every receiver pixel against the source pixel it maps to, or
// against zero where nothing lands.
TEST_F(Compositing, PlacementClipsAtEveryEdge) {
    struct Case {
        int64_t x, y;
    };
    // clang-format off
    const Case cases[] = {{-2, -2}, {4, 3}, {5, 0}, {6, 0}, {0, 5}, {-4, 0}, {-3, 2}, {1, 1}, {0, -4},
                          {INT64_MAX, 0}, {INT64_MIN, INT64_MIN}, {0, INT64_MAX}};
    // clang-format on
    for (const Case& c : cases) {
        // Labels each failure with the offset being drawn, since all offsets share one test body.
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Value source = Numbered("RGB", 4, 4);
        // A fresh receiver for each offset, so pixels drawn by one case cannot make another case
        // pass.
        Value receiver = MakeBitmap(H(), "RGB", 6, 5);
        receiver.Call("DrawBitmap", {source, c.x, c.y});
        for (int64_t y = 0; y < 5; ++y)
            for (int64_t x = 0; x < 6; ++x) {
                int64_t sx = 0, sy = 0;
                // The source coordinate is receiver minus offset. Where that subtraction does not
                // fit in int64, the pixel is treated as uncovered. With an offset of INT64_MIN, 0
                // - INT64_MIN overflows, so far is true. Because of the short-circuit, sy is then
                // never computed and stays 0, but it is not used. With INT64_MAX, 0 - INT64_MAX
                // fits, and the negative result fails the range check instead.
                const bool far = __builtin_sub_overflow(x, c.x, &sx) || __builtin_sub_overflow(y, c.y, &sy);
                uint32_t expected = 0;
                // For example, offset (4, 3) maps receiver pixel (5, 4) to source (1, 1), so the
                // expected value is 0x02020B. Receiver (3, 2) maps to (-1, -1) and must stay 0.
                if (!far && sx >= 0 && sx < 4 && sy >= 0 && sy < 4)
                    expected = uint32_t(sx + 1) << 16 | uint32_t(sy + 1) << 8 | uint32_t(10 * sy + sx);
                EXPECT_EQ(receiver.Call("Pixel", {x, y}).AsColor(), expected) << x << "," << y;
            }
    }
}

// Each case gets its own new source and receiver, so cases stay independent. The tables'
// expectations scale samples by alpha/255 to the nearest integer. For example, "RGBA alpha 128
// over black" takes 200, 100, 50 to 100, 50, 25. "Alpha 128 over alpha 128" gives 128 + 128 * 127
// / 255 ≈ 191 as the combined alpha.
template <size_t N>
void Compositing::DrawOnePixel(const CopyCase (&cases)[N]) {
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.what);
        Value source = MakeBitmap(H(), c.source, 1, 1);
        PutPixelSamples(H(), source, 0, 0, c.sourcePixel);
        Value receiver = MakeBitmap(H(), c.receiver, 1, 1);
        PutPixelSamples(H(), receiver, 0, 0, c.before);
        // The draw is at (0, 0), so only the blend arithmetic is under test, not placement.
        receiver.Call("DrawBitmap", {source, 0, 0});
        EXPECT_EQ(PixelSamples(H(), receiver, 0, 0), c.after);
    }
}

// clang-format off
const CopyCase kRowCopierCases[] = {
    {"RGBA alpha 0 leaves the pixel", "RGBA", {100, 50, 200, 0}, "RGB", {10, 20, 30}, {10, 20, 30}},
    {"RGBA alpha 255 replaces it", "RGBA", {100, 50, 200, 255}, "RGB", {10, 20, 30}, {100, 50, 200}},
    {"RGBA alpha 128 over black", "RGBA", {200, 100, 50, 128}, "RGB", {0, 0, 0}, {100, 50, 25}},
    {"ABGR source order", "ABGR", {128, 50, 100, 200}, "BGR", {0, 0, 0}, {25, 50, 100}},
    {"alpha 128 over alpha 128", "RGBA", {0, 0, 0, 128}, "RGBA", {0, 0, 0, 128}, {0, 0, 0, 191}},
    {"opaque over translucent stays opaque", "RGBA", {1, 2, 3, 255}, "ARGB", {200, 9, 9, 9}, {255, 1, 2, 3}},
    {"gray", "g", {77}, "RGBA", {1, 2, 3, 4}, {77, 77, 77, 255}},
    {"gray with alpha", "gA", {200, 128}, "RGB", {0, 0, 0}, {100, 100, 100}},
    {"alpha-first gray", "Ag", {128, 200}, "XBGR", {0, 0, 0, 0}, {0, 100, 100, 100}},
    {"padded RGB", "XRGB", {99, 1, 2, 3}, "RGBA", {0, 0, 0, 0}, {1, 2, 3, 255}},
    {"16-bit RGB", "RRGGBB", {65535, 257, 514}, "RGB", {9, 9, 9}, {255, 1, 2}},
    {"16-bit RGBA blends", "RRGGBBAA", {65535, 0, 0, 32896}, "RGB", {0, 0, 100}, {128, 0, 49}},
    {"16-bit RGBA replaces", "RRGGBBAA", {65535, 0, 0, 32896}, "RGBA", {9, 9, 9, 9}, {255, 0, 0, 128}},
    {"16-bit gray", "gg", {32896}, "RGB", {0, 0, 0}, {128, 128, 128}},
    {"16-bit gray with alpha", "ggAA", {65535, 32896}, "RGBA", {0, 0, 0, 0}, {128, 128, 128, 128}},
};
// clang-format on

TEST_F(Compositing, RowCopierArithmetic) { DrawOnePixel(kRowCopierCases); }

// A float source drawn onto an 8-bit receiver: 1.5 is clamped to 255 and -0.2 to 0. 0.5 gives 128,
// so 127.5 rounds up here.
TEST_F(Compositing, FloatSourcesRoundAndClamp) {
    Value source = MakeBitmap(H(), "RGBf", 1, 1);
    // PutSamples writes raw floats into pixel (0, 0) in R, G, B order.
    PutSamples<float>(H(), source, 0, 0, {1.5f, -0.2f, 0.5f});
    Value receiver = MakeBitmap(H(), "RGB", 1, 1);
    receiver.Call("DrawBitmap", {source, 0, 0});
    EXPECT_EQ(PixelSamples(H(), receiver, 0, 0), (std::vector<uint32_t>{255, 0, 128}));
}

// clang-format off
const CopyCase kGeneralPathCases[] = {
    {"CMYK on RGB draws nothing", "CMYK", {1, 2, 3, 4}, "RGB", {9, 9, 9}, {9, 9, 9}},
    {"CMYK on CMYK copies", "CMYK", {1, 2, 3, 4}, "CMYKA", {9, 9, 9, 9, 9}, {1, 2, 3, 4, 255}},
    {"CMYKA blends on CMYK", "CMYKA", {255, 0, 0, 0, 128}, "CMYK", {0, 0, 0, 100}, {128, 0, 0, 49}},
    {"white luma", "RGB", {255, 255, 255}, "g", {0}, {255}},
    {"red luma", "RGB", {255, 0, 0}, "g", {0}, {54}},
    {"luma of BGR", "BGR", {0, 0, 255}, "Ag", {0, 0}, {255, 54}},
    {"luma blended", "RGBA", {255, 255, 255, 128}, "gA", {0, 128}, {128, 191}},
    {"gray on gray", "gA", {200, 255}, "g", {0}, {200}},
    {"16-bit opaque sample arrives unchanged", "RRGGBBAA", {65534, 1, 40000, 65535}, "RRGGBB", {7, 7, 7},
     {65534, 1, 40000}},
    {"16-bit half over", "RRGGBBAA", {65535, 0, 0, 32768}, "RRGGBB", {0, 0, 65535}, {32768, 0, 32767}},
    {"16-bit gray on RGBA", "gg", {1234}, "RRGGBBAA", {0, 0, 0, 0}, {1234, 1234, 1234, 65535}},
    {"16-bit alpha union", "ggAA", {0, 32768}, "ggAA", {0, 32768}, {0, 49151}},
    {"16-bit luma", "RRGGBB", {65535, 0, 0}, "gg", {0}, {13926}},
    {"depths differ", "g", {200}, "gg", {5}, {5}},
};
// clang-format on

TEST_F(Compositing, GeneralPathArithmetic) { DrawOnePixel(kGeneralPathCases); }

TEST_F(Compositing, FloatBitmapsCopyFloats) {
    Value source = MakeBitmap(H(), "RGBf", 2, 1);
    PutSamples<float>(H(), source, 1, 0, {-3.5f, 0.25f, 7.0f});
    Value receiver = MakeBitmap(H(), "RGBf", 2, 1);
    receiver.Call("DrawBitmap", {source, -1, 0});
    EXPECT_EQ(GetSamples<float>(H(), receiver, 0, 0, 3), (std::vector<float>{-3.5f, 0.25f, 7.0f}));
}

// A bitmap made by channel count alone (four channels) must draw exactly like a bitmap declared as
// RGBA. The whole receiver is compared byte for byte, and one translucent pixel is checked by
// value.
TEST_F(Compositing, ChannelCountBitmapsDrawLikeTheirFormatTwins) {
    Value source = H().Make("RawBitmap", 2, 2, 4);  // RGBA by channel count
    Value twin = MakeBitmap(H(), "RGBA", 2, 2);
    PutPixelSamples(H(), source, 1, 1, {200, 100, 50, 128});
    PutPixelSamples(H(), twin, 1, 1, {200, 100, 50, 128});
    Value a = MakeBitmap(H(), "RGB", 2, 2), b = MakeBitmap(H(), "RGB", 2, 2);
    a.Call("DrawBitmap", {source, 0, 0});
    b.Call("DrawBitmap", {twin, 0, 0});
    EXPECT_EQ(AllBytes(H(), a), AllBytes(H(), b));
    // 200, 100, 50 at alpha 128 over the zeroed receiver: each sample is roughly halved, giving
    // 100, 50, 25.
    EXPECT_EQ(PixelSamples(H(), a, 1, 1), (std::vector<uint32_t>{100, 50, 25}));
}

// Neither a nil source nor a zero-size source may change the receiver. The all-zero check also
// relies on a new bitmap starting zeroed.
TEST_F(Compositing, NilAndInvalidSourcesDrawNothing) {
    Value receiver = MakeBitmap(H(), "RGB", 2, 2);
    receiver.Call("DrawBitmap", {Value::Nil(), 0, 0});
    receiver.Call("DrawBitmap", {H().Make("RawBitmap", 0, 0), 0, 0});
    for (uint8_t byte : AllBytes(H(), receiver)) EXPECT_EQ(byte, 0);
}

// Clone with addAlpha: layouts without alpha gain an alpha channel, either where a padding X sat
// or appended after the colour samples. The colour samples keep their positions and alpha is
// filled with full opacity (255 for 8-bit, 65535 for 16-bit). Layouts that already have alpha, or
// a false flag, keep the format.
TEST_F(Compositing, CloneAddsAlphaWhereTheColourBytesStay) {
    struct Case {
        const char* from;
        std::vector<uint32_t> pixel;
        bool addAlpha;
        const char* to;
        std::vector<uint32_t> cloned;
    };
    const Case cases[] = {
        {"RGB", {1, 2, 3}, true, "RGBA", {1, 2, 3, 255}},
        {"BGR", {1, 2, 3}, true, "BGRA", {1, 2, 3, 255}},
        {"RGBX", {1, 2, 3, 9}, true, "RGBA", {1, 2, 3, 255}},
        {"BGRX", {1, 2, 3, 9}, true, "BGRA", {1, 2, 3, 255}},
        {"XRGB", {9, 1, 2, 3}, true, "ARGB", {255, 1, 2, 3}},
        {"XBGR", {9, 1, 2, 3}, true, "ABGR", {255, 1, 2, 3}},
        {"g", {7}, true, "gA", {7, 255}},
        {"CMYK", {1, 2, 3, 4}, true, "CMYKA", {1, 2, 3, 4, 255}},
        {"gg", {1000}, true, "ggAA", {1000, 65535}},
        {"RRGGBB", {1, 2, 3}, true, "RRGGBBAA", {1, 2, 3, 65535}},
        {"CCMMYYKK", {1, 2, 3, 4}, true, "CCMMYYKKAA", {1, 2, 3, 4, 65535}},
        {"RGBA", {1, 2, 3, 4}, true, "RGBA", {1, 2, 3, 4}},
        {"ggAA", {1, 2}, true, "ggAA", {1, 2}},
        {"RGB", {1, 2, 3}, false, "RGB", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + (c.addAlpha ? " with alpha" : ""));
        // Two pixels wide, with the test pixel at x = 1, so a wrong pixel size in the clone would
        // read the wrong bytes.
        Value source = MakeBitmap(H(), c.from, 2, 1);
        PutPixelSamples(H(), source, 1, 0, c.pixel);
        Value clone = source.Call("Clone", {c.addAlpha});
        // Format(c.to) turns a layout name into the format value a bitmap reports.
        EXPECT_EQ(clone.Get("ImageFormat").AsInteger(), Format(c.to).AsInteger());
        EXPECT_EQ(PixelSamples(H(), clone, 1, 0), c.cloned);
    }
}

// RGBf gets no alpha even when asked. The clone keeps the format and matches the source byte for
// byte.
TEST_F(Compositing, CloneOfRGBfWithAlphaIsAPlainCopy) {
    Value source = MakeBitmap(H(), "RGBf", 2, 2);
    PutSamples<float>(H(), source, 1, 1, {0.1f, 0.2f, 0.3f});
    Value clone = source.Call("Clone", {true});
    EXPECT_EQ(clone.Get("ImageFormat").AsInteger(), Format("RGBf").AsInteger());
    EXPECT_EQ(AllBytes(H(), clone), AllBytes(H(), source));
}

TEST_F(Compositing, CloneTightensRowsAndCarriesProfileAndResolutions) {
    // Three RGB pixels use 9 bytes of each 16-byte row. The fill values 0x10203 * n for n = 1..6
    // stay below 0x1000000, so each pixel is distinct and fits in 24 bits.
    Value source = MakeBitmap(H(), "RGB", 3, 2, 16);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) source.Call("Pixel=", {x, y, Value::Color(uint32_t(0x10203 * (x + 3 * y + 1)))});
    // Record exposes the bitmap's underlying data, so resolution, premultiplication and the
    // profile can be set directly.
    RawBitmapData* r = Record(H(), source);
    r->HorizontalResolution = 96;
    r->VerticalResolution = 48;
    r->premultiplied = true;
    r->iccProfileData = static_cast<uint8_t*>(std::malloc(3));
    std::memcpy(r->iccProfileData, "abc", 3);
    r->iccProfileLength = 3;

    Value clone = source.Call("Clone", {false});
    // The clone's rows are packed at 3 pixels * 3 bytes = 9, not the source's 16.
    EXPECT_EQ(clone.Get("RowBytes").AsInteger(), 9);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(clone.Call("Pixel", {x, y}).AsColor(), source.Call("Pixel", {x, y}).AsColor());
    EXPECT_EQ(clone.Get("ICCProfileData").AsString(), "abc");
    EXPECT_EQ(clone.Get("HorizontalResolution").AsInteger(), 96);
    EXPECT_EQ(clone.Get("VerticalResolution").AsInteger(), 48);
    // The source was marked premultiplied, but the clone reports false.
    EXPECT_FALSE(clone.Get("Premultiplied").AsBoolean());
}

// Crop clips the requested rectangle to the 20x20 source. It gives nil when the clipped area is
// empty, a size is not positive, or the coordinates overflow. For example, (-5, -5, 10, 10) clips
// to 5x5 at (0, 0), and (18, 17, 10, 10) clips to 2x3 at (18, 17). (-5, 0, 4, 5) ends at x = -1,
// so nothing is left.
TEST_F(Compositing, CropCutsTheClippedRectangle) {
    struct Case {
        int64_t x, y, w, h;
        bool nil;
        int64_t left, top, width, height;
    };
    // clang-format off
    const Case cases[] = {
        {-5, -5, 10, 10, false, 0, 0, 5, 5},   {18, 17, 10, 10, false, 18, 17, 2, 3},
        {3, 4, 2, 1, false, 3, 4, 2, 1},       {0, 0, 0, 5, true},
        {0, 0, 5, 0, true},                    {20, 0, 5, 5, true},
        {0, 20, 5, 5, true},                   {-5, 0, 4, 5, true},
        {5, 5, -2, 3, true},                   {INT64_MAX, 0, INT64_MAX, 1, true},
        {INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX, true},
    };
    // clang-format on
    Value source = Numbered("BGRA", 20, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        Value crop = source.Call("Crop", {c.x, c.y, c.w, c.h});
        // ASSERT stops the case here, so a nil result is never queried below.
        ASSERT_EQ(crop.IsNil(), c.nil);
        if (c.nil) continue;
        EXPECT_EQ(crop.Get("ImageFormat").AsInteger(), Format("BGRA").AsInteger());
        ASSERT_EQ(crop.Get("Width").AsInteger(), c.width);
        ASSERT_EQ(crop.Get("Height").AsInteger(), c.height);
        // Each crop pixel must equal the source pixel shifted by the clipped left and top, not by
        // the requested x and y.
        for (int64_t y = 0; y < c.height; ++y)
            for (int64_t x = 0; x < c.width; ++x)
                EXPECT_EQ(crop.Call("Pixel", {x, y}).AsColor(),
                          source.Call("Pixel", {x + c.left, y + c.top}).AsColor());
    }
}

}  // namespace
