#include "core/compositing/draw_bitmap_rows.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "core/compositing/blend_kernels.h"
#include "core/compositing/blend_kernels_wide.h"
#include "core/fast_path_switches.h"
#include "core/layout_constants.h"
#include "core/pixel_math.h"

namespace {

using namespace layout_constants;

using Receivers = Layouts<RGB, BGR, RGBX, XRGB, BGRX, XBGR, RGBA, ARGB, BGRA, ABGR>;
using Sources =
    Layouts<RGB, BGR, RGBX, XRGB, BGRX, XBGR, RGBA, ARGB, BGRA, ABGR, g, gA, Ag, gg, ggAA, RRGGBB, RRGGBBAA, RGBf>;

template <typename L>
constexpr bool kIsEightBitRGB = L::kSpace == kRGB&& std::is_same_v<typename L::Sample, uint8_t>;
template <typename L>
constexpr bool kHasAlpha = L::kChannels == 2 || L::kChannels == 4;

// trunc((S * a + (255 - a) * D) / 255.0): the sum is at most 65025, where
// the quotient is exact; a = 0 leaves D as it is, as the copier's skip does.
inline uint8_t Blend(uint8_t s, uint8_t d, uint8_t a) {
    const auto sum = static_cast<uint16_t>(static_cast<uint16_t>(s * a) + static_cast<uint16_t>((255 - a) * d));
    return static_cast<uint8_t>(blend_kernels::Divide255(sum));
}

// Pixels go through in chunks of 64, arranged so that the blending itself
// is a loop the compiler turns into vector code.
constexpr int kChunk = 64;

// The source pixel's colour bytes moved to the receiver's positions of them.
template <typename Source, typename Receiver>
inline uint32_t InReceiverOrder(uint32_t word) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) out |= ((word >> (8 * Source::kOffsets[c])) & 0xFFu) << (8 * Receiver::kOffsets[c]);
    return out;
}

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// ---- gray, 16-bit and float sources ------------------------------------------

// Position of colour channel c (or of the alpha, c = 3) in a source pixel:
// gray stands for all three colours.
template <typename Source>
constexpr int SourceOffset(int c) {
    if constexpr (Source::kSpace == kGray)
        return Source::kOffsets[c == 3 ? 1 : 0];
    else
        return Source::kOffsets[c];
}

// The 8-bit value the row copiers make of a sample: 8-bit as it is, 16-bit
// as trunc(S / 257.0f), which is the integer quotient S / 257 for every S,
// float as S * 255 rounded and clamped.
template <typename Source>
inline uint8_t Narrow(const uint8_t* p) {
    using Sample = typename Source::Sample;
    if constexpr (std::is_same_v<Sample, uint8_t>)
        return *p;
    else if constexpr (std::is_same_v<Sample, uint16_t>)
        return static_cast<uint8_t>(LoadSample<uint16_t>(p) / 257u);
    else
        return FloatToByteRounded(LoadSample<float>(p));
}

// A source pixel's colour bytes in the receiver's order (gray in all three)
// and its alpha, as the copiers narrow them.
template <typename Source, typename Receiver>
inline void ColourAndAlpha(const uint8_t* pixel, uint32_t* colour, uint32_t* alpha) {
    if constexpr (Source::kSpace == kGray) {
        constexpr auto& r = Receiver::kOffsets;
        constexpr uint32_t kColours = (1u << 8 * r[0]) | (1u << 8 * r[1]) | (1u << 8 * r[2]);
        *colour = Narrow<Source>(pixel + SourceOffset<Source>(0)) * kColours;
    } else {
        static_assert(Source::kBytes == 4);
        *colour = InReceiverOrder<Source, Receiver>(Load32(pixel));
    }
    *alpha = Narrow<Source>(pixel + SourceOffset<Source>(3));
}

// Sources with alpha: the receiver's bytes are blended as one run in their
// own order; beside them lie the source's colour bytes in that order and
// each pixel's alpha repeated over the bytes that blend, both made with one
// 32-bit store per pixel. The blend is then one loop over plain bytes that
// the compiler turns into vector code.
template <typename Source, typename Receiver>
void DrawRunRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger count) {
    constexpr int RB = Receiver::kBytes;
    constexpr auto& r = Receiver::kOffsets;
    constexpr bool kReceiverAlpha = Receiver::kChannels == 4;
    // Bytes that blend: the colours, and the alpha, which unites with the
    // source's as a blend of 255 would (both are trunc((255 a + (255 - a) d) / 255)).
    // A padding byte blends with alpha 0, which leaves it as it is.
    constexpr uint32_t kBlended =
        RB == 3 ? 0x01010101u
                : (1u << 8 * r[0]) | (1u << 8 * r[1]) | (1u << 8 * r[2]) | (kReceiverAlpha ? 1u << 8 * r[3] : 0u);
    constexpr uint32_t kAlphaSource = kReceiverAlpha ? 0xFFu << 8 * r[3] : 0u;
    constexpr int kRun = kChunk * RB;
    // One spare byte: a 32-bit store for a 3-byte pixel reaches into the next.
    alignas(16) uint8_t source[kRun + 1] = {}, alpha[kRun + 1] = {};
    for (RBInteger done = 0; done < count; done += kChunk) {
        const int n = count - done < kChunk ? static_cast<int>(count - done) : kChunk;
        const uint8_t* p = in + done * Source::kBytes;
        uint8_t* q = out + done * RB;
        for (int i = 0; i < n; ++i) {
            uint32_t colour, a;
            ColourAndAlpha<Source, Receiver>(p + i * Source::kBytes, &colour, &a);
            Store32(source + RB * i, colour | kAlphaSource);
            Store32(alpha + RB * i, a * kBlended);
        }
        const int bytes = n * RB;
        for (int j = 0; j < bytes; ++j) q[j] = Blend(source[j], q[j], alpha[j]);
    }
}

