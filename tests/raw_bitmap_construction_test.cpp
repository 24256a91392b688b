// The four RawBitmap constructors: accepted and rejected arguments, storage
// of its own or shared with the caller, and memory running out.
#include <cstring>

#include "core/raw_bitmap.h"
#include "tests/host_fixture.h"

namespace {

using host::Value;

// 2^62 times 4 is 2^64 and 2^62 times 3 is about 1.4e19. Both exceed INT64_MAX, so width or height
// products built from it overflow.
constexpr int64_t kHuge = int64_t{1} << 62;

// Rejected cases expect rowBytes 0 and format 0, which are the values of a record no constructor
// has accepted.
struct ChannelCase {
    const char* what;
    std::vector<Value> arguments;
    bool valid;
    int64_t rowBytes;
    int64_t format;
};

using RawBitmapConstruction = HostTest;

// The argument count picks the constructor: two for RGBA, three with channels, four with rowBytes.
// For example, 10 pixels of 3 channels need 30 bytes, so 32 is kept and 29 is refused.
TEST_F(RawBitmapConstruction, ChannelCountConstructors) {
    const ChannelCase cases[] = {
        {"two arguments make RGBA", {5, 2}, true, 20, 5},
        {"one channel is g", {5, 2, 1}, true, 5, 0},
        {"two channels are gA", {5, 2, 2}, true, 10, 1},
        {"three channels are RGB", {5, 2, 3}, true, 15, 3},
        {"padded rows are kept", {10, 10, 3, 32}, true, 32, 3},
        {"rows one byte short", {10, 10, 3, 29}, false, 0, 0},
        {"width 0", {0, 10}, false, 0, 0},
        {"height 0", {10, 0}, false, 0, 0},
        {"negative width", {-3, 10, 3}, false, 0, 0},
        {"five channels", {10, 10, 5}, false, 0, 0},
        {"zero channels", {10, 10, 0, 10}, false, 0, 0},
        {"width x 4 overflows", {kHuge, 1}, false, 0, 0},
        {"width x channels overflows", {kHuge, 1, 3, kHuge}, false, 0, 0},
        {"rowBytes x height overflows", {1, kHuge, 1, 64}, false, 0, 0},
    };
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(c.what);
        // New runs whichever constructor matches the argument list.
        Value bitmap = H().New("RawBitmap", c.arguments);
        EXPECT_EQ(bitmap.Get("IsValid").AsBoolean(), c.valid);
        EXPECT_EQ(bitmap.Get("RowBytes").AsInteger(), c.rowBytes);
        EXPECT_EQ(bitmap.Get("ImageFormat").AsInteger(), c.format);
        // A block exists exactly when the bitmap is valid.
        EXPECT_EQ(bitmap.Get("MemoryBlock").IsNil(), !c.valid);
        if (c.valid) {
            // The check is at least rather than equal, since the block may be larger than needed.
            // In the padded case it must hold at least 32 × 10 = 320 bytes.
            EXPECT_GE(bitmap.Get("MemoryBlock").Get("Size").AsInteger(), c.rowBytes * bitmap.Get("Height").AsInteger());
            auto* record = static_cast<const RawBitmapData*>(H().PluginData(bitmap, "RawBitmap"));
            // The layout is the format table's: no stray key channel, row copiers as a format bitmap has.
            Value twin =
                H().Make("RawBitmap", Value::Nil(), 1, 1, 0, H().EnumCast("RawBitmap.RawBitmapFormat", c.format));
            // The twin is a 1×1 bitmap made by the format constructor. Its record supplies the
            // copiers and operations a bitmap of that format is expected to carry.
            auto* expected = static_cast<const RawBitmapData*>(H().PluginData(twin, "RawBitmap"));
            EXPECT_EQ(record->keyOffset, kAbsentChannel);
            EXPECT_EQ(record->copyRowToRGB, expected->copyRowToRGB);
            EXPECT_EQ(record->copyRowToRGBA, expected->copyRowToRGBA);
            EXPECT_EQ(record->operations, expected->operations);
        }
    }
}

