// CancellationToken: a one-way cancel flag, read by running work through the
// token reporter.
#include <iterator>

#include "runtime/task_class.h"
#include "runtime/task_flags.h"

namespace {

// Stores 1 with relaxed ordering and never clears it; TokenReporter and the task's TokenCancelled
// read this flag.
void CancellationToken_Cancel(REALobject self) { StoreRelaxed<uint8_t>(CancellationTokenRecord(self)->cancelled, 1); }

const REALmethodDefinition kMethods[] = {
    {AsProc(CancellationToken_Cancel), nullptr, "Cancel()", REALconsoleSafe},
};

}  // namespace

// dataSize reserves a CancellationTokenData in each instance, the record a task publishes as
// tokenRecord.
REALclassDefinition CancellationTokenClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "CancellationToken",
    .dataSize = sizeof(CancellationTokenData),
    .methods = kMethods,
    .methodCount = std::size(kMethods),
    .flags = REALconsoleSafe,
};

REALclassDefinition* const kRuntimeClasses[] = {&TaskClass, &CancellationTokenClass};

// Registers Task and CancellationToken together under one module name.
REALmoduleDefinition VantorelRuntimeModule = {
    .version = kREALPluginInterfaceVersion,
    .name = "VantorelRuntime",
    .classes = kRuntimeClasses,
    .classCount = std::size(kRuntimeClasses),
    .flags = REALconsoleSafe,
};
