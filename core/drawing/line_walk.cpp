#include "core/drawing/line_walk.h"

#include <algorithm>

namespace {

using Unsigned = WideUnsigned;

WideInt Abs(WideInt v) { return v < 0 ? -v : v; }

// Minor index at pass k: floor((2 * minor * k + bias) / (2 * major)), computed
// as floor((minor * k + bias / 2) / major), which is equal and cannot overflow.
WideInt MinorAt(WideInt k, WideInt major, WideInt minor, WideInt bias) {
    if (major == 0) return 0;
    return static_cast<WideInt>(
        (static_cast<Unsigned>(minor) * static_cast<Unsigned>(k) + static_cast<Unsigned>(bias / 2)) /
        static_cast<Unsigned>(major));
}

// Pass indexes k in [0, n] with origin + step * k inside [-1, limit].
void AxisRange(WideInt origin, RBInteger step, RBInteger limit, WideInt n, WideInt* lo, WideInt* hi) {
    if (step > 0) {
        *lo = -1 - origin;
        *hi = limit - origin;
    } else {
        *lo = origin - limit;
        *hi = origin + 1;
    }
    *lo = std::max<WideInt>(*lo, 0);
    *hi = std::min<WideInt>(*hi, n);
}

// Smallest k in [0, n] with MinorAt(k) >= target (n + 1 when none).
WideInt FirstPassReaching(WideInt target, WideInt n, WideInt major, WideInt minor, WideInt bias) {
    WideInt lo = 0, hi = n + 1;
    while (lo < hi) {
        WideInt mid = lo + (hi - lo) / 2;
        if (MinorAt(mid, major, minor, bias) >= target)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

}  // namespace

LineWalk PlanLineWalk(RBInteger x1, RBInteger y1, RBInteger x2, RBInteger y2, RBInteger width, RBInteger height,
                      bool antialiased) {
    LineWalk walk{};
    walk.dx = Abs(static_cast<WideInt>(x2) - x1);
    walk.dy = Abs(static_cast<WideInt>(y2) - y1);
    walk.sx = x2 > x1 ? 1 : -1;
    walk.sy = y2 > y1 ? 1 : -1;

    const bool xMajor = walk.dx >= walk.dy;
    const WideInt major = xMajor ? walk.dx : walk.dy;
    const WideInt minor = xMajor ? walk.dy : walk.dx;
    const WideInt bias = antialiased ? minor : major;
    const WideInt majorOrigin = xMajor ? x1 : y1, minorOrigin = xMajor ? y1 : x1;
    const RBInteger majorStep = xMajor ? walk.sx : walk.sy, minorStep = xMajor ? walk.sy : walk.sx;
    const RBInteger majorLimit = xMajor ? width : height, minorLimit = xMajor ? height : width;

    WideInt first, last, minorLo, minorHi;
    AxisRange(majorOrigin, majorStep, majorLimit, major, &first, &last);
    AxisRange(minorOrigin, minorStep, minorLimit, minor, &minorLo, &minorHi);
    first = std::max(first, FirstPassReaching(minorLo, major, major, minor, bias));
    last = std::min(last, FirstPassReaching(minorHi + 1, major, major, minor, bias) - 1);
    if (minorLo > minorHi || first > last) return walk;

    const WideInt j = MinorAt(first, major, minor, bias);
    const WideInt i = first;
    const WideInt xSteps = xMajor ? i : j, ySteps = xMajor ? j : i;
    walk.x = static_cast<RBInteger>(x1 + walk.sx * xSteps);
    walk.y = static_cast<RBInteger>(y1 + walk.sy * ySteps);
    // err = dx - dy - xSteps * dy + ySteps * dx; the products may exceed the
    // signed range while the result does not, so they wrap unsigned.
    const Unsigned e = static_cast<Unsigned>(walk.dx) - static_cast<Unsigned>(walk.dy) -
                       static_cast<Unsigned>(xSteps) * static_cast<Unsigned>(walk.dy) +
                       static_cast<Unsigned>(ySteps) * static_cast<Unsigned>(walk.dx);
    walk.err = static_cast<WideInt>(e);
    walk.passes = last - first + 1;
    return walk;
}
