// FloodFill and GenerateFloodFillMask: the region connected to a seed whose
// pixels lie within a tolerance of the seed's colour. The region is traced
// first and changed afterwards, so every position is compared in its
// original colour.
#include <algorithm>
#include <cstring>
#include <new>

#include "colors/color_classes.h"
#include "core/exceptions.h"
#include "core/fast_path_switches.h"
#include "core/fills/raw_bitmap_mask.h"
#include "core/fills/region_trace.h"
#include "core/layouts/pixel_compare.h"
#include "core/pixel_math.h"
#include "core/raw_bitmap_class.h"
#include "core/raw_bitmap_methods.h"

namespace {

// Raised by both entry points when building a RegionBits or tracing throws std::bad_alloc.
constexpr const char* kNoMemory = "Not enough memory to trace the flood fill region.";

// The matching test against the seed's reference pixel. The answer depends
// on the pixel's bytes alone, so the last answer is kept with the bytes it
// was for: a region of one colour is compared once.
struct Matcher {
    const RawBitmapData* bitmap;
    ComparePixelProc compare;
    // The seed's pixel as GetReferencePixel copies it, taken once when the Matcher is built.
    uint8_t reference[10];
    double tolerance;
    size_t pixelBytes;
    // Mutable so the const call operator can keep its cache; pixels wider than 16 bytes bypass it.
    mutable uint8_t lastPixel[16] = {};
    mutable bool lastAnswer = false;
    mutable bool remembered = false;
    // Counts the answers remembered, so pattern is rebuilt only after lastPixel has changed.
    mutable uint64_t lastAnswerSerial = 0;  // counts the answers remembered
    mutable uint8_t pattern[16 * 16] = {};  // lastPixel sixteen times
    // Starting at all ones, it differs from the serial 1 that the first remembered answer gives,
    // so the first block test builds pattern.
    mutable uint64_t patternFor = ~uint64_t{0};

