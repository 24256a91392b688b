/*
 * Binds the host's services by name on first use and exposes them as C entry points for the rest
 * of the plugin. REALPluginMain stores the resolver the host passes in, registers the interface
 * version, then runs PluginEntry. Each wrapper asks its HostService for the routine, which
 * resolves the name through HCallResolver and caches it in an atomic slot. When a service cannot
 * be found, the wrappers either return a fallback value (a null handle, zero, 0.0 or -1) or do
 * nothing. The state shared across calls is the resolver, one slot per service, and the cached
 * LenB method.
 */
#include "glue/plugin_glue.h"

#include <atomic>

namespace {

// Stored with release and read with acquire, so a thread that sees the resolver also sees
// everything written before it was stored.
std::atomic<REALResolver> gResolver{nullptr};

// One cache slot per wrapper. A slot moves from null to the host routine once;
// two threads binding the same slot at once store the same value.
template <typename Proc>
class HostService {
public:
    // The constexpr constructor lets the HostService globals below be constant-initialized, so
    // they are ready before any dynamic initialization runs. `name` must outlive the object; every
    // use here passes a string literal.
    explicit constexpr HostService(const char* name) : name_(name) {}

    Proc get() {
        // Fast path: once a routine has been cached, each call costs one acquire load.
        Proc proc = slot_.load(std::memory_order_acquire);
        if (proc == nullptr) {
            // A null result is stored as well, which leaves the slot null; the lookup is therefore
            // repeated on every call until the host supplies the service, for example after
            // REALPluginMain has run.
            proc = reinterpret_cast<Proc>(HCallResolver(name_));
            slot_.store(proc, std::memory_order_release);
        }
        return proc;
    }

private:
    // The host service name that is passed to the resolver.
    const char* name_;
    std::atomic<Proc> slot_{nullptr};
};

// Calls the bound routine, or yields `missing` when the host lacks the service.
template <typename Proc, typename Result, typename... Args>
Result callOr(HostService<Proc>& service, Result missing, Args... args) {
    // `missing` is returned unchanged when the service is absent. Its type fixes the return type,
    // which is why the callers pass typed values such as REALobject{} or RBBoolean{0}.
    Proc proc = service.get();
    return proc ? proc(args...) : missing;
}

// The form for services without a result: when the service is absent, the call is silently
// dropped.
template <typename Proc, typename... Args>
void callIfBound(HostService<Proc>& service, Args... args) {
    if (Proc proc = service.get()) proc(args...);
}

// One cache slot per host service. The string must match the host's service name exactly, or that
// wrapper always takes its fallback.
HostService<pluginObjectTypeProc> sGetClassRef{"pluginObjectType"};
HostService<CreateInstanceProc> sCreateInstance{"CreateInstance"};
HostService<PluginNewInstanceOfClassProc> sNewInstanceOfClass{"PluginNewInstanceOfClass"};
HostService<PluginGetPluginDataProc> sGetPluginData{"PluginGetPluginData"};
HostService<RuntimeObjectIsaProc> sObjectIsA{"RuntimeObjectIsa"};
HostService<REALLoadObjectMethodProc> sLoadObjectMethod{"REALLoadObjectMethod"};
HostService<REALLoadGlobalMethodProc> sLoadGlobalMethod{"REALLoadGlobalMethod"};
HostService<PluginCallFunctionWithExceptionHandlerProc> sCallWithHandler{"PluginCallFunctionWithExceptionHandler"};
HostService<RuntimeRaiseExceptionProc> sRaiseException{"RuntimeRaiseException"};
HostService<REALLockObjectProc> sLockObject{"REALLockObject"};
HostService<REALUnlockObjectProc> sUnlockObject{"REALUnlockObject"};
HostService<REALBuildStringWithEncodingProc> sBuildString{"REALBuildStringWithEncoding"};
HostService<REALLockStringProc> sLockString{"REALLockString"};
HostService<REALUnlockStringProc> sUnlockString{"REALUnlockString"};
HostService<StringGetCStringProc> sStringContents{"StringGetCString"};
HostService<PluginGetStringDataProc> sGetStringData{"PluginGetStringData"};
HostService<PluginDisposeStringDataProc> sDisposeStringData{"PluginDisposeStringData"};
HostService<REALGetPropValueStringProc> sGetPropString{"REALGetPropValueString"};
HostService<REALGetPropValueBoolProc> sGetPropBool{"REALGetPropValueBool"};
HostService<REALGetPropValueIntegerProc> sGetPropInteger{"REALGetPropValueInteger"};
HostService<REALGetPropValueObjectProc> sGetPropObject{"REALGetPropValueObject"};
HostService<REALSetPropValueIntegerProc> sSetPropInteger{"REALSetPropValueInteger"};
HostService<RuntimeArrayCreateSingleDimBoundedArrayProc> sCreateArray{"RuntimeArrayCreateSingleDimBoundedArray"};
HostService<PluginStringArraySetProcProc> sSetArrayString{"PluginStringArraySetProc"};
HostService<PluginGetDelegateInvokerProc> sDelegateInvoker{"PluginGetDelegateInvoker"};
HostService<PluginRegisterBackgroundTaskProc> sRegisterBackgroundTask{"PluginRegisterBackgroundTask"};
HostService<PluginUnregisterBackgroundTaskProc> sUnregisterBackgroundTask{"PluginUnregisterBackgroundTask"};
HostService<REALYieldToRBProc> sYield{"REALYieldToRB"};
HostService<REALGetRBVersionProc> sGetVersion{"REALGetRBVersion"};
HostService<PluginRegisterClassProc> sRegisterClass{"PluginRegisterClass"};
HostService<PluginRegisterModuleProc> sRegisterModule{"PluginRegisterModule"};
HostService<PluginRegisterInterfaceProc> sRegisterInterface{"PluginRegisterInterface"};
HostService<REALLockPictureDescriptionProc> sLockPicture{"REALLockPictureDescription"};
HostService<lockPictureDescriptionProc> sLockPictureNative{"lockPictureDescription"};
HostService<unlockPictureDescriptionProc> sUnlockPicture{"unlockPictureDescription"};

// The length of a string comes from the framework method LenB.
REALproc gLenB = nullptr;

}  // namespace

