// DrawBitmap: composites a source bitmap onto the receiver at an offset. An
// 8-bit RGB receiver takes whole rows through the source's row copier (or,
// for 8-bit RGB and RGBA sources, a routine for the pair that computes the
// same); gray receivers from gray sources with alpha and CMYK receivers from
// CMYKA take rows of their own (draw_bitmap_rows); other pairs go through a
// general path over short lists of samples (for 8-bit receivers, row by row
// in integers). Big areas are done in bands of rows on several threads,
// unless the two bitmaps share memory.
#include <algorithm>

#include "core/compositing/draw_bitmap_rows.h"
#include "core/fast_path_switches.h"
#include "core/pixel_math.h"
#include "core/raw_bitmap_class.h"
#include "core/raw_bitmap_methods.h"
#include "core/wide_int.h"
#include "runtime/band_crew.h"

namespace {

struct Area {
    RBInteger top, bottom, left, right;  // receiver rows and columns, bottom and right exclusive
    RBInteger x, y;                      // receiver position of the source's top-left pixel
};

// Sample positions of a pixel in both bitmaps for the general path.
struct SampleLists {
    int count = 0;
    uint8_t receiver[4] = {};
    uint8_t source[4] = {};
    bool luma = false;  // the one receiver sample takes the luma of source samples 0..2
};

bool ChooseSamples(const RawBitmapData* dst, const RawBitmapData* src, SampleLists* lists) {
    const uint8_t* d = dst->channelOffsets;
    const uint8_t* s = src->channelOffsets;
    const int ds = dst->ColorSpace, ss = src->ColorSpace;
    auto set = [&](int count, std::initializer_list<uint8_t> receiver, std::initializer_list<uint8_t> source) {
        lists->count = count;
        std::copy(receiver.begin(), receiver.end(), lists->receiver);
        std::copy(source.begin(), source.end(), lists->source);
    };
    if (ds == kColorSpaceRGB && ss == kColorSpaceRGB)
        set(3, {d[0], d[1], d[2]}, {s[0], s[1], s[2]});
    else if (ds == kColorSpaceCMYK && ss == kColorSpaceCMYK)
        set(4, {d[0], d[1], d[2], d[3]}, {s[0], s[1], s[2], s[3]});
    else if (ds == kColorSpaceGray && ss == kColorSpaceGray)
        set(1, {d[0]}, {s[0]});
    else if (ds == kColorSpaceRGB && ss == kColorSpaceGray)
        set(3, {d[0], d[1], d[2]}, {s[0], s[0], s[0]});
    else if (ds == kColorSpaceGray && ss == kColorSpaceRGB)
        set(1, {d[0]}, {s[0], s[1], s[2]});
    else
        return false;
    lists->luma = dst->Channels <= 2 && src->Channels >= 3;
    return true;
}

template <typename Sample>
double Luma(const uint8_t* in, const SampleLists& l) {
    return 0.2125 * LoadSample<Sample>(in + l.source[0]) + 0.7154 * LoadSample<Sample>(in + l.source[1]) +
           0.0721 * LoadSample<Sample>(in + l.source[2]);
}

// trunc((A * S + (max - A) * D) / max). At 8 bits in double precision; at 16
// bits the weighted sum is an unsigned 32-bit integer, divided in double
// precision so that an opaque source sample arrives unchanged.
template <typename Sample>
Sample Blend(uint32_t s, uint32_t d, uint32_t a) {
    constexpr uint32_t kMax = SampleTraits<Sample>::kMaxInt;
    return static_cast<Sample>(static_cast<uint32_t>(a * s + (kMax - a) * d) / static_cast<double>(kMax));
}

template <typename Sample>
void GeneralPath(RawBitmapData* dst, const RawBitmapData* src, const Area& area, const SampleLists& l) {
    constexpr uint32_t kMax = SampleTraits<Sample>::kMaxInt;
    const bool sourceAlpha = src->HasAlphaChannel, receiverAlpha = dst->HasAlphaChannel;
    for (RBInteger i = area.top; i < area.bottom; ++i) {
        for (RBInteger j = area.left; j < area.right; ++j) {
            uint8_t* out = PixelAddress(dst, j, i);
            const uint8_t* in = PixelAddress(src, j - area.x, i - area.y);
            const uint32_t a = sourceAlpha ? LoadSample<Sample>(in + src->alphaOffset) : kMax;
            if (!sourceAlpha || a != 0) {
                for (int c = 0; c < l.count; ++c) {
                    const uint32_t s =
                        l.luma ? static_cast<uint32_t>(Luma<Sample>(in, l)) : LoadSample<Sample>(in + l.source[c]);
                    Sample value = static_cast<Sample>(s);
                    if (sourceAlpha) value = Blend<Sample>(s, LoadSample<Sample>(out + l.receiver[c]), a);
                    StoreSample<Sample>(out + l.receiver[c], value);
                }
            }
            if (receiverAlpha) {
                const uint32_t d = LoadSample<Sample>(out + dst->alphaOffset);
                StoreSample<Sample>(out + dst->alphaOffset,
                                    sourceAlpha ? UnionAlpha<Sample>(d, a) : static_cast<Sample>(kMax));
            }
        }
    }
}

// The general path for 8-bit receivers, row by row with the pixels stepped
// along and the blend as the integer quotient: trunc(n / 255.0) = n / 255
// for every numerator up to 255 * 255. A source alpha of 0 needs no skip:
// the quotient then gives the receiver's sample back. Luma stays in double
// precision.
template <int Count, bool SourceAlpha, bool ReceiverAlpha, bool LumaOf>
void GeneralRows8(RawBitmapData* dst, const RawBitmapData* src, const Area& area, const SampleLists& l) {
    const size_t inStep = static_cast<size_t>(src->PixelBytes), outStep = static_cast<size_t>(dst->PixelBytes);
    const size_t sourceAlphaAt = src->alphaOffset, receiverAlphaAt = dst->alphaOffset;
    uint8_t receiver[4] = {}, source[4] = {};
    std::copy(l.receiver, l.receiver + 4, receiver);
    std::copy(l.source, l.source + 4, source);
    const RBInteger width = area.right - area.left;
    for (RBInteger i = area.top; i < area.bottom; ++i) {
        uint8_t* out = PixelAddress(dst, area.left, i);
        const uint8_t* in = PixelAddress(src, area.left - area.x, i - area.y);
        for (RBInteger j = 0; j < width; ++j, out += outStep, in += inStep) {
            const uint32_t a = SourceAlpha ? in[sourceAlphaAt] : 255;
            for (int c = 0; c < Count; ++c) {
                const uint32_t s = LumaOf ? static_cast<uint32_t>(Luma<uint8_t>(in, l)) : in[source[c]];
                out[receiver[c]] = static_cast<uint8_t>(SourceAlpha ? (a * s + (255 - a) * out[receiver[c]]) / 255 : s);
            }
            if constexpr (ReceiverAlpha)
                out[receiverAlphaAt] = SourceAlpha ? UnionAlpha<uint8_t>(out[receiverAlphaAt], a) : uint8_t{255};
        }
    }
}

template <int Count, bool SourceAlpha, bool ReceiverAlpha>
void GeneralRows8(RawBitmapData* dst, const RawBitmapData* src, const Area& area, const SampleLists& l) {
    if (l.luma)
        GeneralRows8<Count, SourceAlpha, ReceiverAlpha, true>(dst, src, area, l);
    else
        GeneralRows8<Count, SourceAlpha, ReceiverAlpha, false>(dst, src, area, l);
}

template <int Count>
void GeneralRows8(RawBitmapData* dst, const RawBitmapData* src, const Area& area, const SampleLists& l) {
    const bool sourceAlpha = src->HasAlphaChannel, receiverAlpha = dst->HasAlphaChannel;
    if (sourceAlpha && receiverAlpha)
        GeneralRows8<Count, true, true>(dst, src, area, l);
    else if (sourceAlpha)
        GeneralRows8<Count, true, false>(dst, src, area, l);
    else if (receiverAlpha)
        GeneralRows8<Count, false, true>(dst, src, area, l);
    else
        GeneralRows8<Count, false, false>(dst, src, area, l);
}

void GeneralRows8(RawBitmapData* dst, const RawBitmapData* src, const Area& area, const SampleLists& l) {
    switch (l.count) {
        case 1: return GeneralRows8<1>(dst, src, area, l);
        case 3: return GeneralRows8<3>(dst, src, area, l);
        default: return GeneralRows8<4>(dst, src, area, l);
    }
}

// Float bitmaps (RGBf only, without alpha): samples copied as they are.
void GeneralPathFloat(RawBitmapData* dst, const RawBitmapData* src, const Area& area, const SampleLists& l) {
    for (RBInteger i = area.top; i < area.bottom; ++i)
        for (RBInteger j = area.left; j < area.right; ++j) {
            uint8_t* out = PixelAddress(dst, j, i);
            const uint8_t* in = PixelAddress(src, j - area.x, i - area.y);
            for (int c = 0; c < l.count; ++c)
                StoreSample<float>(out + l.receiver[c], LoadSample<float>(in + l.source[c]));
        }
}

// Runs `rows(band)` over bands of the area's rows: on several threads when
// the area is big and the bitmaps share no memory, else at once here.
template <typename Rows>
void InRowBands(const RawBitmapData* dst, const RawBitmapData* src, const Area& area, Rows rows) {
    if (SharePixels(dst, src)) return rows(area);
    RunInBands(size_t(area.bottom - area.top), size_t(area.right - area.left), [&](size_t first, size_t end) {
        Area band = area;
        band.top = area.top + RBInteger(first);
        band.bottom = area.top + RBInteger(end);
        rows(band);
    });
}

}  // namespace

