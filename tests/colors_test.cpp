// The colour classes: twin components, host colours, RGB and CMYK conversion,
// comparison, and where the classes are registered.
#include "tests/host_fixture.h"

namespace {

using host::Value;

// The helpers use the shared factory methods. Alpha defaults to full, 255 for the 8-bit form and
// 65535 for the 16-bit form.
class Colors : public HostTest {
protected:
    Value RGB(int r, int g, int b, int a = 255) {
        return H().CallShared("VantorelColors.RGBColor", "From8BitComponents", {r, g, b, a});
    }
    Value CMYK16(int c, int m, int y, int k, int a = 65535) {
        return H().CallShared("VantorelColors.CMYKColor", "From16BitComponents", {c, m, y, k, a});
    }
};

// Each setter must update its twin. 16-bit to 8-bit divides by 257 and truncates, so 256 → 0, 513
// → 1 and 65534 → 254. 8-bit to 16-bit multiplies by 257, so 1 → 257, 3 → 771 and 128 → 32896.
TEST_F(Colors, SettersKeepTheTwinsInAgreement) {
    struct Case {
        const char* cls;
        const char* property;
        int value;
        const char* twin;
        int twinValue;
    };
    const Case cases[] = {
        {"VantorelColors.RGBColor", "Red16", 256, "Red8", 0},
        {"VantorelColors.RGBColor", "Red16", 65535, "Red8", 255},
        {"VantorelColors.RGBColor", "Green16", 514, "Green8", 2},
        {"VantorelColors.RGBColor", "Blue16", 513, "Blue8", 1},
        {"VantorelColors.RGBColor", "Alpha8", 1, "Alpha16", 257},
        {"VantorelColors.RGBColor", "Green8", 128, "Green16", 32896},
        {"VantorelColors.CMYKColor", "Key16", 65534, "Key8", 254},
        {"VantorelColors.CMYKColor", "Cyan8", 255, "Cyan16", 65535},
        {"VantorelColors.CMYKColor", "Alpha16", 256, "Alpha8", 0},
        {"VantorelColors.CMYKColor", "Yellow8", 3, "Yellow16", 771},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.property);
        Value color = H().New(c.cls);
        color.Set(c.property, c.value);
        EXPECT_EQ(color.Get(c.property).AsInteger(), c.value);
        EXPECT_EQ(color.Get(c.twin).AsInteger(), c.twinValue);
    }
}

// A new RGBColor starts as opaque white and a new CMYKColor as opaque with no ink, with both
// widths in agreement.
TEST_F(Colors, NewColorsStartConsistent) {
    Value white = H().New("VantorelColors.RGBColor");
    for (const char* p : {"Red8", "Green8", "Blue8", "Alpha8"}) EXPECT_EQ(white.Get(p).AsInteger(), 255) << p;
    for (const char* p : {"Red16", "Green16", "Blue16", "Alpha16"}) EXPECT_EQ(white.Get(p).AsInteger(), 65535) << p;
    Value paper = H().New("VantorelColors.CMYKColor");
    for (const char* p : {"Cyan", "Magenta", "Yellow", "Key"}) {
        EXPECT_EQ(paper.Get(std::string(p) + "8").AsInteger(), 0) << p;
        EXPECT_EQ(paper.Get(std::string(p) + "16").AsInteger(), 0) << p;
    }
    EXPECT_EQ(paper.Get("Alpha8").AsInteger(), 255);
    EXPECT_EQ(paper.Get("Alpha16").AsInteger(), 65535);
}

