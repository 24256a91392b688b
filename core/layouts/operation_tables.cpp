// The thirteen operation tables, slot for slot.
#include "core/icc_profile.h"
#include "core/layouts/pixel_routines.h"

// Tables are filled by position, so routines must follow RawBitmapOperations' member order: set
// and get a host colour, fill a rectangle, set the ICC profile, set and get alpha, fill alpha,
// unpremultiply, get and set float components, and draw a pixel. FillRectRGB8 draws through that
// eleventh slot. This table serves 8-bit gray without alpha, so the alpha slots do nothing and
// reading alpha answers 0.
const RawBitmapOperations OneChannelOperations = {
    SetPixel1Channel,           GetPixel1Channel,           FillRectRGB8,           SetICCProfile,
    SetPixelNoAlpaChannel,      GetPixelNoAlphaChannel,     FillRectNoAlphaChannel, UnPremultiplyNoOp,
    GetPixelComponents1Channel, SetPixelComponents1Channel, DrawPixel1Channel};

// 8-bit gray with alpha gets real alpha access, the 8-bit alpha fill, and UnPremultiply8Bit, which
// returns early unless the bitmap has alpha and is premultiplied.
const RawBitmapOperations TwoChannelOperations = {
    SetPixel2Channel,           GetPixel2Channel,           FillRectRGB8,         SetICCProfile,
    SetPixelAlpaChannel,        GetPixelAlphaChannel,       FillRectAlphaChannel, UnPremultiply8Bit,
    GetPixelComponents2Channel, SetPixelComponents2Channel, DrawPixel2Channel};

// The RGB tables reuse FillRectRGB8, which fills through the table's own draw-pixel routine, here
// DrawPixel3Channel.
const RawBitmapOperations ThreeChannelOperations = {
    SetPixel3Channel,           GetPixel3Channel,           FillRectRGB8,           SetICCProfile,
    SetPixelNoAlpaChannel,      GetPixelNoAlphaChannel,     FillRectNoAlphaChannel, UnPremultiplyNoOp,
    GetPixelComponents3Channel, SetPixelComponents3Channel, DrawPixel3Channel};

const RawBitmapOperations FourChannelOperations = {
    SetPixel4Channel,           GetPixel4Channel,           FillRectRGB8,         SetICCProfile,
    SetPixelAlpaChannel,        GetPixelAlphaChannel,       FillRectAlphaChannel, UnPremultiply8Bit,
    GetPixelComponents4Channel, SetPixelComponents4Channel, DrawPixel4Channel};

// CMYK fills through FillRectCMYK, since its draw-pixel slot does nothing.
const RawBitmapOperations CMYKOperations = {SetPixelCMYK,           GetPixelCMYK,          FillRectCMYK,
                                            SetICCProfile,          SetPixelNoAlpaChannel, GetPixelNoAlphaChannel,
                                            FillRectNoAlphaChannel, UnPremultiplyNoOp,     GetPixelComponentsCMYK,
                                            SetPixelComponentsCMYK, DrawPixelNoOperation};

const RawBitmapOperations CMYKOperationsA = {
    SetPixelCMYK,         GetPixelCMYK,         FillRectCMYK,      SetICCProfile,           SetPixelAlpaChannel,
    GetPixelAlphaChannel, FillRectAlphaChannel, UnPremultiply8Bit, GetPixelComponentsCMYKA, SetPixelComponentsCMYKA,
    DrawPixelNoOperation};

// 16-bit CMYK host colour access, fills and drawing do nothing, and getting a host colour answers
// 0. Its samples are reached through the float component slots.
const RawBitmapOperations CMYK16Operations = {
    SetPixelNoOperation,      GetPixelNoOperation,      FillRectNoOperation,    SetICCProfile,
    SetPixelNoAlpaChannel,    GetPixelNoAlphaChannel,   FillRectNoAlphaChannel, UnPremultiply16Bit,
    GetPixelComponentsCMYK16, SetPixelComponentsCMYK16, DrawPixelNoOperation};

const RawBitmapOperations CMYKA16Operations = {
    SetPixelNoOperation,       GetPixelNoOperation,       FillRectNoOperation,    SetICCProfile,
    SetPixelNoAlpaChannel,     GetPixelNoAlphaChannel,    FillRectNoAlphaChannel, UnPremultiply16Bit,
    GetPixelComponentsCMYKA16, SetPixelComponentsCMYKA16, DrawPixelNoOperation};

// The 16-bit RGB and gray tables keep FillRectRGB8 even though their host colour get and set do
// nothing. The fill reaches the pixels through their 16-bit draw-pixel routines.
const RawBitmapOperations ThreeChannelOperations16 = {
    SetPixelNoOperation,          GetPixelNoOperation,          FillRectRGB8,           SetICCProfile,
    SetPixelNoAlpaChannel,        GetPixelNoAlphaChannel,       FillRectNoAlphaChannel, UnPremultiplyNoOp,
    GetPixelComponents3Channel16, SetPixelComponents3Channel16, DrawPixel3Channel6};

// Alpha is filled with FillRectAlphaChannel16, whose per-pixel path widens an 8-bit alpha by 257,
// so 255 becomes 65535.
const RawBitmapOperations FourChannelOperations16 = {
    SetPixelNoOperation,          GetPixelNoOperation,          FillRectRGB8,           SetICCProfile,
    SetPixelNoAlpaChannel,        GetPixelNoAlphaChannel,       FillRectAlphaChannel16, UnPremultiply16Bit,
    GetPixelComponents4Channel16, SetPixelComponents4Channel16, DrawPixel4Channel6};

const RawBitmapOperations OneChannelOperations16 = {
    SetPixelNoOperation,          GetPixelNoOperation,          FillRectRGB8,           SetICCProfile,
    SetPixelNoAlpaChannel,        GetPixelNoAlphaChannel,       FillRectNoAlphaChannel, UnPremultiplyNoOp,
    GetPixelComponents1Channel16, SetPixelComponents1Channel16, DrawPixel1Channel6};

const RawBitmapOperations TwoChannelOperations16 = {
    SetPixelNoOperation,          GetPixelNoOperation,          FillRectRGB8,           SetICCProfile,
    SetPixelNoAlpaChannel,        GetPixelNoAlphaChannel,       FillRectAlphaChannel16, UnPremultiply16Bit,
    GetPixelComponents2Channel16, SetPixelComponents2Channel16, DrawPixel2Channel6};

// Float pixels are reached only through the float component and ICC profile slots; every other
// slot does nothing or answers 0.
const RawBitmapOperations FloatOperations = {SetPixelNoOperation,     GetPixelNoOperation,   FillRectNoOperation,
                                             SetICCProfile,           SetPixelNoAlpaChannel, GetPixelNoAlphaChannel,
                                             FillRectNoAlphaChannel,  UnPremultiplyNoOp,     GetPixelComponentsFloat,
                                             SetPixelComponentsFloat, DrawPixelNoOperation};
