// Task and CancellationToken through a deliverable that creates tasks by
// class name and record, as the picture bridge does.
#include <thread>

#include "tests/host_fixture.h"

namespace {

using host::Value;

// Values for MakeTask's kind argument. The result-getter test shows which getter each one fills:
// with six steps, kString gives "counted 6", kInteger gives 6, kDouble gives 3.0 and kBoolean
// gives true, while kObject gives a MemoryBlock of Size 6 through Result.
enum Kind { kObject = 0, kString = 1, kBoolean = 2, kInteger = 3, kDouble = 4 };

// Each test reaches the probe only through TaskProbe's shared methods. SetUp records the probe's
// running counters, and TearDown checks that the live user-data count is back where it started, so
// a task that is never released fails the test that made it.
class Tasks : public HostTest {
protected:
    std::vector<std::string> Deliverables() const override { return {"pixelcore", "taskprobe"}; }

    void SetUp() override {
        HostTest::SetUp();
        // While the gate is closed it holds task work back. Opening it here means no test starts
        // with work stalled by an earlier test that closed it.
        Probe("SetGate", {true});
        // Completions() and WorkRuns() subtract these baselines, so they count only what happens
        // after SetUp.
        completionsAtStart_ = Probe("Completions").AsInteger();
        runsAtStart_ = Probe("WorkRuns").AsInteger();
        liveAtStart_ = Probe("LiveUserData").AsInteger();
    }
    void TearDown() override {
        // The gate is reopened before the check, so a test that failed while the gate was closed
        // does not leave its work held back.
        Probe("SetGate", {true});
        // Every task made by a test has completed and freed its user data.
        EXPECT_EQ(Probe("LiveUserData").AsInteger(), liveAtStart_);
        HostTest::TearDown();
    }

    // Every probe request is a call of a shared method on TaskProbe with the given arguments, e.g.
    // Probe("SetGate", {true}).
    Value Probe(const char* method, std::vector<Value> args = {}) { return H().CallShared("TaskProbe", method, args); }
    // The probe takes steps, step time, kind and progress in that order. This helper puts kind
    // second, so most tests can stop after one or two arguments.
    Value MakeTask(int steps, int kind = kInteger, int stepMicroseconds = 0, Value progress = Value::Nil()) {
        return Probe("MakeTask", {steps, stepMicroseconds, kind, progress});
    }
    // Counts since SetUp: with 7 at SetUp and 8 now, this gives 1.
    int64_t Completions() { return Probe("Completions").AsInteger() - completionsAtStart_; }
    int64_t WorkRuns() { return Probe("WorkRuns").AsInteger() - runsAtStart_; }

