// Fill: the whole bitmap, or what a mask leaves open, in one colour; partly
// open positions are blended through the layout's draw-pixel routine.
#include <cstring>

#include "colors/color_classes.h"
#include "core/exceptions.h"
#include "core/fills/raw_bitmap_mask.h"
#include "core/layouts/pixel_compare.h"
#include "core/pixel_math.h"
#include "core/raw_bitmap_class.h"
#include "core/raw_bitmap_methods.h"

void RawBitmap_Fill(REALobject self, REALobject colorValue, REALobject mask) {
    if (colorValue == nullptr) return ThrowInvalidArgumentException("colorValue parameter may not be nil", 7);
    RawBitmapData* b = RawBitmapRecord(self);
    uint8_t fill[10];
    DrawingColor color;
    if (!CreateFillPixelForBitmap(b, RGBColorRecord(colorValue), fill, &color))
        return ThrowRawBitmapException("Could not fill for this type of color space or this pixel depth.", 8);
    if (!b->IsValid) return;

    const size_t pixelBytes = static_cast<size_t>(b->PixelBytes);
    const RawBitmapMaskData* m = mask != nullptr ? RawBitmapMaskRecord(mask) : nullptr;
    for (RBInteger y = 0; y < b->Height; ++y) {
        uint8_t* pixel = PixelAddress(b, 0, y);
        const MaskRowToken row = m ? m->tests->prepareRow(m, y) : 0;
        for (RBInteger x = 0; x < b->Width; ++x, pixel += pixelBytes) {
            const uint8_t v = m ? m->tests->rowPoint(m, row, x) : 0;
            if (v == 0) {
                std::memcpy(pixel, fill, pixelBytes);
            } else if (v != 255) {
                DrawingColor partial = color;
                partial.alpha = color.alpha * static_cast<float>(255 - v) / 255.0f;
                b->operations->drawPixel(b, pixel, &partial);
            }
        }
    }
}
