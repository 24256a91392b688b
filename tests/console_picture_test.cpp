// RawBitmapConverterConsole: bitmaps to console pictures (four-byte pixels
// with a 7-bit transparency) and back.
#include <cstring>
#include <map>
#include <random>

#include "host/classes/pictures.h"
#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"

using host::Value;

namespace {

class ConsoleBridge : public HostTest {
protected:
    // Each test loads these two deliverables into a host configured for the console target.
    std::vector<std::string> Deliverables() const override { return {"pixelcore", "picbridgecon"}; }
    host::HostConfig Configuration() const override {
        host::HostConfig config;
        config.target = host::Target::Console;
        return config;
    }
    // After every test, no picture description may still be locked; this runs before the base
    // teardown.
    void TearDown() override {
        EXPECT_EQ(host::LockedPictureDescriptions(H()), 0) << "picture descriptions left locked";
        HostTest::TearDown();
    }

    // ToPicture and FromPicture call the converter's shared methods through the host.
    Value ToPicture(const Value& bitmap) { return H().CallShared("RawBitmapConverterConsole", "ToPicture", {bitmap}); }
    Value FromPicture(const Value& picture) {
        return H().CallShared("RawBitmapConverterConsole", "FromPicture", {picture});
    }

    // Fills every byte of the pixel block (padding included) with random values.
    Value RandomBitmap(const char* layout, int64_t width, int64_t height, int64_t padding, std::mt19937& random) {
        // A 1x1 probe of the same layout reports PixelBytes. Rows are then that many bytes per
        // pixel times width, plus padding, so padded strides get exercised.
        Value probe = MakeBitmap(H(), layout, 1, 1);
        Value bitmap = MakeBitmap(H(), layout, width, height, width * Record(H(), probe)->PixelBytes + padding);
        RawBitmapData* r = Record(H(), bitmap);
        // Random bytes across the whole block, padding included, so a converter reading padding
        // would show up as a mismatch.
        for (int64_t i = 0; i < r->RowBytes * r->Height; ++i) r->pixels[i] = static_cast<uint8_t>(random());
        // Float maps get their samples replaced with values from -0.2 to 1.199, a known range
        // slightly outside 0..1, instead of whatever float the random bytes happen to spell. Each
        // row has 3 floats per pixel, 4 bytes each, and the padding keeps its random bytes.
        if (r->IsFloatPixelMap)
            for (int64_t y = 0; y < height; ++y)
                for (int64_t i = 0; i < 3 * width; ++i) {
                    const float f = static_cast<float>(random() % 1400) / 1000.0f - 0.2f;
                    std::memcpy(r->pixels + y * r->RowBytes + 4 * i, &f, 4);
                }
        return bitmap;
    }
};

// Reads a native-order 16-bit sample through memcpy, which works at any alignment.
uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Every layout with alpha must give a console picture that reports alpha. Each pixel is 4 bytes:
// blue, green, red, then a 7-bit transparency of (255 - alpha) >> 1. Odd widths use padded rows.
// For example, alpha 200 gives (255 - 200) >> 1 = 27.
TEST_F(ConsoleBridge, LayoutsWithAlphaBecomeColourAndTransparency) {
    std::mt19937 random(5);
    for (const char* layout : {"gA", "Ag", "ggAA", "RGBA", "ARGB", "BGRA", "ABGR", "RRGGBBAA"})
        for (int64_t width = 1; width <= 9; ++width) {
            SCOPED_TRACE(std::string(layout) + " width " + std::to_string(width));
            Value bitmap = RandomBitmap(layout, width, 3, width % 2 ? 3 : 0, random);
            Value picture = ToPicture(bitmap);
            ASSERT_FALSE(picture.IsNil());
            EXPECT_TRUE(picture.Get("HasAlphaChannel").AsBoolean());
            host::PictureBytes bytes = host::ReadPictureBytes(picture);
            ASSERT_EQ(bytes.type, kREALPictureTypeConsoleImage);
            const RawBitmapData* r = Record(H(), bitmap);
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t* p = PixelPointer(H(), bitmap, x, y);
                    auto n = [&](uint8_t offset) {
                        // 16-bit samples are divided by 257 and truncated: 65535 gives 255, 514
                        // gives 2, 513 gives 1.
                        return r->Depth == 16 ? static_cast<uint8_t>(Load16(p + offset) / 257.0) : p[offset];
                    };
                    // Two channels means a gray layout, so all three colour bytes come from the
                    // gray sample at redOffset.
                    const bool gray = r->Channels == 2;
                    const std::vector<uint8_t> expected = {n(gray ? r->redOffset : r->blueOffset),
                                                           n(gray ? r->redOffset : r->greenOffset), n(r->redOffset),
                                                           static_cast<uint8_t>((255 - n(r->alphaOffset)) >> 1)};
                    ASSERT_EQ(std::vector<uint8_t>(bytes.Pixel(x, y), bytes.Pixel(x, y) + 4), expected)
                        << "pixel " << x << "," << y;
                }
        }
}

