// RawBitmapConverter: bitmaps to host pictures and back, at once and as
// tasks, on desktop hosts of several versions.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <thread>

#include "host/classes/pictures.h"
#include "host/engine.h"
#include "runtime/task_record.h"
#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"

using host::Value;

namespace {

// Rounds c × a / 255 half away from zero: colour 200 at alpha 128 gives 100.39, stored as 100.
uint8_t Premultiply(uint32_t c, uint32_t a) { return static_cast<uint8_t>(std::lround(c * a / 255.0)); }
// A value from 0 to below - 1, taken as the remainder of the generator's output.
uint32_t Draw(std::mt19937& random, uint32_t below) { return static_cast<uint32_t>(random() % below); }
// Narrows a 16-bit sample by truncating v / 257, so 65534 gives 254 and 257 gives 1. It never
// rounds up.
uint8_t Narrow(uint32_t v16) { return static_cast<uint8_t>(std::trunc(v16 / 257.0)); }

// A pixel's samples by meaning: gray (in r) or red, green, blue, and alpha.
struct Samples {
    uint32_t r = 0, g = 0, b = 0, a = 0;
};

// 16-bit samples are copied as a native-order uint16 through memcpy, so the sample address need
// not be aligned. Other depths store the low byte.
void PutSample(uint8_t* p, int depth, uint32_t v) {
    if (depth == 16) {
        const auto w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    } else {
        *p = static_cast<uint8_t>(v);
    }
}

// Writes the samples at the record's channel offsets, as a user of the raw pixels would.
void PutPixel(host::Host& h, const Value& bitmap, int64_t x, int64_t y, const Samples& s) {
    // Layouts with fewer than three channels store only the red offset, used as gray. Alpha is
    // written only when the record has an alpha channel, so Samples fields the layout lacks are
    // ignored.
    RawBitmapData* r = Record(h, bitmap);
    uint8_t* p = PixelPointer(h, bitmap, x, y);
    PutSample(p + r->redOffset, r->Depth, s.r);
    if (r->Channels >= 3) {
        PutSample(p + r->greenOffset, r->Depth, s.g);
        PutSample(p + r->blueOffset, r->Depth, s.b);
    }
    if (r->HasAlphaChannel) PutSample(p + r->alphaOffset, r->Depth, s.a);
}

// The picture pixel (blue, green, red, alpha) a bitmap pixel becomes.
std::array<uint8_t, 4> ExpectedPicturePixel(const RawBitmapData* r, const Samples& s) {
    // Narrows 16-bit samples first, so premultiplying works on 8-bit values. Without an alpha
    // channel, alpha is 255 and colours pass unchanged. Gray fills blue, green and red alike.
    auto n = [&](uint32_t v) { return r->Depth == 16 ? Narrow(v) : static_cast<uint8_t>(v); };
    const uint8_t a = r->HasAlphaChannel ? n(s.a) : 255;
    auto c = [&](uint32_t v) { return r->HasAlphaChannel ? Premultiply(n(v), a) : n(v); };
    if (r->Channels <= 2) return {c(s.r), c(s.r), c(s.r), a};
    return {c(s.b), c(s.g), c(s.r), a};
}

// Gray, gray with alpha in either order, padded, swapped-order, 16-bit and alpha colour layouts,
// all converted in EveryLayoutBecomesPremultipliedPicturePixels.
const char* const kPictureLayouts[] = {"g",    "gg",   "gA",     "Ag",   "ggAA", "RGB",  "BGR",  "RGBX",    "XRGB",
                                       "BGRX", "XBGR", "RRGGBB", "RGBA", "ARGB", "BGRA", "ABGR", "RRGGBBAA"};

// Each test loads both deliverables into the fixture's host. TearDown fails any test that leaves a
// picture description locked, so tests that end without their own checks still verify that every
// lock is given back.
class PictureBridge : public HostTest {
protected:
    std::vector<std::string> Deliverables() const override { return {"pixelcore", "picbridge"}; }

    void TearDown() override {
        EXPECT_EQ(host::LockedPictureDescriptions(H()), 0) << "picture descriptions left locked";
        HostTest::TearDown();
    }

    // Direct conversions return the converted object or nil. The task forms return a task whose
    // Result holds it once run.
    Value ToPicture(const Value& bitmap) { return H().CallShared("RawBitmapConverter", "ToPicture", {bitmap}); }
    Value FromPicture(const Value& picture) { return H().CallShared("RawBitmapConverter", "FromPicture", {picture}); }
    Value ToPictureTask(const Value& bitmap) {
        return H().CallShared("RawBitmapConverter", "ToPictureTask", {bitmap, false});
    }
    Value FromPictureTask(const Value& picture) {
        return H().CallShared("RawBitmapConverter", "FromPictureTask", {picture});
    }

