// Every layout, built by the format constructor and read back through the
// host-visible properties and through the record other deliverables read.
#include <cstring>

#include "core/raw_bitmap.h"
#include "tests/host_fixture.h"

namespace {

// Marks an absent channel in the table. A record must hold 0xFF in that offset, for example as the
// key of every non-CMYK layout.
constexpr int X = 0xFF;

// One row per layout. Color space uses the values checked at the end of this file: 0 gray, 1 RGB,
// 2 CMYK. Offsets are byte positions within a pixel.
struct LayoutCase {
    const char* name;
    int64_t value;
    int64_t channels, pixelBytes, depth, colorSpace;
    bool alpha, isFloat;
    int red, green, blue, alphaOffset, key;
    // These are offsets in channel order: colours, then key, then alpha or a padding byte, with
    // unused slots 0. For example, XRGB gives red 1, green 2 and blue 3, with padding at 0. CMYKA
    // gives key 3 before alpha 4.
    uint8_t channelOffsets[5];
};

// The values skip 17 to 19 and 24 to 29, which ValuesThatNameNoLayoutAreRejected checks. The
// 16-bit layouts use two bytes per channel, and RGBf uses four with depth 32.
const LayoutCase kLayouts[] = {
    {"g", 0, 1, 1, 8, 0, false, false, 0, X, X, X, X, {0, 0, 0, 0, 0}},
    {"gA", 1, 2, 2, 8, 0, true, false, 0, X, X, 1, X, {0, 1, 0, 0, 0}},
    {"Ag", 2, 2, 2, 8, 0, true, false, 1, X, X, 0, X, {1, 0, 0, 0, 0}},
    {"RGB", 3, 3, 3, 8, 1, false, false, 0, 1, 2, X, X, {0, 1, 2, 0, 0}},
    {"BGR", 4, 3, 3, 8, 1, false, false, 2, 1, 0, X, X, {2, 1, 0, 0, 0}},
    {"RGBA", 5, 4, 4, 8, 1, true, false, 0, 1, 2, 3, X, {0, 1, 2, 3, 0}},
    {"ARGB", 6, 4, 4, 8, 1, true, false, 1, 2, 3, 0, X, {1, 2, 3, 0, 0}},
    {"BGRA", 7, 4, 4, 8, 1, true, false, 2, 1, 0, 3, X, {2, 1, 0, 3, 0}},
    {"ABGR", 8, 4, 4, 8, 1, true, false, 3, 2, 1, 0, X, {3, 2, 1, 0, 0}},
    {"RGBX", 9, 3, 4, 8, 1, false, false, 0, 1, 2, X, X, {0, 1, 2, 3, 0}},
    {"XRGB", 10, 3, 4, 8, 1, false, false, 1, 2, 3, X, X, {1, 2, 3, 0, 0}},
    {"BGRX", 11, 3, 4, 8, 1, false, false, 2, 1, 0, X, X, {2, 1, 0, 3, 0}},
    {"XBGR", 12, 3, 4, 8, 1, false, false, 3, 2, 1, X, X, {3, 2, 1, 0, 0}},
    {"CMYK", 13, 4, 4, 8, 2, false, false, 0, 1, 2, X, 3, {0, 1, 2, 3, 0}},
    {"CMYKA", 14, 5, 5, 8, 2, true, false, 0, 1, 2, 4, 3, {0, 1, 2, 3, 4}},
    {"CCMMYYKK", 15, 4, 8, 16, 2, false, false, 0, 2, 4, X, 6, {0, 2, 4, 6, 0}},
    {"CCMMYYKKAA", 16, 5, 10, 16, 2, true, false, 0, 2, 4, 8, 6, {0, 2, 4, 6, 8}},
    {"RRGGBB", 20, 3, 6, 16, 1, false, false, 0, 2, 4, X, X, {0, 2, 4, 0, 0}},
    {"RRGGBBAA", 21, 4, 8, 16, 1, true, false, 0, 2, 4, 6, X, {0, 2, 4, 6, 0}},
    {"gg", 22, 1, 2, 16, 0, false, false, 0, X, X, X, X, {0, 0, 0, 0, 0}},
    {"ggAA", 23, 2, 4, 16, 0, true, false, 0, X, X, 2, X, {0, 2, 0, 0, 0}},
    {"RGBf", 30, 3, 12, 32, 1, false, true, 0, 4, 8, X, X, {0, 4, 8, 0, 0}},
};

using RawBitmapFormats = HostTest;

// Each layout is built 7×3 with row bytes 0, so RowBytes must be the minimum 7 × PixelBytes. For
// example, RGBf gives 84.
TEST_F(RawBitmapFormats, EveryLayoutMatchesItsTableRow) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        // This is an assert because if the name and the value disagree, the rest of the row cannot
        // be checked meaningfully.
        ASSERT_EQ(Format(c.name).AsInteger(), c.value);
        host::Value bitmap = H().Make("RawBitmap", host::Value::Nil(), 7, 3, 0, Format(c.name));
        EXPECT_TRUE(bitmap.Get("IsValid").AsBoolean());
        EXPECT_EQ(bitmap.Get("ImageFormat").AsInteger(), c.value);
        EXPECT_EQ(bitmap.Get("Width").AsInteger(), 7);
        EXPECT_EQ(bitmap.Get("Height").AsInteger(), 3);
        EXPECT_EQ(bitmap.Get("Channels").AsInteger(), c.channels);
        EXPECT_EQ(bitmap.Get("PixelBytes").AsInteger(), c.pixelBytes);
        EXPECT_EQ(bitmap.Get("RowBytes").AsInteger(), 7 * c.pixelBytes);
        EXPECT_EQ(bitmap.Get("Depth").AsInteger(), c.depth);
        EXPECT_EQ(bitmap.Get("ColorSpace").AsInteger(), c.colorSpace);
        EXPECT_EQ(bitmap.Get("HasAlphaChannel").AsBoolean(), c.alpha);
        EXPECT_EQ(bitmap.Get("IsFloatPixelMap").AsBoolean(), c.isFloat);
        EXPECT_EQ(bitmap.Get("Premultiplied").AsBoolean(), false);
        EXPECT_EQ(bitmap.Get("HorizontalResolution").AsInteger(), 72);
        EXPECT_EQ(bitmap.Get("VerticalResolution").AsInteger(), 72);

