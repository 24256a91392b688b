// pixelcore's direct host pointers and lazily filled lookups, cleared by
// PluginEntry. A null cache entry is looked up again on its next use.
#ifndef CORE_PIXELCORE_HOST_H
#define CORE_PIXELCORE_HOST_H

#include "glue/plugin_api.h"

extern REALLockObjectProc ELockObject;
extern REALUnlockObjectProc EUnlockObject;
extern REALBuildStringProc EBuildString;
extern double gHostVersion;

extern REALclassRef MemoryBlockRef;
extern REALproc EMemoryBlockConstructor;
extern REALproc EMemoryBlock_OperatorConvert;
extern REALclassRef gRawBitmapExceptionRef;
extern REALclassRef gRawBitmapRef;
extern REALclassRef gPolygonFRef;

// Fills the three direct pointers, reads the host version and clears the caches.
void InitializePixelcoreHost();

// Keeps / releases one reference through the direct pointers.
void KeepObject(REALobject object);
void ReleaseObject(REALobject object);

#endif
