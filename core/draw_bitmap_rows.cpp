#include "core/draw_bitmap_rows.h"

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

// Pixels go through in chunks: their channels are gathered into planes, the
// planes blended (loops the compiler turns into vector code), then scattered
// back into the receiver's layout.
constexpr int kChunk = 64;

template <typename Source, typename Receiver>
void DrawRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger count) {
    constexpr auto& s = Source::kOffsets;
    constexpr auto& r = Receiver::kOffsets;
    constexpr bool kSourceAlpha = Source::kChannels == 4, kReceiverAlpha = Receiver::kChannels == 4;
    alignas(16) uint8_t alpha[kChunk] = {}, source[3][kChunk] = {}, receiver[4][kChunk] = {};
    for (RBInteger done = 0; done < count; done += kChunk) {
        const int n = count - done < kChunk ? static_cast<int>(count - done) : kChunk;
        const uint8_t* p = in + done * Source::kBytes;
        uint8_t* q = out + done * Receiver::kBytes;
        if constexpr (!kSourceAlpha) {
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c) q[i * Receiver::kBytes + r[c]] = p[i * Source::kBytes + s[c]];
            if constexpr (kReceiverAlpha)
                for (int i = 0; i < n; ++i) q[i * Receiver::kBytes + r[3]] = 255;
            continue;
        }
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

template <typename Receiver, typename... Source>
DrawBitmapRowProc ForReceiver(const RawBitmapData* source, Layouts<Source...>) {
    DrawBitmapRowProc row = nullptr;
    ((source->ImageFormat == Source::kFormat ? (row = DrawRow<Source, Receiver>, 0) : 0), ...);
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
