// Single-pixel host methods. Coordinates outside the bitmap, or a bitmap
// without storage, do nothing: reads give 0 and ByRef outputs stay as they were.
#include "core/layouts/pixel_routines.h"
#include "core/pixel_math.h"
#include "core/raw_bitmap_class.h"
#include "core/raw_bitmap_methods.h"

namespace {

// The record and pixel address of (x, y), or null when the pixel is not there.
uint8_t* PixelAt(REALobject self, RBInteger x, RBInteger y, RawBitmapData** bitmap) {
    *bitmap = RawBitmapRecord(self);
    // The record is returned in every case, but the address is computed only when InsideBitmap
    // accepts (x, y).
    return InsideBitmap(*bitmap, x, y) ? PixelAddress(*bitmap, x, y) : nullptr;
}

}  // namespace

void RawBitmap_DrawPixel(REALobject self, RBInteger x, RBInteger y, RBColor value) {
    RawBitmapData* b;
    if (uint8_t* pixel = PixelAt(self, x, y, &b)) {
        // Unlike SetPixel, which hands the host colour to the layout as is, drawing first converts
        // it to components in 0..1.
        const DrawingColor c = DrawingColorFromHost(value);
        b->operations->drawPixel(b, pixel, &c);
    }
}

RBColor RawBitmap_Pixel(REALobject self, RBInteger x, RBInteger y) {
    RawBitmapData* b;
    uint8_t* pixel = PixelAt(self, x, y, &b);
    // Any position that is not in the bitmap reads as 0, black with no alpha channel set.
    return pixel ? b->operations->getPixel(b, pixel) : 0;
}

void RawBitmap_SetPixel(REALobject self, RBInteger x, RBInteger y, RBColor value) {
    RawBitmapData* b;
    if (uint8_t* pixel = PixelAt(self, x, y, &b)) b->operations->setPixel(b, pixel, value);
}

uint8_t RawBitmap_PixelAlpha(REALobject self, RBInteger x, RBInteger y) {
    RawBitmapData* b;
    uint8_t* pixel = PixelAt(self, x, y, &b);
    // A pixel that is not there reports an alpha of 0.
    return pixel ? b->operations->getPixelAlpha(b, pixel) : 0;
}

void RawBitmap_SetPixelAlpha(REALobject self, RBInteger x, RBInteger y, uint8_t value) {
    RawBitmapData* b;
    if (uint8_t* pixel = PixelAt(self, x, y, &b)) b->operations->setPixelAlpha(b, pixel, value);
}

// The blue output is named bl because b already holds the record.
void RawBitmap_GetPixelComponents(REALobject self, RBInteger x, RBInteger y, float* r, float* g, float* bl, float* k,
                                  float* a) {
    RawBitmapData* b;
    if (uint8_t* pixel = PixelAt(self, x, y, &b)) b->operations->getPixelComponents(b, pixel, r, g, bl, k, a);
}

void RawBitmap_SetPixelComponents(REALobject self, RBInteger x, RBInteger y, float r, float g, float bl, float k,
                                  float a) {
    RawBitmapData* b;
    if (uint8_t* pixel = PixelAt(self, x, y, &b)) b->operations->setPixelComponents(b, pixel, r, g, bl, k, a);
}

void RawBitmap_Unpremultiply(REALobject self) {
    RawBitmapData* b = RawBitmapRecord(self);
    // Only IsValid is checked, because the routine rewrites the whole bitmap rather than a single
    // pixel.
    if (b->IsValid) b->operations->unpremultiply(b);
}