    Matcher(const RawBitmapData* b, ComparePixelProc c, RBInteger seedX, RBInteger seedY, float t)
        : bitmap(b), compare(c), reference{}, tolerance(t), pixelBytes(static_cast<size_t>(b->PixelBytes)) {
        GetReferencePixel(b, PixelAddress(b, seedX, seedY), reference);
    }
    bool operator()(int64_t x, int64_t y) const {
        const uint8_t* pixel = PixelAddress(bitmap, x, y);
        // Reference paths, and pixels too wide for lastPixel, compare every time.
        if (gReferencePathsOnly || pixelBytes > sizeof lastPixel) return compare(bitmap, pixel, reference) <= tolerance;
        bool same = remembered;
        for (size_t k = 0; same && k < pixelBytes; ++k) same = pixel[k] == lastPixel[k];
        if (same) return lastAnswer;
        lastAnswer = compare(bitmap, pixel, reference) <= tolerance;
        for (size_t k = 0; k < pixelBytes; ++k) lastPixel[k] = pixel[k];
        remembered = true;
        ++lastAnswerSerial;
        return lastAnswer;
    }
    // The last position p from x up to limit with x + 1..p all matching:
    // while pixels repeat the last matching bytes, they are compared as bytes.
    int64_t LastAcceptedUpTo(int64_t y, int64_t x, int64_t limit) const {
        while (x < limit) {
            // Only a remembered match helps: a pixel with the same bytes as a matching pixel
            // matches too, so it needs no compare.
            if (!gReferencePathsOnly && remembered && lastAnswer && pixelBytes <= sizeof lastPixel) {
                const uint8_t* pixel = PixelAddress(bitmap, x + 1, y);
                // Sixteen pixels at a time against the last bytes repeated.
                if (patternFor != lastAnswerSerial) {
                    // Sixteen copies of a pixel of at most 16 bytes fit in the 256 bytes of
                    // pattern.
                    for (size_t i = 0; i < 16; ++i) std::memcpy(pattern + i * pixelBytes, lastPixel, pixelBytes);
                    patternFor = lastAnswerSerial;
                }
                const size_t block = 16 * pixelBytes;
                // limit - x >= 16 keeps the block within x + 1 .. limit; with x 0 and limit 40,
                // two blocks take x to 32 and the single-pixel loop goes on from there.
                while (limit - x >= 16 && std::memcmp(pixel, pattern, block) == 0) {
                    x += 16;
                    pixel += block;
                }
                while (x < limit && SameAsLast(pixel)) {
                    ++x;
                    pixel += pixelBytes;
                }
                if (x == limit) break;
            }
            // A pixel with other bytes gets the full test, which also remembers it, so a new
            // matching colour becomes the next pattern.
            if (!(*this)(x + 1, y)) break;
            ++x;
        }
        return x;
    }

private:
    bool SameAsLast(const uint8_t* pixel) const {
        for (size_t k = 0; k < pixelBytes; ++k)
            if (pixel[k] != lastPixel[k]) return false;
        return true;
    }
};

// Calls `run(row, left, right)` for every run of positions in the region.
template <typename Run>
void ForEachRun(const RegionBits& region, RBInteger width, RBInteger height, Run run) {
    // The inner loop ends only once NextIn gives a column of width or more, so a row without
    // region positions costs one call.
    for (RBInteger row = 0; row < height; ++row)
        for (RBInteger column = region.NextIn(row, 0); column < width;) {
            const RBInteger end = region.NextOut(row, column);
            // end is the first position out, so the run is column .. end - 1 inclusive.
            run(row, column, end - 1);
            column = region.NextIn(row, end);
        }
}

// Fills `count` pixels from `first` with the pixel `fill` by doubling copies.
void FillPixels(uint8_t* first, const uint8_t* fill, size_t pixelBytes, size_t count) {
    const size_t span = count * pixelBytes;
    // The first pixel is written unconditionally and seeds the doubling.
    std::memcpy(first, fill, pixelBytes);
    for (size_t filled = pixelBytes; filled < span;) {
        // Each copy doubles what is filled, capped by what remains: 4-byte pixels and count 5 copy
        // 4, then 4, 8 and finally 4 bytes to reach 20.
        const size_t n = std::min(filled, span - filled);
        std::memcpy(first + filled, first, n);
        filled += n;
    }
}

}  // namespace

void RawBitmap_FloodFill(REALobject self, RBInteger x, RBInteger y, float tolerance, REALobject colorValue,
                         RBBoolean diagonal) {
    // A nil colour raises before the bitmap is looked at.
    if (colorValue == nullptr) return ThrowInvalidArgumentException("colorValue parameter may not be nil", 6);
    RawBitmapData* b = RawBitmapRecord(self);
    // A seed outside the bitmap changes nothing and raises nothing.
    if (!InsideBitmap(b, x, y)) return;
    const ComparePixelProc compare = ChooseComparePixel(b);
    uint8_t fill[10];
    DrawingColor unused;
    // A layout without a compare routine, or a colour that cannot be made into a fill pixel for
    // it, raises code 5.
    if (compare == nullptr || !CreateFillPixelForBitmap(b, RGBColorRecord(colorValue), fill, &unused))
        return ThrowRawBitmapException("Could not flood fill for this type of color space or this pixel depth.", 5);

    try {
        RegionBits region(b->Width, b->Height);
        // The Matcher reads the seed's pixel here, and the whole region is traced before any pixel
        // is written, so a filled position cannot change a later comparison.
        TraceRegion(b->Width, b->Height, x, y, diagonal, Matcher(b, compare, x, y, tolerance), region);
        const size_t pixelBytes = static_cast<size_t>(b->PixelBytes);
        if (gReferencePathsOnly) {
            // The reference path tests each position alone; the other path copies whole runs.
            for (RBInteger row = 0; row < b->Height; ++row)
                for (RBInteger column = 0; column < b->Width; ++column)
                    if (region.Has(column, row)) std::memcpy(PixelAddress(b, column, row), fill, pixelBytes);
        } else {
            ForEachRun(region, b->Width, b->Height, [&](RBInteger row, RBInteger left, RBInteger right) {
                FillPixels(PixelAddress(b, left, row), fill, pixelBytes, static_cast<size_t>(right - left + 1));
            });
        }
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemoryException(kNoMemory);
    }
}

