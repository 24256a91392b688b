#include "core/compositing/convert_rows.h"

#include <cstring>
#include <iterator>
#include <type_traits>

#include "core/compositing/blend_kernels_wide.h"
#include "core/fast_path_switches.h"
#include "core/layout_constants.h"
#include "core/pixel_math.h"

namespace {

using namespace layout_constants;

template <typename S>
constexpr uint32_t kMax = SampleTraits<S>::kMaxInt;
template <typename S>
constexpr uint32_t kShift = sizeof(S) * 8;

// Channel c of a source pixel at the target's sample width: 8 to 16 bits
// multiplies by 257, 16 to 8 bits divides by 257 (trunc(v / 257.0) equals
// the integer quotient for every 16-bit v).
template <typename From, typename To>
inline uint32_t Channel(const uint8_t* p, int c) {
    const uint32_t v = LoadSample<typename From::Sample>(p + From::kOffsets[c]);
    using FS = typename From::Sample;
    using TS = typename To::Sample;
    if constexpr (sizeof(FS) == sizeof(TS))
        return v;
    else if constexpr (sizeof(FS) == 1)
        return v * 257;
    else
        return v / 257;
}

// One pixel, as the layout steps compute it at the target's width.
template <typename From, typename To>
inline void ConvertPixel(const uint8_t* p, uint8_t* q) {
    using S = typename To::Sample;
    constexpr int FC = From::kChannels, TC = To::kChannels;
    auto put = [&](int c, uint32_t v) { StoreSample<S>(q + To::kOffsets[c], static_cast<S>(v)); };
    auto in = [&](int c) { return Channel<From, To>(p, c); };
    if constexpr (From::kSpace == kRGB && To::kSpace == kRGB) {
        if constexpr (FC == 4 && TC == 3) {
            const uint64_t a = in(3) + 1;
            for (int c = 0; c < 3; ++c) put(c, static_cast<uint32_t>((a * in(c)) >> kShift<S>));
        } else {
            for (int c = 0; c < 3; ++c) put(c, in(c));
            if constexpr (TC == 4) put(3, FC == 4 ? in(3) : kMax<S>);
        }
    } else if constexpr (From::kSpace == kRGB) {  // to gray
        const uint32_t average = (in(0) + in(1) + in(2)) / 3;
        if constexpr (FC == 4 && TC == 1) {
            put(0, static_cast<uint32_t>((uint64_t{average} * (uint64_t{in(3)} + 1)) >> kShift<S>));
        } else {
            put(0, average);
            if constexpr (TC == 2) put(1, FC == 4 ? in(3) : kMax<S>);
        }
    } else {  // gray to RGB
        uint32_t gray = in(0);
        if constexpr (FC == 2 && TC == 3) gray = static_cast<uint32_t>(((uint64_t{in(1)} + 1) * gray) >> kShift<S>);
        for (int c = 0; c < 3; ++c) put(c, gray);
        if constexpr (TC == 4) put(3, FC == 2 ? in(1) : kMax<S>);
    }
}

template <typename From, typename To>
void ConvertRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger width) {
    for (RBInteger x = 0; x < width; ++x) ConvertPixel<From, To>(in + x * From::kBytes, out + x * To::kBytes);
}

// Alpha removed from four-byte 8-bit layouts into three-byte ones: whole
// vectors of pixels by the wide kernels where the processor has them.
template <typename From, typename To>
constexpr bool kVectorDropsAlpha =
    std::is_same_v<typename From::Sample, uint8_t>&& From::kSpace == kRGB&& From::kChannels == 4 &&
    To::kSpace == kRGB&& To::kBytes == 3 && std::is_same_v<typename To::Sample, uint8_t>;

template <typename From, typename To>
void DropAlphaRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger width) {
    RBInteger done = 0;
#ifdef RAWBITMAP_WIDE_VECTORS
    if (gWideVectors) done = WideDropAlphaRow<From, To>(in, out, width);
#endif
    ConvertRow<From, To>(in + done * From::kBytes, out + done * To::kBytes, width - done);
}

// Opaque 8-bit RGB to 8-bit gray: the average (R + G + B) / 3 as the high
// half of a 16-bit product, (sum * 21846) >> 16, which equals the quotient
// for every sum up to 765 and needs no division (on AVX2, whole vectors of
// pixels at a time, in blend_kernels).
template <typename From, typename To>
constexpr bool kAveragesOpaqueBytes =
    std::is_same_v<typename From::Sample, uint8_t>&& From::kSpace == kRGB&& From::kChannels == 3 &&
    std::is_same_v<typename To::Sample, uint8_t>&& To::kSpace == kGray;

template <typename From, typename To>
void AverageRow(const uint8_t* __restrict in, uint8_t* __restrict out, RBInteger width) {
    constexpr auto& f = From::kOffsets;
    constexpr auto& t = To::kOffsets;
    constexpr int FB = From::kBytes, TB = To::kBytes;
    RBInteger x = 0;
#ifdef RAWBITMAP_WIDE_VECTORS
    // Three-byte sources into g: whole vectors of pixels by the wide kernel.
    if constexpr (FB == 3 && TB == 1)
        if (gWideVectors) x = WideAverageRow(in, out, width);
#endif
    for (; x < width; ++x) {
        const auto sum = static_cast<uint16_t>(in[x * FB + f[0]] + in[x * FB + f[1]] + in[x * FB + f[2]]);
        out[x * TB + t[0]] = static_cast<uint8_t>((uint32_t{sum} * 21846u) >> 16);
        if constexpr (To::kChannels == 2) out[x * TB + t[1]] = 255;
    }
}

template <typename From, typename To>
constexpr ConvertRowProc RowFor() {
    if constexpr (kVectorDropsAlpha<From, To>)
        return DropAlphaRow<From, To>;
    else if constexpr (kAveragesOpaqueBytes<From, To>)
        return AverageRow<From, To>;
    else
        return ConvertRow<From, To>;
}

using All = Layouts<g, gA, Ag, RGB, BGR, RGBA, ARGB, BGRA, ABGR, RGBX, XRGB, BGRX, XBGR, RRGGBB, RRGGBBAA, gg, ggAA>;

struct Entry {
    int from, to;
    ConvertRowProc row;
};

// Every pair with a layout step: different layouts, not both gray.
template <typename From, typename... To>
constexpr void AddRowsFrom(Entry*& e) {
    (
        [&] {
            if constexpr (From::kFormat != To::kFormat && (From::kSpace == kRGB || To::kSpace == kRGB))
                *e++ = Entry{From::kFormat, To::kFormat, RowFor<From, To>()};
        }(),
        ...);
}

template <typename... L>
constexpr auto MakeTable(Layouts<L...>) {
    constexpr size_t n = sizeof...(L);
    struct Table {
        Entry entries[n * n] = {};
        size_t count = 0;
    } table{};
    Entry* e = table.entries;
    (AddRowsFrom<L, L...>(e), ...);
    table.count = static_cast<size_t>(e - table.entries);
    return table;
}

constexpr auto kTable = MakeTable(All{});

}  // namespace

ConvertRowProc ChooseConvertRow(const RawBitmapData* from, const RawBitmapData* to) {
    if (!Matches(from, All{}) || !Matches(to, All{})) return nullptr;
    for (size_t i = 0; i < kTable.count; ++i)
        if (kTable.entries[i].from == from->ImageFormat && kTable.entries[i].to == to->ImageFormat)
            return kTable.entries[i].row;
    return nullptr;
}
