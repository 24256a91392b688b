// CMYKColor: cyan, magenta, yellow, key and alpha, each kept as an 8-bit and
// a 16-bit twin that every write keeps in agreement.
#include <cstddef>
#include <cstring>
#include <iterator>

#include "colors/color_classes.h"
#include "glue/plugin_glue.h"

namespace {

// The console-safe flag given to every property and method of the class below.
constexpr uint32_t kSafe = REALconsoleSafe;
// The offset where the 16-bit twins begin (6, as color_classes.h checks), which both setters need
// to find the other width of a component.
constexpr intptr_t kFirst16 = offsetof(CMYKColorData, Cyan16);

// The record as raw bytes, so the setters can address a component by the byte offset the host
// passes them.
uint8_t* Bytes(REALobject self) { return reinterpret_cast<uint8_t*>(CMYKColorRecord(self)); }

// Called with the property's offset as `field`. For example, writing Magenta8 (field 1) with 128
// also stores 128 * 257 = 32896 at 6 + 2 * 1 = 8, which is Magenta16.
void CMYKColor_Set8(REALobject self, intptr_t field, uint8_t value) {
    SetComponent8(Bytes(self), field, kFirst16, value);
}
// Writing Key16 (field 12) with 40000 also sets byte (12 - 6) / 2 = 3, Key8, to trunc(40000 /
// 257.0) = 155.
void CMYKColor_Set16(REALobject self, intptr_t field, uint16_t value) {
    SetComponent16(Bytes(self), field, kFirst16, value);
}

// No ink and opaque: all inks and the key 0 in both widths.
void CMYKColor_Initialize(REALobject self) {
    *CMYKColorRecord(self) = CMYKColorData{0, 0, 0, 0, 255, 0, 0, 0, 0, 65535};
}

// Answers 0 for the same object or for equal 16-bit cyan, magenta, yellow and key, and -1
// otherwise, including when only one side is null. It never answers a positive number, so only
// equality is meaningful.
RBInteger CMYKColor_Compare(REALobject self, REALobject other) {
    if (self == other) return 0;
    if (self == nullptr || other == nullptr) return -1;
    const CMYKColorData *a = CMYKColorRecord(self), *b = CMYKColorRecord(other);
    return a->Cyan16 == b->Cyan16 && a->Magenta16 == b->Magenta16 && a->Yellow16 == b->Yellow16 && a->Key16 == b->Key16
               ? 0
               : -1;
}

// A null result means the new RGBColor could not be made; otherwise the conversion fills every
// component of it, both widths included.
REALobject CMYKColor_ToRGBColor(REALobject self) {
    REALobject result = NewRGBColor();
    if (result != nullptr) ConvertCMYKToRGB(CMYKColorRecord(self), RGBColorRecord(result));
    return result;
}

// Every 8-bit argument is stored as given beside its 16-bit twin. The script signature defaults
// alpha to 255, which makes the colour opaque.
REALobject CMYKColor_From8BitComponents(uint8_t c, uint8_t m, uint8_t y, uint8_t k, uint8_t a) {
    REALobject result = NewCMYKColor();
    if (result != nullptr) {
        // Multiplying by 257 spreads 0 to 255 exactly over 0 to 65535: 255 becomes 65535 and 1
        // becomes 257.
        auto twin = [](uint8_t v) { return static_cast<uint16_t>(v * 257); };
        *CMYKColorRecord(result) = CMYKColorData{c, m, y, k, a, twin(c), twin(m), twin(y), twin(k), twin(a)};
    }
    return result;
}

// The 16-bit arguments are kept exactly, and their 8-bit twins truncate: 65535 gives 255, but 256
// gives 0.
REALobject CMYKColor_From16BitComponents(uint16_t c, uint16_t m, uint16_t y, uint16_t k, uint16_t a) {
    REALobject result = NewCMYKColor();
    if (result != nullptr)
        *CMYKColorRecord(result) = CMYKColorData{
            EightBitTwin(c), EightBitTwin(m), EightBitTwin(y), EightBitTwin(k), EightBitTwin(a), c, m, y, k, a};
    return result;
}

// The standard getter reads each component straight from the record at the offset in the last
// column. The same offset reaches the setter as `field`, so the table's offsets must match the
// record layout.
const REALproperty kProperties[] = {
    {"Cyan8", "UInt8", kSafe, REALstandardGetter, AsProc(CMYKColor_Set8), offsetof(CMYKColorData, Cyan8)},
    {"Magenta8", "UInt8", kSafe, REALstandardGetter, AsProc(CMYKColor_Set8), offsetof(CMYKColorData, Magenta8)},
    {"Yellow8", "UInt8", kSafe, REALstandardGetter, AsProc(CMYKColor_Set8), offsetof(CMYKColorData, Yellow8)},
    {"Key8", "UInt8", kSafe, REALstandardGetter, AsProc(CMYKColor_Set8), offsetof(CMYKColorData, Key8)},
    {"Alpha8", "UInt8", kSafe, REALstandardGetter, AsProc(CMYKColor_Set8), offsetof(CMYKColorData, Alpha8)},
    {"Cyan16", "UInt16", kSafe, REALstandardGetter, AsProc(CMYKColor_Set16), offsetof(CMYKColorData, Cyan16)},
    {"Magenta16", "UInt16", kSafe, REALstandardGetter, AsProc(CMYKColor_Set16), offsetof(CMYKColorData, Magenta16)},
    {"Yellow16", "UInt16", kSafe, REALstandardGetter, AsProc(CMYKColor_Set16), offsetof(CMYKColorData, Yellow16)},
    {"Key16", "UInt16", kSafe, REALstandardGetter, AsProc(CMYKColor_Set16), offsetof(CMYKColorData, Key16)},
    {"Alpha16", "UInt16", kSafe, REALstandardGetter, AsProc(CMYKColor_Set16), offsetof(CMYKColorData, Alpha16)},
};

const REALmethodDefinition kMethods[] = {
    {AsProc(CMYKColor_ToRGBColor), nullptr, "ToRGBColor() As VantorelColors.RGBColor", kSafe},
    {AsProc(CMYKColor_Compare), nullptr, "Operator_Compare(value As VantorelColors.CMYKColor) As Integer", kSafe},
};

const REALmethodDefinition kSharedMethods[] = {
    {AsProc(CMYKColor_From8BitComponents), nullptr,
     "From8BitComponents(cyan as UInt8, magenta as UInt8, yellow as UInt8, key as UInt8, alpha as UInt8 = 255) as "
     "VantorelColors.CMYKColor",
     kSafe},
    {AsProc(CMYKColor_From16BitComponents), nullptr,
     "From16BitComponents(cyan as UInt16, magenta as UInt16, yellow as UInt16, key as UInt16, alpha as UInt16 = "
     "65535) as VantorelColors.CMYKColor",
     kSafe},
};

}  // namespace

// The host allocates a CMYKColorData per object as this class's data and runs the initializer on
// it, with GenericColor as the superclass.
REALclassDefinition CMYKColorClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "CMYKColor",
    .superName = "GenericColor",
    .dataSize = sizeof(CMYKColorData),
    .initializer = CMYKColor_Initialize,
    .properties = kProperties,
    .propertyCount = std::size(kProperties),
    .methods = kMethods,
    .methodCount = std::size(kMethods),
    .sharedMethods = kSharedMethods,
    .sharedMethodCount = std::size(kSharedMethods),
    .flags = REALconsoleSafe,
};

// Looks up this class's part of the object's data, so it is only meaningful for objects that are
// CMYKColors.
CMYKColorData* CMYKColorRecord(REALobject color) {
    return static_cast<CMYKColorData*>(REALGetClassData(color, &CMYKColorClass));
}

// The class reference is looked up by its qualified name once and kept in gCMYKRef for later
// calls.
REALobject NewCMYKColor() { return NewColorObject(&gCMYKRef, "VantorelColors.CMYKColor", &CMYKColorClass); }
