// Where a line walk can start and how long it must run so that it plots
// exactly the points the full walk would plot inside a bitmap, without
// visiting the points far outside it. Both line walks step their major axis
// once per pass, and the minor axis has a closed form over the pass index.
#ifndef CORE_LINE_WALK_H
#define CORE_LINE_WALK_H

#include "core/raw_bitmap.h"
#include "core/wide_int.h"

struct LineWalk {
    WideInt dx, dy;    // |x2 - x1|, |y2 - y1|
    RBInteger sx, sy;  // steps of +1 or -1
    RBInteger x, y;    // position at the first pass
    WideInt err;       // error term at the first pass
    WideInt passes;    // passes to run; 0 when nothing can reach the bitmap
};

// `minorBiasX` and `minorBiasY` pick the walk: for a walk whose major axis is
// x, the minor index at pass k is floor((dy * k + minorBiasX / 2) / dx), with
// minorBiasX = dx for the plain walk and dy for the antialiased one (and the
// mirror image for a major y axis). Passes whose points all lie more than one
// pixel outside width x height are skipped.
LineWalk PlanLineWalk(RBInteger x1, RBInteger y1, RBInteger x2, RBInteger y2, RBInteger width, RBInteger height,
                      bool antialiased);

#endif
