// The colour classes of the VantorelColors module: GenericColor and its two
// subclasses RGBColor and CMYKColor. The host reads every component straight
// from the records below, so their fields keep this order and these widths.
#ifndef COLORS_COLOR_CLASSES_H
#define COLORS_COLOR_CLASSES_H

#include <cstdint>
#include <cstring>

#include "glue/layout_check.h"
#include "glue/plugin_api.h"

struct RGBColorData;
struct CMYKColorData;

// The two conversion routines every colour object points to.
struct ColorConversions {
    void (*rgbToCMYK)(const RGBColorData* from, CMYKColorData* to);
    void (*cmykToRGB)(const CMYKColorData* from, RGBColorData* to);
};

struct GenericColorData {
    const ColorConversions* conversions;
};

struct RGBColorData {
    uint8_t Red8, Green8, Blue8, Alpha8;
    uint16_t Red16, Green16, Blue16, Alpha16;
};

struct CMYKColorData {
    uint8_t Cyan8, Magenta8, Yellow8, Key8, Alpha8;
    uint16_t Cyan16, Magenta16, Yellow16, Key16, Alpha16;
};

REAL_CHECK_OFFSET(RGBColorData, Red16, 4, 4);
REAL_CHECK_OFFSET(RGBColorData, Alpha16, 10, 10);
REAL_CHECK_SIZE(RGBColorData, 12, 12);
REAL_CHECK_OFFSET(CMYKColorData, Alpha8, 4, 4);
REAL_CHECK_OFFSET(CMYKColorData, Cyan16, 6, 6);
REAL_CHECK_OFFSET(CMYKColorData, Alpha16, 14, 14);
REAL_CHECK_SIZE(CMYKColorData, 16, 16);

extern REALclassDefinition GenericColorClass;
extern REALclassDefinition RGBColorClass;
extern REALclassDefinition CMYKColorClass;
extern REALmoduleDefinition VantorelColorsModule;

// Class references by qualified name, looked up on first use; PluginEntry clears them.
extern REALclassRef gRGBRef;
extern REALclassRef gCMYKRef;

// A new object of a colour class, found by its qualified name (cached in
// `cache`); a host that registered the classes at top level does not know
// that name, and then the class's own definition serves.
REALobject NewColorObject(REALclassRef* cache, const char* qualifiedName, REALclassDefinition* definition);

// A new, initialised colour object owned by the caller, or null.
REALobject NewRGBColor();
REALobject NewCMYKColor();

RGBColorData* RGBColorRecord(REALobject color);
CMYKColorData* CMYKColorRecord(REALobject color);

// Conversions between the two models.
void ConvertRGBToCMYK(const RGBColorData* from, CMYKColorData* to);
void ConvertCMYKToRGB(const CMYKColorData* from, RGBColorData* to);

// The 8-bit twin of a 16-bit component: trunc(value / 257.0).
inline uint8_t EightBitTwin(uint16_t value) { return static_cast<uint8_t>(value / 257.0); }

// Property setters of a colour record whose 8-bit components come first and
// whose 16-bit twins start at `first16`. The setters receive the field's
// position, so component i lives at byte i and at first16 + 2 i.
inline void SetComponent8(uint8_t* record, intptr_t field, intptr_t first16, uint8_t value) {
    record[field] = value;
    const uint16_t twin = static_cast<uint16_t>(value * 257);
    std::memcpy(record + first16 + 2 * field, &twin, 2);
}

inline void SetComponent16(uint8_t* record, intptr_t field, intptr_t first16, uint16_t value) {
    std::memcpy(record + field, &value, 2);
    record[(field - first16) / 2] = EightBitTwin(value);
}

#endif
