/*
 * Only the exact value 1 turns the switch on; any other value, or none, leaves it off.
 */
#include "codecsupport/reference_paths.h"

#include <cstdlib>
#include <cstring>

bool gCodecReferencePaths = false;

void ReadCodecReferencePaths() {
    const char* set = std::getenv("RAWBITMAP_REFERENCE_PATHS");
    gCodecReferencePaths = set != nullptr && std::strcmp(set, "1") == 0;
}