// Layouts without alpha give a picture with no alpha and a zero fourth byte. The expected colours
// are not hand-computed; they come from running the bitmap's own copyRowToRGB into a packed RGB
// run.
TEST_F(ConsoleBridge, LayoutsWithoutAlphaGoThroughTheRowCopierIntoAPlainPicture) {
    std::mt19937 random(6);
    for (const char* layout : {"g", "gg", "RGB", "BGR", "RGBX", "XRGB", "BGRX", "XBGR", "RRGGBB", "RGBf"})
        for (int64_t width : {1, 4, 9}) {
            SCOPED_TRACE(std::string(layout) + " width " + std::to_string(width));
            Value bitmap = RandomBitmap(layout, width, 2, 5, random);
            Value picture = ToPicture(bitmap);
            ASSERT_FALSE(picture.IsNil());
            EXPECT_FALSE(picture.Get("HasAlphaChannel").AsBoolean());
            host::PictureBytes bytes = host::ReadPictureBytes(picture);
            RawBitmapData* r = Record(H(), bitmap);
            // What the bitmap's own copier writes into an RGB run, row by row.
            RawBitmapData rgb{};
            rgb.PixelBytes = 3;
            rgb.redOffset = 0, rgb.greenOffset = 1, rgb.blueOffset = 2;
            const uint8_t offsets[3] = {0, 1, 2};
            std::memcpy(rgb.channelOffsets, offsets, 3);
            for (int32_t y = 0; y < 2; ++y) {
                std::vector<uint8_t> run(3 * static_cast<size_t>(width));
                // Converts one source row of width pixels into run, starting at that row's byte
                // offset in the source.
                r->copyRowToRGB(&rgb, run.data(), r, r->pixels + y * r->RowBytes, static_cast<int32_t>(width));
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t* got = bytes.Pixel(x, y);
                    // The picture stores B, G, R, so its first three bytes are reversed before
                    // comparing with the run's R, G, B.
                    ASSERT_EQ((std::vector<uint8_t>{got[2], got[1], got[0], got[3]}),
                              (std::vector<uint8_t>{run[3 * x], run[3 * x + 1], run[3 * x + 2], 0}))
                        << "pixel " << x << "," << y;
                }
            }
        }
    // Worked examples: 8-bit copies exactly, floats round to the nearest byte.
    Value rgb = MakeBitmap(H(), "RGB", 1, 1);
    // Bytes 10, 20, 30 as R, G, B come out as 30, 20, 10, 0.
    std::memcpy(Record(H(), rgb)->pixels, "\x0a\x14\x1e", 3);
    host::PictureBytes bytes = host::ReadPictureBytes(ToPicture(rgb));
    EXPECT_EQ(std::vector<uint8_t>(bytes.bytes.begin(), bytes.bytes.end()), (std::vector<uint8_t>{30, 20, 10, 0}));
    Value rgbf = MakeBitmap(H(), "RGBf", 1, 1);
    // 0.5 rounds to 128, 1.5 clamps to 255, and -1.0 clamps to 0. Stored as B, G, R, that gives 0,
    // 255, 128, 0.
    const float f[3] = {0.5f, 1.5f, -1.0f};
    std::memcpy(Record(H(), rgbf)->pixels, f, sizeof f);
    bytes = host::ReadPictureBytes(ToPicture(rgbf));
    EXPECT_EQ(std::vector<uint8_t>(bytes.bytes.begin(), bytes.bytes.end()), (std::vector<uint8_t>{0, 255, 128, 0}));
}