    // A bitmap of random pixels: alpha 0, 255 or anything between.
    Value RandomBitmap(const char* layout, int64_t width, int64_t height, std::mt19937& random, int64_t padding = 0) {
        // A 1×1 bitmap of the same layout supplies PixelBytes, so rowBytes can be chosen before
        // the real bitmap is made. padding adds unused bytes after the last pixel of each row.
        Value probe = MakeBitmap(H(), layout, 1, 1);
        const int64_t rowBytes = width * Record(H(), probe)->PixelBytes + padding;
        Value bitmap = MakeBitmap(H(), layout, width, height, rowBytes);
        // Samples are drawn over the full range of the layout's depth, 0 to 65535 or 0 to 255.
        const uint32_t top = Record(H(), bitmap)->Depth == 16 ? 65535 : 255;
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) {
                // pick 0 gives alpha 0, pick 1 full alpha, and picks 2 and 3 a random alpha, so
                // each extreme comes up about a quarter of the time.
                const uint32_t pick = random() % 4;
                Samples s{Draw(random, top + 1), Draw(random, top + 1), Draw(random, top + 1),
                          pick == 0   ? 0
                          : pick == 1 ? top
                                      : Draw(random, top + 1)};
                PutPixel(H(), bitmap, x, y, s);
            }
        return bitmap;
    }

    // Mirrors PutPixel: channels the layout lacks read as 0, so only stored fields compare equal
    // to what was written.
    Samples ReadSamples(const Value& bitmap, int64_t x, int64_t y) {
        RawBitmapData* r = Record(H(), bitmap);
        const uint8_t* p = PixelPointer(H(), bitmap, x, y);
        auto get = [&](uint8_t offset) -> uint32_t {
            if (r->Depth != 16) return p[offset];
            uint16_t v;
            std::memcpy(&v, p + offset, 2);
            return v;
        };
        const bool colour = r->Channels >= 3;
        return {get(r->redOffset), colour ? get(r->greenOffset) : 0, colour ? get(r->blueOffset) : 0,
                r->HasAlphaChannel ? get(r->alphaOffset) : 0};
    }
};

TEST_F(PictureBridge, EveryLayoutBecomesPremultipliedPicturePixels) {
    std::mt19937 random(20261213);
    for (const char* layout : kPictureLayouts)
        for (int64_t width = 1; width <= 9; ++width) {
            SCOPED_TRACE(std::string(layout) + " width " + std::to_string(width));
            // Widths 3, 6 and 9 get 5 padding bytes per row, so the converter must step by
            // rowBytes rather than by width × PixelBytes.
            Value bitmap = RandomBitmap(layout, width, 3, random, width % 3 == 0 ? 5 : 0);
            Value picture = ToPicture(bitmap);
            ASSERT_FALSE(picture.IsNil());
            EXPECT_EQ(picture.Get("Width").AsInteger(), width);
            EXPECT_EQ(picture.Get("Height").AsInteger(), 3);
            host::PictureBytes bytes = host::ReadPictureBytes(picture);
            // Picture rows are 4 bytes per pixel, rounded up to a multiple of 32 bytes: width 9
            // needs 36 and gets 64, width 8 gets exactly 32.
            ASSERT_EQ(bytes.rowBytes, (4 * width + 31) / 32 * 32);
            const RawBitmapData* r = Record(H(), bitmap);
            for (int32_t y = 0; y < 3; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    // The expectation is built from the samples read back, so the test does not
                    // depend on how each layout placed them.
                    const auto expected = ExpectedPicturePixel(r, ReadSamples(bitmap, x, y));
                    const uint8_t* got = bytes.Pixel(x, y);
                    ASSERT_EQ(std::vector<uint8_t>(got, got + 4),
                              std::vector<uint8_t>(expected.begin(), expected.end()))
                        << "pixel " << x << "," << y;
                }
                // The rest of the row is left as the picture was made: transparent.
                for (int32_t i = 4 * static_cast<int32_t>(width); i < bytes.rowBytes; ++i)
                    ASSERT_EQ(bytes.bytes[static_cast<size_t>(y) * bytes.rowBytes + i], 0)
                        << "row " << y << " byte " << i;
            }
        }
}

