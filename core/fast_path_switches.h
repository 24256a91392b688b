// Which routines pixelcore's operations take, read once at load: the
// whole-row fast paths or the straightforward reference routines, and which
// vector kernels the fast paths may use. Tests set the two environment
// variables to compare every path on the same input.
#ifndef CORE_FAST_PATH_SWITCHES_H
#define CORE_FAST_PATH_SWITCHES_H

// Whether every operation takes its straightforward routine instead of a
// whole-row fast path: set when $RAWBITMAP_REFERENCE_PATHS is 1 at load.
extern bool gReferencePathsOnly;

// Whether the fast paths may use the kernels built for wider vectors (AVX2):
// the processor has them, and $RAWBITMAP_VECTOR_BYTES was not 16 at load
// (which keeps the baseline kernels).
extern bool gWideVectors;

// Reads both switches; PluginEntry calls it.
void ReadFastPathSwitches();

#endif
