// DrawEllipse: an integer midpoint outline, or an antialiased outline whose
// two neighbouring pixels share the coverage of each step.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/layouts/pixel_routines.h"
#include "core/pixel_math.h"
#include "core/raw_bitmap_class.h"
#include "core/raw_bitmap_methods.h"
#include "core/wide_int.h"

namespace {

// Semi-axes beyond the 32-bit range describe no ellipse that can be drawn
// point by point; such calls draw nothing.
constexpr WideInt kMaxSemiAxis = INT32_MAX;

struct Ellipse {
    WideInt cx, cy, a, b;
};

// Truncation toward zero of a double that may lie outside the integer range.
WideInt TruncateWide(double v) {
    if (!(v == v)) return 0;
    if (v >= 0x1p100) return WideInt{1} << 100;
    if (v <= -0x1p100) return -(WideInt{1} << 100);
    return static_cast<WideInt>(v);
}

Ellipse EllipseOf(RBInteger x, RBInteger y, RBInteger width, RBInteger height) {
    return Ellipse{TruncateWide(x + width * 0.5), TruncateWide(y + height * 0.5), TruncateWide(width * 0.5),
                   TruncateWide(height * 0.5)};
}

void Plot(RawBitmapData* bm, WideInt x, WideInt y, const DrawingColor* c) {
    if (x >= 0 && y >= 0 && x < bm->Width && y < bm->Height)
        bm->operations->drawPixel(bm, PixelAddress(bm, static_cast<RBInteger>(x), static_cast<RBInteger>(y)), c);
}

void DrawPlainEllipse(RawBitmapData* bm, const Ellipse& e, const DrawingColor* c) {
    const WideInt a = e.a, b = e.b;
    if (a < 0 || b < 0) return;
    const WideInt a2 = a * a, b2 = b * b;
    const WideInt crit1 = -(a2 / 4 + a % 2 + b2);
    const WideInt crit2 = -(b2 / 4 + b % 2 + a2);
    const WideInt crit3 = -(b2 / 4 + b % 2);
    WideInt x = 0, y = b, t = -a2 * y, dxt = 0, dyt = -2 * a2 * y;
    const WideInt d2xt = 2 * b2, d2yt = 2 * a2;
    while (y >= 0 && x <= a) {
        // x only grows and y only shrinks: once every plotted column or every
        // plotted row has left the bitmap for good, nothing more can be drawn.
        if ((e.cx + x >= bm->Width && e.cx - x < 0) || (e.cy + y < 0 && e.cy - y >= bm->Height)) break;
        Plot(bm, e.cx + x, e.cy + y, c);
        if (x != 0 || y != 0) {
            Plot(bm, e.cx + x, e.cy - y, c);
            Plot(bm, e.cx - x, e.cy - y, c);
            Plot(bm, e.cx - x, e.cy + y, c);
        }
        if (t + b2 * x <= crit1 || t + a2 * y <= crit3) {
            ++x;
            dxt += d2xt;
            t += dxt;
        } else if (t - a2 * y > crit2) {
            --y;
            dyt += d2yt;
            t += dyt;
        } else {
            ++x;
            dxt += d2xt;
            --y;
            dyt += d2yt;
            t += dxt + dyt;
        }
    }
}

// Draws the four mirror points with the colour's alpha scaled by 1 - weight / 255.
void setpixel4(RawBitmapData* bm, WideInt cx, WideInt cy, WideInt dx, WideInt dy, DrawingColor c, uint32_t weight) {
    c.alpha = static_cast<float>(c.alpha * (weight / -255.0 + 1.0));
    Plot(bm, cx + dx, cy + dy, &c);
    Plot(bm, cx + dx, cy - dy, &c);
    Plot(bm, cx - dx, cy + dy, &c);
    Plot(bm, cx - dx, cy - dy, &c);
}

// One step along an axis: step i plots at ±i from the centre along it, and
// at the arc's position (and the next) across it.
template <typename Plot4>
void AntialiasedStep(int64_t i, float along2, float across, Plot4& plot4) {
    const float pos = std::sqrt(1.0f - static_cast<float>(i * i) / along2) * across;
    if (std::isnan(pos)) return;  // a zero semi-axis
    const float whole = std::floor(pos);
    const auto coverage = static_cast<uint32_t>(std::round((pos - whole) * 255.0f)) & 0xFF;
    plot4(i, static_cast<WideInt>(whole), coverage);
    plot4(i, static_cast<WideInt>(whole) + 1, ~coverage & 0xFF);
}

// Steps i = 0, 1, ... up to round(along² / d) along one axis (`along` and
// `across` are the semi-axes in that order). Each step depends on i alone, so
// only the steps whose two positions centre ± i fall inside 0 .. extent - 1
// are taken: the others would plot nothing. A huge ellipse thus costs what
// its visible outline costs.
template <typename Plot4>
void AntialiasedArc(float along2, float across, float d, WideInt centre, WideInt extent, Plot4 plot4) {
    const WideInt limit = static_cast<WideInt>(std::round(along2 / d));
    // The i with 0 <= centre + i < extent, and those with 0 <= centre - i < extent, lower range first.
    WideInt lo[2] = {-centre, centre - extent + 1}, hi[2] = {extent - 1 - centre, centre};
    if (lo[1] < lo[0]) {
        std::swap(lo[0], lo[1]);
        std::swap(hi[0], hi[1]);
    }
    WideInt next = 0;  // the first step not taken yet
    for (int r = 0; r < 2; ++r)
        for (WideInt i = std::max(lo[r], next); i <= std::min(hi[r], limit); ++i) {
            AntialiasedStep(static_cast<int64_t>(i), along2, across, plot4);
            next = i + 1;
        }
}

// Negative semi-axes are drawn as their squares and signs give them; only a
// point-sized ellipse draws nothing.
void DrawAntialiasedEllipse(RawBitmapData* bm, const Ellipse& e, const DrawingColor& c) {
    if (e.a == 0 && e.b == 0) return;
    const float a2 = static_cast<float>(e.a * e.a), b2 = static_cast<float>(e.b * e.b);
    const float d = std::sqrt(a2 + b2);
    AntialiasedArc(a2, static_cast<float>(e.b), d, e.cx, bm->Width,
                   [&](int64_t x, WideInt y, uint32_t w) { setpixel4(bm, e.cx, e.cy, x, y, c, w); });
    AntialiasedArc(b2, static_cast<float>(e.a), d, e.cy, bm->Height,
                   [&](int64_t y, WideInt x, uint32_t w) { setpixel4(bm, e.cx, e.cy, x, y, c, w); });
}

}  // namespace

void RawBitmap_DrawEllipse(REALobject self, RBInteger x, RBInteger y, RBInteger width, RBInteger height,
                           RBColor drawColor, RBBoolean antialias) {
    RawBitmapData* bm = RawBitmapRecord(self);
    if (!bm->IsValid) return;
    const Ellipse e = EllipseOf(x, y, width, height);
    if (e.a > kMaxSemiAxis || e.b > kMaxSemiAxis || e.a < -kMaxSemiAxis || e.b < -kMaxSemiAxis) return;
    const DrawingColor c = DrawingColorFromHost(drawColor);
    if (antialias)
        DrawAntialiasedEllipse(bm, e, c);
    else
        DrawPlainEllipse(bm, e, &c);
}
