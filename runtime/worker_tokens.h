// The cancellation tokens a running worker may read. While a task's worker
// runs, the token record it was given, and any token set on the task since,
// stay alive: a token replaced or cleared during the run is kept here, with
// its reference, until the task completes on the host's thread. Completion
// then asks whether any token the work could have read was cancelled, so
// that a run stopped by a token that is no longer set still says Aborted.
// Only the host's thread calls these.
#ifndef RUNTIME_WORKER_TOKENS_H
#define RUNTIME_WORKER_TOKENS_H

#include "glue/plugin_api.h"
#include "runtime/task_record.h"

// A worker is about to start for `task`.
void BeginWorkerTokens(const TaskData* task);

// `token` (one reference) is being replaced on `task`. True when the task's
// worker is running and the token is now kept until it completes; false when
// no worker runs and the caller releases it at once.
bool KeepTokenForWorker(const TaskData* task, REALobject token);

// The worker of `task` has finished: releases the tokens kept for it and
// answers whether any of them is cancelled.
bool EndWorkerTokens(const TaskData* task);

#endif
