// RGBColor: red, green, blue and alpha, each kept as an 8-bit and a 16-bit
// twin that every write keeps in agreement.
#include <cstddef>
#include <cstring>
#include <iterator>

#include "colors/color_classes.h"
#include "glue/plugin_glue.h"

namespace {

// The console-safe flag given to every property and method of the class below.
constexpr uint32_t kSafe = REALconsoleSafe;
// The 16-bit twins begin at offset 4. Writing Blue8 (field 2) therefore also writes 4 + 2 * 2 = 8,
// Blue16, and writing Alpha16 (field 10) sets byte (10 - 4) / 2 = 3, Alpha8.
constexpr intptr_t kFirst16 = offsetof(RGBColorData, Red16);

// The record as raw bytes, so the setters can address a component by the byte offset the host
// passes them.
uint8_t* Bytes(REALobject self) { return reinterpret_cast<uint8_t*>(RGBColorRecord(self)); }

void RGBColor_Set8(REALobject self, intptr_t field, uint8_t value) {
    SetComponent8(Bytes(self), field, kFirst16, value);
}
void RGBColor_Set16(REALobject self, intptr_t field, uint16_t value) {
    SetComponent16(Bytes(self), field, kFirst16, value);
}

// Sets all four 8-bit components together with their twins at value * 257, so the two widths
// agree.
void Fill8(RGBColorData* c, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    *c = RGBColorData{r,
                      g,
                      b,
                      a,
                      static_cast<uint16_t>(r * 257),
                      static_cast<uint16_t>(g * 257),
                      static_cast<uint16_t>(b * 257),
                      static_cast<uint16_t>(a * 257)};
}

// New objects start as opaque white: 255 in every 8-bit component and 65535 in every 16-bit one.
void RGBColor_Initialize(REALobject self) { Fill8(RGBColorRecord(self), 255, 255, 255, 255); }

// Color packs transparency in the top byte and red, green and blue below it, and alpha is 255
// minus that transparency. For example, 0x80FF8000 gives red 255, green 128, blue 0 and alpha 127.
void RGBColor_ConvertFromColor(REALobject self, RBColor value) {
    Fill8(RGBColorRecord(self), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value), static_cast<uint8_t>(255 - (value >> 24)));
}

// The reverse packing, built from the 8-bit twins, so the extra 16-bit precision is lost: Red16
// 40000 leaves red 155 in the Color.
RBColor RGBColor_ConvertToColor(REALobject self) {
    const RGBColorData* c = RGBColorRecord(self);
    return static_cast<RBColor>(255 - c->Alpha8) << 24 | static_cast<RBColor>(c->Red8) << 16 |
           static_cast<RBColor>(c->Green8) << 8 | c->Blue8;
}

// Unlike a plain equality on 8-bit values, this compares all four 16-bit components, alpha
// included. It answers 0 when they are equal and -1 otherwise, and never a positive number.
RBInteger RGBColor_Compare(REALobject self, REALobject other) {
    if (self == other) return 0;
    if (self == nullptr || other == nullptr) return -1;
    const RGBColorData *a = RGBColorRecord(self), *b = RGBColorRecord(other);
    return a->Red16 == b->Red16 && a->Green16 == b->Green16 && a->Blue16 == b->Blue16 && a->Alpha16 == b->Alpha16 ? 0
                                                                                                                  : -1;
}

// A null result means the new CMYKColor could not be made; otherwise the conversion fills every
// ink and alpha in both widths.
REALobject RGBColor_ToCMYKColor(REALobject self) {
    REALobject result = NewCMYKColor();
    if (result != nullptr) ConvertRGBToCMYK(RGBColorRecord(self), CMYKColorRecord(result));
    return result;
}

// The script signature defaults alpha to 255; Fill8 derives the 16-bit twins.
REALobject RGBColor_From8BitComponents(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    REALobject result = NewRGBColor();
    if (result != nullptr) Fill8(RGBColorRecord(result), r, g, b, a);
    return result;
}