// Worked numbers: RGBA (200,100,0) at alpha 128 becomes red 100 and green 50 (100 × 128 / 255 =
// 50.2). Zero alpha zeroes the colour, and 16-bit alpha 65535 narrows to 255.
TEST_F(PictureBridge, WorkedExamples) {
    struct Case {
        const char* layout;
        Samples in;
        std::array<uint8_t, 4> bgra;
    };
    // Further cases: 16-bit colour 257 narrows to 1 and stays opaque, three-channel layouts come
    // out blue, green, red whatever their order, and a 16-bit gray of 65534 becomes 254, not 255.
    const Case cases[] = {
        {"RGBA", {200, 100, 0, 128}, {0, 50, 100, 128}}, {"gA", {255, 0, 0, 0}, {0, 0, 0, 0}},
        {"ggAA", {65535, 0, 0, 0}, {0, 0, 0, 0}},        {"ggAA", {65535, 0, 0, 65535}, {255, 255, 255, 255}},
        {"RRGGBB", {257, 257, 257, 0}, {1, 1, 1, 255}},  {"RGB", {10, 20, 30, 0}, {30, 20, 10, 255}},
        {"XBGR", {10, 20, 30, 0}, {30, 20, 10, 255}},    {"gg", {65534, 0, 0, 0}, {254, 254, 254, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        Value bitmap = MakeBitmap(H(), c.layout, 1, 1);
        PutPixel(H(), bitmap, 0, 0, c.in);
        host::PictureBytes bytes = host::ReadPictureBytes(ToPicture(bitmap));
        EXPECT_EQ(std::vector<uint8_t>(bytes.bytes.begin(), bytes.bytes.begin() + 4),
                  std::vector<uint8_t>(c.bgra.begin(), c.bgra.end()));
        // Even one pixel takes a 32-byte picture row.
        EXPECT_EQ(bytes.rowBytes, 32);
    }
}

TEST_F(PictureBridge, FloatBitmapsConvertThroughTheirRowCopier) {
    Value bitmap = MakeBitmap(H(), "RGBf", 2, 1);
    // Two float pixels of three samples each. The first should become blue 0 (-1.0 clamped), green
    // 255 (1.5 clamped) and red 128 (127.5 rounded up). The second should become blue 255, green 0
    // and red 64 (63.75 rounded). Alpha is 255 because there is no alpha channel.
    const float samples[] = {0.5f, 1.5f, -1.0f, 0.25f, 0.0f, 1.0f};
    std::memcpy(Record(H(), bitmap)->pixels, samples, sizeof samples);
    // A resolution set only on the record must still reach the picture.
    Record(H(), bitmap)->HorizontalResolution = 150;
    Value picture = ToPicture(bitmap);
    ASSERT_FALSE(picture.IsNil());
    host::PictureBytes bytes = host::ReadPictureBytes(picture);
    // f x 255 rounded half away from zero, clamped; blue, green, red, alpha.
    EXPECT_EQ(std::vector<uint8_t>(bytes.bytes.begin(), bytes.bytes.begin() + 8),
              (std::vector<uint8_t>{0, 255, 128, 255, 255, 0, 64, 255}));
    EXPECT_EQ(picture.Get("HorizontalResolution").AsInteger(), 150);
}

TEST_F(PictureBridge, EveryColourAndAlphaPairUnpremultiplies) {
    // Column c, row a holds colour c at alpha a, with green 255 - c and red c xor 0x55, so the
    // three channels carry different values and each is checked on its own.
    Value picture = H().Make("Picture", 256, 256);
    host::PictureBytes bytes = host::ReadPictureBytes(picture);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            uint8_t* p = bytes.Pixel(c, a);
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(255 - c);
            p[2] = static_cast<uint8_t>(c ^ 0x55);
            p[3] = static_cast<uint8_t>(a);
        }
    host::WritePictureBytes(picture, bytes);
    Value bitmap = FromPicture(picture);
    ASSERT_FALSE(bitmap.IsNil());
    // Pictures always come back as bitmaps with ImageFormat 5, whatever was drawn.
    EXPECT_EQ(Record(H(), bitmap)->ImageFormat, 5);
    // p x 255 / a to the nearest, at most 255; alpha 0 holds no colour.
    auto expected = [](int c, int a) { return a == 0 ? 0 : std::min(255L, std::lround(c * 255.0 / a)); };
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            const Samples s = ReadSamples(bitmap, c, a);
            ASSERT_EQ(s.a, static_cast<uint32_t>(a));
            ASSERT_EQ(s.b, static_cast<uint32_t>(expected(c, a))) << "colour " << c << " alpha " << a;
            ASSERT_EQ(s.g, static_cast<uint32_t>(expected(255 - c, a))) << "colour " << 255 - c << " alpha " << a;
            ASSERT_EQ(s.r, static_cast<uint32_t>(expected(c ^ 0x55, a))) << "colour " << (c ^ 0x55) << " alpha " << a;
        }
}

