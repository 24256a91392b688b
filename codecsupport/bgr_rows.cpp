/*
 * Turns rows of 8-bit RawBitmaps into blue, green, red (and alpha) bytes. ChooseBitmapToBgrRow
 * tries each listed layout; a layout with one-byte samples that matches the bitmap's format and
 * the wanted alpha gets a row routine with fixed offsets, and anything else gets the reference
 * routine, which reads offsets from the record.
 */
#include "codecsupport/bgr_rows.h"

#include "core/layout_constants.h"

namespace {

namespace lc = layout_constants;

template <typename Layout, bool Alpha>
void KnownLayoutRow(const RawBitmapData*, const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger width) {
    constexpr auto& o = Layout::kOffsets;
    constexpr int kOut = Alpha ? 4 : 3;
    constexpr bool kGray = Layout::kSpace == lc::kGray;
    for (RBInteger x = 0; x < width; ++x, in += Layout::kBytes, out += kOut) {
        // For gray layouts o[0] fills blue, green and red alike; colour layouts take red from
        // o[0].
        out[0] = in[kGray ? o[0] : o[2]];
        out[1] = in[kGray ? o[0] : o[1]];
        out[2] = in[o[0]];
        // Alpha is read from the layout's last channel offset.
        if constexpr (Alpha) out[3] = in[o[Layout::kChannels - 1]];
    }
}

template <bool Alpha>
void AnyLayoutRow(const RawBitmapData* bm, const uint8_t* in, uint8_t* out, RBInteger width) {
    const bool rgb = bm->ColorSpace == kColorSpaceRGB;
    // Any space that is not RGB reads the red offset for all three colours.
    const uint8_t r = bm->redOffset, g = rgb ? bm->greenOffset : bm->redOffset,
                  b = rgb ? bm->blueOffset : bm->redOffset;
    constexpr int kOut = Alpha ? 4 : 3;
    for (RBInteger x = 0; x < width; ++x, in += bm->PixelBytes, out += kOut) {
        out[0] = in[b];
        out[1] = in[g];
        out[2] = in[r];
        if constexpr (Alpha) out[3] = in[bm->alphaOffset];
    }
}

template <typename... L>
BgrRowProc ChooseKnown(const RawBitmapData* bm, bool alpha, lc::Layouts<L...> all) {
    BgrRowProc row = ReferenceBitmapToBgrRow(alpha);
    // A bitmap matching no listed layout keeps the reference routine.
    if (!lc::Matches(bm, all)) return row;
    (
        [&] {
            if constexpr (sizeof(typename L::Sample) == 1) {
                // A layout counts as having alpha only with 2 or 4 channels.
                constexpr bool kHasAlpha = L::kChannels == 2 || L::kChannels == 4;
                if (bm->ImageFormat == L::kFormat && alpha == kHasAlpha) row = KnownLayoutRow<L, kHasAlpha>;
            }
        }(),
        ...);
    return row;
}

}  // namespace

BgrRowProc ReferenceBitmapToBgrRow(bool alpha) { return alpha ? AnyLayoutRow<true> : AnyLayoutRow<false>; }

BgrRowProc ChooseBitmapToBgrRow(const RawBitmapData* bitmap, bool alpha) {
    return ChooseKnown(bitmap, alpha,
                       lc::Layouts<lc::g, lc::gA, lc::Ag, lc::RGB, lc::BGR, lc::RGBA, lc::ARGB, lc::BGRA, lc::ABGR,
                                   lc::RGBX, lc::XRGB, lc::BGRX, lc::XBGR>{});
}