void RawBitmap_DrawBitmap(REALobject self, REALobject source, RBInteger x, RBInteger y) {
    if (source == nullptr) return;
    RawBitmapData* dst = RawBitmapRecord(self);
    const RawBitmapData* src = RawBitmapRecord(source);
    if (!dst->IsValid || !src->IsValid) return;

    // Placement and clipping without overflow for any offsets.
    const WideInt sourceBottom = static_cast<WideInt>(y) + src->Height;
    const WideInt sourceRight = static_cast<WideInt>(x) + src->Width;
    if (sourceBottom < 0 || dst->Height < y || sourceRight < 0 || dst->Width < x) return;
    Area area;
    area.x = x;
    area.y = y;
    area.top = std::max<RBInteger>(y, 0);
    area.bottom = static_cast<RBInteger>(std::min<WideInt>(dst->Height, sourceBottom));
    area.left = std::max<RBInteger>(x, 0);
    area.right = static_cast<RBInteger>(std::min<WideInt>(dst->Width, sourceRight));
    if (area.top >= area.bottom || area.left >= area.right) return;

    if (dst->ColorSpace == kColorSpaceRGB && dst->Depth == 8) {
        if (const DrawBitmapRowProc row = gReferencePathsOnly ? nullptr : ChooseDrawBitmapRow(dst, src)) {
            InRowBands(dst, src, area, [&](const Area& band) {
                for (RBInteger i = band.top; i < band.bottom; ++i)
                    row(PixelAddress(src, band.left - x, i - y), PixelAddress(dst, band.left, i),
                        band.right - band.left);
            });
            return;
        }
        if (CopyPixelRowProc copier = dst->HasAlphaChannel ? src->copyRowToRGBA : src->copyRowToRGB) {
            auto copyRows = [&](const Area& band) {
                for (RBInteger i = band.top; i < band.bottom; ++i)
                    for (RBInteger j = band.left; j < band.right;) {
                        const auto count = static_cast<int32_t>(std::min<RBInteger>(band.right - j, INT32_MAX));
                        copier(dst, PixelAddress(dst, j, i), src, PixelAddress(src, j - x, i - y), count);
                        j += count;
                    }
            };
            if (gReferencePathsOnly)
                copyRows(area);  // the reference stays on the calling thread
            else
                InRowBands(dst, src, area, copyRows);
            return;
        }
    }

    SampleLists lists;
    if (dst->Depth != src->Depth || dst->IsFloatPixelMap != src->IsFloatPixelMap || !ChooseSamples(dst, src, &lists))
        return;
    if (gReferencePathsOnly) {
        if (dst->IsFloatPixelMap)
            GeneralPathFloat(dst, src, area, lists);
        else if (dst->Depth == 16)
            GeneralPath<uint16_t>(dst, src, area, lists);
        else
            GeneralPath<uint8_t>(dst, src, area, lists);
        return;
    }
    const DrawBitmapRowProc sameSpaceRow = ChooseSameSpaceRow(dst, src);
    InRowBands(dst, src, area, [&](const Area& band) {
        if (sameSpaceRow != nullptr) {
            for (RBInteger i = band.top; i < band.bottom; ++i)
                sameSpaceRow(PixelAddress(src, band.left - x, i - y), PixelAddress(dst, band.left, i),
                             band.right - band.left);
        } else if (dst->IsFloatPixelMap)
            GeneralPathFloat(dst, src, band, lists);
        else if (dst->Depth == 16)
            GeneralPath<uint16_t>(dst, src, band, lists);
        else
            GeneralRows8(dst, src, band, lists);
    });
}