TEST_F(Colors, FactoriesFillBothWidths) {
    Value red = RGB(255, 0, 0);
    EXPECT_EQ(red.Get("Alpha8").AsInteger(), 255);
    EXPECT_EQ(red.Get("Alpha16").AsInteger(), 65535);
    EXPECT_EQ(red.Get("Red16").AsInteger(), 65535);
    // 1000 / 257 = 3.89 truncates to 3, and 256 becomes 0. Alpha is left out here and defaults to
    // 65535.
    Value deep = H().CallShared("VantorelColors.RGBColor", "From16BitComponents", {1000, 65535, 256});
    EXPECT_EQ(deep.Get("Red8").AsInteger(), 3);
    EXPECT_EQ(deep.Get("Green8").AsInteger(), 255);
    EXPECT_EQ(deep.Get("Blue8").AsInteger(), 0);
    EXPECT_EQ(deep.Get("Alpha16").AsInteger(), 65535);
    Value ink = H().CallShared("VantorelColors.CMYKColor", "From8BitComponents", {1, 2, 3, 4});
    // An 8-bit key of 4 becomes 4 × 257 = 1028 at 16 bits.
    EXPECT_EQ(ink.Get("Key16").AsInteger(), 4 * 257);
    EXPECT_EQ(ink.Get("Alpha8").AsInteger(), 255);
}

TEST_F(Colors, HostColoursConvertBothWays) {
    Value color = H().New("VantorelColors.RGBColor");
    // With a top byte of 0 the host colour is opaque, giving Alpha8 = 255. Green 0x80 = 128
    // becomes 32896 at 16 bits.
    color.Call("Operator_Convert", {Value::Color(0x00FF8000)});
    EXPECT_EQ(color.Get("Red8").AsInteger(), 255);
    EXPECT_EQ(color.Get("Green8").AsInteger(), 128);
    EXPECT_EQ(color.Get("Blue8").AsInteger(), 0);
    EXPECT_EQ(color.Get("Alpha8").AsInteger(), 255);
    EXPECT_EQ(color.Get("Green16").AsInteger(), 32896);
    EXPECT_EQ(color.Call("Operator_Convert").AsColor(), 0x00FF8000u);
    // The host colour's top byte stores transparency, so 0xC0 becomes alpha 255 − 0xC0 = 0x3F.
    // Converting back restores 0xC0123456.
    color.Call("Operator_Convert", {Value::Color(0xC0123456)});
    EXPECT_EQ(color.Get("Alpha8").AsInteger(), 0x3F);
    EXPECT_EQ(color.Call("Operator_Convert").AsColor(), 0xC0123456u);
}

TEST_F(Colors, RGBAndCMYKConvertByHand) {
    struct Case {
        int r, g, b;     // 8-bit RGB in
        int c, m, y, k;  // 16-bit CMYK out
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 65535},        // black: key only
        {255, 255, 255, 0, 0, 0, 0},      // white: nothing
        {255, 0, 0, 0, 65535, 65535, 0},  // red
        // 1 - 32896 / 65535 in single precision is a hair below 32639 / 65535.
        {128, 128, 128, 0, 0, 0, 32638},
        {0, 128, 255, 65535, 32638, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        // Alpha 77 is carried across into the CMYK colour at both widths. The 8-bit key is the
        // 16-bit key divided by 257 and truncated.
        Value cmyk = RGB(c.r, c.g, c.b, 77).Call("ToCMYKColor");
        EXPECT_EQ(cmyk.ClassName(), "VantorelColors.CMYKColor");
        EXPECT_EQ(cmyk.Get("Cyan16").AsInteger(), c.c);
        EXPECT_EQ(cmyk.Get("Magenta16").AsInteger(), c.m);
        EXPECT_EQ(cmyk.Get("Yellow16").AsInteger(), c.y);
        EXPECT_EQ(cmyk.Get("Key16").AsInteger(), c.k);
        EXPECT_EQ(cmyk.Get("Key8").AsInteger(), c.k / 257);
        EXPECT_EQ(cmyk.Get("Alpha16").AsInteger(), 77 * 257);
        EXPECT_EQ(cmyk.Get("Alpha8").AsInteger(), 77);
    }

    // A full key gives black whatever the other inks are. Alpha 1234 becomes 1234 / 257 = 4.8,
    // truncated to 4.
    Value black = CMYK16(40000, 20000, 100, 65535, 1234).Call("ToRGBColor");
    EXPECT_EQ(black.Get("Red16").AsInteger(), 0);
    EXPECT_EQ(black.Get("Green16").AsInteger(), 0);
    EXPECT_EQ(black.Get("Blue16").AsInteger(), 0);
    EXPECT_EQ(black.Get("Alpha16").AsInteger(), 1234);
    EXPECT_EQ(black.Get("Alpha8").AsInteger(), 4);
    // c = 0.5 (32767.5 / 65535 rounds), k = 0: red = (1 - 0.49999) * 65535.
    Value mid = CMYK16(32768, 0, 65535, 0).Call("ToRGBColor");
    EXPECT_EQ(mid.Get("Red16").AsInteger(), 32767);
    EXPECT_EQ(mid.Get("Green16").AsInteger(), 65535);
    EXPECT_EQ(mid.Get("Blue16").AsInteger(), 0);
    // Red8 is 32767 / 257 = 127.5, truncated to 127.
    EXPECT_EQ(mid.Get("Red8").AsInteger(), 127);
}

