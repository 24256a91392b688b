// DrawBitmap's blend of four-byte sources with alpha onto 8-bit RGB receivers
// (and Convert's removal of alpha from them, and its gray average of
// three-byte RGB), a whole vector of pixels at a time, written with the compiler's vector
// extensions for a vector width W (16 or 32 bytes): the same arithmetic as
// the row copiers, trunc((S a + (255 - a) D) / 255) in 16-bit lanes, with
// the union of alphas as the blend of 255.
//
// Everything here has internal linkage: each file that includes it gets its
// own copy, compiled for that file's instruction set, so code made for wider
// vectors never replaces the baseline code of another file.
#ifndef CORE_BLEND_KERNELS_H
#define CORE_BLEND_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/layout_constants.h"

namespace {
namespace blend_kernels {

template <int W>
struct Vectors {
    typedef uint8_t Bytes __attribute__((vector_size(W)));
    typedef uint16_t Words __attribute__((vector_size(W)));
    typedef uint64_t Pieces __attribute__((vector_size(W)));
    typedef uint32_t Lanes __attribute__((vector_size(W)));
    typedef uint8_t QuarterBytes __attribute__((vector_size(W / 4)));  // one byte per 32-bit lane
};

// Byte k of the vector, as the 16-bit lane arithmetic sees it: the low and
// the high half of each 16-byte block are widened separately (the way the
// interleaving instructions work within 16-byte blocks).
template <int W>
constexpr int WidenIndex(bool high, int lane) {
    const int block = lane / 8, within = lane % 8;
    return block * 16 + (high ? 8 : 0) + within;
}

template <int W, bool High, size_t... I>
inline typename Vectors<W>::Words Widen(typename Vectors<W>::Bytes v, std::index_sequence<I...>) {
    const typename Vectors<W>::Bytes zero = {};
    // Lane i takes byte WidenIndex(i) and, above it, the zero byte at the
    // same place (the interleaving pattern the compiler knows).
    return reinterpret_cast<typename Vectors<W>::Words>(
        __builtin_shufflevector(v, zero, (WidenIndex<W>(High, int(I / 2)) + (I % 2 == 0 ? 0 : W))...));
}

// The low byte of every lane of `low` and `high`, back in the order Widen took them.
template <int W>
constexpr int NarrowIndex(int k) {
    const int block = k / 16, within = k % 16;
    const int lane = block * 8 + within % 8;
    return (within < 8 ? 0 : W) + 2 * lane;
}

template <int W, size_t... I>
inline typename Vectors<W>::Bytes Narrow(typename Vectors<W>::Words low, typename Vectors<W>::Words high,
                                         std::index_sequence<I...>) {
    return __builtin_shufflevector(reinterpret_cast<typename Vectors<W>::Bytes>(low),
                                   reinterpret_cast<typename Vectors<W>::Bytes>(high), NarrowIndex<W>(int(I))...);
}

// Where the pixels of one vector come from and go. Every pixel of the
// vector has a four-byte slot in receiver order: the receiver's bytes (a
// three-byte receiver's fourth slot byte is unused).
template <typename Source, typename Receiver>
struct Plan {
    static constexpr int kReceiverBytes = Receiver::kBytes;

