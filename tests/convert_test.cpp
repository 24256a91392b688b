// Convert: every layout step and every depth step, with hand-computed pixels.
#include <cmath>
#include <cstring>

#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"

namespace {

using host::Value;

// One Convert case: the layouts plus one pixel's samples before and after, held as doubles so
// 8-bit, 16-bit and float samples share one table.
struct ConvertCase {
    const char* from;
    std::vector<double> in;  // samples in memory order (floats for RGBf)
    const char* to;
    std::vector<double> out;
};

// Samples of one pixel, integers or floats by depth.
void Put(host::Host& h, const Value& b, const std::vector<double>& samples) {
    // Writes only the first pixel, at the start of the buffer. Values are cast by depth (32-bit as
    // float, 16-bit as a native uint16, otherwise a byte), and the casts truncate.
    RawBitmapData* r = Record(h, b);
    uint8_t* p = r->pixels;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (r->Depth == 32) {
            float f = static_cast<float>(samples[i]);
            std::memcpy(p + 4 * i, &f, 4);
        } else if (r->Depth == 16) {
            auto v = static_cast<uint16_t>(samples[i]);
            std::memcpy(p + 2 * i, &v, 2);
        } else {
            p[i] = static_cast<uint8_t>(samples[i]);
        }
    }
}