// The host's entry call. The order matters: the resolver must be stored before anything else tries
// to resolve a name.
REAL_EXPORT_ENTRY void REALPluginMain(REALResolver resolver) {
    gResolver.store(resolver, std::memory_order_release);
    // Cleared so that LenB is looked up again through the resolver just stored, and a method from
    // an earlier resolver is not reused.
    gLenB = nullptr;
    // Registering the version is optional: if the host has no such service, this step is skipped.
    if (auto registerVersion = reinterpret_cast<RegisterPluginVersionProc>(HCallResolver("RegisterPluginVersion")))
        registerVersion(kREALPluginInterfaceVersion);
    // Runs last, so the plugin's own registration code sees both the resolver and the registered
    // version.
    PluginEntry();
}

// Returns null until REALPluginMain has stored a resolver.
REAL_EXPORT void* HCallResolver(const char* serviceName) {
    REALResolver resolver = gResolver.load(std::memory_order_acquire);
    return resolver ? resolver(serviceName) : nullptr;
}

REAL_EXPORT REALclassRef REALGetClassRef(const char* className) {
    return callOr(sGetClassRef, REALclassRef{}, className);
}
REAL_EXPORT REALobject REALnewInstanceWithClass(REALclassRef classRef) {
    // A null class reference returns null without reaching the host.
    if (classRef == nullptr) return nullptr;
    return callOr(sCreateInstance, REALobject{}, classRef);
}
REAL_EXPORT REALobject REALnewInstanceOfClass(REALclassDefinition* definition) {
    return callOr(sNewInstanceOfClass, REALobject{}, definition);
}
// Same behaviour as REALnewInstanceWithClass, including the null check.
REAL_EXPORT REALobject REALnewInstance(REALclassRef classRef) { return REALnewInstanceWithClass(classRef); }

// Computed locally: the host writes the record position into the definition at
// registration, so this needs no host call and is safe on any thread.
REAL_EXPORT void* REALGetClassData(REALobject object, const REALclassDefinition* definition) {
    // The result is correct only after the definition has been registered. For example, a
    // dataOffset of 32 gives the object address plus 32.
    return reinterpret_cast<char*>(object) + definition->dataOffset;
}
REAL_EXPORT void* REALGetPluginData(REALobject object, REALclassRef classRef) {
    return callOr(sGetPluginData, static_cast<void*>(nullptr), object, classRef);
}
REAL_EXPORT RBBoolean REALObjectIsA(REALobject object, REALclassRef classRef) {
    return callOr(sObjectIsA, RBBoolean{0}, object, classRef);
}

REAL_EXPORT REALproc REALLoadObjectMethod(REALobject object, const char* declaration) {
    return callOr(sLoadObjectMethod, REALproc{}, object, declaration);
}
REAL_EXPORT REALproc REALLoadFrameworkMethod(const char* declaration) {
    // A null module name is what this wrapper passes to request a framework method.
    return callOr(sLoadGlobalMethod, REALproc{}, static_cast<const char*>(nullptr), declaration);
}
REAL_EXPORT REALobject REALCallFunctionWithExceptionHandler(void (*routine)(void*), void* block) {
    return callOr(sCallWithHandler, REALobject{}, routine, block);
}
REAL_EXPORT void REALRaiseException(REALobject exception) { callIfBound(sRaiseException, exception); }

REAL_EXPORT void REALLockObject(REALobject object) { callIfBound(sLockObject, object); }
REAL_EXPORT void REALUnlockObject(REALobject object) { callIfBound(sUnlockObject, object); }

REAL_EXPORT REALstring REALBuildStringWithEncoding(const void* bytes, size_t length, uint32_t encoding) {
    return callOr(sBuildString, REALstring{}, bytes, length, encoding);
}
REAL_EXPORT void REALLockString(REALstring string) { callIfBound(sLockString, string); }
REAL_EXPORT void REALUnlockString(REALstring string) { callIfBound(sUnlockString, string); }

