/*
 * Holds the host entry points and the class and method references that the plugin shares.
 * InitializePixelcoreHost resolves lock, unlock and string building, and records the host version
 * that PluginEntry compares with 2013.04. It also clears every cached reference so that lazy
 * lookups start over.
 */
#include "core/pixelcore_host.h"

#include "glue/plugin_glue.h"

REALLockObjectProc ELockObject = nullptr;
REALUnlockObjectProc EUnlockObject = nullptr;
REALBuildStringProc EBuildString = nullptr;
double gHostVersion = 0.0;

REALclassRef MemoryBlockRef = nullptr;
REALproc EMemoryBlockConstructor = nullptr;
REALproc EMemoryBlock_OperatorConvert = nullptr;
REALclassRef gRawBitmapExceptionRef = nullptr;
REALclassRef gRawBitmapRef = nullptr;
REALclassRef gPolygonFRef = nullptr;

void InitializePixelcoreHost() {
    ELockObject = reinterpret_cast<REALLockObjectProc>(HCallResolver("REALLockObject"));
    EUnlockObject = reinterpret_cast<REALUnlockObjectProc>(HCallResolver("REALUnlockObject"));
    EBuildString = reinterpret_cast<REALBuildStringProc>(HCallResolver("REALBuildString"));
    gHostVersion = REALGetRBVersion();
    MemoryBlockRef = nullptr;
    EMemoryBlockConstructor = nullptr;
    EMemoryBlock_OperatorConvert = nullptr;
    gRawBitmapExceptionRef = nullptr;
    gRawBitmapRef = nullptr;
    gPolygonFRef = nullptr;
}

void KeepObject(REALobject object) {
    // Does nothing for a null object or when the lock entry point was not resolved; ReleaseObject
    // follows the same rule.
    if (object != nullptr && ELockObject != nullptr) ELockObject(object);
}

void ReleaseObject(REALobject object) {
    if (object != nullptr && EUnlockObject != nullptr) EUnlockObject(object);
}
