// The shared get/set pair "Threads() as Integer" through which user code
// reads and sets the deliverable's BandThreads(): one declaration list that
// each class carrying it puts among its shared methods.
#ifndef RUNTIME_BAND_THREADS_MEMBER_H
#define RUNTIME_BAND_THREADS_MEMBER_H

#include "glue/plugin_glue.h"
#include "runtime/band_crew.h"

inline RBInteger BandThreads_Get() { return BandThreads(); }
inline void BandThreads_Set(RBInteger threads) { SetBandThreads(threads); }

inline const REALmethodDefinition kBandThreadsMembers[] = {
    {AsProc(BandThreads_Get), AsProc(BandThreads_Set), "Threads() as Integer", REALconsoleSafe},
};

// Gives a class definition the pair as its shared methods.
inline void CarryBandThreads(REALclassDefinition* def) {
    def->sharedMethods = kBandThreadsMembers;
    def->sharedMethodCount = sizeof kBandThreadsMembers / sizeof kBandThreadsMembers[0];
}

#endif