REAL_EXPORT const char* REALGetStringContents(REALstring string, size_t* length) {
    // With no host service, bytes is null and the length is reported as 0.
    const char* bytes = callOr(sStringContents, static_cast<const char*>(nullptr), string);
    if (length != nullptr) {
        // LenB is loaded on first need and kept. If loading fails, the result stays null, so the
        // next call tries again.
        if (gLenB == nullptr) gLenB = REALLoadFrameworkMethod("LenB( s as string ) as integer");
        *length =
            (bytes != nullptr && gLenB != nullptr) ? static_cast<size_t>(reinterpret_cast<LenBProc>(gLenB)(string)) : 0;
    }
    // The length is the byte count from LenB, e.g. 3 for a three-byte string. It is 0 when either
    // the contents or LenB are unavailable.
    return bytes;
}
REAL_EXPORT RBBoolean REALGetStringData(REALstring string, uint32_t encoding, REALstringData* out) {
    return callOr(sGetStringData, RBBoolean{0}, string, encoding, out);
}
REAL_EXPORT void REALDisposeStringData(REALstringData* data) { callIfBound(sDisposeStringData, data); }

REAL_EXPORT RBBoolean REALGetPropValueString(REALobject object, const char* name, REALstring* out) {
    return callOr(sGetPropString, RBBoolean{0}, object, name, out);
}
REAL_EXPORT RBBoolean REALGetPropValueBoolean(REALobject object, const char* name, RBBoolean* out) {
    return callOr(sGetPropBool, RBBoolean{0}, object, name, out);
}
REAL_EXPORT RBBoolean REALGetPropValueInteger(REALobject object, const char* name, RBInteger* out) {
    return callOr(sGetPropInteger, RBBoolean{0}, object, name, out);
}
REAL_EXPORT RBBoolean REALGetPropValueObject(REALobject object, const char* name, REALobject* out) {
    return callOr(sGetPropObject, RBBoolean{0}, object, name, out);
}
REAL_EXPORT void REALSetPropValueInteger(REALobject object, const char* name, RBInteger value) {
    callIfBound(sSetPropInteger, object, name, value);
}

REAL_EXPORT REALarray REALCreateArray(int32_t elementKind, RBInteger upperBound) {
    return callOr(sCreateArray, REALarray{}, elementKind, upperBound);
}
REAL_EXPORT void REALSetArrayValueString(REALarray array, RBInteger index, REALstring value) {
    callIfBound(sSetArrayString, array, index, value);
}
REAL_EXPORT REALproc REALGetDelegateInvoker(REALdelegate delegate) {
    return callOr(sDelegateInvoker, REALproc{}, delegate);
}
REAL_EXPORT RBInteger REALRegisterBackgroundTask(void (*routine)(void* data), uint32_t period, void* data) {
    // Returns -1 as the task id when the host cannot register background tasks.
    return callOr(sRegisterBackgroundTask, RBInteger{-1}, routine, period, data);
}
REAL_EXPORT void REALUnregisterBackgroundTask(RBInteger taskId) { callIfBound(sUnregisterBackgroundTask, taskId); }
REAL_EXPORT void REALYieldToRB() { callIfBound(sYield); }

// Returns 0.0 when the host does not report a version.
REAL_EXPORT double REALGetRBVersion() { return callOr(sGetVersion, 0.0); }
REAL_EXPORT void REALRegisterClass(REALclassDefinition* definition) { callIfBound(sRegisterClass, definition); }
REAL_EXPORT void REALRegisterModule(REALmoduleDefinition* definition) { callIfBound(sRegisterModule, definition); }
REAL_EXPORT void REALRegisterInterface(REALinterfaceDefinition* definition) {
    callIfBound(sRegisterInterface, definition);
}

// The description is cleared first, so a missing service or a refused lock
// leaves no pixels to write through.
REAL_EXPORT void REALLockPictureDescription(REALobject picture, REALpictureDescription* out, uint32_t pictureType) {
    *out = REALpictureDescription{};
    callIfBound(sLockPicture, picture, out, pictureType);
}
REAL_EXPORT void REALLockPictureDescriptionWithNativeType(REALobject picture, REALpictureDescription* out) {
    *out = REALpictureDescription{};
    callIfBound(sLockPictureNative, picture, out);
}
REAL_EXPORT void REALUnlockPictureDescription(REALobject picture) { callIfBound(sUnlockPicture, picture); }

REALclassDefinition* SetClassConsoleSafe(REALclassDefinition* definition) {
    // Sets the console-safe bit and keeps every other flag as it was. The definition is returned
    // so calls can be chained.
    definition->flags |= REALconsoleSafe;
    return definition;
}
REALclassDefinition* SetClassWebOnly(REALclassDefinition* definition) {
    // Clears the console-only bit and sets the web-target bit, leaving the rest unchanged. For
    // example, flags 0xC (console-only plus console-safe) become 0x104.
    definition->flags = (definition->flags & ~static_cast<uint32_t>(REALconsoleOnly)) | REALwebTarget;
    return definition;
}
