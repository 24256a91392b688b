// A test-only deliverable: it exposes the binding layer to user code so that
// tests can watch lazy binding, local class data, method lookup by
// declaration text, and the host's accounting of rule breaks.
#include <cstring>
#include <iterator>

#include "core/raw_bitmap.h"
#include "glue/plugin_glue.h"

namespace {

struct BindingProbeData {
    RBInteger stored;
};

REALclassDefinition BindingProbeClass{};

double Probe_HostVersion() { return REALGetRBVersion(); }

RBBoolean Probe_FindClass(REALstring name) {
    size_t length = 0;
    const char* text = REALGetStringContents(name, &length);
    return text != nullptr && REALGetClassRef(text) != nullptr;
}

// Uses only the locally computed record address: no host service.
RBInteger Probe_Store(REALobject self, RBInteger value) {
    auto* data = static_cast<BindingProbeData*>(REALGetClassData(self, &BindingProbeClass));
    data->stored = value;
    return static_cast<BindingProbeData*>(REALGetClassData(self, &BindingProbeClass))->stored;
}

RBBoolean Probe_HasMethod(REALobject target, REALstring declaration) {
    size_t length = 0;
    const char* text = REALGetStringContents(declaration, &length);
    return target != nullptr && text != nullptr && REALLoadObjectMethod(target, text) != nullptr;
}

// Creates a bitmap the way a codec does: class by name, instance, the format
// constructor by its qualified declaration text, then the record.
REALobject Probe_CreateBitmap(RBInteger width, RBInteger height, RBInteger format) {
    REALclassRef rawBitmap = REALGetClassRef("RawBitmap");
    REALobject bitmap = REALnewInstanceWithClass(rawBitmap);
    if (bitmap == nullptr) return nullptr;
    using Constructor = void (*)(REALobject, REALobject, RBInteger, RBInteger, RBInteger, RBInteger);
    auto constructor = reinterpret_cast<Constructor>(REALLoadObjectMethod(
        bitmap,
        "Constructor(srcBlock as MemoryBlock, width as Integer,height as Integer,rowBytes as Integer,imageFormat as "
        "RawBitmap.RawBitmapFormat)"));
    if (constructor == nullptr) {
        REALUnlockObject(bitmap);
        return nullptr;
    }
    constructor(bitmap, nullptr, width, height, 0, format);
    auto* record = static_cast<RawBitmapData*>(REALGetPluginData(bitmap, rawBitmap));
    if (record == nullptr || !record->IsValid) return bitmap;
    record->HorizontalResolution = 300;  // a creator may set the resolutions
    return bitmap;
}

// Rule breaks the host must report.
void Probe_LeakString() { REALBuildStringWithEncoding("lost", 4, kREALEncodingUTF8); }
void Probe_ReleaseTwice() {
    REALobject block = REALnewInstanceWithClass(REALGetClassRef("MemoryBlock"));
    REALUnlockObject(block);
    REALUnlockObject(block);
}

void Probe_DesktopOnly(REALobject) {}

// DesktopOnly's target flag is set at load, on hosts that know target flags.
REALmethodDefinition kMethods[] = {
    {AsProc(Probe_Store), nullptr, "Store(value as Integer) as Integer", REALconsoleSafe},
    {AsProc(Probe_DesktopOnly), nullptr, "DesktopOnly()", 0},
};

const REALmethodDefinition kSharedMethods[] = {
    {AsProc(Probe_HostVersion), nullptr, "HostVersion() as Double", REALconsoleSafe},
    {AsProc(Probe_FindClass), nullptr, "FindClass(name as String) as Boolean", REALconsoleSafe},
    {AsProc(Probe_HasMethod), nullptr, "HasMethod(target as Object, declaration as String) as Boolean",
     REALconsoleSafe},
    {AsProc(Probe_CreateBitmap), nullptr,
     "CreateBitmap(width as Integer, height as Integer, format as RawBitmap.RawBitmapFormat) as RawBitmap",
     REALconsoleSafe},
    {AsProc(Probe_LeakString), nullptr, "LeakString()", REALconsoleSafe},
    {AsProc(Probe_ReleaseTwice), nullptr, "ReleaseTwice()", REALconsoleSafe},
};

}  // namespace

void PluginEntry() {
    kMethods[1].flags = REALGetRBVersion() >= 2020.02 ? REALdesktopTarget : 0;
    BindingProbeClass.version = kREALPluginInterfaceVersion;
    BindingProbeClass.name = "BindingProbe";
    BindingProbeClass.dataSize = sizeof(BindingProbeData);
    BindingProbeClass.methods = kMethods;
    BindingProbeClass.methodCount = std::size(kMethods);
    BindingProbeClass.sharedMethods = kSharedMethods;
    BindingProbeClass.sharedMethodCount = std::size(kSharedMethods);
    REALRegisterClass(SetClassConsoleSafe(&BindingProbeClass));
}
