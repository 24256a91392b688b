// 16-bit CMYK layouts: CCMMYYKK and CCMMYYKKAA, reached through components only.
#include "core/layouts/layout_steps.h"
#include "core/layouts/pixel_routines.h"
#include "core/pixel_math.h"

// Cyan, magenta and yellow pass through the red, green and blue component slots and key through
// its own, matching the offsets the format table gives these layouts; the CCMMYYKKAA variants add
// the alpha slot.
void GetPixelComponentsCMYK16(RawBitmapData* b, const uint8_t* p, float* r, float* g, float* bl, float* k, float* a) {
    GetComponents<uint16_t, kR, kG, kB, kK>(b, p, r, g, bl, k, a);
}
void SetPixelComponentsCMYK16(RawBitmapData* b, uint8_t* p, float r, float g, float bl, float k, float a) {
    SetComponents<uint16_t, kR, kG, kB, kK>(b, p, r, g, bl, k, a);
}
void GetPixelComponentsCMYKA16(RawBitmapData* b, const uint8_t* p, float* r, float* g, float* bl, float* k, float* a) {
    GetComponents<uint16_t, kR, kG, kB, kK, kA>(b, p, r, g, bl, k, a);
}
void SetPixelComponentsCMYKA16(RawBitmapData* b, uint8_t* p, float r, float g, float bl, float k, float a) {
    SetComponents<uint16_t, kR, kG, kB, kK, kA>(b, p, r, g, bl, k, a);
}

// ---- Convert layout steps (16-bit CMYK) --------------------------------------------------

void PixelConverterCMYK16ToCMYKA16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    // The sample type and the colour-channel count are template arguments, so the same steps serve
    // the 8-bit CMYK converters with uint8_t.
    layout_steps::AddOpaqueAlpha<uint16_t, 4>(t, to, in, io);
}
void PixelConverterCMYKA16ToCMYK16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    layout_steps::DropAlpha<uint16_t, 4>(t, to, in, io);
}