// Alpha 0..255 maps onto transparency 127..0 by (255 - a) >> 1. The spot checks: 255 gives 0, 0
// gives 127, and 128 gives 63.
TEST_F(ConsoleBridge, EveryAlphaAndEveryTransparency) {
    Value bitmap = MakeBitmap(H(), "RGBA", 256, 1);
    for (int a = 0; a < 256; ++a) PutSamples<uint8_t>(H(), bitmap, a, 0, {10, 20, 30, static_cast<uint8_t>(a)});
    host::PictureBytes bytes = host::ReadPictureBytes(ToPicture(bitmap));
    for (int a = 0; a < 256; ++a) {
        EXPECT_EQ(bytes.Pixel(a, 0)[3], (255 - a) >> 1) << "alpha " << a;
        EXPECT_EQ(bytes.Pixel(a, 0)[2], 10);
    }
    EXPECT_EQ(bytes.Pixel(255, 0)[3], 0);
    EXPECT_EQ(bytes.Pixel(0, 0)[3], 127);
    EXPECT_EQ(bytes.Pixel(128, 0)[3], 63);

    // Back: transparency T gives 255 - 2T, 127 and above (foreign values) give 0.
    Value picture = H().Make("Picture", 256, 1);
    host::PictureBytes in = host::ReadPictureBytes(picture);
    for (int t = 0; t < 256; ++t) {
        uint8_t* p = in.Pixel(t, 0);
        p[0] = 1, p[1] = 2, p[2] = 3, p[3] = static_cast<uint8_t>(t);
    }
    // Edits to the byte copy take effect only once written back into the picture.
    host::WritePictureBytes(picture, in);
    Value back = FromPicture(picture);
    ASSERT_FALSE(back.IsNil());
    EXPECT_EQ(Record(H(), back)->ImageFormat, 5);
    for (int t = 0; t < 256; ++t) {
        const auto samples = GetSamples<uint8_t>(H(), back, t, 0, 4);
        // The first three picture bytes come back reversed (1, 2, 3 becomes 3, 2, 1). Alpha is 255
        // - 2t below 127 and 0 from 127 up: t = 1 gives 253, and t = 126 gives 3.
        EXPECT_EQ(samples, (std::vector<uint8_t>{3, 2, 1, static_cast<uint8_t>(t >= 127 ? 0 : 255 - 2 * t)}))
            << "transparency " << t;
    }
    EXPECT_EQ(GetSamples<uint8_t>(H(), back, 1, 0, 4)[3], 253);
    EXPECT_EQ(GetSamples<uint8_t>(H(), back, 126, 0, 4)[3], 3);
}

TEST_F(ConsoleBridge, PlainAndMaskedPictures) {
    // A 5x2 picture without a mask converts to three packed bytes per pixel, 5 * 3 = 15 per row.
    // Bytes not written come back as 255.
    Value plain = H().Make("Picture", 5, 2, 32);
    host::PictureBytes bytes = host::ReadPictureBytes(plain);
    for (int32_t x = 0; x < 5; ++x) bytes.Pixel(x, 1)[2] = static_cast<uint8_t>(x);
    host::WritePictureBytes(plain, bytes);
    Value rgb = FromPicture(plain);
    ASSERT_FALSE(rgb.IsNil());
    EXPECT_EQ(Record(H(), rgb)->ImageFormat, 3);
    EXPECT_EQ(rgb.Get("RowBytes").AsInteger(), 15);
    EXPECT_EQ(GetSamples<uint8_t>(H(), rgb, 3, 1, 3), (std::vector<uint8_t>{3, 255, 255}));

    // A mask shows the picture where it is black and hides it where white.
    Value mask = plain.Call("Mask", {true});
    ASSERT_FALSE(mask.IsNil());
    host::PictureBytes shade = host::ReadPictureBytes(mask);
    shade.Pixel(4, 1)[0] = shade.Pixel(4, 1)[1] = shade.Pixel(4, 1)[2] = 255;
    shade.Pixel(3, 1)[0] = shade.Pixel(3, 1)[1] = shade.Pixel(3, 1)[2] = 100;
    host::WritePictureBytes(mask, shade);
    Value masked = FromPicture(plain);
    ASSERT_FALSE(masked.IsNil());
    EXPECT_EQ(Record(H(), masked)->ImageFormat, 5);
    EXPECT_EQ(GetSamples<uint8_t>(H(), masked, 0, 0, 4)[3], 255);
    EXPECT_EQ(GetSamples<uint8_t>(H(), masked, 3, 1, 4), (std::vector<uint8_t>{3, 255, 255, 155}));
    EXPECT_EQ(GetSamples<uint8_t>(H(), masked, 4, 1, 4)[3], 0);
}