// Every (colour, alpha) pair to a picture and back: alpha 0 gives colour 0,
// no colour moves by more than half a premultiplied step (255 / alpha / 2)
// and the half level of its own rounding, and further round trips change
// nothing, so colours never drift.
TEST_F(PictureBridge, RoundTripsMoveNoColourBeyondHalfAStepAndNeverDrift) {
    // The same grid of colour and alpha pairs as the unpremultiply test, written into an RGBA
    // bitmap this time.
    Value bitmap = MakeBitmap(H(), "RGBA", 256, 256);
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) PutPixel(H(), bitmap, c, a, {c, 255 - c, c ^ 0x55, a});
    Value once = FromPicture(ToPicture(bitmap));
    Value twice = FromPicture(ToPicture(once));
    ASSERT_FALSE(twice.IsNil());
    // A second round trip must give identical bytes: the values reach a fixed point after one
    // pass.
    EXPECT_EQ(AllBytes(H(), twice), AllBytes(H(), once));
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) {
            const Samples in = ReadSamples(bitmap, c, a), out = ReadSamples(once, c, a);
            ASSERT_EQ(out.a, a);
            const std::pair<uint32_t, uint32_t> channels[] = {{in.r, out.r}, {in.g, out.g}, {in.b, out.b}};
            for (auto [before, after] : channels) {
                if (a == 0) {
                    ASSERT_EQ(after, 0u) << "colour " << before;
                } else {
                    const int moved = std::abs(int(after) - int(before));
                    // 2 × moved × a ≤ 255 + a is moved ≤ 255 / (2a) + 1/2, kept in integers. Alpha
                    // 255 allows a move of 1, alpha 1 a move of 128.
                    ASSERT_LE(2 * moved * int(a), 255 + int(a))
                        << "colour " << before << " alpha " << a << " became " << after;
                }
            }
        }
}

TEST_F(PictureBridge, OpaqueBitmapsSurviveTheRoundTripAndResolutionsTravel) {
    std::mt19937 random(7);
    // Opaque pixels round-trip exactly. Widths 1, 7 and 33 give picture rows of 32, 32 and 160
    // bytes (4 × 33 = 132, rounded up).
    for (int64_t width : {1, 7, 33}) {
        Value bitmap = MakeBitmap(H(), "RGBA", width, 5);
        for (int64_t y = 0; y < 5; ++y)
            for (int64_t x = 0; x < width; ++x)
                PutPixel(H(), bitmap, x, y, {Draw(random, 256), Draw(random, 256), Draw(random, 256), 255});
        Record(H(), bitmap)->HorizontalResolution = 300;
        Record(H(), bitmap)->VerticalResolution = 96;
        // Both resolutions set on the bitmap record must reach the picture, then come back on the
        // bitmap.
        Value picture = ToPicture(bitmap);
        EXPECT_EQ(picture.Get("HorizontalResolution").AsInteger(), 300);
        EXPECT_EQ(picture.Get("VerticalResolution").AsInteger(), 96);
        Value back = FromPicture(picture);
        ASSERT_FALSE(back.IsNil());
        EXPECT_EQ(AllBytes(H(), back), AllBytes(H(), bitmap)) << "width " << width;
        EXPECT_EQ(back.Get("HorizontalResolution").AsInteger(), 300);
        EXPECT_EQ(back.Get("VerticalResolution").AsInteger(), 96);
    }
}

TEST_F(PictureBridge, RefusedInputsGiveNil) {
    // Nil inputs of the expected classes give nil from direct calls and tasks alike, with no task
    // made.
    EXPECT_TRUE(ToPicture(H().NilOf("RawBitmap")).IsNil());
    EXPECT_TRUE(ToPictureTask(H().NilOf("RawBitmap")).IsNil());
    EXPECT_TRUE(FromPicture(H().NilOf("Picture")).IsNil());
    EXPECT_TRUE(FromPictureTask(H().NilOf("Picture")).IsNil());
    // CMYK layouts, 8-bit or 16-bit, with or without alpha, are refused in both forms.
    for (const char* cmyk : {"CMYK", "CMYKA", "CCMMYYKK", "CCMMYYKKAA"}) {
        Value bitmap = MakeBitmap(H(), cmyk, 2, 2);
        EXPECT_TRUE(ToPicture(bitmap).IsNil()) << cmyk;
        EXPECT_TRUE(ToPictureTask(bitmap).IsNil()) << cmyk;
    }
    Value first = H().Make("Picture", 4, 4);
    Value second = H().Make("Picture", 2, 2);
    // A picture of two images is refused in both forms, while one of its images alone converts.
    Value several = host::NewMultiImagePicture(H(), {first, second});
    EXPECT_EQ(several.Get("ImageCount").AsInteger(), 2);
    EXPECT_TRUE(FromPicture(several).IsNil());
    EXPECT_TRUE(FromPictureTask(several).IsNil());
    EXPECT_FALSE(FromPicture(first).IsNil());
}

TEST_F(PictureBridge, WidePicturesConvertWhole) {
    // Width 40000 gives picture rows of 160000 bytes. Samples 1, 2, 3 written as red, green, blue
    // at the last pixel must land as blue 3, green 2, red 1, alpha 255.
    Value bitmap = MakeBitmap(H(), "RGB", 40000, 1);
    PutPixel(H(), bitmap, 39999, 0, {1, 2, 3, 0});
    Value picture = ToPicture(bitmap);
    ASSERT_FALSE(picture.IsNil());
    EXPECT_EQ(picture.Get("Width").AsInteger(), 40000);
    host::PictureBytes bytes = host::ReadPictureBytes(picture);
    EXPECT_EQ(std::vector<uint8_t>(bytes.Pixel(39999, 0), bytes.Pixel(39999, 0) + 4),
              (std::vector<uint8_t>{3, 2, 1, 255}));
    // An opaque picture that wide goes through the drawing copy.
    Value opaque = H().Make("Picture", 40000, 1, 32);
    host::PictureBytes white = host::ReadPictureBytes(opaque);
    white.Pixel(39999, 0)[2] = 7;
    host::WritePictureBytes(opaque, white);
    Value back = FromPicture(opaque);
    ASSERT_FALSE(back.IsNil());
    EXPECT_EQ(back.Get("Width").AsInteger(), 40000);
    const Samples s = ReadSamples(back, 39999, 0);
    EXPECT_EQ(s.r, 7u);
    EXPECT_EQ(s.a, 255u);
}

