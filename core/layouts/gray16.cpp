// 16-bit gray layouts: gg and ggAA. Packed host colours do not reach them;
// components, drawing and the row copiers do.
#include "core/layouts/layout_steps.h"
#include "core/layouts/pixel_routines.h"
#include "core/pixel_math.h"

// ---- pixel operations --------------------------------------------------------

void GetPixelComponents1Channel16(RawBitmapData* b, const uint8_t* p, float* r, float* g, float* bl, float* k,
                                  float* a) {
    // gg and ggAA keep the gray sample at the red offset, so it is read and written through the
    // red component slot; ggAA adds alpha.
    GetComponents<uint16_t, kR>(b, p, r, g, bl, k, a);
}
void SetPixelComponents1Channel16(RawBitmapData* b, uint8_t* p, float r, float g, float bl, float k, float a) {
    SetComponents<uint16_t, kR>(b, p, r, g, bl, k, a);
}
void GetPixelComponents2Channel16(RawBitmapData* b, const uint8_t* p, float* r, float* g, float* bl, float* k,
                                  float* a) {
    GetComponents<uint16_t, kR, kA>(b, p, r, g, bl, k, a);
}
void SetPixelComponents2Channel16(RawBitmapData* b, uint8_t* p, float r, float g, float bl, float k, float a) {
    SetComponents<uint16_t, kR, kA>(b, p, r, g, bl, k, a);
}

// The alpha-less gg layout draws with DrawOverOpaque and ggAA with DrawOverAlpha, each over one
// 16-bit colour channel.
void DrawPixel1Channel6(RawBitmapData* b, uint8_t* pixel, const DrawingColor* c) {
    DrawOverOpaque<uint16_t, 1>(b, pixel, c);
}
void DrawPixel2Channel6(RawBitmapData* b, uint8_t* pixel, const DrawingColor* c) {
    DrawOverAlpha<uint16_t, 1>(b, pixel, c);
}

// ---- row copiers -------------------------------------------------------------

namespace {

// A 16-bit sample as 8 bits: trunc(S16 / 257.0) in single precision.
inline uint8_t To8(uint16_t s) { return static_cast<uint8_t>(static_cast<float>(s) / 257.0f); }

// Copies gg rows into 8-bit RGB or RGBA by writing the gray value to the destination's first three
// canonical offsets, overwriting whatever the destination held.
template <bool WithAlpha>
void CopyGray16(RawBitmapData* dst, uint8_t* out, const RawBitmapData* src, const uint8_t* in, int32_t count) {
    const uint8_t* o = dst->channelOffsets;
    // Source and destination advance by their own pixel sizes, 2 bytes in and 3 or 4 out; a count
    // of 0 or less writes nothing.
    for (int32_t i = 0; i < count; ++i, in += src->PixelBytes, out += dst->PixelBytes) {
        // To8 truncates: 65535 gives 255, while 32768 gives 127.50, which truncates to 127.
        out[o[0]] = out[o[1]] = out[o[2]] = To8(LoadSample<uint16_t>(in + src->redOffset));
        // The source has no alpha, so an RGBA destination is made fully opaque.
        if constexpr (WithAlpha) out[dst->alphaOffset] = 255;
    }
}

// Unlike CopyGray16, this blends into the existing destination bytes with the source alpha instead
// of overwriting them.
template <bool WithAlpha>
void CopyGrayAlpha16(RawBitmapData* dst, uint8_t* out, const RawBitmapData* src, const uint8_t* in, int32_t count) {
    const uint8_t* o = dst->channelOffsets;
    for (int32_t i = 0; i < count; ++i, in += src->PixelBytes, out += dst->PixelBytes) {
        const uint32_t gray = To8(LoadSample<uint16_t>(in + src->redOffset));
        // Both samples drop to 8 bits before blending, so the blend runs at 8-bit precision.
        const uint32_t a = To8(LoadSample<uint16_t>(in + src->alphaOffset));
        for (int c = 0; c < 3; ++c) BlendSample8(&out[o[c]], gray, a);
        // The destination alpha is combined with the source alpha through UnionAlpha instead of
        // being replaced.
        if constexpr (WithAlpha) out[dst->alphaOffset] = UnionAlpha<uint8_t>(out[dst->alphaOffset], a);
    }
}

}  // namespace

// These wrappers give the template copiers the plain CopyPixelRowProc signature that the format
// table stores for gg and ggAA.
void CopyPixelRow_g16ToRGB(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyGray16<false>(d, out, s, in, n);
}
void CopyPixelRow_g16ToRGBA(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyGray16<true>(d, out, s, in, n);
}
void CopyPixelRow_gA16ToRGB(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyGrayAlpha16<false>(d, out, s, in, n);
}
void CopyPixelRow_gA16ToRGBA(RawBitmapData* d, uint8_t* out, const RawBitmapData* s, const uint8_t* in, int32_t n) {
    CopyGrayAlpha16<true>(d, out, s, in, n);
}

// ---- Convert layout steps from gray sources (16-bit) -------------------------------------

namespace ls = layout_steps;

// Each wraps one layout step instantiated for 16-bit samples, giving it a plain function name.
void PixelConverterG16ToRGB16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::GToRGB<uint16_t>(t, to, in, io);
}
void PixelConverterGA16ToRGB16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::GAToRGB<uint16_t>(t, to, in, io);
}
void PixelConverterG16ToRGBA16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::GToRGBA<uint16_t>(t, to, in, io);
}
void PixelConverterGA16ToRGBA16(uint8_t* t, const uint8_t* to, const uint8_t* in, const uint8_t* io) {
    ls::GAToRGBA<uint16_t>(t, to, in, io);
}
