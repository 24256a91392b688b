// Rectangles: fills through the layout's fill slots after clipping once, and
// outlines as four lines. Width and height count inclusively: a rectangle
// covers width + 1 columns and height + 1 rows.
#include <algorithm>

#include "core/raw_bitmap_class.h"
#include "core/raw_bitmap_methods.h"
#include "core/wide_int.h"

namespace {

RBInteger Saturate(WideInt v) { return static_cast<RBInteger>(std::clamp<WideInt>(v, INT64_MIN, INT64_MAX)); }

// The part of (x, y) .. (x + width, y + height) inside the bitmap; false when
// none of it is.
bool CalculateViewableRect(const RawBitmapData* b, RawRectangle* r, RBInteger x, RBInteger y, RBInteger width,
                           RBInteger height) {
    const WideInt right = WideInt{x} + width, bottom = WideInt{y} + height;
    r->left = std::max<RBInteger>(x, 0);
    r->top = std::max<RBInteger>(y, 0);
    if (right < 0 || r->left >= b->Width || bottom < 0 || r->top >= b->Height) return false;
    r->right = static_cast<RBInteger>(std::min<WideInt>(right, b->Width - 1));
    r->bottom = static_cast<RBInteger>(std::min<WideInt>(bottom, b->Height - 1));
    return true;
}

}  // namespace

void RawBitmap_FillRect(REALobject self, RBInteger x, RBInteger y, RBInteger width, RBInteger height,
                        RBColor fillColor) {
    RawBitmapData* b = RawBitmapRecord(self);
    RawRectangle r;
    if (b->IsValid && CalculateViewableRect(b, &r, x, y, width, height)) b->operations->fillRect(b, &r, fillColor);
}

void RawBitmap_FillRectAlpha(REALobject self, RBInteger x, RBInteger y, RBInteger width, RBInteger height,
                             uint8_t alpha) {
    RawBitmapData* b = RawBitmapRecord(self);
    RawRectangle r;
    if (b->IsValid && CalculateViewableRect(b, &r, x, y, width, height)) b->operations->fillRectAlpha(b, &r, alpha);
}

void RawBitmap_DrawRect(REALobject self, RBInteger x, RBInteger y, RBInteger width, RBInteger height,
                        RBColor drawColor) {
    const RBInteger x2 = Saturate(WideInt{x} + width), y2 = Saturate(WideInt{y} + height);
    const RBInteger below = Saturate(WideInt{y} + 1), above = Saturate(WideInt{y2} - 1);
    RawBitmap_DrawLine(self, x, y, x2, y, drawColor);
    RawBitmap_DrawLine(self, x, y2, x2, y2, drawColor);
    RawBitmap_DrawLine(self, x, below, x, above, drawColor);
    RawBitmap_DrawLine(self, x2, below, x2, above, drawColor);
}