        auto* record = static_cast<const RawBitmapData*>(H().PluginData(bitmap, "RawBitmap"));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->redOffset, c.red);
        EXPECT_EQ(record->greenOffset, c.green);
        EXPECT_EQ(record->blueOffset, c.blue);
        EXPECT_EQ(record->alphaOffset, c.alphaOffset);
        EXPECT_EQ(record->keyOffset, c.key);
        // All five offset slots are compared, including the unused zeros.
        EXPECT_EQ(0, std::memcmp(record->channelOffsets, c.channelOffsets, 5));
        EXPECT_NE(record->pixels, nullptr);
        EXPECT_EQ(record->profileReservedFlag, 0);
        EXPECT_EQ(record->profileReservedWord, 0u);
    }
}

// The gaps in the table plus values outside it. Unlike a refused size, an unknown value leaves
// ImageFormat at 0 and creates no block.
TEST_F(RawBitmapFormats, ValuesThatNameNoLayoutAreRejected) {
    for (int64_t value : {17, 18, 19, 24, 25, 26, 27, 28, 29, 31, -1, 1000}) {
        SCOPED_TRACE(value);
        host::Value bitmap =
            H().Make("RawBitmap", host::Value::Nil(), 10, 10, 0, H().EnumCast("RawBitmap.RawBitmapFormat", value));
        EXPECT_FALSE(bitmap.Get("IsValid").AsBoolean());
        EXPECT_EQ(bitmap.Get("ImageFormat").AsInteger(), 0);
        EXPECT_TRUE(bitmap.Get("MemoryBlock").IsNil());
    }
}

// UNKNOWN is 30, apart from the 0 to 2 run.
TEST_F(RawBitmapFormats, EnumsCarryTheirDeclaredValues) {
    EXPECT_EQ(H().EnumValue("RawBitmap.ColorSpaces", "GRAY"), 0);
    EXPECT_EQ(H().EnumValue("RawBitmap.ColorSpaces", "RGB"), 1);
    EXPECT_EQ(H().EnumValue("RawBitmap.ColorSpaces", "CMYK"), 2);
    EXPECT_EQ(H().EnumValue("RawBitmap.ColorSpaces", "UNKNOWN"), 30);
}

}  // namespace