    // The receiver channel (0 to 2 colour, 3 alpha) at byte j of a slot, or -1.
    static constexpr int ChannelAt(int j) {
        for (int c = 0; c < Receiver::kChannels; ++c)
            if (Receiver::kOffsets[c] == j) return c;
        return -1;
    }
    // Slot byte k: the byte of the loaded receiver vector it holds, or -1
    // (the fourth byte of a three-byte receiver). A three-byte receiver's
    // pixels are loaded four to each 16-byte block (12 bytes used).
    static constexpr int ReceiverByte(int k) {
        const int block = k / 16, pixel = k % 16 / 4, j = k % 4;
        return j < kReceiverBytes ? block * 16 + pixel * kReceiverBytes + j : -1;
    }
    // For 16-bit lane i (a slot byte, after widening): the source lane whose
    // colour blends into it; other lanes take their own pixel's first lane
    // and are then replaced (alpha) or ignored (padding).
    static constexpr int SourceLane(int i) {
        const int c = ChannelAt(i % 4);
        return i / 4 * 4 + (c >= 0 && c < 3 ? Source::kOffsets[c] : 0);
    }
    // The lane of the source pixel's alpha, for every lane of the pixel.
    static constexpr int AlphaLane(int i) { return i / 4 * 4 + Source::kOffsets[3]; }
    // Lanes that hold the receiver's alpha (set to 255 before blending, so
    // that the alphas unite), and lanes that blend at all (padding does not).
    static constexpr bool IsAlpha(int i) { return ChannelAt(i % 4) == 3; }
    static constexpr bool Blends(int i) { return ChannelAt(i % 4) >= 0; }
};

template <int W, typename P, size_t... I>
inline typename Vectors<W>::Bytes ToSlots(typename Vectors<W>::Bytes packed, std::index_sequence<I...>) {
    const typename Vectors<W>::Bytes zero = {};
    return __builtin_shufflevector(packed, zero, (P::ReceiverByte(int(I)) >= 0 ? P::ReceiverByte(int(I)) : W)...);
}

template <int W, typename P, size_t... I>
inline typename Vectors<W>::Bytes FromSlots(typename Vectors<W>::Bytes slots, std::index_sequence<I...>) {
    // Byte i of a 16-byte block is the slot byte holding that receiver byte;
    // the last four bytes of each block are unused.
    constexpr int kRB = P::kReceiverBytes;
    return __builtin_shufflevector(
        slots, slots, (int(I) % 16 < 4 * kRB ? int(I) / 16 * 16 + int(I) % 16 / kRB * 4 + int(I) % 16 % kRB : 0)...);
}

// The widened source lanes rearranged into receiver slots (colour, with 255
// for the receiver's alpha), and each slot's alpha (0 for padding, which
// keeps the receiver's byte). Whole pixels stay within groups of four lanes,
// so each is one shuffle within such groups and a mask.
template <int W, typename P, size_t... I>
inline typename Vectors<W>::Words ColourInSlots(typename Vectors<W>::Words s, std::index_sequence<I...>) {
    const typename Vectors<W>::Words alpha = {(P::IsAlpha(int(I)) ? uint16_t{255} : uint16_t{0})...};
    return __builtin_shufflevector(s, s, P::SourceLane(int(I))...) | alpha;
}

template <int W, typename P, size_t... I>
inline typename Vectors<W>::Words AlphaInSlots(typename Vectors<W>::Words s, std::index_sequence<I...>) {
    const typename Vectors<W>::Words blends = {(P::Blends(int(I)) ? uint16_t{0xFFFF} : uint16_t{0})...};
    return __builtin_shufflevector(s, s, P::AlphaLane(int(I))...) & blends;
}

// A receiver's bytes for one vector, from and to memory: four-byte
// receivers fill the vector; three-byte ones fill the first 12 bytes of each
// 16-byte block, moved as an eight and a four-byte piece straight between
// memory and the vector, so that no store is read back in a differently
// sized piece.
template <int W, int ReceiverBytes>
inline typename Vectors<W>::Bytes Load(const uint8_t* p) {
    typename Vectors<W>::Bytes v;
    if constexpr (ReceiverBytes == 4) {
        std::memcpy(&v, p, W);
    } else {
        typename Vectors<W>::Pieces pieces = {};
        for (int block = 0; block < W / 16; ++block, p += 12) {
            uint64_t low;
            uint32_t high;
            std::memcpy(&low, p, 8);
            std::memcpy(&high, p + 8, 4);
            pieces[2 * block] = low;
            pieces[2 * block + 1] = high;
        }
        v = reinterpret_cast<typename Vectors<W>::Bytes>(pieces);
    }
    return v;
}

template <int W, int ReceiverBytes>
inline void Store(uint8_t* p, typename Vectors<W>::Bytes v) {
    if constexpr (ReceiverBytes == 4) {
        std::memcpy(p, &v, W);
    } else {
        const auto pieces = reinterpret_cast<typename Vectors<W>::Pieces>(v);
        for (int block = 0; block < W / 16; ++block, p += 12) {
            const uint64_t low = pieces[2 * block];
            const auto high = static_cast<uint32_t>(pieces[2 * block + 1]);
            std::memcpy(p, &low, 8);
            std::memcpy(p + 8, &high, 4);
        }
    }
}

// n / 255 for 0 <= n <= 65279 (every blend numerator) in 16 bits, for a
// 16-bit number or a vector of them.
template <typename T>
inline T Divide255(T n) {
    return static_cast<T>(static_cast<T>(n + 1 + (n >> 8)) >> 8);
}

template <int W>
inline typename Vectors<W>::Words Blend(typename Vectors<W>::Words s, typename Vectors<W>::Words d,
                                        typename Vectors<W>::Words a) {
    return Divide255(s * a + (255 - a) * d);  // the numerator is at most 65025
}

// Blends whole vectors of pixels of a four-byte source with alpha onto the
// receiver; answers how many pixels it did (the rest, fewer than one vector,
// is left to the caller).
template <int W, typename Source, typename Receiver>
RBInteger BlendRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger count) {
    static_assert(Source::kBytes == 4 && Source::kChannels == 4);
    using P = Plan<Source, Receiver>;
    using V = Vectors<W>;
    constexpr int kPixels = W / 4;
    constexpr size_t kReceiverRun = size_t(kPixels) * P::kReceiverBytes;
    const auto bytes = std::make_index_sequence<W>();
    const auto lanes = std::make_index_sequence<W / 2>();
    RBInteger done = 0;
    for (; done + kPixels <= count; done += kPixels, in += W, out += kReceiverRun) {
        typename V::Bytes s;
        std::memcpy(&s, in, W);
        const typename V::Bytes packed = Load<W, P::kReceiverBytes>(out);
        const typename V::Bytes d = P::kReceiverBytes == 4 ? packed : ToSlots<W, P>(packed, bytes);
        typename V::Words half[2];
        for (int h = 0; h < 2; ++h) {
            const typename V::Words source = h == 0 ? Widen<W, false>(s, bytes) : Widen<W, true>(s, bytes);
            const typename V::Words receiver = h == 0 ? Widen<W, false>(d, bytes) : Widen<W, true>(d, bytes);
            half[h] = Blend<W>(ColourInSlots<W, P>(source, lanes), receiver, AlphaInSlots<W, P>(source, lanes));
        }
        const typename V::Bytes slots = Narrow<W>(half[0], half[1], bytes);
        const typename V::Bytes result = P::kReceiverBytes == 4 ? slots : FromSlots<W, P>(slots, bytes);
        Store<W, P::kReceiverBytes>(out, result);
    }
    return done;
}

// Convert's removal of alpha from a four-byte source into a three-byte
// target: each colour becomes ((a + 1) c) >> 8 (at most 65280 in a lane),
// which composites over black. Answers the pixels done, as BlendRow.
template <int W, typename Source, typename Receiver>
RBInteger DropAlphaRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger count) {
    static_assert(Source::kBytes == 4 && Source::kChannels == 4 && Receiver::kBytes == 3);
    using P = Plan<Source, Receiver>;
    using V = Vectors<W>;
    constexpr int kPixels = W / 4;
    const auto bytes = std::make_index_sequence<W>();
    const auto lanes = std::make_index_sequence<W / 2>();
    RBInteger done = 0;
    for (; done + kPixels <= count; done += kPixels, in += W, out += kPixels * 3) {
        typename V::Bytes s;
        std::memcpy(&s, in, W);
        typename V::Words half[2];
        for (int h = 0; h < 2; ++h) {
            const typename V::Words source = h == 0 ? Widen<W, false>(s, bytes) : Widen<W, true>(s, bytes);
            half[h] = ((AlphaInSlots<W, P>(source, lanes) + 1) * ColourInSlots<W, P>(source, lanes)) >> 8;
        }
        Store<W, 3>(out, FromSlots<W, P>(Narrow<W>(half[0], half[1], bytes), bytes));
    }
    return done;
}

