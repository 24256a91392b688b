#include "core/pixelcore_host.h"

#include <cstdlib>
#include <cstring>

#include "glue/plugin_glue.h"

REALLockObjectProc ELockObject = nullptr;
REALUnlockObjectProc EUnlockObject = nullptr;
REALBuildStringProc EBuildString = nullptr;
double gHostVersion = 0.0;
bool gReferencePathsOnly = false;
bool gWideVectors = false;

REALclassRef MemoryBlockRef = nullptr;
REALproc EMemoryBlockConstructor = nullptr;
REALproc EMemoryBlock_OperatorConvert = nullptr;
REALclassRef gRawBitmapExceptionRef = nullptr;
REALclassRef gRawBitmapRef = nullptr;
REALclassRef gPolygonFRef = nullptr;

namespace {

// Whether the processor (and the system) can run the AVX2 kernels built in.
bool ProcessorHasWideVectors() {
#if defined(RAWBITMAP_WIDE_VECTORS) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();  // idempotent; the library may be loaded before its constructors would run it
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

void InitializePixelcoreHost() {
    ELockObject = reinterpret_cast<REALLockObjectProc>(HCallResolver("REALLockObject"));
    EUnlockObject = reinterpret_cast<REALUnlockObjectProc>(HCallResolver("REALUnlockObject"));
    EBuildString = reinterpret_cast<REALBuildStringProc>(HCallResolver("REALBuildString"));
    gHostVersion = REALGetRBVersion();
    const char* reference = std::getenv("RAWBITMAP_REFERENCE_PATHS");
    gReferencePathsOnly = reference != nullptr && std::strcmp(reference, "1") == 0;
    const char* width = std::getenv("RAWBITMAP_VECTOR_BYTES");
    gWideVectors = ProcessorHasWideVectors() && !(width != nullptr && std::strcmp(width, "16") == 0);
    MemoryBlockRef = nullptr;
    EMemoryBlockConstructor = nullptr;
    EMemoryBlock_OperatorConvert = nullptr;
    gRawBitmapExceptionRef = nullptr;
    gRawBitmapRef = nullptr;
    gPolygonFRef = nullptr;
}

void KeepObject(REALobject object) {
    if (object != nullptr && ELockObject != nullptr) ELockObject(object);
}

void ReleaseObject(REALobject object) {
    if (object != nullptr && EUnlockObject != nullptr) EUnlockObject(object);
}