    int64_t completionsAtStart_ = 0, runsAtStart_ = 0, liveAtStart_ = 0;
};

// A second Run and a WaitFor on a finished task neither rerun the work nor complete it again, so
// after three calls both counters are still 1.
TEST_F(Tasks, RunWorksOnceOnTheCallersThread) {
    Value task = MakeTask(5);
    EXPECT_FALSE(task.Get("AsyncCompleted").AsBoolean());
    task.Call("Run");
    EXPECT_EQ(task.Get("IntegerResult").AsInteger(), 5);
    EXPECT_TRUE(task.Get("AsyncCompleted").AsBoolean());
    EXPECT_FALSE(task.Get("Aborted").AsBoolean());
    EXPECT_EQ(Completions(), 1);
    task.Call("Run");
    task.Call("WaitFor");
    EXPECT_EQ(WorkRuns(), 1);
    EXPECT_EQ(Completions(), 1);
    // Once the task has completed, its Target reads nil.
    EXPECT_TRUE(task.Get("Target").IsNil());
}

// For each kind only the matching getter answers with a value. Every other getter gives its empty
// value ("", false, 0 or 0.0), and Result is nil for every kind except kObject.
TEST_F(Tasks, ResultGettersAnswerOnlyTheirKind) {
    struct Case {
        Kind kind;
        bool object;
        std::string text;
        bool boolean;
        int64_t integer;
        double real;
    };
    const Case cases[] = {
        {kObject, true, "", false, 0, 0.0},  {kString, false, "counted 6", false, 0, 0.0},
        {kBoolean, false, "", true, 0, 0.0}, {kInteger, false, "", false, 6, 0.0},
        {kDouble, false, "", false, 0, 3.0},
    };
    for (const Case& c : cases) {
        // Names the case by its kind number, so a failure shows which of the five rows broke.
        SCOPED_TRACE(int(c.kind));
        Value task = MakeTask(6, c.kind);
        task.Call("Run");
        Value result = task.Get("Result");
        EXPECT_EQ(result.IsNil(), !c.object);
        if (c.object) {
            EXPECT_EQ(result.ClassName(), "MemoryBlock");
            EXPECT_EQ(result.Get("Size").AsInteger(), 6);
        }
        EXPECT_EQ(task.Get("StringResult").AsString(), c.text);
        EXPECT_EQ(task.Get("BooleanResult").AsBoolean(), c.boolean);
        EXPECT_EQ(task.Get("IntegerResult").AsInteger(), c.integer);
        EXPECT_EQ(task.Get("DoubleResult").AsDouble(), c.real);
    }
}

TEST_F(Tasks, RunAsyncCompletesThroughTheHostPollAndKeepsTheTaskAlive) {
    // The gate is closed so the work cannot finish before the checks of the not-yet-completed
    // state and of the background count.
    Probe("SetGate", {false});
    int calls = 0;
    // Declared outside the block so the delegate can hand the task back after user code has
    // dropped its own reference.
    Value seen;
    {
        Value onComplete =
            H().MakeDelegate("VantorelRuntime.Task.TaskCompletedDelegate", [&](std::vector<Value>& args) {
                ++calls;
                seen = args.at(0);
                EXPECT_TRUE(seen.Get("AsyncCompleted").AsBoolean());
                return Value();
            });
        Value task = MakeTask(3, kInteger, 100);
        task.Call("RunAsync", {onComplete});
        EXPECT_FALSE(task.Get("AsyncCompleted").AsBoolean());
        EXPECT_EQ(H().BackgroundTaskCount(), 1);
        task.Call("RunAsync", {onComplete});  // a second start does nothing
        EXPECT_EQ(H().BackgroundTaskCount(), 1);
    }
    // User code holds no reference now; the running task keeps itself alive.
    const int64_t liveWhileRunning = H().Counts().liveObjects;
    EXPECT_GE(liveWhileRunning, 2);  // the task and its completion delegate
    Probe("SetGate", {true});
    // RunUntil keeps the host handling events until the delegate has run once. The completion only
    // arrives through this event handling.
    ASSERT_TRUE(H().RunUntil([&] { return calls == 1; }));
    EXPECT_EQ(seen.Get("IntegerResult").AsInteger(), 3);
    EXPECT_EQ(H().BackgroundTaskCount(), 0);
    EXPECT_EQ(Completions(), 1);
    // Dropping the last user reference lets the finished task be freed.
    seen = Value();
    // Thirty more rounds of events show that the delegate is not called a second time and that
    // every object, the task included, has been freed.
    H().DoEvents(30);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(H().Counts().liveObjects, 0);
}

// A nil delegate is allowed and the task still completes, so the test polls AsyncCompleted instead
// of waiting for a call.
TEST_F(Tasks, RunAsyncWithoutDelegateStillCompletes) {
    Value task = MakeTask(4, kString);
    task.Call("RunAsync", {Value::Nil()});
    ASSERT_TRUE(H().RunUntil([&] { return task.Get("AsyncCompleted").AsBoolean(); }));
    EXPECT_EQ(task.Get("StringResult").AsString(), "counted 4");
    EXPECT_EQ(Completions(), 1);
}

TEST_F(Tasks, WaitForKeepsTheHostResponsive) {
    // Runs once with WaitFor's argument false and once with true. Each pass starts one background
    // task and one waited task.
    for (bool isInThread : {false, true}) {
        SCOPED_TRACE(isInThread ? "in a thread" : "main");
        // A background task started first completes while the second is waited for.
        Probe("SetGate", {true});
        int backgroundDone = 0;
        Value onComplete = H().MakeDelegate("VantorelRuntime.Task.TaskCompletedDelegate", [&](std::vector<Value>&) {
            ++backgroundDone;
            return Value();
        });
        Value background = MakeTask(1);
        background.Call("RunAsync", {onComplete});
        // Twenty steps of 3000 microseconds keep WaitFor busy for at least 60 milliseconds. That
        // is long enough for the background task's completion to arrive during the wait.
        Value waited = MakeTask(20, kInteger, 3000);
        waited.Call("WaitFor", {isInThread});
        EXPECT_TRUE(waited.Get("AsyncCompleted").AsBoolean());
        EXPECT_EQ(waited.Get("IntegerResult").AsInteger(), 20);
        // Exactly one background completion per pass shows that host events were handled while
        // WaitFor was still waiting.
        EXPECT_EQ(backgroundDone, 1);
    }
    // Two tasks in each of two passes give 4 work runs and 4 completions.
    EXPECT_EQ(WorkRuns(), 4);
    EXPECT_EQ(Completions(), 4);
}

TEST_F(Tasks, ProgressReachesTheDelegateOnTheHostThread) {
    struct Mode {
        const char* name;
        std::function<void(Value&)> run;
    };
    const Mode modes[] = {
        {"Run", [](Value& t) { t.Call("Run"); }},
        {"WaitFor", [](Value& t) { t.Call("WaitFor"); }},
        {"RunAsync",
         [this](Value& t) {
             t.Call("RunAsync", {Value::Nil()});
             // An ASSERT inside this lambda only returns from the lambda. A timeout here fails the
             // case, but the loop still goes on to the checks below.
             ASSERT_TRUE(H().RunUntil([&] { return t.Get("AsyncCompleted").AsBoolean(); }));
         }},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        // The test body runs on the host thread, so every progress call must report this same id.
        const std::thread::id hostThread = std::this_thread::get_id();
        uint64_t last = 0, total = 0, extra = 0;
        bool wrongThread = false;
        Value progress = H().MakeDelegate("RawBitmap.ProgressDelegate", [&](std::vector<Value>& args) {
            wrongThread |= std::this_thread::get_id() != hostThread;
            // The arguments are value, total and extra. Each report overwrites the last, so after
            // ten steps value and total are both 10.
            last = uint64_t(args[0].AsInteger());
            total = uint64_t(args[1].AsInteger());
            extra = uint64_t(args[2].AsInteger());
            return Value();
        });
        // Ten steps of 2000 microseconds, so the delegate sees several reports in every mode.
        Value task = MakeTask(10, kInteger, 2000, progress);
        mode.run(task);
        EXPECT_FALSE(wrongThread);
        EXPECT_EQ(last, 10u);
        EXPECT_EQ(total, 10u);
        EXPECT_EQ(extra, 7u);
        EXPECT_FALSE(task.Get("Aborted").AsBoolean());
    }
}

// The delegate sets its fourth, ByRef argument to true once the reported value reaches 3. With
// 1000 steps the work then stops far short, which shows as Aborted and a result below 1000.
TEST_F(Tasks, ADelegateThatCancelsAbortsTheWork) {
    for (const char* mode : {"Run", "WaitFor"}) {
        SCOPED_TRACE(mode);
        Value progress = H().MakeDelegate("RawBitmap.ProgressDelegate", [&](std::vector<Value>& args) {
            if (args[0].AsInteger() >= 3) args[3] = Value(true);
            return Value();
        });
        // At 1000 microseconds a step, all 1000 steps would take at least a second, so the abort
        // also keeps the test short.
        Value task = MakeTask(1000, kInteger, 1000, progress);
        task.Call(mode);
        EXPECT_TRUE(task.Get("Aborted").AsBoolean());
        EXPECT_LT(task.Get("IntegerResult").AsInteger(), 1000);
    }
}

TEST_F(Tasks, ACancelledTokenAbortsBeforeTheWorkStarts) {
    // A fresh token, cancelled before any task sees it.
    Value token = H().New("VantorelRuntime.CancellationToken");
    token.Call("Cancel");
    Value task = MakeTask(50);
    task.Call("SetCancellationToken", {token});
    task.Call("Run");
    EXPECT_TRUE(task.Get("Aborted").AsBoolean());
    EXPECT_EQ(task.Get("IntegerResult").AsInteger(), 1);  // the token reporter stops it after one step

    // This token is cancelled only after the work is running, with twenty rounds of host events in
    // between.
    Value later = H().New("VantorelRuntime.CancellationToken");
    Value running = MakeTask(2000, kInteger, 1000);
    running.Call("SetCancellationToken", {later});
    running.Call("RunAsync", {Value::Nil()});
    H().DoEvents(20);
    later.Call("Cancel");
    ASSERT_TRUE(H().RunUntil([&] { return running.Get("AsyncCompleted").AsBoolean(); }));
    EXPECT_TRUE(running.Get("Aborted").AsBoolean());
    EXPECT_LT(running.Get("IntegerResult").AsInteger(), 2000);

    // Setting a nil token after a cancelled one removes it, so this run is not aborted.
    Value cleared = MakeTask(3);
    cleared.Call("SetCancellationToken", {token});
    cleared.Call("SetCancellationToken", {Value::Nil()});
    cleared.Call("Run");
    EXPECT_FALSE(cleared.Get("Aborted").AsBoolean());
}

// The probe's declining task never runs its work in any mode, yet each one still counts one
// completion. Only WaitFor leaves AsyncCompleted true, and RunAsync starts no background task.
TEST_F(Tasks, ADecliningShouldRunRoutineSkipsTheWork) {
    for (const char* mode : {"Run", "RunAsync", "WaitFor"}) {
        SCOPED_TRACE(mode);
        Value task = Probe("MakeDecliningTask");
        if (std::string(mode) == "RunAsync")
            task.Call(mode, {Value::Nil()});
        else
            task.Call(mode);
        EXPECT_EQ(task.Get("IntegerResult").AsInteger(), 0);
        EXPECT_TRUE(task.Get("Result").IsNil());
        EXPECT_EQ(task.Get("AsyncCompleted").AsBoolean(), std::string(mode) == "WaitFor");
        EXPECT_EQ(H().BackgroundTaskCount(), 0);
    }
    EXPECT_EQ(WorkRuns(), 0);
    EXPECT_EQ(Completions(), 3);
}

// A task released without being run still counts one completion, with no work run. TearDown then
// confirms that its user data was freed.
TEST_F(Tasks, ATaskDroppedUnrunFreesItsUserData) {
    { Value task = MakeTask(3); }
    EXPECT_EQ(Completions(), 1);
    EXPECT_EQ(WorkRuns(), 0);
}

// A New of Task from user code raises UsageError in the host.
TEST_F(Tasks, UserCodeCannotCreateATask) { EXPECT_THROW(H().New("VantorelRuntime.Task"), host::UsageError); }

TEST_F(Tasks, ManyTasksReleasedWhileTheirWorkersRun) {
    Probe("SetGate", {false});
    // Sixteen tasks cycle through all five kinds (i % 5). Each temporary is released the moment
    // RunAsync returns, and the closed gate keeps every worker from finishing before all sixteen
    // are released.
    for (int i = 0; i < 16; ++i) MakeTask(5, i % 5, 50).Call("RunAsync", {Value::Nil()});
    Probe("SetGate", {true});
    // All sixteen must complete and then every background task must end, with no user reference
    // left to any task.
    ASSERT_TRUE(H().RunUntil([&] { return Completions() == 16; }));
    ASSERT_TRUE(H().RunUntil([&] { return H().BackgroundTaskCount() == 0; }));
}

}  // namespace
