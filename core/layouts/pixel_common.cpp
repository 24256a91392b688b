// Pixel routines shared by several layout families: the no-operations of
// layouts that lack a slot, 8-bit alpha access, the drawing fill, alpha
// fills and unpremultiplication. Whole-row fills of big rectangles are done
// in bands of rows on several threads.
#include <atomic>

#include "core/fast_path_switches.h"
#include "core/layouts/fill_rect_rows.h"
#include "core/layouts/pixel_routines.h"
#include "core/pixel_math.h"
#include "runtime/band_crew.h"

void SetPixelNoOperation(RawBitmapData*, uint8_t*, RBColor) {}
RBColor GetPixelNoOperation(RawBitmapData*, const uint8_t*) { return 0; }
void FillRectNoOperation(RawBitmapData*, const RawRectangle*, RBColor) {}
void SetPixelNoAlpaChannel(RawBitmapData*, uint8_t*, uint8_t) {}
uint8_t GetPixelNoAlphaChannel(RawBitmapData*, const uint8_t*) { return 0; }
void FillRectNoAlphaChannel(RawBitmapData*, const RawRectangle*, uint8_t) {}
void UnPremultiplyNoOp(RawBitmapData*) {}
void DrawPixelNoOperation(RawBitmapData*, uint8_t*, const DrawingColor*) {}

DrawingColor DrawingColorFromHost(RBColor color) {
    return DrawingColor{static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                        static_cast<float>((color >> 8) & 0xFF) / 255.0f, static_cast<float>(color & 0xFF) / 255.0f,
                        static_cast<float>(255 - ((color >> 24) & 0xFF)) / 255.0f};
}

void SetPixelAlpaChannel(RawBitmapData* b, uint8_t* pixel, uint8_t alpha) { pixel[b->alphaOffset] = alpha; }

uint8_t GetPixelAlphaChannel(RawBitmapData* b, const uint8_t* pixel) { return pixel[b->alphaOffset]; }

namespace {

// Calls `visit` with the address of every pixel of the inclusive rectangle.
template <typename Visit>
void ForEachPixel(RawBitmapData* b, const RawRectangle* r, Visit visit) {
    for (RBInteger y = r->top; y <= r->bottom; ++y) {
        uint8_t* pixel = PixelAddress(b, r->left, y);
        for (RBInteger x = r->left; x <= r->right; ++x, pixel += b->PixelBytes) visit(pixel);
    }
}

// value * 2^bits / (alpha + 1) for every sample but alpha, low bits kept.
template <typename Sample>
void UnPremultiply(RawBitmapData* b) {
    if (!b->HasAlphaChannel || !b->premultiplied) return;
    constexpr int kShift = sizeof(Sample) * 8;
    const RBInteger samples = b->PixelBytes / static_cast<RBInteger>(sizeof(Sample));
    const RawRectangle all{0, 0, b->Width - 1, b->Height - 1};
    ForEachPixel(b, &all, [&](uint8_t* pixel) {
        const uint64_t alpha = LoadSample<Sample>(pixel + b->alphaOffset);
        for (RBInteger i = 0; i < samples; ++i) {
            uint8_t* sample = pixel + i * static_cast<RBInteger>(sizeof(Sample));
            if (sample == pixel + b->alphaOffset) continue;
            uint64_t value = LoadSample<Sample>(sample);
            StoreSample<Sample>(sample, static_cast<Sample>((value << kShift) / (alpha + 1)));
        }
    });
    b->premultiplied = false;
}

// Runs a whole-row routine over bands of the rectangle's rows, on several
// threads when the rectangle is big. Such a routine answers false, having
// written nothing, when it does not serve the bitmap and colour, which is
// the same for every band: then the answer is false.
template <typename Rows>
bool InRowBands(const RawRectangle* r, Rows rows) {
    if (r->left > r->right || r->top > r->bottom) return rows(r);
    std::atomic<bool> served{true};
    RunInBands(size_t(r->bottom - r->top + 1), size_t(r->right - r->left + 1), [&](size_t begin, size_t end) {
        const RawRectangle band{r->left, r->top + RBInteger(begin), r->right, r->top + RBInteger(end) - 1};
        if (!rows(&band)) served.store(false, std::memory_order_relaxed);
    });
    return served.load(std::memory_order_relaxed);
}

}  // namespace

void FillRectAlphaChannel(RawBitmapData* b, const RawRectangle* r, uint8_t alpha) {
    if (!gReferencePathsOnly &&
        InRowBands(r, [&](const RawRectangle* band) { return FillRectAlphaByRows(b, band, alpha); }))
        return;
    ForEachPixel(b, r, [&](uint8_t* pixel) { pixel[b->alphaOffset] = alpha; });
}

void FillRectAlphaChannel16(RawBitmapData* b, const RawRectangle* r, uint8_t alpha) {
    if (!gReferencePathsOnly &&
        InRowBands(r, [&](const RawRectangle* band) { return FillRectAlphaByRows(b, band, alpha); }))
        return;
    const uint16_t alpha16 = static_cast<uint16_t>(alpha * 257);
    ForEachPixel(b, r, [&](uint8_t* pixel) { StoreSample<uint16_t>(pixel + b->alphaOffset, alpha16); });
}

// Draws through slot 11, so the fill blends like DrawPixel and serves every
// layout whose draw-pixel routine works, 16-bit ones included; whole rows
// where the outcome per pixel can be learnt once (fill_rect_rows.*).
void FillRectRGB8(RawBitmapData* b, const RawRectangle* r, RBColor color) {
    const DrawingColor c = DrawingColorFromHost(color);
    if (!gReferencePathsOnly && InRowBands(r, [&](const RawRectangle* band) { return FillRectByRows(b, band, c); }))
        return;
    const auto draw = b->operations->drawPixel;
    ForEachPixel(b, r, [&](uint8_t* pixel) { draw(b, pixel, &c); });
}

void UnPremultiply8Bit(RawBitmapData* b) { UnPremultiply<uint8_t>(b); }
void UnPremultiply16Bit(RawBitmapData* b) { UnPremultiply<uint16_t>(b); }
