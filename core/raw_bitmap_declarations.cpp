// What the host sees of RawBitmap: properties, constructors and methods with
// their exact declaration texts, the progress delegate and the two enums.
#include <cstddef>
#include <iterator>

#include "core/icc_profile.h"
#include "core/raw_bitmap_class.h"
#include "core/raw_bitmap_methods.h"
#include "runtime/band_threads_member.h"

namespace {

// This is the console-safe flag of the plugin API, shared by nearly every member below;
// Unpremultiply and Convert pass 0 instead.
constexpr uint32_t kSafe = REALconsoleSafe;

// Every setter slot is null, so all of these properties are read-only. Most of them go through
// getter routines. The two resolutions and IsFloatPixelMap instead use REALstandardGetter with the
// field's offset in the last slot, so the host reads those RawBitmapData fields itself. Their
// offsets are therefore bound by the layout checks in raw_bitmap.h.
const REALproperty kProperties[] = {
    {"Width", "Integer", kSafe, AsProc(RawBitmap_Width), nullptr, 0},
    {"Height", "Integer", kSafe, AsProc(RawBitmap_Height), nullptr, 0},
    {"Channels", "Integer", kSafe, AsProc(RawBitmap_Channels), nullptr, 0},
    {"RowBytes", "Integer", kSafe, AsProc(RawBitmap_RowBytes), nullptr, 0},
    {"PixelBytes", "Integer", kSafe, AsProc(RawBitmap_PixelBytes), nullptr, 0},
    {"ImageFormat", "RawBitmapFormat", kSafe, AsProc(RawBitmap_ImageFormat), nullptr, 0},
    {"ColorSpace", "ColorSpaces", kSafe, AsProc(RawBitmap_ColorSpace), nullptr, 0},
    {"Depth", "Integer", kSafe, AsProc(RawBitmap_Depth), nullptr, 0},
    {"HasAlphaChannel", "Boolean", kSafe, AsProc(RawBitmap_HasAlphaChannel), nullptr, 0},
    {"IsValid", "Boolean", kSafe, AsProc(RawBitmap_IsValid), nullptr, 0},
    {"Premultiplied", "Boolean", kSafe, AsProc(RawBitmap_Premultiplied), nullptr, 0},
    {"HorizontalResolution", "Integer", kSafe, REALstandardGetter, nullptr,
     offsetof(RawBitmapData, HorizontalResolution)},
    {"VerticalResolution", "Integer", kSafe, REALstandardGetter, nullptr, offsetof(RawBitmapData, VerticalResolution)},
    {"IsFloatPixelMap", "Boolean", kSafe, REALstandardGetter, nullptr, offsetof(RawBitmapData, IsFloatPixelMap)},
    {"MemoryBlock", "MemoryBlock", kSafe, AsProc(RawBitmap_MemoryBlock), nullptr, 0},
    {"HasICCColorProfile", "Boolean", kSafe, AsProc(RawBitmap_HasICCColorProfile), nullptr, 0},
    {"ICCColorProfileName", "String", kSafe, AsProc(RawBitmap_ICCColorProfileName), nullptr, 0},
    {"ICCProfileData", "String", kSafe, AsProc(RawBitmap_ICCProfileData), nullptr, 0},
};

// Each entry gives a getter, an optional setter and a declaration text. The host calls each
// routine with the parameters its text lists, in that order. ByRef Single becomes float*, UInt8
// becomes uint8_t, and Color becomes RBColor, so a text and its routine's signature must change
// together. Pixel and PixelAlpha name a second routine as their setter, which makes them
// assignable. The four Constructor texts are overloads told apart by their parameters. Defaults
// such as "diagonal as Boolean = false" or "mask as RawBitmapMask = nil" are written in the text,
// not in the routines.
const REALmethodDefinition kMethods[] = {
    {AsProc(RawBitmap_Constructor), nullptr, "Constructor(width as Integer,height as Integer)", kSafe},
    {AsProc(RawBitmap_ConstructorChannels), nullptr,
     "Constructor(width as Integer,height as Integer,channels as Integer)", kSafe},
    {AsProc(RawBitmap_ConstructorChannelsRowBytes), nullptr,
     "Constructor(width as Integer,height as Integer,channels as Integer,rowBytes as Integer)", kSafe},
    {AsProc(RawBitmap_ConstructorFormat), nullptr,
     "Constructor(srcBlock as MemoryBlock, width as Integer,height as Integer,rowBytes as Integer,imageFormat as "
     "RawBitmapFormat)",
     kSafe},
    {AsProc(RawBitmap_CopyICCColorProfileFrom), nullptr, "CopyICCColorProfileFrom(source as RawBitmap)", kSafe},
    {AsProc(RawBitmap_ClearICCColorProfile), nullptr, "ClearICCColorProfile()", kSafe},
    {AsProc(RawBitmap_DrawPixel), nullptr, "DrawPixel(x as Integer, y as Integer, value as Color)", kSafe},
    {AsProc(RawBitmap_Pixel), AsProc(RawBitmap_SetPixel), "Pixel(x as Integer, y as Integer) as Color", kSafe},
    {AsProc(RawBitmap_PixelAlpha), AsProc(RawBitmap_SetPixelAlpha), "PixelAlpha(x as Integer, y as Integer) as UInt8",
     kSafe},
    {AsProc(RawBitmap_GetPixelComponents), nullptr,
     "GetPixelComponents(x as Integer, y as Integer, ByRef r as Single, ByRef g as Single, ByRef b as Single, ByRef k "
     "as Single, ByRef a as Single)",
     kSafe},
    {AsProc(RawBitmap_SetPixelComponents), nullptr,
     "SetPixelComponents(x as Integer, y as Integer, r as Single, g as Single, b as Single, k as Single, a as Single)",
     kSafe},
    {AsProc(RawBitmap_Unpremultiply), nullptr, "Unpremultiply()", 0},
    {AsProc(RawBitmap_Convert), nullptr, "Convert(imageFormat as RawBitmapFormat) as RawBitmap", 0},
    {AsProc(RawBitmap_DrawBitmap), nullptr, "DrawBitmap(source as RawBitmap, x as Integer, y as Integer)", kSafe},
    {AsProc(RawBitmap_Clone), nullptr, "Clone(addAlphaChannel as Boolean) as RawBitmap", kSafe},
    {AsProc(RawBitmap_Crop), nullptr,
     "Crop(x as Integer, y as Integer, width as Integer, height as Integer) as RawBitmap", kSafe},
    {AsProc(RawBitmap_FillRect), nullptr,
     "FillRect(x as Integer, y as Integer,width as Integer, height as Integer, fillColor as Color)", kSafe},
    {AsProc(RawBitmap_FillRectAlpha), nullptr,
     "FillRectAlpha(x as Integer, y as Integer,width as Integer, height as Integer, alpha as UInt8)", kSafe},
    {AsProc(RawBitmap_DrawRect), nullptr,
     "DrawRect(x as Integer, y as Integer,width as Integer, height as Integer, drawColor as Color)", kSafe},
    {AsProc(RawBitmap_DrawLine), nullptr,
     "DrawLine(x1 as Integer, y1 as Integer,x2 as Integer, y2 as Integer, lineColor as Color)", kSafe},
    {AsProc(RawBitmap_DrawLineAntialiased), nullptr,
     "DrawLineAntialiased(x1 as Integer, y1 as Integer,x2 as Integer, y2 as Integer, lineColor as Color)", kSafe},
    {AsProc(RawBitmap_DrawEllipse), nullptr,
     "DrawEllipse(x as Integer, y as Integer,width as Integer, height as Integer, drawColor as Color, antialias as "
     "Boolean)",
     kSafe},
    {AsProc(RawBitmap_FloodFill), nullptr,
     "FloodFill(x as Integer, y as Integer, tolerance as Single, colorValue as VantorelColors.RGBColor, diagonal as "
     "Boolean = false)",
     kSafe},
    {AsProc(RawBitmap_GenerateFloodFillMask), nullptr,
     "GenerateFloodFillMask(x as Integer, y as Integer, tolerance as Single, diagonal as Boolean = false, expandMask "
     "as RawBitmapMask = nil) as RawBitmapMask",
     kSafe},
    {AsProc(RawBitmap_Fill), nullptr, "Fill(colorValue as VantorelColors.RGBColor, mask as RawBitmapMask = nil)",
     kSafe},
};

// This declares the delegate type for progress callbacks; cancel is passed ByRef so the callee can
// set it.
const REALdelegateDefinition kDelegates[] = {
    {"ProgressDelegate(value as UInt64,total as UInt64,extraInfo as UInt64,ByRef cancel as Boolean)", kSafe},
};

// The values here must equal those of RawBitmapFormat in raw_bitmap.h. Numbers 17 to 19 and 24 to
// 29 are not formats; the host takes the values from these texts.
const char* const kFormatEntries[] = {
    "g = 0",         "gA = 1",    "Ag = 2",     "RGB = 3",       "BGR = 4",         "RGBA = 5",
    "ARGB = 6",      "BGRA = 7",  "ABGR = 8",   "RGBX = 9",      "XRGB = 10",       "BGRX = 11",
    "XBGR = 12",     "CMYK = 13", "CMYKA = 14", "CCMMYYKK = 15", "CCMMYYKKAA = 16", "RRGGBB = 20",
    "RRGGBBAA = 21", "gg = 22",   "ggAA = 23",  "RGBf = 30",
};

// These entries must match the ColorSpaces enum, including UNKNOWN at 30.
const char* const kColorSpaceEntries[] = {"GRAY = 0", "RGB = 1", "CMYK = 2", "UNKNOWN = 30"};

// Both enums are declared over Integer, and their entry counts come from the arrays so the two
// stay in step.
const REALenumDefinition kEnums[] = {
    {"RawBitmapFormat", "Integer", kSafe, kFormatEntries, std::size(kFormatEntries)},
    {"ColorSpaces", "Integer", kSafe, kColorSpaceEntries, std::size(kColorSpaceEntries)},
};

}  // namespace

// The host allocates sizeof(RawBitmapData) bytes per instance and returns them through
// REALGetClassData. The initializer runs before any constructor, and the destructor runs when the
// instance is freed. The class has no superclass. Its shared members are kBandThreadsMembers,
// taken from the runtime.
REALclassDefinition RawBitmapClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "RawBitmap",
    .superName = nullptr,
    .dataSize = sizeof(RawBitmapData),
    .dataOffset = 0,
    .initializer = RawBitmap_Initialize,
    .destructor = RawBitmap_Destroy,
    .properties = kProperties,
    .propertyCount = std::size(kProperties),
    .methods = kMethods,
    .methodCount = std::size(kMethods),
    .sharedMethods = kBandThreadsMembers,
    .sharedMethodCount = std::size(kBandThreadsMembers),
    .delegates = kDelegates,
    .delegateCount = std::size(kDelegates),
    .enums = kEnums,
    .enumCount = std::size(kEnums),
};
