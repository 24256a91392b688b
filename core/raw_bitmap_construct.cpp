/*
 * Sets up and tears down a RawBitmap instance record. The initializer sets defaults, the
 * constructors check sizes, choose a layout from the format table and attach pixel storage held in
 * a MemoryBlock, and the destructor releases that storage. The three channel constructors all end
 * in RawBitmap_ConstructorChannelsRowBytes, while the format constructor either adopts a caller's
 * block or creates a new one. Rejected input returns early, so a record fresh from the initializer
 * stays invalid.
 */
#include <cstdlib>

#include "core/icc_profile.h"
#include "core/layouts/format_table.h"
#include "core/memory_block.h"
#include "core/pixelcore_host.h"
#include "core/raw_bitmap_class.h"

namespace {

// rowBytes × height, or -1 when it overflows.
RBInteger StorageBytes(RBInteger rowBytes, RBInteger height) {
    RBInteger bytes = 0;
    // Callers test for a negative result, so -1 marks overflow; for example rowBytes 400 and
    // height 300 give 120000.
    return __builtin_mul_overflow(rowBytes, height, &bytes) ? -1 : bytes;
}

// Only the sizes and the validity flag are reset; memoryBlock and pixels are left untouched.
void DropStorage(RawBitmapData* bitmap) {
    bitmap->IsValid = false;
    bitmap->Width = 0;
    bitmap->Height = 0;
    bitmap->RowBytes = 0;
}

// Attaches `block` (with one reference that the record now keeps) as the pixel
// storage. The block must hold rowBytes × height bytes; a smaller or unreadable
// block is refused and released, leaving the record invalid.
bool AttachStorage(RawBitmapData* bitmap, REALobject block, RBInteger width, RBInteger height, RBInteger rowBytes) {
    // Every caller has already rejected an overflowing size before reaching this point.
    RBInteger needed = StorageBytes(rowBytes, height);
    uint8_t* pixels = MemoryBlockBytes(block);
    if (pixels == nullptr || MemoryBlockSize(block) < needed) {
        // The caller handed over its reference, so a refused block is released here.
        ReleaseObject(block);
        return false;
    }
    // The old block is released only after the new one passes the checks, so a refused block
    // leaves the earlier memoryBlock in place.
    ReleaseObject(bitmap->memoryBlock);
    bitmap->memoryBlock = block;
    bitmap->pixels = pixels;
    bitmap->Width = width;
    bitmap->Height = height;
    bitmap->RowBytes = rowBytes;
    bitmap->IsValid = true;
    return true;
}

// Creates and attaches a new block of rowBytes × height bytes.
void AttachNewStorage(RawBitmapData* bitmap, RBInteger width, RBInteger height, RBInteger rowBytes) {
    REALobject block = CreateMemoryBlock(StorageBytes(rowBytes, height));
    // Both a failed creation and a refused block end with an invalid record of zero size.
    if (block == nullptr || !AttachStorage(bitmap, block, width, height, rowBytes)) DropStorage(bitmap);
}

}  // namespace

void RawBitmap_Initialize(REALobject self) {
    RawBitmapData* bitmap = RawBitmapRecord(self);
    *bitmap = RawBitmapData{};
    bitmap->HorizontalResolution = 72;
    bitmap->VerticalResolution = 72;
    bitmap->Depth = 8;
}

void RawBitmap_Destroy(REALobject self) {
    RawBitmapData* bitmap = RawBitmapRecord(self);
    ReleaseObject(bitmap->memoryBlock);
    bitmap->memoryBlock = nullptr;
    bitmap->pixels = nullptr;
    bitmap->IsValid = false;
    // The profile name and data are cleared as well as the storage.
    ClearICCProfile(bitmap);
}

