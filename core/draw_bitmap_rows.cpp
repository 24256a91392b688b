#include "core/draw_bitmap_rows.h"

#include <cstring>

#include "core/layout_constants.h"

namespace {

using namespace layout_constants;

using Receivers = Layouts<RGB, BGR, RGBX, XRGB, BGRX, XBGR, RGBA, ARGB, BGRA, ABGR>;
using Sources = Receivers;

// x / 255 for 0 <= x <= 65279, in 16-bit lanes.
inline uint16_t Divide255(uint16_t x) { return static_cast<uint16_t>(static_cast<uint16_t>(x + 1 + (x >> 8)) >> 8); }

// trunc((S * a + (255 - a) * D) / 255.0): the sum is at most 65025, where
// the quotient is exact; a = 0 leaves D as it is, as the copier's skip does.
inline uint8_t Blend(uint8_t s, uint8_t d, uint8_t a) {
    const auto sum = static_cast<uint16_t>(static_cast<uint16_t>(s * a) + static_cast<uint16_t>((255 - a) * d));
    return static_cast<uint8_t>(Divide255(sum));
}

// The copier's union of alphas, (255 (d + a) - d a) / 255, is d + a minus
// the rounded-up d a / 255.
inline uint8_t Union(uint8_t d, uint8_t a) {
    return static_cast<uint8_t>(d + a - Divide255(static_cast<uint16_t>(d * a + 254)));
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

// Three-byte receivers (RGB, BGR): the receiver's bytes are blended as one
// run in their own order; beside them lie the source's colour bytes in that
// order and each pixel's alpha repeated over its bytes, both made with one
// 32-bit load and store per pixel.
template <typename Source, typename Receiver>
void DrawRunRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger count) {
    constexpr int RB = Receiver::kBytes;
    static_assert(RB == 3 && Source::kBytes == 4);
    constexpr int kRun = kChunk * RB;
    // One spare byte: a 32-bit store for a 3-byte pixel reaches into the next.
    alignas(16) uint8_t source[kRun + 1] = {}, alpha[kRun + 1] = {}, receiver[kRun] = {};
    for (RBInteger done = 0; done < count; done += kChunk) {
        const int n = count - done < kChunk ? static_cast<int>(count - done) : kChunk;
        const uint8_t* p = in + done * Source::kBytes;
        uint8_t* q = out + done * RB;
        for (int i = 0; i < n; ++i) {
            const uint32_t word = Load32(p + 4 * i);
            Store32(source + RB * i, InReceiverOrder<Source, Receiver>(word));
            Store32(alpha + RB * i, ((word >> (8 * Source::kOffsets[3])) & 0xFFu) * 0x01010101u);
        }
        std::memcpy(receiver, q, static_cast<size_t>(n * RB));
        for (int j = 0; j < kRun; ++j) receiver[j] = Blend(source[j], receiver[j], alpha[j]);
        std::memcpy(q, receiver, static_cast<size_t>(n * RB));
    }
}

// Four-byte receivers: the channels of a chunk are gathered into planes,
// blended plane by plane, and put back.
template <typename Source, typename Receiver>
void DrawPlanarRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger count) {
    constexpr auto& s = Source::kOffsets;
    constexpr auto& r = Receiver::kOffsets;
    constexpr bool kReceiverAlpha = Receiver::kChannels == 4;
    alignas(16) uint8_t alpha[kChunk] = {}, source[3][kChunk] = {}, receiver[4][kChunk] = {};
    for (RBInteger done = 0; done < count; done += kChunk) {
        const int n = count - done < kChunk ? static_cast<int>(count - done) : kChunk;
        const uint8_t* p = in + done * Source::kBytes;
        uint8_t* q = out + done * Receiver::kBytes;
        for (int i = 0; i < n; ++i) {
            alpha[i] = p[i * Source::kBytes + s[3]];
            for (int c = 0; c < 3; ++c) source[c][i] = p[i * Source::kBytes + s[c]];
            for (int c = 0; c < Receiver::kChannels; ++c) receiver[c][i] = q[i * Receiver::kBytes + r[c]];
        }
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < kChunk; ++i) receiver[c][i] = Blend(source[c][i], receiver[c][i], alpha[i]);
        if constexpr (kReceiverAlpha)
            for (int i = 0; i < kChunk; ++i) receiver[3][i] = Union(receiver[3][i], alpha[i]);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < Receiver::kChannels; ++c) q[i * Receiver::kBytes + r[c]] = receiver[c][i];
    }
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

template <typename Source, typename Receiver>
constexpr DrawBitmapRowProc RowFor() {
    if constexpr (Source::kChannels == 3) return CopyRow<Source, Receiver>;
    else if constexpr (Receiver::kBytes == 3) return DrawRunRow<Source, Receiver>;
    else return DrawPlanarRow<Source, Receiver>;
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

}  // namespace

DrawBitmapRowProc ChooseDrawBitmapRow(const RawBitmapData* receiver, const RawBitmapData* source) {
    if (!Matches(receiver, Receivers{}) || !Matches(source, Sources{})) return nullptr;
    return Choose(receiver, source, Receivers{});
}
