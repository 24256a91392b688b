// 8-bit CMYK layouts: CMYK and CMYKA. A host colour carries cyan in bits
// 16-23, magenta 8-15, yellow 0-7 and key in 24-31. CMYK pixels are not blended.
#include "core/layouts/layout_steps.h"
#include "core/layouts/pixel_routines.h"
#include "core/pixel_math.h"

// With the colour 0x11223344 the pixel gets cyan 0x22, magenta 0x33, yellow 0x44 and key 0x11;
// cyan, magenta and yellow go to the red, green and blue offsets, and no alpha byte is written.
void SetPixelCMYK(RawBitmapData* b, uint8_t* pixel, RBColor color) {
    pixel[b->redOffset] = static_cast<uint8_t>(color >> 16);
    pixel[b->greenOffset] = static_cast<uint8_t>(color >> 8);
    pixel[b->blueOffset] = static_cast<uint8_t>(color);
    pixel[b->keyOffset] = static_cast<uint8_t>(color >> 24);
}

// The inverse of SetPixelCMYK: a pixel stored from 0x11223344 reads back as 0x11223344, with any
// alpha byte left out.
RBColor GetPixelCMYK(RawBitmapData* b, const uint8_t* pixel) {
    return static_cast<RBColor>(pixel[b->keyOffset]) << 24 | static_cast<RBColor>(pixel[b->redOffset]) << 16 |
           static_cast<RBColor>(pixel[b->greenOffset]) << 8 | pixel[b->blueOffset];
}

// Cyan, magenta and yellow from the colour, key 0, alpha untouched.
void FillRectCMYK(RawBitmapData* b, const RawRectangle* r, RBColor color) {
    // Both bounds are inclusive, so a rectangle whose left equals its right still fills one
    // column.
    for (RBInteger y = r->top; y <= r->bottom; ++y) {
        uint8_t* pixel = PixelAddress(b, r->left, y);
        // Stepping by PixelBytes passes over the fifth byte of a CMYKA pixel, which is how alpha
        // stays untouched; the mask turns 0x11223344 into 0x00223344, so key is written as 0.
        for (RBInteger x = r->left; x <= r->right; ++x, pixel += b->PixelBytes)
            SetPixelCMYK(b, pixel, color & 0xFFFFFF);
    }
}

void GetPixelComponentsCMYK(RawBitmapData* b, const uint8_t* p, float* r, float* g, float* bl, float* k, float* a) {
    GetComponents<uint8_t, kR, kG, kB, kK>(b, p, r, g, bl, k, a);
}
void SetPixelComponentsCMYK(RawBitmapData* b, uint8_t* p, float r, float g, float bl, float k, float a) {
    SetComponents<uint8_t, kR, kG, kB, kK>(b, p, r, g, bl, k, a);
}
void GetPixelComponentsCMYKA(RawBitmapData* b, const uint8_t* p, float* r, float* g, float* bl, float* k, float* a) {
    GetComponents<uint8_t, kR, kG, kB, kK, kA>(b, p, r, g, bl, k, a);
}
void SetPixelComponentsCMYKA(RawBitmapData* b, uint8_t* p, float r, float g, float bl, float k, float a) {
    SetComponents<uint8_t, kR, kG, kB, kK, kA>(b, p, r, g, bl, k, a);
}

// ---- Convert layout steps (8-bit CMYK) ---------------------------------------------------

void PixelConverterCMYK8ToCMYKA8(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    // The same steps as the 16-bit CMYK converters, instantiated with 8-bit samples.
    layout_steps::AddOpaqueAlpha<uint8_t, 4>(t, to, in, io);
}
void PixelConverterCMYKA8ToCMYK8(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    layout_steps::DropAlpha<uint8_t, 4>(t, to, in, io);
}