// ---- tasks ---------------------------------------------------------------------------------

struct RunMode {
    // Label for SCOPED_TRACE.
    const char* name;
    std::function<void(host::Host&, Value&)> run;
};

// Each mode drives a task to completion its own way. RunAsync then pumps the host until
// AsyncCompleted, so every mode returns with Result set.
std::vector<RunMode> RunModes() {
    return {
        {"Run", [](host::Host&, Value& t) { t.Call("Run"); }},
        {"WaitFor", [](host::Host&, Value& t) { t.Call("WaitFor"); }},
        {"RunAsync",
         [](host::Host& h, Value& t) {
             t.Call("RunAsync", {Value::Nil()});
             ASSERT_TRUE(h.RunUntil([&] { return t.Get("AsyncCompleted").AsBoolean(); }));
         }},
    };
}

// For each mode, a task's Result must equal the direct call byte for byte and carry the resolution
// across, in both directions.
TEST_F(PictureBridge, TasksGiveWhatTheDirectCallsGive) {
    std::mt19937 random(11);
    for (const RunMode& mode : RunModes()) {
        SCOPED_TRACE(mode.name);
        Value bitmap = RandomBitmap("ARGB", 37, 41, random);
        Record(H(), bitmap)->VerticalResolution = 240;
        Value task = ToPictureTask(bitmap);
        // ToPictureTask hands back a task object, not a picture.
        ASSERT_EQ(task.ClassName(), "VantorelRuntime.Task");
        mode.run(H(), task);
        EXPECT_FALSE(task.Get("Aborted").AsBoolean());
        Value picture = task.Get("Result");
        ASSERT_EQ(picture.ClassName(), "Picture");
        EXPECT_EQ(host::ReadPictureBytes(picture).bytes, host::ReadPictureBytes(ToPicture(bitmap)).bytes);
        EXPECT_EQ(picture.Get("VerticalResolution").AsInteger(), 240);

        // Set on the picture, this resolution must survive the task back to a bitmap.
        picture.Set("HorizontalResolution", 123);
        Value back = FromPictureTask(picture);
        mode.run(H(), back);
        Value result = back.Get("Result");
        ASSERT_FALSE(result.IsNil());
        EXPECT_EQ(AllBytes(H(), result), AllBytes(H(), FromPicture(picture)));
        EXPECT_EQ(result.Get("HorizontalResolution").AsInteger(), 123);
    }
}

TEST_F(PictureBridge, ATaskHoldingTheOnlyReferenceToItsBitmap) {
    // The bitmap exists only inside the lambda, so after it returns the task holds the only
    // reference. The 200 resolution on Result shows the bitmap stayed alive until Run.
    Value task = ToPictureTask([&] {
        Value bitmap = MakeBitmap(H(), "RGB", 3, 3);
        Record(H(), bitmap)->HorizontalResolution = 200;
        return bitmap;
    }());
    task.Call("Run");
    EXPECT_EQ(task.Get("Result").Get("HorizontalResolution").AsInteger(), 200);
    Value dropped = ToPictureTask(MakeBitmap(H(), "RGB", 3, 3));  // released unrun at the end
}

TEST_F(PictureBridge, TasksDroppedWithoutRunningLeaveNothing) {
    // A bitmap, an alpha picture and an opaque picture, each given to a task that leaves scope
    // unrun. TearDown then checks that no picture description is still locked.
    Value bitmap = MakeBitmap(H(), "RGBA", 8, 8);
    { Value task = ToPictureTask(bitmap); }
    Value picture = H().Make("Picture", 8, 8);
    { Value task = FromPictureTask(picture); }
    Value opaque = H().Make("Picture", 8, 8, 32);
    { Value task = FromPictureTask(opaque); }
}