template <int W, size_t... I>
inline typename Vectors<W>::QuarterBytes LowBytes(typename Vectors<W>::Bytes v, std::index_sequence<I...>) {
    return __builtin_shufflevector(v, v, int(4 * I)...);
}

// Convert's gray average of three-byte 8-bit RGB (the channel order does
// not matter to a sum) into one-byte gray: the pixels of each 16-byte block
// moved into four-byte slots, each slot summed as one 32-bit lane, and
// (sum * 21846) >> 16, which is sum / 3 for every sum up to 765. Answers the
// pixels done, as BlendRow.
template <int W>
RBInteger AverageRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger count) {
    using P = Plan<layout_constants::RGBA, layout_constants::RGB>;  // three-byte pixels in four-byte slots
    using Lanes = typename Vectors<W>::Lanes;
    using Gray = typename Vectors<W>::QuarterBytes;
    constexpr int kPixels = W / 4;
    const auto bytes = std::make_index_sequence<W>();
    RBInteger done = 0;
    for (; done + kPixels <= count; done += kPixels, in += kPixels * 3, out += kPixels) {
        const auto slots = reinterpret_cast<Lanes>(ToSlots<W, P>(Load<W, 3>(in), bytes));
        const Lanes sum = (slots & 0xFF) + ((slots >> 8) & 0xFF) + (slots >> 16);
        const Lanes average = (sum * 21846u) >> 16;
        // The low byte of each lane (little-endian lanes).
        const Gray gray =
            LowBytes<W>(reinterpret_cast<typename Vectors<W>::Bytes>(average), std::make_index_sequence<W / 4>());
        std::memcpy(out, &gray, kPixels);
    }
    return done;
}

}  // namespace blend_kernels
}  // namespace

#endif
