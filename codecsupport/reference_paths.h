// Whether a codec takes its straightforward routines instead of its fast
// ones, read once at load: set when $RAWBITMAP_REFERENCE_PATHS is 1. Tests
// set it to compare both on the same input.
#ifndef CODECSUPPORT_REFERENCE_PATHS_H
#define CODECSUPPORT_REFERENCE_PATHS_H

extern bool gCodecReferencePaths;

// Reads the switch; the codec's PluginEntry calls it.
void ReadCodecReferencePaths();

#endif
