// The binding layer compiled into every deliverable: the exported entry, the
// resolver, and one lazily bound wrapper per host service. A wrapper asks the
// resolver on first use and keeps what it gets; while the host has no such
// service it returns a neutral result and asks again on the next call.
#ifndef GLUE_PLUGIN_GLUE_H
#define GLUE_PLUGIN_GLUE_H

#include "glue/plugin_api.h"

#if defined(_WIN32)
#define REAL_EXPORT_ENTRY extern "C" __declspec(dllexport)
#define REAL_EXPORT extern "C"
#else
#define REAL_EXPORT_ENTRY extern "C" __attribute__((visibility("default")))
#define REAL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

REAL_EXPORT_ENTRY void REALPluginMain(REALResolver resolver);

// The deliverable's registration routine, called by REALPluginMain.
void PluginEntry();

REAL_EXPORT void* HCallResolver(const char* serviceName);

// Class references and object creation.
REAL_EXPORT REALclassRef REALGetClassRef(const char* className);
REAL_EXPORT REALobject REALnewInstanceWithClass(REALclassRef classRef);
REAL_EXPORT REALobject REALnewInstanceOfClass(REALclassDefinition* definition);
REAL_EXPORT REALobject REALnewInstance(REALclassRef classRef);
REAL_EXPORT void* REALGetClassData(REALobject object, const REALclassDefinition* definition);
REAL_EXPORT void* REALGetPluginData(REALobject object, REALclassRef classRef);
REAL_EXPORT RBBoolean REALObjectIsA(REALobject object, REALclassRef classRef);

// Methods and exceptions.
REAL_EXPORT REALproc REALLoadObjectMethod(REALobject object, const char* declaration);
REAL_EXPORT REALproc REALLoadFrameworkMethod(const char* declaration);
REAL_EXPORT REALobject REALCallFunctionWithExceptionHandler(void (*routine)(void*), void* block);
REAL_EXPORT void REALRaiseException(REALobject exception);

// References.
REAL_EXPORT void REALLockObject(REALobject object);
REAL_EXPORT void REALUnlockObject(REALobject object);

// Strings.
REAL_EXPORT REALstring REALBuildStringWithEncoding(const void* bytes, size_t length, uint32_t encoding);
REAL_EXPORT void REALLockString(REALstring string);
REAL_EXPORT void REALUnlockString(REALstring string);
REAL_EXPORT const char* REALGetStringContents(REALstring string, size_t* length);
REAL_EXPORT RBBoolean REALGetStringData(REALstring string, uint32_t encoding, REALstringData* out);
REAL_EXPORT void REALDisposeStringData(REALstringData* data);

// Properties by name.
REAL_EXPORT RBBoolean REALGetPropValueString(REALobject object, const char* name, REALstring* out);
REAL_EXPORT RBBoolean REALGetPropValueBoolean(REALobject object, const char* name, RBBoolean* out);
REAL_EXPORT RBBoolean REALGetPropValueInteger(REALobject object, const char* name, RBInteger* out);
REAL_EXPORT RBBoolean REALGetPropValueObject(REALobject object, const char* name, REALobject* out);
REAL_EXPORT void REALSetPropValueInteger(REALobject object, const char* name, RBInteger value);

// Arrays, delegates, background work.
REAL_EXPORT REALarray REALCreateArray(int32_t elementKind, RBInteger upperBound);
REAL_EXPORT void REALSetArrayValueString(REALarray array, RBInteger index, REALstring value);
REAL_EXPORT REALproc REALGetDelegateInvoker(REALdelegate delegate);
REAL_EXPORT RBInteger REALRegisterBackgroundTask(void (*routine)(void* data), uint32_t period, void* data);
REAL_EXPORT void REALUnregisterBackgroundTask(RBInteger taskId);
REAL_EXPORT void REALYieldToRB();

// Pictures: pixel access through a description, released by the unlock.
// The first form asks for pixels of one type (the description's data stays
// null when the picture cannot give them), the second gives the picture's own.
REAL_EXPORT void REALLockPictureDescription(REALobject picture, REALpictureDescription* out, uint32_t pictureType);
REAL_EXPORT void REALLockPictureDescriptionWithNativeType(REALobject picture, REALpictureDescription* out);
REAL_EXPORT void REALUnlockPictureDescription(REALobject picture);

// Host version and registration.
REAL_EXPORT double REALGetRBVersion();
REAL_EXPORT void REALRegisterClass(REALclassDefinition* definition);
REAL_EXPORT void REALRegisterModule(REALmoduleDefinition* definition);
REAL_EXPORT void REALRegisterInterface(REALinterfaceDefinition* definition);

// Class flag helpers used before registration.
REALclassDefinition* SetClassConsoleSafe(REALclassDefinition* definition);
REALclassDefinition* SetClassWebOnly(REALclassDefinition* definition);

// A routine as the declaration records hold it.
template <typename Routine>
inline REALproc AsProc(Routine routine) {
    return reinterpret_cast<REALproc>(routine);
}

#endif