// Width 0 is refused, and the record keeps its starting values: depth 8, gray colour space, format
// 0, 72 dpi and no profile.
TEST_F(RawBitmapConstruction, ARejectedConstructorLeavesTheInitialRecord) {
    Value bitmap = H().Make("RawBitmap", 0, 10);
    EXPECT_FALSE(bitmap.Get("IsValid").AsBoolean());
    EXPECT_EQ(bitmap.Get("Depth").AsInteger(), 8);
    EXPECT_EQ(bitmap.Get("ColorSpace").AsInteger(), 0);
    EXPECT_EQ(bitmap.Get("ImageFormat").AsInteger(), 0);
    EXPECT_EQ(bitmap.Get("HorizontalResolution").AsInteger(), 72);
    EXPECT_EQ(bitmap.Get("VerticalResolution").AsInteger(), 72);
    EXPECT_EQ(bitmap.Get("Width").AsInteger(), 0);
    EXPECT_FALSE(bitmap.Get("HasICCColorProfile").AsBoolean());
}

// Row bytes 0 asks for the minimum: RRGGBB uses 6 bytes per pixel, so width 10 gives 60. RGBf uses
// 12, so width 10 needs 120 and 119 is refused. RGB needs 30, so 32 is kept as padding.
TEST_F(RawBitmapConstruction, FormatConstructorRowBytes) {
    struct Case {
        const char* what;
        const char* format;
        int64_t width, height, rowBytes;
        bool valid;
        int64_t reported;
    };
    const Case cases[] = {
        {"0 means the minimum", "RRGGBB", 10, 1, 0, true, 60},
        {"padding is kept", "RGB", 10, 2, 32, true, 32},
        {"too short", "RGBf", 10, 2, 119, false, 0},
        {"negative", "RGB", 10, 2, -30, false, 0},
        {"width 0", "RGB", 0, 2, 0, false, 0},
        {"height 0", "RGB", 2, 0, 0, false, 0},
        {"width x pixel bytes overflows", "RGBf", kHuge, 1, 0, false, 0},
        {"rowBytes x height overflows", "g", 8, kHuge, 8, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value bitmap = H().Make("RawBitmap", Value::Nil(), c.width, c.height, c.rowBytes, Format(c.format));
        EXPECT_EQ(bitmap.Get("IsValid").AsBoolean(), c.valid);
        EXPECT_EQ(bitmap.Get("RowBytes").AsInteger(), c.reported);
        // Rejected sizes keep the layout fields of a known format.
        EXPECT_EQ(bitmap.Get("ImageFormat").AsInteger(), Format(c.format).AsInteger());
    }
}

// A 3×2 RGBA bitmap with 12-byte rows fits exactly in the caller's 24-byte block. Writes through
// either side must show on the other.
TEST_F(RawBitmapConstruction, ACallersBlockIsSharedBothWays) {
    Value block = H().Make("MemoryBlock", 2 * 12);
    Value bitmap = H().Make("RawBitmap", block, 3, 2, 12, Format("RGBA"));
    ASSERT_TRUE(bitmap.Get("IsValid").AsBoolean());
    EXPECT_EQ(bitmap.Get("MemoryBlock").AsObject(), block.AsObject());

    auto* record = static_cast<RawBitmapData*>(H().PluginData(bitmap, "RawBitmap"));
    // Byte 17 is the start of row 1 (12), plus pixel 1 (4), plus RGBA's green offset (1).
    block.Call("UInt8Value=", {12 + 4 + 1, 0x5A});  // row 1, pixel 1, green
    EXPECT_EQ(record->pixels[record->RowBytes + record->PixelBytes + record->greenOffset], 0x5A);
    // Byte 11 is the start of row 0 (0), plus pixel 2 (2 × 4 = 8), plus the alpha offset 3.
    record->pixels[2 * 4 + record->alphaOffset] = 0xC3;  // row 0, pixel 2, alpha
    EXPECT_EQ(block.Call("UInt8Value", {11}).AsInteger(), 0xC3);
}

// The block's only user-code handle goes out of scope. The byte read back afterwards shows the
// bitmap still references the same memory.
TEST_F(RawBitmapConstruction, TheBitmapKeepsTheBlockAliveAfterTheCallerDropsIt) {
    Value bitmap;
    {
        Value block = H().Make("MemoryBlock", 16);
        block.Call("UInt8Value=", {15, 9});
        // A 2×2 gg bitmap with 8-byte rows uses all 16 bytes, so byte 15 is the last byte of row
        // 1.
        bitmap = H().Make("RawBitmap", block, 2, 2, 8, Format("gg"));
    }
    EXPECT_EQ(bitmap.Get("MemoryBlock").Call("UInt8Value", {15}).AsInteger(), 9);
}

TEST_F(RawBitmapConstruction, ACallersBlockThatIsTooSmallIsRejected) {
    // 3 × 2 RGBA pixels need 24 bytes, and this block has 23.
    Value block = H().Make("MemoryBlock", 3 * 2 * 4 - 1);
    Value bitmap = H().Make("RawBitmap", block, 3, 2, 0, Format("RGBA"));
    EXPECT_FALSE(bitmap.Get("IsValid").AsBoolean());
    EXPECT_TRUE(bitmap.Get("MemoryBlock").IsNil());

    // With 16-byte rows, the pixels of row 1 end at byte 28, inside the 31-byte block. The bitmap
    // is still refused, because 2 × 16 = 32 bytes are required.
    Value padded = H().Make("MemoryBlock", 2 * 16 - 1);  // the last row's padding is needed too
    EXPECT_FALSE(H().Make("RawBitmap", padded, 3, 2, 16, Format("RGBA")).Get("IsValid").AsBoolean());
}

// The (0, 0) start is refused, so every field is zero before the constructor is called again. Any
// exception from that call would fail the test, because nothing here catches it.
TEST_F(RawBitmapConstruction, NoInstanceCreationLeavesTheBitmapInvalidWithoutException) {
    Value bitmap = H().Make("RawBitmap", 0, 0);
    H().Config().failInstanceCreation = true;
    bitmap.Call("Constructor", {10, 10, 3});
    H().Config().failInstanceCreation = false;
    EXPECT_FALSE(bitmap.Get("IsValid").AsBoolean());
    EXPECT_EQ(bitmap.Get("Width").AsInteger(), 0);
    EXPECT_EQ(bitmap.Get("Height").AsInteger(), 0);
    EXPECT_EQ(bitmap.Get("RowBytes").AsInteger(), 0);
}

TEST_F(RawBitmapConstruction, AFailingMemoryBlockRaisesToTheCaller) {
    struct Case {
        const char* what;
        std::vector<Value> arguments;
    };
    const Case cases[] = {
        {"channel-count constructor", {10, 10}},
        {"format constructor", {Value::Nil(), 10, 10, 0, Format("RGBf")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test starts from a refused bitmap, so the zeros checked below show the failed call
        // wrote none of its sizes.
        Value bitmap = H().Make("RawBitmap", 0, 0);
        H().Config().failMemoryBlocks = true;
        try {
            bitmap.Call("Constructor", c.arguments);
            ADD_FAILURE() << "no exception";
        } catch (const host::RaisedException& e) {
            EXPECT_EQ(e.ClassName(), "OutOfMemoryException");
        }
        // Block failures are turned off before the properties are read, so the reads themselves
        // run under normal conditions.
        H().Config().failMemoryBlocks = false;
        EXPECT_FALSE(bitmap.Get("IsValid").AsBoolean());
        EXPECT_EQ(bitmap.Get("Width").AsInteger(), 0);
        EXPECT_EQ(bitmap.Get("Height").AsInteger(), 0);
        EXPECT_EQ(bitmap.Get("RowBytes").AsInteger(), 0);
        EXPECT_TRUE(bitmap.Get("MemoryBlock").IsNil());
    }
}

// 2^24 × 2^24 × 4 bytes is 2^50, which fits in int64. The request passes the overflow checks and
// fails only at allocation, which raises the exception to the caller.
TEST_F(RawBitmapConstruction, AnAbsurdSizeRaisesOutOfMemoryFromNew) {
    try {
        H().Make("RawBitmap", int64_t{1} << 24, int64_t{1} << 24);
        ADD_FAILURE() << "no exception";
    } catch (const host::RaisedException& e) {
        EXPECT_EQ(e.ClassName(), "OutOfMemoryException");
    }
}

// On a 32-bit target a bitmap of 6.4 GB would wrap to 2.1 GB if its size were
// cut to size_t: the host refuses it as out of memory instead, whatever limit
// it is given.
TEST_F(RawBitmapConstruction, SizesBeyondTheAddressSpaceAreOutOfMemory) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "the address space of a 64-bit process holds this size";
    // The limit is raised so that the refusal can only come from the size exceeding the 32-bit
    // address space.
    H().Config().memoryBlockLimit = INT64_MAX;
    try {
        H().Make("RawBitmap", Value::Nil(), 40000, 40000, 0, Format("RGBA"));
        ADD_FAILURE() << "no exception";
    } catch (const host::RaisedException& e) {
        EXPECT_EQ(e.ClassName(), "OutOfMemoryException");
    }
}

}  // namespace
