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

// Whether every operation takes its straightforward routine instead of a
// whole-row fast path: set when $RAWBITMAP_REFERENCE_PATHS is 1 at load, so
// tests can compare the two on the same input.
extern bool gReferencePathsOnly;

// Whether the fast paths may use the kernels built for wider vectors (AVX2):
// the processor has them, and $RAWBITMAP_VECTOR_BYTES was not 16 at load
// (which keeps the baseline kernels, so tests can compare both).
extern bool gWideVectors;

// Fills the three direct pointers, reads the host version and clears the caches.
void InitializePixelcoreHost();

// Keeps / releases one reference through the direct pointers.
void KeepObject(REALobject object);
void ReleaseObject(REALobject object);

#endif
