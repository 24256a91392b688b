#include "core/fast_path_switches.h"

#include <cstdlib>
#include <cstring>

bool gReferencePathsOnly = false;
bool gWideVectors = false;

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

bool Equals(const char* variable, const char* value) {
    const char* set = std::getenv(variable);
    return set != nullptr && std::strcmp(set, value) == 0;
}

}  // namespace

void ReadFastPathSwitches() {
    gReferencePathsOnly = Equals("RAWBITMAP_REFERENCE_PATHS", "1");
    gWideVectors = ProcessorHasWideVectors() && !Equals("RAWBITMAP_VECTOR_BYTES", "16");
}
