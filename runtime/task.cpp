// Task: one unit of work, run on the caller's thread (Run), on a detached
// worker thread while the caller keeps the host responsive (WaitFor), or in
// the background with completion delivered by a host background task
// (RunAsync). Every member runs on the host's thread; the worker runs only
// the work routine and the progress reporter.
#include <chrono>
#include <cstring>
#include <iterator>
#include <system_error>
#include <thread>

#include "runtime/task_class.h"
#include "runtime/task_flags.h"
#include "runtime/worker_tokens.h"

namespace {

constexpr uint32_t kSafe = REALconsoleSafe;
constexpr uint32_t kPollPeriod = 10;
constexpr RBInteger kWaitSliceMilliseconds = 20;

typedef void (*ProgressInvoker)(REALobject delegate, uint64_t value, uint64_t total, uint64_t extraInfo,
                                RBBoolean* cancel);
typedef void (*CompletedInvoker)(REALobject delegate, REALobject task);

// ---- progress reporters ----------------------------------------------------------------

// On the worker thread: keeps the latest progress in the record and answers
// the task's Aborted flag. Its only host call is the local class-data lookup.
void NativeThreadReporter(void* taskObject, uint64_t value, uint64_t total, uint64_t extraInfo, RBBoolean* cancel) {
    TaskData* task = TaskRecord(static_cast<REALobject>(taskObject));
    StoreRelaxed(task->progressValue, value);
    StoreRelaxed(task->progressTotal, total);
    StoreRelaxed(task->progressExtraInfo, extraInfo);
    if (cancel != nullptr) *cancel = LoadRelaxed(task->Aborted);
}

// On the host's thread (Run): hands the progress straight to the delegate and
// keeps its cancel answer in Aborted, so a cancelled run reports itself.
void DelegateReporter(void* taskObject, uint64_t value, uint64_t total, uint64_t extraInfo, RBBoolean* cancel) {
    TaskData* task = TaskRecord(static_cast<REALobject>(taskObject));
    auto invoker = reinterpret_cast<ProgressInvoker>(task->progressInvoker);
    RBBoolean answer = LoadRelaxed(task->Aborted);
    if (invoker != nullptr) invoker(task->progressDelegate, value, total, extraInfo, &answer);
    if (answer) StoreRelaxed<RBBoolean>(task->Aborted, 1);
    if (cancel != nullptr) *cancel = answer;
}

// Answers the token's cancelled flag; the progress values are ignored.
void TokenReporter(void* tokenRecord, uint64_t, uint64_t, uint64_t, RBBoolean* cancel) {
    if (cancel != nullptr) *cancel = LoadRelaxed(static_cast<CancellationTokenData*>(tokenRecord)->cancelled);
}

void ChooseProgressPair(REALobject self, TaskData* task, bool onWorker, void** object, TaskProgressProc* routine) {
    if (task->progressDelegate != nullptr) {
        if (onWorker) {
            *object = task->progressObject;
            *routine = NativeThreadReporter;
        } else {
            task->progressInvoker = REALGetDelegateInvoker(task->progressDelegate);
            *object = self;
            *routine = DelegateReporter;
        }
    } else if (void* token = LoadAcquire(task->tokenRecord); token != nullptr) {
        *object = token;
        *routine = TokenReporter;
    } else {
        *object = onWorker ? task->progressObject : nullptr;
        *routine = nullptr;
    }
}

bool TokenCancelled(TaskData* task) {
    return task->tokenRecord != nullptr &&
           LoadRelaxed(static_cast<CancellationTokenData*>(task->tokenRecord)->cancelled);
}

// Ends a worker's run on the host's thread: Aborted says whether any token
// the work could have read was cancelled, the one set now or one replaced
// while it ran (those are released here, no longer read by anyone).
void SettleWorkerTokens(TaskData* task) {
    const bool replacedCancelled = EndWorkerTokens(task);
    if (replacedCancelled || TokenCancelled(task)) StoreRelaxed<RBBoolean>(task->Aborted, 1);
}

bool WorkShouldRun(TaskData* task) {
    return task->shouldRun == nullptr || (task->shouldRun(task->Target, task->userData) & 1);
}

void RunCompletion(TaskData* task) {
    if (task->completion != nullptr) task->completion(task, task->userData);
}

// Shows the latest progress to the delegate on the host's thread; its cancel
// argument becomes Aborted.
void ReportProgressToDelegate(TaskData* task) {
    auto invoker = reinterpret_cast<ProgressInvoker>(task->progressInvoker);
    if (task->progressDelegate == nullptr || invoker == nullptr) return;
    RBBoolean cancel = LoadRelaxed(task->Aborted);
    invoker(task->progressDelegate, LoadRelaxed(task->progressValue), LoadRelaxed(task->progressTotal),
            LoadRelaxed(task->progressExtraInfo), &cancel);
    StoreRelaxed(task->Aborted, static_cast<RBBoolean>(cancel != 0));
}

// ---- the worker ---------------------------------------------------------------------------

// Runs the work and hands the result over: the result is stored before done
// is released, and nothing of the task is touched after that.
void* TaskWorker(void* taskObject) {
    TaskData* task = TaskRecord(static_cast<REALobject>(taskObject));
    void* progressObject = nullptr;
    TaskProgressProc progress = nullptr;
    ChooseProgressPair(static_cast<REALobject>(taskObject), task, true, &progressObject, &progress);
    task->result = task->work(task->Target, task->userData, progressObject, progress);
    StoreRelease<RBBoolean>(task->done, 1);
    return nullptr;
}

// Starts the worker detached. A host that cannot start a thread gets the
// work run right here; the caller then sees it done at once. From here until
// completion a replaced token is kept alive for the worker.
void StartWorker(REALobject self, TaskData* task) {
    BeginWorkerTokens(task);
    try {
        std::thread worker([self] { TaskWorker(self); });
        const auto handle = worker.native_handle();
        std::memcpy(&task->workerThread, &handle, std::min(sizeof handle, sizeof task->workerThread));
        worker.detach();
    } catch (const std::system_error&) {
        TaskWorker(self);
    }
}

// Fetches the progress delegate's invoker and points the worker's reporter at the task.
void PrepareProgress(REALobject self, TaskData* task) {
    task->progressObject = nullptr;
    if (task->progressDelegate != nullptr) {
        task->progressInvoker = REALGetDelegateInvoker(task->progressDelegate);
        task->progressObject = self;
    }
}

// ---- background completion ------------------------------------------------------------

void FinishAsync(REALobject self, TaskData* task) {
    RunCompletion(task);
    task->AsyncCompleted = 1;
    SettleWorkerTokens(task);
    if (task->completionDelegate != nullptr) {
        if (auto invoker = reinterpret_cast<CompletedInvoker>(REALGetDelegateInvoker(task->completionDelegate)))
            invoker(task->completionDelegate, self);
    }
    REALUnlockObject(self);  // the task may be gone after this
}

void TaskPoll(void* data) {
    auto self = static_cast<REALobject>(data);
    TaskData* task = TaskRecord(self);
    // Done is read first: once it is seen, the worker's last progress is too,
    // and the delegate hears it before completion.
    const bool finished = LoadAcquire(task->done) != 0;
    ReportProgressToDelegate(task);
    if (!finished || task->backgroundTaskId == -1) return;
    REALUnregisterBackgroundTask(task->backgroundTaskId);
    task->backgroundTaskId = -1;
    FinishAsync(self, task);
}

// ---- members ------------------------------------------------------------------------------

void Task_Initialize(REALobject self) {
    TaskData* task = TaskRecord(self);
    *task = TaskData{};
    task->reserved = 1;
}

// A task never started still completes here, so its creator's user data is freed.
void Task_Destroy(REALobject self) {
    TaskData* task = TaskRecord(self);
    if (!task->started) RunCompletion(task);
    EndWorkerTokens(task);  // none are kept once a run has completed
    if (task->Target != nullptr) REALUnlockObject(task->Target);
    if (task->progressDelegate != nullptr) REALUnlockObject(task->progressDelegate);
    if (task->resultKind == kTaskResultObject && task->result != 0)
        REALUnlockObject(reinterpret_cast<REALobject>(static_cast<intptr_t>(task->result)));
    if (task->resultKind == kTaskResultString && task->result != 0)
        REALUnlockString(reinterpret_cast<REALstring>(static_cast<intptr_t>(task->result)));
    if (task->cancellationToken != nullptr) REALUnlockObject(task->cancellationToken);
    if (task->completionDelegate != nullptr) REALUnlockObject(task->completionDelegate);
    *task = TaskData{};
}

void Task_Constructor(REALobject) {}

void Task_Run(REALobject self) {
    TaskData* task = TaskRecord(self);
    if (task->started) {
        task->AsyncCompleted = 1;
        return;
    }
    task->started = 1;
    void* progressObject = nullptr;
    TaskProgressProc progress = nullptr;
    ChooseProgressPair(self, task, false, &progressObject, &progress);
    if (WorkShouldRun(task)) {
        task->result = task->work(task->Target, task->userData, progressObject, progress);
        if (TokenCancelled(task)) StoreRelaxed<RBBoolean>(task->Aborted, 1);
        task->AsyncCompleted = 1;
    }
    RunCompletion(task);
}

void Task_RunAsync(REALobject self, REALobject onComplete) {
    TaskData* task = TaskRecord(self);
    if (task->started) return;
    task->started = 1;
    if (onComplete != nullptr) {
        REALLockObject(onComplete);
        task->completionDelegate = onComplete;
    }
    PrepareProgress(self, task);
    if (!WorkShouldRun(task)) return RunCompletion(task);

    REALLockObject(self);  // lives until the poll has completed it
    StartWorker(self, task);
    task->backgroundTaskId = static_cast<int32_t>(REALRegisterBackgroundTask(TaskPoll, kPollPeriod, self));
    if (task->backgroundTaskId == -1) {
        // No background tasks on this host: wait for the worker and complete now.
        while (!LoadAcquire(task->done)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        FinishAsync(self, task);
    }
}

void Task_WaitFor(REALobject self, RBBoolean isInThread) {
    TaskData* task = TaskRecord(self);
    if (task->started) {
        task->AsyncCompleted = 1;
        return;
    }
    task->started = 1;
    PrepareProgress(self, task);
    if (!WorkShouldRun(task)) {
        RunCompletion(task);
        task->AsyncCompleted = 1;
        return;
    }
    REALLockObject(self);
    StartWorker(self, task);

    auto app = reinterpret_cast<REALobject (*)()>(REALLoadFrameworkMethod("App() as Application"));
    auto doEvents =
        reinterpret_cast<void (*)(REALobject, RBInteger)>(REALLoadFrameworkMethod("DoEvents(milliseconds as Integer)"));
    REALobject application = app != nullptr ? app() : nullptr;
    while (!LoadAcquire(task->done)) {
        if (!isInThread && application != nullptr && doEvents != nullptr) {
            doEvents(application, kWaitSliceMilliseconds);
        } else {
            REALYieldToRB();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!LoadRelaxed(task->Aborted)) ReportProgressToDelegate(task);
    }
    if (!LoadRelaxed(task->Aborted)) ReportProgressToDelegate(task);
    if (application != nullptr) REALUnlockObject(application);

    SettleWorkerTokens(task);
    task->AsyncCompleted = 1;
    RunCompletion(task);
    REALUnlockObject(self);
}

// While a worker runs, the token it may be reading is not released here but
// kept until the run completes (worker_tokens.h); the new record is
// published whole, so the worker sees either token, never a freed one.
void Task_SetCancellationToken(REALobject self, REALobject token) {
    TaskData* task = TaskRecord(self);
    REALobject previous = task->cancellationToken;
    void* record = nullptr;
    if (token != nullptr) {
        REALLockObject(token);
        record = CancellationTokenRecord(token);
    }
    task->cancellationToken = token;
    StoreRelease(task->tokenRecord, record);
    if (previous != nullptr && !KeepTokenForWorker(task, previous)) REALUnlockObject(previous);
}

// ---- result getters ------------------------------------------------------------------------

REALobject Task_Result(REALobject self, intptr_t) {
    TaskData* task = TaskRecord(self);
    if (task->resultKind != kTaskResultObject || task->result == 0) return nullptr;
    auto result = reinterpret_cast<REALobject>(static_cast<intptr_t>(task->result));
    REALLockObject(result);
    return result;
}

REALstring Task_StringResult(REALobject self, intptr_t) {
    TaskData* task = TaskRecord(self);
    if (task->resultKind != kTaskResultString || task->result == 0) return nullptr;
    auto result = reinterpret_cast<REALstring>(static_cast<intptr_t>(task->result));
    REALLockString(result);
    return result;
}

RBInteger Task_IntegerResult(REALobject self, intptr_t) {
    TaskData* task = TaskRecord(self);
    return task->resultKind == kTaskResultInteger ? task->result : 0;
}

RBBoolean Task_BooleanResult(REALobject self, intptr_t) {
    TaskData* task = TaskRecord(self);
    return task->resultKind == kTaskResultBoolean ? static_cast<RBBoolean>((task->result & 0xFF) != 0) : 0;
}

double Task_DoubleResult(REALobject self, intptr_t) {
    TaskData* task = TaskRecord(self);
    return task->resultKind == kTaskResultDouble ? task->doubleResult : 0.0;
}

const REALproperty kProperties[] = {
    {"Result", "Object", kSafe, AsProc(Task_Result), nullptr, 0},
    {"StringResult", "String", kSafe, AsProc(Task_StringResult), nullptr, 0},
    {"IntegerResult", "Integer", kSafe, AsProc(Task_IntegerResult), nullptr, 0},
    {"BooleanResult", "Boolean", kSafe, AsProc(Task_BooleanResult), nullptr, 0},
    {"DoubleResult", "Double", kSafe, AsProc(Task_DoubleResult), nullptr, 0},
    {"Aborted", "Boolean", kSafe, REALstandardGetter, nullptr, offsetof(TaskData, Aborted)},
    {"AsyncCompleted", "Boolean", kSafe, REALstandardGetter, nullptr, offsetof(TaskData, AsyncCompleted)},
    {"Target", "Object", kSafe, REALstandardGetter, nullptr, offsetof(TaskData, Target)},
};

const REALmethodDefinition kMethods[] = {
    {AsProc(Task_Constructor), nullptr, "Constructor()", REALconsoleSafe | REALnotPublic},
    {AsProc(Task_Run), nullptr, "Run()", kSafe},
    {AsProc(Task_RunAsync), nullptr, "RunAsync(onComplete as VantorelRuntime.Task.TaskCompletedDelegate)", kSafe},
    {AsProc(Task_WaitFor), nullptr, "WaitFor(isInThread as Boolean = false)", kSafe},
    {AsProc(Task_SetCancellationToken), nullptr, "SetCancellationToken(token as VantorelRuntime.CancellationToken)",
     kSafe},
};

const REALdelegateDefinition kDelegates[] = {
    {"TaskCompletedDelegate(taskInstance as VantorelRuntime.Task)", kSafe},
};

}  // namespace

REALclassDefinition TaskClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "Task",
    .dataSize = sizeof(TaskData),
    .initializer = Task_Initialize,
    .destructor = Task_Destroy,
    .properties = kProperties,
    .propertyCount = std::size(kProperties),
    .methods = kMethods,
    .methodCount = std::size(kMethods),
    .delegates = kDelegates,
    .delegateCount = std::size(kDelegates),
    .flags = REALconsoleSafe,
};