TEST_F(PictureBridge, ACancelledTokenStopsBeforeTheFirstRow) {
    for (const RunMode& mode : RunModes()) {
        SCOPED_TRACE(mode.name);
        Value bitmap = MakeBitmap(H(), "RGB", 16, 16);  // black, opaque: converted rows have alpha 255
        Value token = H().New("VantorelRuntime.CancellationToken");
        token.Call("Cancel");
        Value task = ToPictureTask(bitmap);
        task.Call("SetCancellationToken", {token});
        mode.run(H(), task);
        EXPECT_TRUE(task.Get("Aborted").AsBoolean());
        // Cancelled before the first row, the picture stays as made: every byte 0.
        host::PictureBytes bytes = host::ReadPictureBytes(task.Get("Result"));
        EXPECT_EQ(bytes.bytes, std::vector<uint8_t>(bytes.bytes.size(), 0));

        // FromPictureTask also aborts on the cancelled token, yet still hands back a non-nil
        // Result.
        Value from = FromPictureTask(H().Make("Picture", 4, 4));
        from.Call("SetCancellationToken", {token});
        mode.run(H(), from);
        EXPECT_TRUE(from.Get("Aborted").AsBoolean());
        EXPECT_FALSE(from.Get("Result").IsNil());
    }
}

// A progress delegate put into the task record, as a deliverable would, cancels
// the token halfway: the rows after that stay as the picture was made.
TEST_F(PictureBridge, CancellingInTheMiddleStopsAtTheNextRow) {
    Value bitmap = MakeBitmap(H(), "RGB", 4, 64);
    Value token = H().New("VantorelRuntime.CancellationToken");
    Value progress = H().MakeDelegate("RawBitmap.ProgressDelegate", [&](std::vector<Value>& args) {
        // Cancels on the report of 32 rows. Rows 0 to 31 must carry alpha 255 and every later row
        // 0, so no row after that report is written.
        if (args[0].AsInteger() == 32) token.Call("Cancel");
        return Value();
    });
    Value task = ToPictureTask(bitmap);
    task.Call("SetCancellationToken", {token});
    auto* record = static_cast<TaskData*>(H().PluginData(task, "VantorelRuntime.Task"));
    // The delegate is locked before the record is given it, so the record holds a reference of its
    // own.
    H().Inner().Lock(progress.AsObject());
    record->progressDelegate = progress.AsObject();
    task.Call("Run");
    EXPECT_TRUE(task.Get("Aborted").AsBoolean());
    host::PictureBytes bytes = host::ReadPictureBytes(task.Get("Result"));
    for (int32_t y = 0; y < 64; ++y) EXPECT_EQ(bytes.Pixel(0, y)[3], y < 32 ? 255 : 0) << "row " << y;
}

// The token is cleared, swapped or cancelled while the worker converts: the
// worker never reads a token the task let go (the host would see a freed
// object read, its poisoned flag as "cancelled"), and the outcome is
// truthful: a picture with rows left unwritten always comes with Aborted.
// The change comes either from a progress delegate while the worker reports
// rows between the first and the last, or from the caller a moment after
// the start, when the worker reads the token through its token reporter.
TEST_F(PictureBridge, ReplacingTheTokenWhileTheWorkerRunsIsSafeAndTruthful) {
    struct Change {
        const char* what;
        bool cancelFirst;  // cancel the running token before it is replaced
        bool replace;      // a new token instead of none
        bool cancelAfter;  // cancel the new token
    };
    const Change changes[] = {
        {"cleared", false, false, false},
        {"swapped", false, true, false},
        {"cancelled, then cleared", true, false, false},
        {"cancelled, then swapped", true, true, false},
        {"swapped to one then cancelled", false, true, true},
    };
    // 2048 rows of 1024 pixels, so a change from the caller after 0 to 1500 µs can land while rows
    // are still being written.
    constexpr int64_t kWidth = 1024, kHeight = 2048;
    Value bitmap = MakeBitmap(H(), "RGB", kWidth, kHeight);  // every converted row has alpha 255
    // 8 rounds × 5 changes = 40 runs. Even rounds make the change from the delegate. Odd rounds
    // make it from the caller after 500 µs (rounds 1, 5) or 1500 µs (rounds 3, 7).
    for (int round = 0; round < 8; ++round)
        for (const Change& change : changes) {
            const bool fromDelegate = round % 2 == 0;
            SCOPED_TRACE(std::string(change.what) + (fromDelegate ? ", from the delegate" : ", from the caller") +
                         ", round " + std::to_string(round));
            Value task = ToPictureTask(bitmap);
            auto* record = static_cast<TaskData*>(H().PluginData(task, "VantorelRuntime.Task"));
            // The task starts with a fresh token of its own, which the change then cancels or
            // replaces.
            task.Call("SetCancellationToken", {H().New("VantorelRuntime.CancellationToken")});
            auto makeChange = [&] {
                if (change.cancelFirst) {
                    // As Cancel() does, on a token only the task holds.
                    auto* token = static_cast<CancellationTokenData*>(record->tokenRecord);
                    // The flag is written through atomic_ref because the worker may be reading it
                    // on another thread.
                    std::atomic_ref<uint8_t>(token->cancelled).store(1);
                }
                Value next = change.replace ? H().New("VantorelRuntime.CancellationToken") : Value::Nil();
                task.Call("SetCancellationToken", {next});
                if (change.cancelAfter) next.Call("Cancel");
            };
            bool changed = false;
            Value progress = H().MakeDelegate("RawBitmap.ProgressDelegate", [&](std::vector<Value>& args) {
                // Only the first report strictly between 0 and kHeight rows triggers the change,
                // so it comes once, while rows remain.
                if (!changed && args[0].AsInteger() > 0 && args[0].AsInteger() < kHeight) {
                    changed = true;
                    makeChange();
                }
                return Value();
            });
            if (fromDelegate) {
                H().Inner().Lock(progress.AsObject());
                record->progressDelegate = progress.AsObject();
            }
            task.Call("RunAsync", {Value::Nil()});
            if (!fromDelegate) {
                std::this_thread::sleep_for(std::chrono::microseconds(500 * (round % 4)));
                makeChange();
            }
            ASSERT_TRUE(H().RunUntil([&] { return task.Get("AsyncCompleted").AsBoolean(); }));
            host::PictureBytes bytes = host::ReadPictureBytes(task.Get("Result"));
            int64_t written = 0;
            while (written < kHeight && bytes.Pixel(0, static_cast<int32_t>(written))[3] == 255) ++written;
            if (written < kHeight) {
                EXPECT_TRUE(task.Get("Aborted").AsBoolean()) << written << " rows written";
            }
            // When the change cancels, an early stop is allowed. Clearing or swapping alone must
            // neither stop nor abort the run: all 2048 rows written and Aborted false.
            if (change.cancelFirst || change.cancelAfter) continue;
            EXPECT_EQ(written, kHeight);
            EXPECT_FALSE(task.Get("Aborted").AsBoolean());
        }
}