// Four-byte sources with alpha: whole vectors of pixels through the vector
// blend (32-byte vectors where the processor has them; else 16-byte ones for
// four-byte receivers, whose shuffles baseline x86 does well), the rest of
// the row as a run.
template <typename Source, typename Receiver>
RBInteger VectorBlend(const uint8_t* in, uint8_t* out, RBInteger count) {
#ifdef RAWBITMAP_WIDE_VECTORS
    if (gWideVectors) return WideBlendRow<Source, Receiver>(in, out, count);
#endif
    if constexpr (Receiver::kBytes == 4)
        return blend_kernels::BlendRow<16, Source, Receiver>(in, out, count);
    else
        return 0;
}

template <typename Source, typename Receiver>
void DrawVectorRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger count) {
    const RBInteger done = VectorBlend<Source, Receiver>(in, out, count);
    if (done < count) DrawRunRow<Source, Receiver>(in + done * 4, out + done * Receiver::kBytes, count - done);
}

// Sources without alpha are copied, with opaque alpha for receivers that have it.
template <typename Source, typename Receiver>
void CopyRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger count) {
    constexpr auto& s = Source::kOffsets;
    constexpr auto& r = Receiver::kOffsets;
    for (RBInteger x = 0; x < count; ++x, in += Source::kBytes, out += Receiver::kBytes) {
        for (int c = 0; c < 3; ++c) out[r[c]] = in[s[c]];
        if constexpr (Receiver::kChannels == 4) out[r[3]] = 255;
    }
}

// Sources without alpha: their colours, narrowed, replace the receiver's,
// with opaque alpha where it has alpha.
template <typename Source, typename Receiver>
void CopyNarrowedRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger count) {
    constexpr auto& r = Receiver::kOffsets;
    for (RBInteger x = 0; x < count; ++x, in += Source::kBytes, out += Receiver::kBytes) {
        if constexpr (Source::kSpace == kGray) {
            const uint8_t gray = Narrow<Source>(in + SourceOffset<Source>(0));
            out[r[0]] = out[r[1]] = out[r[2]] = gray;
        } else {
            for (int c = 0; c < 3; ++c) out[r[c]] = Narrow<Source>(in + SourceOffset<Source>(c));
        }
        if constexpr (Receiver::kChannels == 4) out[r[3]] = 255;
    }
}

// RRGGBBAA onto receivers without alpha: with a = S_A / 257, the colour
// trunc(((S / 257.0f) * a + (255 - a) * D) / 255.0), the scaled term in
// single precision as the copier has it; a = 0 leaves the pixel.
template <typename Source, typename Receiver>
void DrawRGBA16Row(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger count) {
    constexpr auto& s = Source::kOffsets;
    constexpr auto& r = Receiver::kOffsets;
    for (RBInteger x = 0; x < count; ++x, in += Source::kBytes, out += Receiver::kBytes) {
        const uint32_t a = Narrow<Source>(in + s[3]);
        if (a == 0) continue;
        for (int c = 0; c < 3; ++c) {
            const float term = static_cast<float>(LoadSample<uint16_t>(in + s[c])) / 257.0f * static_cast<float>(a);
            out[r[c]] = static_cast<uint8_t>((static_cast<double>(term) + (255 - a) * out[r[c]]) / 255.0);
        }
    }
}

// RRGGBBAA onto receivers with alpha: colour and alpha replaced, narrowed.
template <typename Source, typename Receiver>
void ReplaceRGBA16Row(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger count) {
    constexpr auto& s = Source::kOffsets;
    constexpr auto& r = Receiver::kOffsets;
    for (RBInteger x = 0; x < count; ++x, in += Source::kBytes, out += Receiver::kBytes)
        for (int c = 0; c < 4; ++c) out[r[c]] = Narrow<Source>(in + s[c]);
}

