// DrawLine (integer error-term walk, DrawPixel per point) and
// DrawLineAntialiased (weights from the error term, GetPixel/SetPixel per
// point). Both start where the line first nears the bitmap and stop once it
// has left, so a line of any length costs time in proportion to what it crosses.
#include <cmath>

#include "core/drawing/line_walk.h"
#include "core/layouts/pixel_routines.h"
#include "core/pixel_math.h"
#include "core/raw_bitmap_class.h"
#include "core/raw_bitmap_methods.h"

namespace {

// Blends the line colour into the pixel: each byte (the transparency
// included) becomes (L * (255 - w) + E * w) >> 8, w being the existing pixel's share.
void SetPixelAA(RawBitmapData* b, WideInt x, WideInt y, uint32_t weight, RBColor line) {
    if (x < 0 || y < 0 || x >= b->Width || y >= b->Height) return;
    uint8_t* pixel = PixelAddress(b, static_cast<RBInteger>(x), static_cast<RBInteger>(y));
    const RBColor existing = b->operations->getPixel(b, pixel);
    const uint32_t w = weight & 0xFF;
    RBColor blended = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t l = (line >> shift) & 0xFF, e = (existing >> shift) & 0xFF;
        blended |= ((l * (255 - w) + e * w) >> 8) << shift;
    }
    b->operations->setPixel(b, pixel, blended);
}

// (value * 255) / ed, truncating toward zero; the weight keeps its low 8 bits.
uint32_t Weight(WideInt value, WideInt ed) { return static_cast<uint32_t>(static_cast<uint64_t>((value * 255) / ed)); }

}  // namespace

void RawBitmap_DrawLine(REALobject self, RBInteger x1, RBInteger y1, RBInteger x2, RBInteger y2, RBColor lineColor) {
    RawBitmapData* b = RawBitmapRecord(self);
    if (!b->IsValid) return;
    LineWalk w = PlanLineWalk(x1, y1, x2, y2, b->Width, b->Height, false);
    const DrawingColor c = DrawingColorFromHost(lineColor);
    RBInteger x = w.x, y = w.y;
    for (WideInt pass = 0; pass < w.passes; ++pass) {
        if (InsideBitmap(b, x, y)) b->operations->drawPixel(b, PixelAddress(b, x, y), &c);
        const WideInt e2 = 2 * w.err;
        if (e2 >= -w.dy) {
            if (x == x2) break;
            w.err -= w.dy;
            x += w.sx;
        }
        if (e2 <= w.dx) {
            if (y == y2) break;
            w.err += w.dx;
            y += w.sy;
        }
    }
}

void RawBitmap_DrawLineAntialiased(REALobject self, RBInteger x1, RBInteger y1, RBInteger x2, RBInteger y2,
                                   RBColor lineColor) {
    RawBitmapData* b = RawBitmapRecord(self);
    if (!b->IsValid) return;
    LineWalk w = PlanLineWalk(x1, y1, x2, y2, b->Width, b->Height, true);
    // The length: the exact sum of squares, its square root in single
    // precision, truncated; 1 for a single point.
    using Unsigned = WideUnsigned;
    const Unsigned dx = static_cast<Unsigned>(w.dx), dy = static_cast<Unsigned>(w.dy);
    const float length = dx < (Unsigned{1} << 63) && dy < (Unsigned{1} << 63)
                             ? std::sqrt(static_cast<float>(dx * dx + dy * dy))
                             : std::hypot(static_cast<float>(w.dx), static_cast<float>(w.dy));
    const WideInt ed = w.dx + w.dy == 0 ? 1 : static_cast<WideInt>(length);
    RBInteger x = w.x, y = w.y;
    for (WideInt pass = 0; pass < w.passes; ++pass) {
        const WideInt e2 = w.err;
        const RBInteger xs = x;
        SetPixelAA(b, x, y, Weight(e2 - w.dx + w.dy < 0 ? -(e2 - w.dx + w.dy) : e2 - w.dx + w.dy, ed), lineColor);
        if (2 * e2 >= -w.dx) {
            if (x == x2) break;
            if (e2 + w.dy < ed) SetPixelAA(b, x, WideInt{y} + w.sy, Weight(e2 + w.dy, ed), lineColor);
            w.err -= w.dy;
            x += w.sx;
        }
        if (2 * e2 <= w.dy) {
            if (y == y2) break;
            if (w.dx - e2 < ed) SetPixelAA(b, WideInt{xs} + w.sx, y, Weight(w.dx - e2, ed), lineColor);
            w.err += w.dx;
            y += w.sy;
        }
    }
}