// ---- failures --------------------------------------------------------------------------------

// A host whose services are bound once: each refusal gets a host of its own.
TEST(PictureBridgeRefusals, WhatTheHostRefusesGivesNilAndLeavesNothing) {
    // Which of ToPicture, ToPictureTask, FromPicture and FromPictureTask (of an
    // alpha picture, then of an opaque one) still give a result.
    struct Case {
        const char* what;
        // Classes whose instances the host refuses to make. This set is applied only after the
        // inputs exist, so only objects the conversions make are refused.
        std::set<std::string> failInstancesOf;
        // Host services removed before the deliverables load.
        std::set<std::string> withdrawn;
        // For example, "no Task" gives "ynynyn": each direct call returns a result and each task
        // call nil.
        const char* works;  // one letter per call: y or n
    };
    const Case cases[] = {
        {"nothing refused", {}, {}, "yyyyyy"},
        {"no Picture", {"Picture"}, {}, "nnyynn"},
        {"no Task", {"VantorelRuntime.Task"}, {}, "ynynyn"},
        {"no RawBitmap", {"RawBitmap"}, {}, "yynnnn"},
        {"no pixels lent", {}, {"REALLockPictureDescription"}, "nnnnnn"},
        {"no native lock", {}, {"lockPictureDescription"}, "yynnnn"},
        {"no Graphics", {}, {"REALGetPropValueObject"}, "yyyynn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::HostConfig config;
        config.withdrawnServices = c.withdrawn;
        // A fresh host for each case, since services are bound once, when the deliverables load.
        host::Host h(config);
        h.Load("pixelcore");
        h.Load("picbridge");
        {
            Value bitmap = MakeBitmap(h, "RGBA", 4, 4);
            Value picture = h.Make("Picture", 4, 4);
            Value opaque = h.Make("Picture", 4, 4, 32);
            h.Config().failInstancesOf = c.failInstancesOf;
            auto call = [&](const char* method, const Value& argument) {
                return h.CallShared("RawBitmapConverter", method, {argument});
            };
            const Value results[] = {call("ToPicture", bitmap),    call("ToPictureTask", bitmap),
                                     call("FromPicture", picture), call("FromPictureTask", picture),
                                     call("FromPicture", opaque),  call("FromPictureTask", opaque)};
            for (int i = 0; i < 6; ++i) EXPECT_EQ(results[i].IsNil(), c.works[i] == 'n') << "call " << i;
        }
        // Once inputs and results leave scope, nothing may remain: no locked description, no live
        // object, no double release and no reported fault.
        EXPECT_EQ(host::LockedPictureDescriptions(h), 0);
        EXPECT_EQ(h.Counts().liveObjects, 0);
        EXPECT_EQ(h.Counts().doubleReleases, 0);
        EXPECT_EQ(h.Faults(), std::vector<std::string>{});
    }
}

TEST(PictureBridgeDeclarations, DeclarationsFollowTheHostVersionAndTarget) {
    // Maps each picbridge declaration's text to its flags.
    auto flagsOn = [](host::Host& h) {
        std::map<std::string, uint32_t> flags;
        for (const host::DeclaredItem& item : h.Declarations())
            if (item.deliverable == "picbridge") flags[item.text] = item.flags;
        return flags;
    };
    for (double version : {2019.03, 2020.02}) {
        host::HostConfig config;
        config.version = version;
        host::Host h(config);
        h.Load("pixelcore");
        h.Load("picbridge");
        EXPECT_EQ(h.RegistrationErrors(), std::vector<std::string>{});
        const auto flags = flagsOn(h);
        ASSERT_EQ(flags.size(), 5u);
        // Five declarations, with flags 0 below 2020.02 and 0x600 from it.
        for (const auto& [text, value] : flags) EXPECT_EQ(value, version < 2020.02 ? 0u : 0x600u) << text;
    }
    host::HostConfig console;
    console.target = host::Target::Console;
    host::Host h(console);
    h.Load("pixelcore");
    h.Load("picbridge");
    // On a console target the call throws UsageError, even with the nil bitmap that gives nil on a
    // desktop host.
    EXPECT_THROW(h.CallShared("RawBitmapConverter", "ToPicture", {h.NilOf("RawBitmap")}), host::UsageError);
}

// Opaque pictures are drawn into an alpha picture first: with Doubles through
// the Graphics method from 2018.02, by name with Integers before.
TEST(PictureBridgeDrawing, OpaquePicturesGoThroughEitherDrawingPath) {
    for (double version : {2018.01, 2018.02}) {
        SCOPED_TRACE(version);
        host::HostConfig config;
        config.version = version;
        host::Host h(config);
        h.Load("pixelcore");
        h.Load("picbridge");
        ASSERT_EQ(h.RegistrationErrors(), std::vector<std::string>{});
        {
            Value opaque = h.Make("Picture", 5, 3, 32);
            opaque.Set("HorizontalResolution", 200);
            host::PictureBytes bytes = host::ReadPictureBytes(opaque);
            // Make with 32 gives a picture of type RGB24.
            EXPECT_EQ(bytes.type, kREALPictureTypeRGB24);
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 5; ++x) {
                    uint8_t* p = bytes.Pixel(x, y);
                    p[0] = static_cast<uint8_t>(x);
                    p[1] = static_cast<uint8_t>(y);
                    p[2] = 200;
                    p[3] = 0;  // unused in opaque pictures
                }
            host::WritePictureBytes(opaque, bytes);
            Value bitmap = h.CallShared("RawBitmapConverter", "FromPicture", {opaque});
            ASSERT_FALSE(bitmap.IsNil());
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 5; ++x)
                    EXPECT_EQ(bitmap.Call("Pixel", {x, y}).AsColor(), (200u << 16) | (uint32_t(y) << 8) | uint32_t(x));
            EXPECT_EQ(bitmap.Get("HorizontalResolution").AsInteger(), 200);
            // Only the horizontal resolution was set; the vertical comes back as 72.
            EXPECT_EQ(bitmap.Get("VerticalResolution").AsInteger(), 72);

            // A mask hides where it is white.
            Value mask = h.Make("Picture", 5, 3, 32);
            host::PictureBytes shade = host::ReadPictureBytes(mask);
            for (int32_t x = 0; x < 5; ++x) std::memset(shade.Pixel(x, 0), 0, 4);
            host::WritePictureBytes(mask, shade);
            opaque.Call("Mask=", {mask});
            Value masked = h.CallShared("RawBitmapConverter", "FromPicture", {opaque});
            EXPECT_EQ(masked.Call("PixelAlpha", {0, 0}).AsInteger(), 255);
            EXPECT_EQ(masked.Call("PixelAlpha", {0, 1}).AsInteger(), 0);
        }
        EXPECT_EQ(h.ResolverLookups("RuntimeGraphicsDrawPicture") > 0, version < 2018.02);
        EXPECT_EQ(h.Counts().liveObjects, 0);
        EXPECT_EQ(h.Counts().doubleReleases, 0);
        EXPECT_EQ(h.Faults(), std::vector<std::string>{});
    }
}

// With only picbridge loaded, conversions from pictures give nil, directly or as tasks, and no
// lock, object or fault is left behind.
TEST(PictureBridgeAlone, WithoutPixelcoreEveryConversionIsNil) {
    host::HostConfig config;
    config.strict.declarations = false;  // RawBitmap and VantorelRuntime.Task name nothing here, on purpose
    host::Host h(config);
    h.Load("picbridge");
    {
        Value picture = h.Make("Picture", 3, 3);
        EXPECT_TRUE(h.CallShared("RawBitmapConverter", "FromPicture", {picture}).IsNil());
        EXPECT_TRUE(h.CallShared("RawBitmapConverter", "FromPictureTask", {picture}).IsNil());
        EXPECT_EQ(host::LockedPictureDescriptions(h), 0);
    }
    EXPECT_EQ(h.Counts().liveObjects, 0);
    EXPECT_EQ(h.Counts().doubleReleases, 0);
    EXPECT_EQ(h.Faults(), std::vector<std::string>{});
}

}  // namespace
