// A test-only deliverable whose declarations are malformed on purpose, one
// fault per class, so that tests can show registration names each of them.
// It expects pixelcore (RawBitmap and its interfaces) to be loaded as well.
#include <iterator>

#include "glue/plugin_glue.h"

namespace {

void Nothing(REALobject) {}
RBInteger Zero(REALobject) { return 0; }

constexpr uint32_t kSafe = REALconsoleSafe;

REALclassDefinition Class(const char* name) {
    REALclassDefinition def{};
    def.version = kREALPluginInterfaceVersion;
    def.name = name;
    def.flags = kSafe;
    return def;
}

template <size_t N>
REALclassDefinition WithMethods(const char* name, const REALmethodDefinition (&methods)[N]) {
    REALclassDefinition def = Class(name);
    def.methods = methods;
    def.methodCount = N;
    return def;
}

// Implements an interface that does not exist.
REALclassDefinition NoSuchInterface = [] {
    REALclassDefinition def = Class("BadNoSuchInterface");
    def.interfaces = "INoSuchInterface";
    return def;
}();

// Implements a reader interface with one of its three methods.
const REALmethodDefinition kIncompleteMethods[] = {
    {AsProc(Zero), nullptr, "GetLastErrorCode() as Integer", kSafe},
};
REALclassDefinition Incomplete = [] {
    REALclassDefinition def = WithMethods("BadIncompleteReader", kIncompleteMethods);
    def.interfaces = "IRawBitmapReader";
    return def;
}();

// Enum entries that are not "name = value", and an enum of no integer type.
const char* const kEntries[] = {"A=1", "B = 010", "C = 7junk", "D = 4"};
const char* const kFine[] = {"X = 0"};
const REALenumDefinition kEnums[] = {
    {"Spacing", "Integer", kSafe, kEntries, std::size(kEntries)},
    {"Typed", "Integr", kSafe, kFine, std::size(kFine)},
};
REALclassDefinition BadEnums = [] {
    REALclassDefinition def = Class("BadEnums");
    def.enums = kEnums;
    def.enumCount = std::size(kEnums);
    return def;
}();

// A misspelt delegate type.
const REALmethodDefinition kMisspeltMethods[] = {
    {AsProc(Nothing), nullptr, "Listen(d as RawBitmap.ProgresDelegate)", kSafe},
};
REALclassDefinition Misspelt = WithMethods("BadTypeName", kMisspeltMethods);

// A default value that is not a Boolean.
const REALmethodDefinition kDefaultMethods[] = {
    {AsProc(Nothing), nullptr, "Flag(b as Boolean = fals)", kSafe},
};
REALclassDefinition BadDefault = WithMethods("BadDefault", kDefaultMethods);

// A standard property whose field lies past the record.
struct SmallData {
    RBInteger value;
};
const REALproperty kProperties[] = {
    {"Beyond", "Integer", kSafe, REALstandardGetter, nullptr, sizeof(SmallData)},
};
REALclassDefinition BadOffset = [] {
    REALclassDefinition def = Class("BadOffset");
    def.dataSize = sizeof(SmallData);
    def.properties = kProperties;
    def.propertyCount = std::size(kProperties);
    return def;
}();

// Flags: a target bit the host's version does not know, a bit no host knows,
// the hidden-constructor bit on an ordinary method.
const REALmethodDefinition kFlagMethods[] = {
    {AsProc(Nothing), nullptr, "DesktopOnly()", kSafe | REALdesktopTarget},
    {AsProc(Nothing), nullptr, "Strange()", kSafe | 0x1000},
    {AsProc(Nothing), nullptr, "Hidden()", kSafe | REALnotPublic},
};
REALclassDefinition BadFlags = WithMethods("BadFlags", kFlagMethods);

// Assigns before the last parameter.
const REALmethodDefinition kAssignsMethods[] = {
    {AsProc(Nothing), nullptr, "Store(Assigns value as Integer, index as Integer)", kSafe},
};
REALclassDefinition BadAssigns = WithMethods("BadAssigns", kAssignsMethods);

// A constant whose value is not of its type.
const REALconstantDefinition kConstants[] = {{"Limit as Integer = ten", kSafe}};
REALclassDefinition BadConstant = [] {
    REALclassDefinition def = Class("BadConstant");
    def.constants = kConstants;
    def.constantCount = std::size(kConstants);
    return def;
}();

}  // namespace

void PluginEntry() {
    for (REALclassDefinition* def : {&NoSuchInterface, &Incomplete, &BadEnums, &Misspelt, &BadDefault, &BadOffset,
                                     &BadFlags, &BadAssigns, &BadConstant})
        REALRegisterClass(def);
}
