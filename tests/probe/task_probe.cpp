// A test-only deliverable that creates tasks the way a converter does: the
// Task class found by name, its record filled through the plugin-data
// accessor. Its work counts steps, reports progress, honours cancellation and
// can be held at a gate so tests control when it ends.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>

#include "glue/plugin_glue.h"
#include "runtime/task_record.h"

namespace {

// Goes up in NewTask once a task has taken its CountingWork and down in CompleteCounting when that
// work is deleted. Its value is the number of work records still held by tasks whose completion
// has not run.
std::atomic<int64_t> gLiveUserData{0};
// Counts calls of CompleteCounting. This includes tasks whose work never ran, so it can be larger
// than the work-run count.
std::atomic<int64_t> gCompletions{0};
// Counts entries into CountSteps. The increment happens before the gate wait, so a task held at a
// closed gate is already counted.
std::atomic<int64_t> gWorkRuns{0};
// Starts open so that work runs at once. SetGate(false) holds every later CountSteps before its
// first step until the gate reopens or ten seconds pass.
std::atomic<bool> gGateOpen{true};

// The user data each task carries. It is allocated by the Probe_Make functions, owned by the task
// once NewTask succeeds, and deleted only in CompleteCounting.
struct CountingWork {
    int64_t steps;
    int64_t stepMicroseconds;
    // This is the result kind that CompleteCounting switches on. It is narrowed to uint8_t by
    // Probe_MakeTask, and any value with no case of its own falls to the integer default.
    uint8_t kind;
    // Only CountSteps sets this. While it stays false, CompleteCounting leaves the record's result
    // fields as they were and just frees the work.
    bool ran = false;
    // Steps finished. After a cancel it is the step whose report asked to stop: 10 steps cancelled
    // at the third report leave 3.
    int64_t counted = 0;
};

// Waits at the gate (at most ten seconds), then counts, reporting each step.
int64_t CountSteps(REALobject, void* userData, void* progressObject, TaskProgressProc progress) {
    auto* work = static_cast<CountingWork*>(userData);
    work->ran = true;
    gWorkRuns.fetch_add(1);
    // The deadline is taken once, before waiting. A gate left closed by a failing test therefore
    // delays the worker by ten seconds at most, and then the counting goes ahead anyway.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gGateOpen.load() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int64_t i = 0; i < work->steps; ++i) {
        // The sleep comes before each step, so a test can make the work slow enough to cancel it
        // or watch its progress.
        if (work->stepMicroseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(work->stepMicroseconds));
        // counted is updated before the report, so a step whose report asks to cancel is still
        // counted.
        work->counted = i + 1;
        if (progress != nullptr) {
            RBBoolean cancel = 0;
            // The host's progress routine gets the progress object, the steps done and the total.
            // cancel starts at 0, and any nonzero value written back ends the loop.
            progress(progressObject, uint64_t(i + 1), uint64_t(work->steps), 7, &cancel);
            if (cancel) break;
        }
    }
    // This equals steps unless the work was cancelled. A steps value of 0 or less skips the loop
    // and gives 0.
    return work->counted;
}

// Runs once on the host's thread: stores the outcome by kind, frees the user data.
void CompleteCounting(TaskData* task, void* userData) {
    auto* work = static_cast<CountingWork*>(userData);
    // A task that never ran its work keeps the result fields it had. Only its user data is
    // released below.
    if (work->ran) {
        task->resultKind = work->kind;
        switch (work->kind) {
            // Builds a MemoryBlock of counted bytes, so 5 steps give a 5-byte block. The object
            // pointer is stored in the integer result field.
            case kTaskResultObject: {
                REALobject block = REALnewInstanceWithClass(REALGetClassRef("MemoryBlock"));
                auto constructor = reinterpret_cast<void (*)(REALobject, RBInteger)>(
                    REALLoadObjectMethod(block, "Constructor(bytes as Integer)"));
                // If the constructor cannot be found, the block is still returned, just without
                // that constructor having been called.
                if (constructor != nullptr) constructor(block, work->counted);
                task->result = static_cast<int64_t>(reinterpret_cast<intptr_t>(block));
                break;
            }
            case kTaskResultString: {
                char text[64];
                // For example, 5 steps give "counted 5" with length 9. The longest count fits the
                // 64-byte buffer many times over.
                int length = std::snprintf(text, sizeof text, "counted %lld", static_cast<long long>(work->counted));
                task->result = static_cast<int64_t>(
                    reinterpret_cast<intptr_t>(REALBuildStringWithEncoding(text, size_t(length), kREALEncodingUTF8)));
                break;
            }
            // The result is true for an even count: 4 gives true and 5 gives false.
            case kTaskResultBoolean: task->result = work->counted % 2 == 0; break;
            // Only this kind writes doubleResult instead of result. For example, 5 steps give 2.5.
            case kTaskResultDouble: task->doubleResult = static_cast<double>(work->counted) / 2.0; break;
            default: task->result = work->counted; break;
        }
    }
    // The work is freed whether or not it ran, so each completion releases exactly one
    // CountingWork.
    delete work;
    gLiveUserData.fetch_sub(1);
    gCompletions.fetch_add(1);
}