// Compare answers only 0 for equal and −1 for anything else, including nil, so it cannot be used
// for ordering. For RGB colours alpha takes part: the transparent twin is not equal.
TEST_F(Colors, CompareAnswersEqualityOnly) {
    Value a = RGB(10, 20, 30), b = RGB(10, 20, 30), translucent = RGB(10, 20, 30, 0);
    EXPECT_EQ(a.Call("Operator_Compare", {a}).AsInteger(), 0);
    EXPECT_EQ(a.Call("Operator_Compare", {b}).AsInteger(), 0);
    EXPECT_EQ(a.Call("Operator_Compare", {translucent}).AsInteger(), -1);
    EXPECT_EQ(a.Call("Operator_Compare", {RGB(11, 20, 30)}).AsInteger(), -1);
    EXPECT_EQ(a.Call("Operator_Compare", {Value::Nil()}).AsInteger(), -1);

    Value k = CMYK16(1, 2, 3, 4, 5), kOther = CMYK16(1, 2, 3, 4, 60000);
    EXPECT_EQ(k.Call("Operator_Compare", {kOther}).AsInteger(), 0);  // alpha is not compared
    EXPECT_EQ(k.Call("Operator_Compare", {CMYK16(1, 2, 3, 5)}).AsInteger(), -1);
    EXPECT_EQ(k.Call("Operator_Compare", {Value::Nil()}).AsInteger(), -1);
    // A mismatched class is a usage error rather than an unequal result.
    EXPECT_THROW(k.Call("Operator_Compare", {a}), host::UsageError);  // an RGBColor is not a CMYKColor
}

TEST_F(Colors, GenericColorCannotBeCreatedByUserCode) {
    // GenericColor can be made neither under the module name nor at top level.
    EXPECT_THROW(H().New("VantorelColors.GenericColor"), host::UsageError);
    EXPECT_FALSE(H().HasClass("GenericColor"));
}

class OldHostColors : public HostTest {
protected:
    host::HostConfig Configuration() const override {
        host::HostConfig config;
        // An older host version: with it, the colour classes are registered without the module
        // prefix.
        config.version = host::kHostVersion2011;
        return config;
    }
};

TEST_F(OldHostColors, BeforeModulesTheClassesAreTopLevel) {
    EXPECT_TRUE(H().HasClass("RGBColor"));
    EXPECT_TRUE(H().HasClass("CMYKColor"));
    EXPECT_FALSE(H().HasClass("VantorelColors.RGBColor"));
    EXPECT_THROW(H().New("GenericColor"), host::UsageError);
    Value red = H().CallShared("RGBColor", "From8BitComponents", {255, 0, 0});
    EXPECT_EQ(red.Get("Red16").AsInteger(), 65535);
    // ToCMYKColor returns the top-level CMYKColor name, and red maps to full magenta as it does
    // under modules.
    Value cmyk = red.Call("ToCMYKColor");
    EXPECT_EQ(cmyk.ClassName(), "CMYKColor");
    EXPECT_EQ(cmyk.Get("Magenta16").AsInteger(), 65535);
}

}  // namespace
