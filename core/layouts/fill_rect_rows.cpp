#include "core/layouts/fill_rect_rows.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/pixel_math.h"

namespace {

constexpr int kMaxPixelBytes = 16;

// The pixel the draw-pixel routine makes of one filled with `fill`.
void DrawnOver(RawBitmapData* b, uint8_t fill, const DrawingColor& color, uint8_t* pixel) {
    std::memset(pixel, fill, kMaxPixelBytes);
    b->operations->drawPixel(b, pixel, &color);
}

// Opaque: every written byte is the same whatever the pixel held (the colour
// replaces it); the bytes the routine does not write are kept.
bool FillOpaque(RawBitmapData* b, const RawRectangle* r, const DrawingColor& color) {
    const auto pb = static_cast<size_t>(b->PixelBytes);
    uint8_t low[kMaxPixelBytes], high[kMaxPixelBytes], value[kMaxPixelBytes] = {}, keep[kMaxPixelBytes] = {};
    DrawnOver(b, 0x00, color, low);
    DrawnOver(b, 0xFF, color, high);
    bool keepsBytes = false;
    for (size_t k = 0; k < pb; ++k) {
        if (low[k] == high[k]) {
            value[k] = low[k];
        } else if (low[k] == 0x00 && high[k] == 0xFF) {
            keep[k] = 0xFF;
            keepsBytes = true;
        } else {
            return false;
        }
    }
    const auto width = static_cast<size_t>(r->right - r->left + 1);
    const size_t span = width * pb;
    if (!keepsBytes) {
        // One row by doubling copies of the pixel, then that row everywhere.
        uint8_t* first = PixelAddress(b, r->left, r->top);
        std::memcpy(first, value, pb);
        for (size_t filled = pb; filled < span;) {
            const size_t n = filled < span - filled ? filled : span - filled;
            std::memcpy(first + filled, first, n);
            filled += n;
        }
        for (RBInteger y = r->top + 1; y <= r->bottom; ++y) std::memcpy(PixelAddress(b, r->left, y), first, span);
        return true;
    }
    if (pb != 4) return false;
    uint32_t keepWord, valueWord;
    std::memcpy(&keepWord, keep, 4);
    std::memcpy(&valueWord, value, 4);
    for (RBInteger y = r->top; y <= r->bottom; ++y) {
        uint8_t* row = PixelAddress(b, r->left, y);
        for (size_t x = 0; x < width; ++x) {
            uint32_t word;
            std::memcpy(&word, row + 4 * x, 4);
            word = (word & keepWord) | valueWord;
            std::memcpy(row + 4 * x, &word, 4);
        }
    }
    return true;
}

// Every byte of the rectangle through the table of its position in the pixel.
template <size_t PixelBytes>
void MapRows(RawBitmapData* b, const RawRectangle* r, const uint8_t (&table)[4][256]) {
    const auto width = static_cast<size_t>(r->right - r->left + 1);
    for (RBInteger y = r->top; y <= r->bottom; ++y) {
        uint8_t* p = PixelAddress(b, r->left, y);
        for (size_t x = 0; x < width; ++x, p += PixelBytes)
            for (size_t k = 0; k < PixelBytes; ++k) p[k] = table[k][p[k]];
    }
}

// A byte map that is a straight line in fixed point: out = (q + c) >> 8
// with q = (d × 256 × m) >> 16, all in 16 bits, which vector units compute
// (a high multiply, an add, a shift) for many bytes at once.
inline uint16_t LineProduct(uint8_t d, uint16_t m) {
    return static_cast<uint16_t>((uint32_t{static_cast<uint16_t>(d << 8)} * m) >> 16);
}

inline uint8_t OnLine(uint8_t d, uint16_t m, uint16_t c) {
    return static_cast<uint8_t>(static_cast<uint16_t>(LineProduct(d, m) + c) >> 8);
}

struct LineMap {
    uint16_t m = 0, c = 0;
};

// The line that gives exactly table[d] for every d, if there is one: the
// slope is tried near the table's own, and for each slope the offsets that
// fit every d form an interval.
bool FitLine(const uint8_t (&table)[256], LineMap* line) {
    const int ideal = (table[255] - table[0]) * 257;  // the slope of the end points, × 65536 / 255
    for (int step = 0; step <= 256; ++step) {
        const int m = ideal + (step % 2 == 0 ? step / 2 : -(step + 1) / 2);
        if (m < 0 || m > 65535) continue;
        int low = 0, high = 65536;  // the offsets c with low <= c < high fit
        for (int d = 0; d < 256 && low < high; ++d) {
            const int q = LineProduct(static_cast<uint8_t>(d), static_cast<uint16_t>(m));
            low = std::max(low, table[d] * 256 - q);
            high = std::min({high, (table[d] + 1) * 256 - q, 65536 - q});
        }
        if (low < high) {
            *line = LineMap{static_cast<uint16_t>(m), static_cast<uint16_t>(low)};
            return true;
        }
    }
    return false;
}

// Every byte of the rectangle through the line of its position in the pixel:
// 48 bytes at a time (whole pixels of 1 to 4 bytes), each with its position's
// multiplier and offset, a loop the compiler turns into vector code.
template <size_t PixelBytes>
void MapRowsByLines(RawBitmapData* b, const RawRectangle* r, const LineMap (&lines)[4]) {
    constexpr size_t kRun = 48;
    static_assert(kRun % PixelBytes == 0);
    uint16_t m[kRun], c[kRun];
    for (size_t j = 0; j < kRun; ++j) {
        m[j] = lines[j % PixelBytes].m;
        c[j] = lines[j % PixelBytes].c;
    }
    const size_t span = static_cast<size_t>(r->right - r->left + 1) * PixelBytes;
    for (RBInteger y = r->top; y <= r->bottom; ++y) {
        uint8_t* __restrict p = PixelAddress(b, r->left, y);
        size_t x = 0;
        for (; x + kRun <= span; x += kRun)
            for (size_t j = 0; j < kRun; ++j) p[x + j] = OnLine(p[x + j], m[j], c[j]);
        for (; x < span; ++x) p[x] = OnLine(p[x], lines[x % PixelBytes].m, lines[x % PixelBytes].c);
    }
}

// Translucent over 8-bit layouts without alpha: each byte of a pixel becomes
// a function of that byte alone, tabled for all 256 values; where every
// position's table is a line in fixed point, the lines do the work.
bool FillTranslucent(RawBitmapData* b, const RawRectangle* r, const DrawingColor& color) {
    if (b->Depth != 8 || b->HasAlphaChannel || b->IsFloatPixelMap || b->PixelBytes > 4) return false;
    const auto pb = static_cast<size_t>(b->PixelBytes);
    uint8_t table[4][256];
    uint8_t pixel[kMaxPixelBytes];
    for (int d = 0; d < 256; ++d) {
        DrawnOver(b, static_cast<uint8_t>(d), color, pixel);
        for (size_t k = 0; k < pb; ++k) table[k][d] = pixel[k];
    }
    // Each byte must depend on its own value only: try mixed pixels.
    for (uint32_t trial = 1; trial < 64; ++trial) {
        uint8_t mixed[kMaxPixelBytes] = {};
        for (size_t k = 0; k < pb; ++k) mixed[k] = static_cast<uint8_t>(trial * 97 + k * 61);
        std::memcpy(pixel, mixed, kMaxPixelBytes);
        b->operations->drawPixel(b, pixel, &color);
        for (size_t k = 0; k < pb; ++k)
            if (pixel[k] != table[k][mixed[k]]) return false;
    }
    LineMap lines[4];
    bool straight = true;
    for (size_t k = 0; k < pb && straight; ++k) straight = FitLine(table[k], &lines[k]);
    switch (pb * 2 + (straight ? 1 : 0)) {
        case 2: MapRows<1>(b, r, table); break;
        case 3: MapRowsByLines<1>(b, r, lines); break;
        case 4: MapRows<2>(b, r, table); break;
        case 5: MapRowsByLines<2>(b, r, lines); break;
        case 6: MapRows<3>(b, r, table); break;
        case 7: MapRowsByLines<3>(b, r, lines); break;
        case 8: MapRows<4>(b, r, table); break;
        default: MapRowsByLines<4>(b, r, lines); break;
    }
    return true;
}

// Translucent over 8-bit layouts with alpha: each colour byte becomes a
// function of itself and the pixel's alpha, the alpha a function of itself.
// Tabling all 65536 pairs costs about as much as drawing that many pixels,
// so only large rectangles take this way.
constexpr int64_t kPairTableArea = int64_t{1} << 18;

template <size_t PixelBytes, size_t AlphaAt>
void MapRowsWithAlpha(RawBitmapData* b, const RawRectangle* r, const uint8_t* colour, const uint8_t* alphaOut) {
    const auto width = static_cast<size_t>(r->right - r->left + 1);
    for (RBInteger y = r->top; y <= r->bottom; ++y) {
        uint8_t* p = PixelAddress(b, r->left, y);
        for (size_t x = 0; x < width; ++x, p += PixelBytes) {
            const size_t a = p[AlphaAt];
            for (size_t k = 0; k < PixelBytes; ++k)
                if (k != AlphaAt) p[k] = colour[(k * 256 + a) * 256 + p[k]];
            p[AlphaAt] = alphaOut[a];
        }
    }
}

bool FillTranslucentOverAlpha(RawBitmapData* b, const RawRectangle* r, const DrawingColor& color) {
    if (b->Depth != 8 || !b->HasAlphaChannel || b->IsFloatPixelMap || (b->PixelBytes != 2 && b->PixelBytes != 4))
        return false;
    if ((r->right - r->left + 1) * (r->bottom - r->top + 1) < kPairTableArea) return false;
    const auto pb = static_cast<size_t>(b->PixelBytes);
    const size_t alphaAt = b->alphaOffset;
    if (pb == 4 && alphaAt != 0 && alphaAt != 3) return false;  // the row loops know alpha first or last
    // colour[(byte position * 256 + alpha) * 256 + value]
    std::unique_ptr<uint8_t[]> colour(new (std::nothrow) uint8_t[pb * 256 * 256]);
    if (!colour) return false;
    uint8_t alphaOut[256];
    uint8_t pixel[kMaxPixelBytes];
    for (int a = 0; a < 256; ++a)
        for (int d = 0; d < 256; ++d) {
            std::memset(pixel, d, kMaxPixelBytes);
            pixel[alphaAt] = static_cast<uint8_t>(a);
            b->operations->drawPixel(b, pixel, &color);
            for (size_t k = 0; k < pb; ++k)
                colour[(k * 256 + static_cast<size_t>(a)) * 256 + static_cast<size_t>(d)] = pixel[k];
            if (d == 0)
                alphaOut[a] = pixel[alphaAt];
            else if (pixel[alphaAt] != alphaOut[a])
                return false;
        }
    // Each colour byte must depend on itself and the alpha only: try mixed pixels.
    for (uint32_t trial = 1; trial < 64; ++trial) {
        uint8_t mixed[kMaxPixelBytes] = {};
        for (size_t k = 0; k < pb; ++k) mixed[k] = static_cast<uint8_t>(trial * 97 + k * 61);
        std::memcpy(pixel, mixed, kMaxPixelBytes);
        b->operations->drawPixel(b, pixel, &color);
        for (size_t k = 0; k < pb; ++k) {
            const uint8_t want =
                k == alphaAt ? alphaOut[mixed[alphaAt]] : colour[(k * 256 + mixed[alphaAt]) * 256 + mixed[k]];
            if (pixel[k] != want) return false;
        }
    }
    // The alpha position as a constant: 0 or 1 in two-byte pixels, 0 or 3 in four-byte ones.
    const uint8_t* table = colour.get();
    if (pb == 2 && alphaAt == 0)
        MapRowsWithAlpha<2, 0>(b, r, table, alphaOut);
    else if (pb == 2)
        MapRowsWithAlpha<2, 1>(b, r, table, alphaOut);
    else if (alphaAt == 0)
        MapRowsWithAlpha<4, 0>(b, r, table, alphaOut);
    else
        MapRowsWithAlpha<4, 3>(b, r, table, alphaOut);
    return true;
}

// The alpha sample at a fixed place in pixels of a fixed size, stored along
// each row of the rectangle.
template <typename Sample, size_t PixelBytes, size_t AlphaAt>
void StoreAlphaRows(RawBitmapData* b, const RawRectangle* r, Sample value) {
    const auto width = static_cast<size_t>(r->right - r->left + 1);
    for (RBInteger y = r->top; y <= r->bottom; ++y) {
        uint8_t* p = PixelAddress(b, r->left, y) + AlphaAt;
        for (size_t x = 0; x < width; ++x) std::memcpy(p + x * PixelBytes, &value, sizeof value);
    }
}

}  // namespace