// Installed as shouldRun by Probe_MakeDecliningTask. It ignores the task and the user data, so
// every task it is given gets the same answer.
int32_t Decline(REALobject, void*) { return 2; }  // bit 0 clear

// Creates the task by class name and fills its record through the plugin-data accessor. It takes
// ownership of work: on failure the work is deleted here, otherwise CompleteCounting deletes it.
REALobject NewTask(CountingWork* work) {
    REALclassRef taskClass = REALGetClassRef("VantorelRuntime.Task");
    REALobject task = REALnewInstanceWithClass(taskClass);
    if (task == nullptr) {
        delete work;
        return nullptr;
    }
    // The record is fetched under the same class reference the instance was created from.
    auto* record = static_cast<TaskData*>(REALGetPluginData(task, taskClass));
    record->Target = nullptr;
    record->work = CountSteps;
    record->userData = work;
    record->completion = CompleteCounting;
    // The counter goes up only once creation has succeeded, so the failure path above leaves it
    // balanced.
    gLiveUserData.fetch_add(1);
    return task;
}

// kind is cast to uint8_t, so a value such as 256 becomes 0. progress may be Nil, in which case
// the record's delegate field is not touched.
REALobject Probe_MakeTask(RBInteger steps, RBInteger stepMicroseconds, RBInteger kind, REALobject progress) {
    REALobject task = NewTask(new CountingWork{steps, stepMicroseconds, static_cast<uint8_t>(kind)});
    if (task != nullptr && progress != nullptr) {
        // The delegate is locked before it is stored, so the task's record holds a reference of
        // its own to the delegate object.
        REALLockObject(progress);
        static_cast<TaskData*>(REALGetPluginData(task, REALGetClassRef("VantorelRuntime.Task")))->progressDelegate =
            progress;
    }
    return task;
}

REALobject Probe_MakeDecliningTask() {
    // Five steps of integer kind. If the runtime honours the decline, CompleteCounting sees ran
    // still false and only frees the work.
    REALobject task = NewTask(new CountingWork{5, 0, kTaskResultInteger});
    if (task != nullptr)
        static_cast<TaskData*>(REALGetPluginData(task, REALGetClassRef("VantorelRuntime.Task")))->shouldRun = Decline;
    return task;
}

RBInteger Probe_LiveUserData() { return gLiveUserData.load(); }
RBInteger Probe_Completions() { return gCompletions.load(); }
RBInteger Probe_WorkRuns() { return gWorkRuns.load(); }
// Any nonzero Boolean from the host counts as open.
void Probe_SetGate(RBBoolean open) { gGateOpen.store(open != 0); }

// These are the declarations the host parses. MakeTask's progress parameter defaults to nil, so
// user code may pass three arguments.
const REALmethodDefinition kSharedMethods[] = {
    {AsProc(Probe_MakeTask), nullptr,
     "MakeTask(steps as Integer, stepMicroseconds as Integer, kind as Integer, progress as RawBitmap.ProgressDelegate "
     "= nil) as VantorelRuntime.Task",
     REALconsoleSafe},
    {AsProc(Probe_MakeDecliningTask), nullptr, "MakeDecliningTask() as VantorelRuntime.Task", REALconsoleSafe},
    {AsProc(Probe_LiveUserData), nullptr, "LiveUserData() as Integer", REALconsoleSafe},
    {AsProc(Probe_Completions), nullptr, "Completions() as Integer", REALconsoleSafe},
    {AsProc(Probe_WorkRuns), nullptr, "WorkRuns() as Integer", REALconsoleSafe},
    {AsProc(Probe_SetGate), nullptr, "SetGate(open as Boolean)", REALconsoleSafe},
};

// The class has shared methods only; no instance of TaskProbe is ever needed.
REALclassDefinition TaskProbeClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "TaskProbe",
    .sharedMethods = kSharedMethods,
    .sharedMethodCount = std::size(kSharedMethods),
    .flags = REALconsoleSafe,
};

}  // namespace

// The one entry point, called by the host when the deliverable loads.
void PluginEntry() { REALRegisterClass(&TaskProbeClass); }