// Resolutions travel from the bitmap to the picture and back. A change made on the picture shows
// up in the returned bitmap.
TEST_F(ConsoleBridge, ResolutionsTravelBothWays) {
    Value bitmap = MakeBitmap(H(), "gA", 2, 2);
    Record(H(), bitmap)->HorizontalResolution = 300;
    Record(H(), bitmap)->VerticalResolution = 150;
    Value picture = ToPicture(bitmap);
    EXPECT_EQ(picture.Get("HorizontalResolution").AsInteger(), 300);
    EXPECT_EQ(picture.Get("VerticalResolution").AsInteger(), 150);
    picture.Set("VerticalResolution", 600);
    Value back = FromPicture(picture);
    EXPECT_EQ(back.Get("HorizontalResolution").AsInteger(), 300);
    EXPECT_EQ(back.Get("VerticalResolution").AsInteger(), 600);
}

// Nil inputs, every CMYK layout, a multi-image picture, and a host that refuses to create the
// result object all give nil rather than raising.
TEST_F(ConsoleBridge, RefusedInputsGiveNil) {
    EXPECT_TRUE(ToPicture(H().NilOf("RawBitmap")).IsNil());
    EXPECT_TRUE(FromPicture(H().NilOf("Picture")).IsNil());
    for (const char* cmyk : {"CMYK", "CMYKA", "CCMMYYKK", "CCMMYYKKAA"})
        EXPECT_TRUE(ToPicture(MakeBitmap(H(), cmyk, 2, 2)).IsNil()) << cmyk;
    Value first = H().Make("Picture", 3, 3);
    Value several = host::NewMultiImagePicture(H(), {first, H().Make("Picture", 1, 1)});
    EXPECT_TRUE(FromPicture(several).IsNil());
    // A picture the host cannot make.
    H().Config().failInstancesOf = {"Picture"};
    EXPECT_TRUE(ToPicture(MakeBitmap(H(), "RGB", 2, 2)).IsNil());
    H().Config().failInstancesOf = {"RawBitmap"};
    EXPECT_TRUE(FromPicture(first).IsNil());
    H().Config().failInstancesOf.clear();
}

// Builds its own console hosts, one per version. Each must register cleanly and declare three
// items from the bridge deliverable, with flags 8 below 2020.02 and 0x108 from it. On a default
// host, calling the converter raises UsageError.
TEST(ConsoleBridgeHost, DeclarationsFollowTheHostVersionAndTarget) {
    for (double version : {2019.03, 2020.02}) {
        host::HostConfig config;
        config.version = version;
        config.target = host::Target::Console;
        host::Host h(config);
        h.Load("pixelcore");
        h.Load("picbridgecon");
        EXPECT_EQ(h.RegistrationErrors(), std::vector<std::string>{});
        int seen = 0;
        for (const host::DeclaredItem& item : h.Declarations())
            if (item.deliverable == "picbridgecon") {
                EXPECT_EQ(item.flags, version < 2020.02 ? 8u : 0x108u) << item.text;
                ++seen;
            }
        EXPECT_EQ(seen, 3);
    }
    host::Host desktop;
    desktop.Load("pixelcore");
    desktop.Load("picbridgecon");
    EXPECT_THROW(desktop.CallShared("RawBitmapConverterConsole", "FromPicture", {desktop.NilOf("Picture")}),
                 host::UsageError);
}

}  // namespace
