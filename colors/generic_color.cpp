// GenericColor: the base of the colour classes, holding the conversion table.
// User code cannot create one: its only constructor is not public.
#include <iterator>

#include "colors/color_classes.h"
#include "glue/plugin_glue.h"

namespace {

// There is one table, shared by every colour object; objects hold only a pointer to it.
const ColorConversions kConversions = {ConvertRGBToCMYK, ConvertCMYKToRGB};

// Runs for every colour object, so each subclass instance also points at the shared conversion
// table.
void GenericColor_Initialize(REALobject self) {
    static_cast<GenericColorData*>(REALGetClassData(self, &GenericColorClass))->conversions = &kConversions;
}

// Has no body; the object's state is set by the initializers, not by this constructor.
void GenericColor_Constructor(REALobject) {}

const REALmethodDefinition kMethods[] = {
    {AsProc(GenericColor_Constructor), nullptr, "Constructor()", REALconsoleSafe | REALnotPublic},
};

}  // namespace

REALclassDefinition GenericColorClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "GenericColor",
    .dataSize = sizeof(GenericColorData),
    .initializer = GenericColor_Initialize,
    .methods = kMethods,
    .methodCount = std::size(kMethods),
    .flags = REALconsoleSafe,
};

REALclassDefinition* const kColorClasses[] = {&GenericColorClass, &RGBColorClass, &CMYKColorClass};

// Grouping the classes under VantorelColors gives the qualified names, such as
// "VantorelColors.RGBColor", that NewColorObject looks up.
REALmoduleDefinition VantorelColorsModule = {
    .version = kREALPluginInterfaceVersion,
    .name = "VantorelColors",
    .classes = kColorClasses,
    .classCount = std::size(kColorClasses),
    .flags = REALconsoleSafe,
};

// Both stay null until first use and are cleared again by PluginEntry.
REALclassRef gRGBRef = nullptr;
REALclassRef gCMYKRef = nullptr;

// A failed lookup leaves the cache null, so the next call tries the name again. Meanwhile the
// object is made from the class definition directly.
REALobject NewColorObject(REALclassRef* cache, const char* qualifiedName, REALclassDefinition* definition) {
    if (*cache == nullptr) *cache = REALGetClassRef(qualifiedName);
    return *cache != nullptr ? REALnewInstanceWithClass(*cache) : REALnewInstanceOfClass(definition);
}