template <typename Source, typename Receiver>
constexpr DrawBitmapRowProc RowFor() {
    if constexpr (!kHasAlpha<Source>) {
        if constexpr (kIsEightBitRGB<Source>)
            return CopyRow<Source, Receiver>;
        else
            return CopyNarrowedRow<Source, Receiver>;
    } else if constexpr (Source::kSpace == kGray) {
        return DrawRunRow<Source, Receiver>;
    } else if constexpr (!kIsEightBitRGB<Source>) {
        if constexpr (Receiver::kChannels == 4)
            return ReplaceRGBA16Row<Source, Receiver>;
        else
            return DrawRGBA16Row<Source, Receiver>;
    } else {
        return DrawVectorRow<Source, Receiver>;
    }
}

template <typename Receiver, typename... Source>
DrawBitmapRowProc ForReceiver(const RawBitmapData* source, Layouts<Source...>) {
    DrawBitmapRowProc row = nullptr;
    ((source->ImageFormat == Source::kFormat ? (row = RowFor<Source, Receiver>(), 0) : 0), ...);
    return row;
}

template <typename... Receiver>
DrawBitmapRowProc Choose(const RawBitmapData* receiver, const RawBitmapData* source, Layouts<Receiver...>) {
    DrawBitmapRowProc row = nullptr;
    ((receiver->ImageFormat == Receiver::kFormat ? (row = ForReceiver<Receiver>(source, Sources{}), 0) : 0), ...);
    return row;
}

// ---- gray and CMYK receivers of the same colour space ---------------------------

// Sources with alpha: as DrawRunRow, the receiver's bytes blend as one run
// beside the source's samples in the receiver's order and each pixel's alpha
// repeated over its bytes. The receiver's alpha byte blends with a source
// byte of 255, which is the union of the two alphas; these layouts have no
// padding, so every receiver byte blends.
template <typename Source, typename Receiver>
void DrawSameSpaceRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger count) {
    constexpr int SB = Source::kBytes, RB = Receiver::kBytes;
    constexpr int kColours = Source::kChannels - 1;  // the source has alpha
    constexpr auto& s = Source::kOffsets;
    constexpr auto& r = Receiver::kOffsets;
    constexpr bool kReceiverAlpha = Receiver::kChannels > kColours;
    alignas(16) uint8_t source[kChunk * RB], alpha[kChunk * RB];
    for (RBInteger done = 0; done < count; done += kChunk) {
        const int n = count - done < kChunk ? static_cast<int>(count - done) : kChunk;
        const uint8_t* p = in + done * SB;
        uint8_t* q = out + done * RB;
        for (int i = 0; i < n; ++i) {
            const uint8_t* pixel = p + i * SB;
            uint8_t* colours = source + i * RB;
            for (int c = 0; c < kColours; ++c) colours[r[c]] = pixel[s[c]];
            if constexpr (kReceiverAlpha) colours[r[kColours]] = 255;
            for (int b = 0; b < RB; ++b) alpha[i * RB + b] = pixel[s[kColours]];
        }
        const int bytes = n * RB;
        for (int j = 0; j < bytes; ++j) q[j] = Blend(source[j], q[j], alpha[j]);
    }
}

template <typename Receiver, typename... Source>
DrawBitmapRowProc SameSpaceForReceiver(const RawBitmapData* source, Layouts<Source...>) {
    DrawBitmapRowProc row = nullptr;
    ((source->ImageFormat == Source::kFormat && Matches(source, Layouts<Source>{})
          ? (row = DrawSameSpaceRow<Source, Receiver>, 0)
          : 0),
     ...);
    return row;
}

}  // namespace

DrawBitmapRowProc ChooseSameSpaceRow(const RawBitmapData* receiver, const RawBitmapData* source) {
    if (Matches(receiver, Layouts<g, gA, Ag>{})) {
        if (receiver->ImageFormat == kFormat_g) return SameSpaceForReceiver<g>(source, Layouts<gA, Ag>{});
        if (receiver->ImageFormat == kFormat_gA) return SameSpaceForReceiver<gA>(source, Layouts<gA, Ag>{});
        return SameSpaceForReceiver<Ag>(source, Layouts<gA, Ag>{});
    }
    if (Matches(receiver, Layouts<CMYK, CMYKA>{})) {
        if (receiver->ImageFormat == kFormat_CMYK) return SameSpaceForReceiver<CMYK>(source, Layouts<CMYKA>{});
        return SameSpaceForReceiver<CMYKA>(source, Layouts<CMYKA>{});
    }
    return nullptr;
}

DrawBitmapRowProc ChooseDrawBitmapRow(const RawBitmapData* receiver, const RawBitmapData* source) {
    // The runs read a pixel's bytes as one little-endian word.
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    if (!Matches(receiver, Receivers{}) || !Matches(source, Sources{})) return nullptr;
    return Choose(receiver, source, Receivers{});
}