// The 16-bit arguments are kept exactly, while the 8-bit twins truncate: 65535 gives 255 and 256
// gives 0.
REALobject RGBColor_From16BitComponents(uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
    REALobject result = NewRGBColor();
    if (result != nullptr)
        *RGBColorRecord(result) =
            RGBColorData{EightBitTwin(r), EightBitTwin(g), EightBitTwin(b), EightBitTwin(a), r, g, b, a};
    return result;
}

// The standard getter reads each component at the offset in the last column, and the setter
// receives that offset as `field`. The offsets must match the record layout checked in
// color_classes.h.
const REALproperty kProperties[] = {
    {"Red8", "UInt8", kSafe, REALstandardGetter, AsProc(RGBColor_Set8), offsetof(RGBColorData, Red8)},
    {"Green8", "UInt8", kSafe, REALstandardGetter, AsProc(RGBColor_Set8), offsetof(RGBColorData, Green8)},
    {"Blue8", "UInt8", kSafe, REALstandardGetter, AsProc(RGBColor_Set8), offsetof(RGBColorData, Blue8)},
    {"Alpha8", "UInt8", kSafe, REALstandardGetter, AsProc(RGBColor_Set8), offsetof(RGBColorData, Alpha8)},
    {"Red16", "UInt16", kSafe, REALstandardGetter, AsProc(RGBColor_Set16), offsetof(RGBColorData, Red16)},
    {"Green16", "UInt16", kSafe, REALstandardGetter, AsProc(RGBColor_Set16), offsetof(RGBColorData, Green16)},
    {"Blue16", "UInt16", kSafe, REALstandardGetter, AsProc(RGBColor_Set16), offsetof(RGBColorData, Blue16)},
    {"Alpha16", "UInt16", kSafe, REALstandardGetter, AsProc(RGBColor_Set16), offsetof(RGBColorData, Alpha16)},
};

// The two Operator_Convert entries let script code assign a Color to an RGBColor and an RGBColor
// to a Color.
const REALmethodDefinition kMethods[] = {
    {AsProc(RGBColor_ConvertFromColor), nullptr, "Operator_Convert(value As Color)", kSafe},
    {AsProc(RGBColor_ConvertToColor), nullptr, "Operator_Convert() As Color", kSafe},
    {AsProc(RGBColor_Compare), nullptr, "Operator_Compare(value As VantorelColors.RGBColor) As Integer", kSafe},
    {AsProc(RGBColor_ToCMYKColor), nullptr, "ToCMYKColor() As VantorelColors.CMYKColor", kSafe},
};

// The factory methods are shared, called on the class rather than on an object; alpha defaults to
// fully opaque in each width.
const REALmethodDefinition kSharedMethods[] = {
    {AsProc(RGBColor_From8BitComponents), nullptr,
     "From8BitComponents(red as UInt8, green as UInt8, blue as UInt8, alpha as UInt8 = 255) as VantorelColors.RGBColor",
     kSafe},
    {AsProc(RGBColor_From16BitComponents), nullptr,
     "From16BitComponents(red as UInt16, green as UInt16, blue as UInt16, alpha as UInt16 = 65535) as "
     "VantorelColors.RGBColor",
     kSafe},
};

}  // namespace

// The host allocates an RGBColorData per object and runs the initializer, with GenericColor as the
// superclass.
REALclassDefinition RGBColorClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "RGBColor",
    .superName = "GenericColor",
    .dataSize = sizeof(RGBColorData),
    .initializer = RGBColor_Initialize,
    .properties = kProperties,
    .propertyCount = std::size(kProperties),
    .methods = kMethods,
    .methodCount = std::size(kMethods),
    .sharedMethods = kSharedMethods,
    .sharedMethodCount = std::size(kSharedMethods),
    .flags = REALconsoleSafe,
};

// Looks up this class's part of the object's data, so it is only meaningful for objects that are
// RGBColors.
RGBColorData* RGBColorRecord(REALobject color) {
    return static_cast<RGBColorData*>(REALGetClassData(color, &RGBColorClass));
}

// The class reference is looked up by its qualified name once and kept in gRGBRef for later calls.
REALobject NewRGBColor() { return NewColorObject(&gRGBRef, "VantorelColors.RGBColor", &RGBColorClass); }