REALobject RawBitmap_GenerateFloodFillMask(REALobject self, RBInteger x, RBInteger y, float tolerance,
                                           RBBoolean diagonal, REALobject expandMask) {
    RawBitmapData* b = RawBitmapRecord(self);
    const ComparePixelProc compare = ChooseComparePixel(b);
    if (compare == nullptr) {
        ThrowRawBitmapException("Could not generate flood fill mask for this type of color space or this pixel depth.",
                                1);
        return nullptr;
    }

    REALobject mask = nullptr;
    // An expand mask must be a bitmap mask, gray only, and the size of this bitmap; codes 2, 3 and
    // 4 in that order.
    if (expandMask != nullptr) {
        const RawBitmapMaskData* m = RawBitmapMaskRecord(expandMask);
        if (!IsBitmapMask(m)) {
            ThrowRawBitmapException("The mask object does not contain bitmap mask.", 2);
            return nullptr;
        }
        if (m->maskBitmap->ImageFormat != kFormat_g) {
            ThrowRawBitmapException("The mask object does not contain bitmap with only gray channel.", 3);
            return nullptr;
        }
        if (m->maskBitmap->Width != b->Width || m->maskBitmap->Height != b->Height) {
            ThrowRawBitmapException("Size of the mask is incorrect", 4);
            return nullptr;
        }
        // Locked so that both paths return a reference this function holds, which the
        // out-of-memory path below releases.
        REALLockObject(expandMask);
        mask = expandMask;
    } else {
        REALobject maskBitmap = NewRawBitmap(b->Width, b->Height, kFormat_g);
        if (maskBitmap == nullptr) return nullptr;
        RawBitmapData* mb = RawBitmapRecord(maskBitmap);
        // 255 everywhere marks every position as untouched, so the first trace can enter any
        // matching position.
        if (mb->IsValid) std::memset(mb->pixels, 255, static_cast<size_t>(mb->RowBytes * mb->Height));
        mask = REALnewInstanceOfClass(&RawBitmapMaskClass);
        if (mask != nullptr) MakeBitmapMask(mask, maskBitmap);
        // This function's reference to the bitmap is dropped whether or not the mask was made.
        REALUnlockObject(maskBitmap);
        if (mask == nullptr) return nullptr;
    }

    RawBitmapData* mb = RawBitmapMaskRecord(mask)->maskBitmap;
    // With the seed outside, or no pixel storage, the mask comes back unchanged.
    if (!InsideBitmap(b, x, y) || !mb->IsValid) return mask;
    // The region spreads only into positions the mask still leaves untouched (255);
    // what an earlier region holds stays as it is.
    const Matcher matches(b, compare, x, y, tolerance);
    // Indexes the mask one byte per position; positions an earlier trace set to 0, or holding any
    // value other than 255, are never entered.
    auto canEnter = [&](int64_t px, int64_t py) {
        return mb->pixels[py * mb->RowBytes + px] == 255 && matches(px, py);
    };
    try {
        RegionBits region(b->Width, b->Height);
        TraceRegion(b->Width, b->Height, x, y, diagonal, canEnter, region);
        if (gReferencePathsOnly) {
            for (RBInteger row = 0; row < b->Height; ++row)
                for (RBInteger column = 0; column < b->Width; ++column)
                    if (region.Has(column, row)) mb->pixels[row * mb->RowBytes + column] = 0;
        } else {
            ForEachRun(region, b->Width, b->Height, [&](RBInteger row, RBInteger left, RBInteger right) {
                // Region positions become 0, the value canEnter refuses, so a later trace with
                // this mask as expandMask stays out of them.
                std::memset(mb->pixels + row * mb->RowBytes + left, 0, static_cast<size_t>(right - left + 1));
            });
        }
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemoryException(kNoMemory);
        REALUnlockObject(mask);
        return nullptr;
    }
    return mask;
}
