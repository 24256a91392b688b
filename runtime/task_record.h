// The Task record of VantorelRuntime. Deliverables that create tasks fill it
// through the host's plugin-data accessor, so its fields keep this order and
// these widths; the checks at the end guard them.
#ifndef RUNTIME_TASK_RECORD_H
#define RUNTIME_TASK_RECORD_H

#include <cstdint>

#include "glue/layout_check.h"
#include "glue/plugin_api.h"

// Kinds of the result field.
enum TaskResultKind : uint8_t {
    kTaskResultObject = 0,
    kTaskResultString = 1,
    kTaskResultBoolean = 2,
    kTaskResultInteger = 3,
    kTaskResultDouble = 4
};

// Reports progress from the work and reads back the cancel request:
// (progress object, value, total, extra info, cancel byte).
typedef void (*TaskProgressProc)(void* progressObject, uint64_t value, uint64_t total, uint64_t extraInfo,
                                 RBBoolean* cancel);

// The work: (target, user data, progress object, progress routine) -> result.
typedef int64_t (*TaskWorkProc)(REALobject target, void* userData, void* progressObject, TaskProgressProc progress);

struct TaskData;

// Runs exactly once, on the host's thread: stores the outcome and frees the user data.
typedef void (*TaskCompletionProc)(TaskData* task, void* userData);

// Bit 0 of the answer set: the work runs.
typedef int32_t (*TaskShouldRunProc)(REALobject target, void* userData);

struct TaskData {
    uint8_t resultKind;
    REALobject Target;
    TaskWorkProc work;
    void* userData;
    TaskCompletionProc completion;
    REALobject progressDelegate;
    REALproc progressInvoker;
    int64_t result;
    uint64_t progressValue;
    uint64_t progressTotal;
    uint64_t progressExtraInfo;
    REALobject progressObject;
    RBBoolean Aborted;
    uintptr_t workerThread;
    RBBoolean done;
    int32_t backgroundTaskId;
    RBBoolean started;
    REALobject completionDelegate;
    RBBoolean AsyncCompleted;
    TaskShouldRunProc shouldRun;
    uint8_t reserved;
    double doubleResult;
    REALobject cancellationToken;
    void* tokenRecord;
};

REAL_CHECK_OFFSET(TaskData, Target, 8, 4);
REAL_CHECK_OFFSET(TaskData, work, 16, 8);
REAL_CHECK_OFFSET(TaskData, userData, 24, 12);
REAL_CHECK_OFFSET(TaskData, completion, 32, 16);
REAL_CHECK_OFFSET(TaskData, progressDelegate, 40, 20);
REAL_CHECK_OFFSET(TaskData, progressInvoker, 48, 24);
REAL_CHECK_OFFSET(TaskData, result, 56, 28, 32);
REAL_CHECK_OFFSET(TaskData, progressValue, 64, 36, 40);
REAL_CHECK_OFFSET(TaskData, progressTotal, 72, 44, 48);
REAL_CHECK_OFFSET(TaskData, progressExtraInfo, 80, 52, 56);
REAL_CHECK_OFFSET(TaskData, progressObject, 88, 60, 64);
REAL_CHECK_OFFSET(TaskData, Aborted, 96, 64, 68);
REAL_CHECK_OFFSET(TaskData, workerThread, 104, 68, 72);
REAL_CHECK_OFFSET(TaskData, done, 112, 72, 76);
REAL_CHECK_OFFSET(TaskData, backgroundTaskId, 116, 76, 80);
REAL_CHECK_OFFSET(TaskData, started, 120, 80, 84);
REAL_CHECK_OFFSET(TaskData, completionDelegate, 128, 84, 88);
REAL_CHECK_OFFSET(TaskData, AsyncCompleted, 136, 88, 92);
REAL_CHECK_OFFSET(TaskData, shouldRun, 144, 92, 96);
REAL_CHECK_OFFSET(TaskData, reserved, 152, 96, 100);
REAL_CHECK_OFFSET(TaskData, doubleResult, 160, 100, 104);
REAL_CHECK_OFFSET(TaskData, cancellationToken, 168, 108, 112);
REAL_CHECK_OFFSET(TaskData, tokenRecord, 176, 112, 116);
REAL_CHECK_SIZE(TaskData, 184, 116, 120);

// The CancellationToken record: the cancelled flag.
struct CancellationTokenData {
    uint8_t cancelled;
};

#endif