bool FillRectAlphaByRows(RawBitmapData* b, const RawRectangle* r, uint8_t alpha) {
    if (!b->HasAlphaChannel || b->IsFloatPixelMap || r->left > r->right || r->top > r->bottom) return false;
    const auto a16 = static_cast<uint16_t>(alpha * 257);
    // Pixel depth, size and alpha position as one key.
    switch ((b->Depth * 100 + b->PixelBytes) * 10 + b->alphaOffset) {
        case 8020: StoreAlphaRows<uint8_t, 2, 0>(b, r, alpha); return true;
        case 8021: StoreAlphaRows<uint8_t, 2, 1>(b, r, alpha); return true;
        case 8040: StoreAlphaRows<uint8_t, 4, 0>(b, r, alpha); return true;
        case 8043: StoreAlphaRows<uint8_t, 4, 3>(b, r, alpha); return true;
        case 8054: StoreAlphaRows<uint8_t, 5, 4>(b, r, alpha); return true;
        case 16042: StoreAlphaRows<uint16_t, 4, 2>(b, r, a16); return true;
        case 16086: StoreAlphaRows<uint16_t, 8, 6>(b, r, a16); return true;
        default: return false;
    }
}

bool FillRectByRows(RawBitmapData* b, const RawRectangle* r, const DrawingColor& color) {
    if (b->PixelBytes > kMaxPixelBytes || r->left > r->right || r->top > r->bottom) return false;
    if (color.alpha == 1.0f) return FillOpaque(b, r, color);
    return FillTranslucent(b, r, color) || FillTranslucentOverAlpha(b, r, color);
}