void RawBitmap_ConstructorChannelsRowBytes(REALobject self, RBInteger width, RBInteger height, RBInteger channels,
                                           RBInteger rowBytes) {
    RawBitmapData* bitmap = RawBitmapRecord(self);
    RBInteger minimum = 0;
    // The rules are width and height of at least 1, channels from 1 to 4, and rowBytes of at least
    // width × channels. For example, width 10 with 3 channels gives a minimum of 30, so rowBytes
    // 28 is refused and 32 is accepted.
    if (width < 1 || height < 1 || channels < 1 || channels > 4) return;
    if (__builtin_mul_overflow(width, channels, &minimum) || minimum > rowBytes) return;
    if (StorageBytes(rowBytes, height) < 0) return;

    // The table is indexed by channels - 1: 1 gives g, 2 gA, 3 RGB and 4 RGBA. The lookup result
    // is used without a check, so the format table must hold all four.
    static constexpr RawBitmapFormat kByChannels[] = {kFormat_g, kFormat_gA, kFormat_RGB, kFormat_RGBA};
    ApplyRawBitmapFormat(bitmap, *FindRawBitmapFormat(kByChannels[channels - 1]));
    AttachNewStorage(bitmap, width, height, rowBytes);
}

void RawBitmap_Constructor(REALobject self, RBInteger width, RBInteger height) {
    RBInteger rowBytes = 0;
    // Uses four channels with tightly packed rows of width × 4 bytes.
    if (__builtin_mul_overflow(width, RBInteger{4}, &rowBytes)) return;
    RawBitmap_ConstructorChannelsRowBytes(self, width, height, 4, rowBytes);
}

void RawBitmap_ConstructorChannels(REALobject self, RBInteger width, RBInteger height, RBInteger channels) {
    RBInteger rowBytes = 0;
    // Rows are tightly packed at width × channels bytes; the channel range is checked by the
    // callee.
    if (__builtin_mul_overflow(width, channels, &rowBytes)) return;
    RawBitmap_ConstructorChannelsRowBytes(self, width, height, channels, rowBytes);
}

void RawBitmap_ConstructorFormat(REALobject self, REALobject srcBlock, RBInteger width, RBInteger height,
                                 RBInteger rowBytes, RBInteger imageFormat) {
    RawBitmapData* bitmap = RawBitmapRecord(self);
    // The channels are reset to absent before the lookup, so an unknown format leaves a record
    // with no channels at all.
    bitmap->redOffset = bitmap->greenOffset = bitmap->blueOffset = kAbsentChannel;
    bitmap->alphaOffset = bitmap->keyOffset = kAbsentChannel;
    bitmap->Depth = 8;
    bitmap->ColorSpace = kColorSpaceRGB;

    const RawBitmapFormatInfo* info = FindRawBitmapFormat(imageFormat);
    if (info == nullptr) return;
    ApplyRawBitmapFormat(bitmap, *info);

    RBInteger minimum = 0;
    if (width < 1 || height < 1 || __builtin_mul_overflow(width, RBInteger{info->pixelBytes}, &minimum)) return;
    // A rowBytes of 0 asks for tightly packed rows; for example, width 100 in a 4-byte layout
    // gives 400.
    if (rowBytes == 0) rowBytes = minimum;
    if (rowBytes < minimum || StorageBytes(rowBytes, height) < 0) return;

    if (srcBlock != nullptr) {
        // A reference is added first because AttachStorage takes one over and releases it on
        // refusal, which leaves the caller's own reference intact.
        KeepObject(srcBlock);
        AttachStorage(bitmap, srcBlock, width, height, rowBytes);
    } else {
        AttachNewStorage(bitmap, width, height, rowBytes);
    }
}

REALobject NewRawBitmap(RBInteger width, RBInteger height, RBInteger format) {
    // The class reference is looked up once and cached in a global that is shared across calls.
    if (gRawBitmapRef == nullptr) gRawBitmapRef = REALGetClassRef("RawBitmap");
    REALobject bitmap = REALnewInstanceWithClass(gRawBitmapRef);
    if (bitmap != nullptr) RawBitmap_ConstructorFormat(bitmap, nullptr, width, height, 0, format);
    return bitmap;
}
