// Clone and Crop: new bitmaps with fresh, tightly packed storage, big ones
// copied in bands of rows on several threads (the first touches of the new
// storage then happen on all of them).
#include <algorithm>
#include <cstring>

#include "core/icc_profile.h"
#include "core/raw_bitmap_class.h"
#include "core/raw_bitmap_methods.h"
#include "core/wide_int.h"
#include "runtime/band_crew.h"

namespace {

// The layout with alpha that keeps the colour bytes in place.
RBInteger WithAlpha(RBInteger format) {
    switch (format) {
        case kFormat_RGB:
        case kFormat_RGBX: return kFormat_RGBA;
        case kFormat_BGR:
        case kFormat_BGRX: return kFormat_BGRA;
        case kFormat_XRGB: return kFormat_ARGB;
        case kFormat_XBGR: return kFormat_ABGR;
        case kFormat_CMYK: return kFormat_CMYKA;
        case kFormat_CCMMYYKK: return kFormat_CCMMYYKKAA;
        case kFormat_RRGGBB: return kFormat_RRGGBBAA;
        case kFormat_gg: return kFormat_ggAA;
        case kFormat_g: return kFormat_gA;
        default: return format;  // RGBf has no layout with alpha: a plain copy
    }
}

// Profile (when it has data) and resolutions travel with a copy.
void CopyProfileAndResolution(const RawBitmapData* from, RawBitmapData* to) {
    if (from->iccProfileData != nullptr && from->iccProfileLength >= 1)
        SetICCProfile(to, from->iccProfileName, from->iccProfileData, from->iccProfileLength);
    to->HorizontalResolution = from->HorizontalResolution;
    to->VerticalResolution = from->VerticalResolution;
}

}  // namespace

// Fresh storage is made for the clone, so its pixels are copied from the source row by row and
// never shared with it.
REALobject RawBitmap_Clone(REALobject self, RBBoolean addAlphaChannel) {
    const RawBitmapData* from = RawBitmapRecord(self);
    // Alpha is added only when it is asked for and the source has none. For RGBf, WithAlpha gives
    // back the same format, so the clone is a plain copy.
    const RBInteger format =
        addAlphaChannel && !from->HasAlphaChannel ? WithAlpha(from->ImageFormat) : from->ImageFormat;
    REALobject clone = NewRawBitmap(from->Width, from->Height, format);
    if (clone == nullptr) return nullptr;
    RawBitmapData* to = RawBitmapRecord(clone);
    // If either bitmap is invalid, no pixels are copied, but the clone is still returned and still
    // gets the profile and resolutions.
    if (from->IsValid && to->IsValid) {
        // Only Width * PixelBytes bytes of each row are pixel data. Rows are addressed through
        // each bitmap's own RowBytes, so any bytes past the pixels are never copied.
        const size_t span = static_cast<size_t>(from->Width * from->PixelBytes);
        // Each band gets the half-open row range [first, end). Bands write disjoint rows of `to`,
        // so no two threads touch the same bytes.
        RunInBands(size_t(from->Height), size_t(from->Width), [&](size_t first, size_t end) {
            for (RBInteger y = RBInteger(first); y < RBInteger(end); ++y) {
                const uint8_t* in = from->pixels + y * from->RowBytes;
                uint8_t* out = to->pixels + y * to->RowBytes;
                if (format == from->ImageFormat) {
                    std::memcpy(out, in, span);
                    continue;
                }
                // Alpha added: the source pixel's bytes go first, alpha becomes opaque.
                for (RBInteger x = 0; x < from->Width; ++x, in += from->PixelBytes, out += to->PixelBytes) {
                    // The source pixel's bytes land at the same offsets in the wider pixel. For
                    // example, RGB's 3 bytes fill offsets 0..2 of an RGBA pixel, and offset 3 is
                    // then set as alpha.
                    std::memcpy(out, in, static_cast<size_t>(from->PixelBytes));
                    out[to->alphaOffset] = 255;
                    // A 16-bit alpha takes two bytes. Setting both to 255 gives 65535 whatever the
                    // byte order.
                    if (to->Depth == 16) out[to->alphaOffset + 1] = 255;
                }
            }
        });
    }
    // This runs even when no pixels were copied, so an invalid clone still carries the metadata.
    CopyProfileAndResolution(from, to);
    return clone;
}

REALobject RawBitmap_Crop(REALobject self, RBInteger x, RBInteger y, RBInteger width, RBInteger height) {
    const RawBitmapData* from = RawBitmapRecord(self);
    // x + width is summed in WideInt so that huge values cannot overflow before clipping to the
    // source. For example, Width 100, x 90, width 20 gives right 100, left 90 and a new width of
    // 10.
    const WideInt right = std::min<WideInt>(from->Width, static_cast<WideInt>(x) + width);
    const WideInt bottom = std::min<WideInt>(from->Height, static_cast<WideInt>(y) + height);
    const RBInteger left = std::max<RBInteger>(x, 0);
    // A negative origin is clipped to 0. For example, x -5 with width 20 gives left 0 and right
    // 15.
    const RBInteger top = std::max<RBInteger>(y, 0);
    // A negative width or height puts right or bottom below left or top, so that request also
    // answers null, as does a rectangle lying wholly outside the source.
    if (!from->IsValid || width == 0 || height == 0 || left >= right || top >= bottom) return nullptr;

    const auto newWidth = static_cast<RBInteger>(right - left);
    const auto newHeight = static_cast<RBInteger>(bottom - top);
    REALobject crop = NewRawBitmap(newWidth, newHeight, from->ImageFormat);
    if (crop == nullptr) return nullptr;
    RawBitmapData* to = RawBitmapRecord(crop);
    if (to->IsValid) {
        const size_t span = static_cast<size_t>(newWidth * from->PixelBytes);
        RunInBands(size_t(newHeight), size_t(newWidth), [&](size_t first, size_t end) {
            for (RBInteger row = RBInteger(first); row < RBInteger(end); ++row)
                std::memcpy(to->pixels + row * to->RowBytes,
                            from->pixels + (top + row) * from->RowBytes + left * from->PixelBytes, span);
        });
    }
    CopyProfileAndResolution(from, to);
    return crop;
}
