// Layouts of one family differ only in where their channels lie, so every
// drawing and compositing operation must give the same pixels in each of
// them: a per-layout offset mistake shows as a difference after conversion.
#include <random>

#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"

namespace {

using host::Value;

struct Family {
    const char* canonical;  // a layout every member converts to channel by channel
    std::vector<const char*> members;
};

const Family kFamilies[] = {
    {"RGB", {"RGB", "BGR", "RGBX", "XRGB", "BGRX", "XBGR"}},
    {"RGBA", {"RGBA", "ARGB", "BGRA", "ABGR"}},
    {"RGBA", {"gA", "Ag"}},  // gray to gray has no conversion; gray to RGBA copies
};

class LayoutFamilies : public HostTest {
protected:
    // The same picture and the same operations on a bitmap of `layout`,
    // returned in the family's canonical layout.
    Value Paint(const char* layout, const char* canonical, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        Value b = MakeBitmap(H(), layout, 24, 18);
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 24; ++x)
                b.Call("SetPixelComponents", {x, y, unit(rng), unit(rng), unit(rng), 0.0, unit(rng)});

        Value overlay = MakeBitmap(H(), "RGBA", 9, 7);
        Value grayOverlay = MakeBitmap(H(), "gA", 5, 5);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) overlay.Call("Pixel=", {x, y, Value::Color(uint32_t(rng()))});
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) grayOverlay.Call("Pixel=", {x, y, Value::Color(uint32_t(rng()))});

        b.Call("FillRect", {2, 3, 10, 6, Value::Color(0x60A0B0C0)});
        b.Call("FillRectAlpha", {15, 1, 4, 4, 99});
        b.Call("DrawRect", {1, 1, 20, 14, Value::Color(0x20FF8000)});
        b.Call("DrawLine", {-3, 17, 30, -2, Value::Color(0x000080FF)});
        b.Call("DrawLineAntialiased", {0, 0, 23, 11, Value::Color(0x00FFEEDD)});
        b.Call("DrawEllipse", {3, 2, 16, 12, Value::Color(0x40123456), false});
        b.Call("DrawEllipse", {6, 4, 12, 9, Value::Color(0x10ABCDEF), true});
        b.Call("DrawPixel", {7, 7, Value::Color(0x7F00FF00)});
        b.Call("DrawBitmap", {overlay, 14, 9});
        b.Call("DrawBitmap", {grayOverlay, -2, 12});
        b.Call("DrawBitmap", {b.Call("Crop", {0, 0, 6, 6}), 17, 11});
        return b.Call("Convert", {Format(canonical)});
    }
};

TEST_F(LayoutFamilies, EveryMemberPaintsTheSamePixels) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (const Family& family : kFamilies) {
        Value reference = Paint(family.members[0], family.canonical, seed);
        for (const char* member : family.members) {
            SCOPED_TRACE(member);
            Value painted = Paint(member, family.canonical, seed);
            EXPECT_EQ(AllBytes(H(), painted), AllBytes(H(), reference));
        }
    }
}

TEST_F(LayoutFamilies, ClonesWithAlphaAgreeAcrossTheFamily) {
    Value reference = Paint("RGB", "RGB", 7).Call("Clone", {true});
    for (const char* member : {"BGR", "RGBX", "XRGB", "BGRX", "XBGR"}) {
        SCOPED_TRACE(member);
        Value clone = Paint(member, member, 7).Call("Clone", {true});
        EXPECT_TRUE(clone.Get("HasAlphaChannel").AsBoolean());
        EXPECT_EQ(AllBytes(H(), clone.Call("Convert", {Format("RGBA")})), AllBytes(H(), reference));
    }
}

}  // namespace
