// The Task and CancellationToken classes of the VantorelRuntime module.
#ifndef RUNTIME_TASK_CLASS_H
#define RUNTIME_TASK_CLASS_H

#include "glue/plugin_glue.h"
#include "runtime/task_record.h"

extern REALclassDefinition TaskClass;
extern REALclassDefinition CancellationTokenClass;
extern REALmoduleDefinition VantorelRuntimeModule;

inline TaskData* TaskRecord(REALobject task) { return static_cast<TaskData*>(REALGetClassData(task, &TaskClass)); }

// Same lookup against CancellationTokenClass; EndWorkerTokens uses it to read each kept token's
// cancelled byte.
inline CancellationTokenData* CancellationTokenRecord(REALobject token) {
    return static_cast<CancellationTokenData*>(REALGetClassData(token, &CancellationTokenClass));
}

#endif
