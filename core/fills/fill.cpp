// Fill: the whole bitmap, or what a mask leaves open, in one colour; partly
// open positions are blended through the layout's draw-pixel routine. Big
// bitmaps are filled in bands of rows on several threads.
#include <cstring>

#include "colors/color_classes.h"
#include "core/exceptions.h"
#include "core/fast_path_switches.h"
#include "core/fills/raw_bitmap_mask.h"
#include "core/layouts/pixel_compare.h"
#include "core/pixel_math.h"
#include "core/raw_bitmap_class.h"
#include "core/raw_bitmap_methods.h"
#include "runtime/band_crew.h"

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
    auto fillRows = [&](size_t first, size_t end) {
        for (RBInteger y = RBInteger(first); y < RBInteger(end); ++y) {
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
    };
    // Big bitmaps in bands of rows on several threads, unless the mask asks
    // its provider (user code, which stays on the calling thread) or reads
    // the memory being filled.
    const bool banded =
        !gReferencePathsOnly && (m == nullptr || (m->polygonProvider == nullptr &&
                                                  (m->maskBitmap == nullptr || !SharePixels(m->maskBitmap, b))));
    if (banded)
        RunInBands(size_t(b->Height), size_t(b->Width), fillRows);
    else
        fillRows(0, size_t(b->Height));
}