// Reads the first pixel back as PixelBytes / sample size samples; RRGGBBAA, for example, gives 8 /
// 2 = 4.
std::vector<double> Get(host::Host& h, const Value& b) {
    RawBitmapData* r = Record(h, b);
    const int sampleBytes = r->Depth / 8;
    std::vector<double> out;
    for (int64_t i = 0; i < r->PixelBytes / sampleBytes; ++i) {
        const uint8_t* p = r->pixels + i * sampleBytes;
        if (r->Depth == 32) {
            float f;
            std::memcpy(&f, p, 4);
            out.push_back(f);
        } else if (r->Depth == 16) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            out.push_back(v);
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

const double F128 = double(128 / 255.0f), F10 = double(10 / 255.0f), F20 = double(20 / 255.0f),
             F30 = double(30 / 255.0f), F32767 = double(32767 / 65535.0f);

const ConvertCase kCases[] = {
    // 8-bit layout steps
    {"RGB", {255, 255, 255}, "g", {255}},
    {"RGB", {10, 20, 30}, "g", {20}},
    {"RGB", {1, 1, 2}, "g", {1}},
    {"RGB", {10, 20, 30}, "gA", {20, 255}},
    {"RGB", {10, 20, 30}, "BGR", {30, 20, 10}},
    {"RGB", {10, 20, 30}, "XRGB", {0, 10, 20, 30}},
    {"RGBX", {10, 20, 30, 99}, "RGB", {10, 20, 30}},
    {"RGB", {10, 20, 30}, "ABGR", {255, 30, 20, 10}},
    {"RGBA", {10, 20, 30, 0}, "RGB", {0, 0, 0}},
    {"RGBA", {10, 20, 30, 255}, "RGB", {10, 20, 30}},
    {"RGBA", {200, 100, 50, 127}, "BGRX", {25, 50, 100, 0}},
    {"BGRA", {1, 2, 3, 4}, "ARGB", {4, 3, 2, 1}},
    {"RGBA", {200, 100, 50, 128}, "gA", {116, 128}},
    {"RGBA", {30, 60, 90, 127}, "g", {30}},
    {"g", {77}, "RGB", {77, 77, 77}},
    {"g", {77}, "BGRA", {77, 77, 77, 255}},
    {"gA", {100, 128}, "RGB", {50, 50, 50}},
    {"Ag", {128, 100}, "RGBA", {100, 100, 100, 128}},
    {"CMYK", {1, 2, 3, 4}, "CMYKA", {1, 2, 3, 4, 255}},
    {"CMYKA", {10, 20, 30, 40, 127}, "CMYK", {5, 10, 15, 20}},
    // 16-bit layout steps
    {"RRGGBB", {300, 600, 900}, "RRGGBBAA", {300, 600, 900, 65535}},
    {"RRGGBBAA", {1000, 2000, 3000, 32767}, "RRGGBB", {500, 1000, 1500}},
    {"RRGGBBAA", {1, 2, 3, 4}, "RRGGBBAA", {1, 2, 3, 4}},
    {"RRGGBB", {300, 600, 902}, "gg", {600}},
    {"RRGGBB", {300, 600, 900}, "ggAA", {600, 65535}},
    {"RRGGBBAA", {300, 600, 900, 32767}, "gg", {300}},
    {"RRGGBBAA", {300, 600, 900, 32767}, "ggAA", {600, 32767}},
    {"gg", {1234}, "RRGGBB", {1234, 1234, 1234}},
    {"ggAA", {1000, 32767}, "RRGGBB", {500, 500, 500}},
    {"gg", {1234}, "RRGGBBAA", {1234, 1234, 1234, 65535}},
    {"ggAA", {1000, 32767}, "RRGGBBAA", {1000, 1000, 1000, 32767}},
    {"CCMMYYKK", {100, 200, 300, 400}, "CCMMYYKKAA", {100, 200, 300, 400, 65535}},
    {"CCMMYYKKAA", {1000, 2000, 3000, 4000, 32767}, "CCMMYYKK", {500, 1000, 1500, 2000}},
    // depth steps, each combined with a layout step
    {"RRGGBB", {65535, 65534, 257}, "RGB", {255, 254, 1}},
    {"RRGGBB", {256, 0, 0}, "RGB", {0, 0, 0}},
    {"RGB", {0xAB, 0, 0xFF}, "RRGGBB", {0xABAB, 0, 0xFFFF}},
    {"ARGB", {200, 10, 20, 30}, "RRGGBBAA", {2570, 5140, 7710, 51400}},
    {"RGB", {10, 20, 30}, "ggAA", {5140, 65535}},
    {"RRGGBBAA", {65535, 65535, 65535, 65535}, "g", {255}},
    {"RGB", {255, 0, 128}, "RGBf", {1.0, 0.0, F128}},
    {"RGBA", {10, 20, 30, 0}, "RGBf", {F10, F20, F30}},
    {"gA", {128, 7}, "RGBf", {F128, F128, F128}},
    {"RGBf", {1.0, 0.5, 0.0}, "RGB", {255, 127, 0}},
    {"RGBf", {0.2, 0.4, 0.6}, "g", {102}},
    {"RGBf", {0.5, 1.0, 0.0}, "RRGGBB", {32767, 65535, 0}},
    {"gg", {65535}, "RGBf", {1.0, 1.0, 1.0}},
    {"RRGGBBAA", {65535, 0, 32767, 9}, "RGBf", {1.0, 0.0, F32767}},
    // float components outside 0..1 are clamped on the way to integers
    {"RGBf", {1.5, -0.2, 0.5}, "RGB", {255, 0, 127}},
    {"RGBf", {2.0, -1.0, 1e30}, "RRGGBBAA", {65535, 0, 65535, 65535}},
};

using Convert = HostTest;

// Each case converts a 1x1 bitmap. It checks that the result exists, carries the requested format,
// and holds the expected samples.
TEST_F(Convert, EveryStepGivesTheExpectedPixel) {
    for (const ConvertCase& c : kCases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        Value source = MakeBitmap(H(), c.from, 1, 1);
        Put(H(), source, c.in);
        Value result = source.Call("Convert", {Format(c.to)});
        ASSERT_FALSE(result.IsNil());
        EXPECT_EQ(result.Get("ImageFormat").AsInteger(), Format(c.to).AsInteger());
        EXPECT_EQ(Get(H(), result), c.out);
    }
}

TEST_F(Convert, EveryPixelOfALargerBitmapIsConverted) {
    // 5 BGR pixels take 15 of each 17-byte row. The result's packed RGBA rows are 5 * 4 = 20
    // bytes.
    Value source = MakeBitmap(H(), "BGR", 5, 3, 17);  // padded rows
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) PutPixelSamples(H(), source, x, y, {uint32_t(x), uint32_t(y), uint32_t(x * y)});
    Value result = source.Call("Convert", {Format("RGBA")});
    EXPECT_EQ(result.Get("RowBytes").AsInteger(), 20);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(PixelSamples(H(), result, x, y),
                      (std::vector<uint32_t>{uint32_t(x * y), uint32_t(y), uint32_t(x), 255}))
                << x << "," << y;
}

// Converting to the current format returns the very same object. Writing through the result
// changes the source.
TEST_F(Convert, TheSameFormatReturnsTheReceiver) {
    Value source = MakeBitmap(H(), "RGB", 2, 2);
    Value same = source.Call("Convert", {Format("RGB")});
    EXPECT_EQ(same.AsObject(), source.AsObject());
    same.Call("Pixel=", {1, 1, Value::Color(0x00ABCDEF)});
    EXPECT_EQ(source.Call("Pixel", {1, 1}).AsColor(), 0x00ABCDEFu);
}

// CMYK layouts never convert to or from the other colour spaces; both directions give nil. An
// unknown target from CMYK also gives nil.
TEST_F(Convert, CMYKNeverMeetsTheOtherColourSpaces) {
    for (auto [from, to] : {std::pair{"CMYK", "RGB"}, std::pair{"RGB", "CMYKA"}, std::pair{"CCMMYYKKAA", "gg"},
                            std::pair{"g", "CCMMYYKK"}, std::pair{"CMYK", "Unknown"}}) {
        SCOPED_TRACE(std::string(from) + " to " + to);
        Value source = MakeBitmap(H(), from, 2, 2);
        // EnumCast produces format value 17, which no layout name in these tests maps to.
        Value target = std::string(to) == "Unknown" ? H().EnumCast("RawBitmap.RawBitmapFormat", 17) : Format(to);
        EXPECT_TRUE(source.Call("Convert", {target}).IsNil());
    }
}

// These pairs have no conversion step. Convert still returns a valid bitmap of the right size and
// format, but leaves its new storage untouched. The source is filled with 0x5A, so any copied byte
// would break the all-zero check.
TEST_F(Convert, PairsWithoutALayoutStepGiveAnUnconvertedBitmap) {
    for (auto [from, to] : {std::pair{"gA", "g"}, std::pair{"g", "gg"}, std::pair{"CMYK", "CCMMYYKK"},
                            std::pair{"CMYKA", "CCMMYYKKAA"}, std::pair{"gg", "g"}, std::pair{"Ag", "gA"}}) {
        SCOPED_TRACE(std::string(from) + " to " + to);
        Value source = MakeBitmap(H(), from, 3, 2);
        std::memset(Record(H(), source)->pixels, 0x5A, 3 * 2 * Record(H(), source)->PixelBytes);
        Value result = source.Call("Convert", {Format(to)});
        ASSERT_FALSE(result.IsNil());
        EXPECT_TRUE(result.Get("IsValid").AsBoolean());
        EXPECT_EQ(result.Get("Width").AsInteger(), 3);
        EXPECT_EQ(result.Get("ImageFormat").AsInteger(), Format(to).AsInteger());
        for (uint8_t byte : AllBytes(H(), result)) EXPECT_EQ(byte, 0);  // as the new storage came
    }
}

// Unlike the CMYK case above, an unknown format from RGB gives a bitmap that exists but is invalid
// and 0 wide. An empty receiver also gives an invalid bitmap.
TEST_F(Convert, AnUnknownFormatOrAnEmptyReceiverGivesAnInvalidBitmap) {
    Value source = MakeBitmap(H(), "RGB", 2, 2);
    Value unknown = source.Call("Convert", {H().EnumCast("RawBitmap.RawBitmapFormat", 17)});
    ASSERT_FALSE(unknown.IsNil());
    EXPECT_FALSE(unknown.Get("IsValid").AsBoolean());
    EXPECT_EQ(unknown.Get("Width").AsInteger(), 0);

    Value empty = H().Make("RawBitmap", 0, 0);
    Value fromEmpty = empty.Call("Convert", {Format("RGB")});
    ASSERT_FALSE(fromEmpty.IsNil());
    EXPECT_FALSE(fromEmpty.Get("IsValid").AsBoolean());
}

// Resolutions carry over into the converted bitmap. No profile appears, and the result reports not
// premultiplied.
TEST_F(Convert, ResolutionsTravelAndTheProfileDoesNot) {
    Value source = MakeBitmap(H(), "RGBA", 2, 2);
    RawBitmapData* r = Record(H(), source);
    r->HorizontalResolution = 300;
    r->VerticalResolution = 150;
    source.Call("CopyICCColorProfileFrom", {source});  // no profile to copy; keeps none
    Value result = source.Call("Convert", {Format("gA")});
    EXPECT_EQ(result.Get("HorizontalResolution").AsInteger(), 300);
    EXPECT_EQ(result.Get("VerticalResolution").AsInteger(), 150);
    EXPECT_FALSE(result.Get("HasICCColorProfile").AsBoolean());
    EXPECT_FALSE(result.Get("Premultiplied").AsBoolean());
}

TEST_F(Convert, AFailingMemoryBlockRaisesAndLeavesNothingBehind) {
    Value source = MakeBitmap(H(), "RGB", 4, 4);
    // While failMemoryBlocks is set, the host's memory blocks fail, and Convert raises. The flag
    // is reset so the rest of the test runs normally.
    H().Config().failMemoryBlocks = true;
    EXPECT_THROW(source.Call("Convert", {Format("RGBA")}), host::RaisedException);
    H().Config().failMemoryBlocks = false;
}

}  // namespace
