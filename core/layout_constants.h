// The gray and RGB layouts of 8 and 16 bits (and float RGB, and 8-bit CMYK) as compile-time
// constants, for whole-row routines whose channel positions are known when
// they are compiled. A routine is used only for a record that Matches its
// layout. A contract between deliverables like raw_bitmap.h: the codecs'
// rows (codecsupport/bgr_rows) are compiled against these constants in
// bmpcodec and tgacodec, so they must describe the layouts pixelcore builds.
#ifndef CORE_LAYOUT_CONSTANTS_H
#define CORE_LAYOUT_CONSTANTS_H

#include <type_traits>

#include "core/raw_bitmap.h"

namespace layout_constants {

enum Space { kGray = kColorSpaceGray, kRGB = kColorSpaceRGB, kCMYK = kColorSpaceCMYK };

// A layout as constants: format, pixel size, colour space, channel count,
// sample type and the byte position of each channel in canonical order
// (gray, alpha; red, green, blue, alpha; or cyan, magenta, yellow, black,
// alpha).
template <int Format, int Bytes, int SpaceOf, int Channels, typename S, int O0, int O1 = 0, int O2 = 0, int O3 = 0,
          int O4 = 0>
struct Layout {
    using Sample = S;
    static constexpr int kFormat = Format, kBytes = Bytes, kSpace = SpaceOf, kChannels = Channels;
    static constexpr int kOffsets[5] = {O0, O1, O2, O3, O4};
};

using g = Layout<kFormat_g, 1, kGray, 1, uint8_t, 0>;
using gA = Layout<kFormat_gA, 2, kGray, 2, uint8_t, 0, 1>;
using Ag = Layout<kFormat_Ag, 2, kGray, 2, uint8_t, 1, 0>;
using RGB = Layout<kFormat_RGB, 3, kRGB, 3, uint8_t, 0, 1, 2>;
using BGR = Layout<kFormat_BGR, 3, kRGB, 3, uint8_t, 2, 1, 0>;
using RGBA = Layout<kFormat_RGBA, 4, kRGB, 4, uint8_t, 0, 1, 2, 3>;
using ARGB = Layout<kFormat_ARGB, 4, kRGB, 4, uint8_t, 1, 2, 3, 0>;
using BGRA = Layout<kFormat_BGRA, 4, kRGB, 4, uint8_t, 2, 1, 0, 3>;
using ABGR = Layout<kFormat_ABGR, 4, kRGB, 4, uint8_t, 3, 2, 1, 0>;
using RGBX = Layout<kFormat_RGBX, 4, kRGB, 3, uint8_t, 0, 1, 2>;
using XRGB = Layout<kFormat_XRGB, 4, kRGB, 3, uint8_t, 1, 2, 3>;
using BGRX = Layout<kFormat_BGRX, 4, kRGB, 3, uint8_t, 2, 1, 0>;
using XBGR = Layout<kFormat_XBGR, 4, kRGB, 3, uint8_t, 3, 2, 1>;
using RRGGBB = Layout<kFormat_RRGGBB, 6, kRGB, 3, uint16_t, 0, 2, 4>;
using RRGGBBAA = Layout<kFormat_RRGGBBAA, 8, kRGB, 4, uint16_t, 0, 2, 4, 6>;
using gg = Layout<kFormat_gg, 2, kGray, 1, uint16_t, 0>;
using ggAA = Layout<kFormat_ggAA, 4, kGray, 2, uint16_t, 0, 2>;
using RGBf = Layout<kFormat_RGBf, 12, kRGB, 3, float, 0, 4, 8>;
using CMYK = Layout<kFormat_CMYK, 4, kCMYK, 4, uint8_t, 0, 1, 2, 3>;
using CMYKA = Layout<kFormat_CMYKA, 5, kCMYK, 5, uint8_t, 0, 1, 2, 3, 4>;

template <typename... L>
struct Layouts {};

// The record agrees with the layout's constants.
template <typename... L>
inline bool Matches(const RawBitmapData* b, Layouts<L...>) {
    bool ok = false;
    (
        [&] {
            if (L::kFormat != b->ImageFormat) return;
            ok = b->PixelBytes == L::kBytes && b->Channels == L::kChannels && b->ColorSpace == L::kSpace &&
                 b->Depth == 8 * sizeof(typename L::Sample) &&
                 b->IsFloatPixelMap == std::is_same_v<typename L::Sample, float>;
            for (int c = 0; c < L::kChannels; ++c) ok = ok && b->channelOffsets[c] == L::kOffsets[c];
        }(),
        ...);
    return ok;
}

}  // namespace layout_constants

#endif
