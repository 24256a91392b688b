// The host's event loop: background tasks registered by plugins, the
// Application object with DoEvents, and the yield service. Everything runs
// on the thread that runs user code.
#include <chrono>
#include <iterator>
#include <thread>

#include "host/event_loop.h"

#include <algorithm>

#include "host/classes/host_classes.h"
#include "host/engine.h"

namespace host {

namespace {

int64_t NowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- Application -------------------------------------------------------------------

void Application_DoEvents(REALobject self, RBInteger milliseconds) {
    Engine& rt = Engine::Current();
    if (!rt.OnHostThread("DoEvents") || !rt.CheckObject(self, "Application.DoEvents")) return;
    rt.eventLoop.Turn(milliseconds);
}

// The one application object is the host's (App()); user code cannot make another.
void Application_Constructor(REALobject) {}

const REALmethodDefinition kApplicationMethods[] = {
    {AsProcHost(Application_Constructor), nullptr, "Constructor()", REALconsoleSafe | REALnotPublic},
    {AsProcHost(Application_DoEvents), nullptr, "DoEvents(milliseconds as Integer)", REALconsoleSafe},
};

REALclassDefinition ApplicationClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "Application",
    .methods = kApplicationMethods,
    .methodCount = std::size(kApplicationMethods),
    .flags = REALconsoleSafe,
};

// App() hands out the one application object with a reference for the caller.
REALobject Framework_App() {
    Engine& rt = Engine::Current();
    if (!rt.OnHostThread("App()")) return nullptr;
    REALobject& application = rt.eventLoop.application;
    if (application == nullptr) application = rt.NewObject(rt.FindClass("Application"));
    rt.Lock(application);
    return application;
}

// A framework routine that plugins look up by its declaration; `owner` is the
// class whose instance it takes first (the application's DoEvents), or null.
void AddFrameworkMethod(Engine& rt, REALproc routine, const char* declaration, ClassInfo* owner) {
    auto m = std::make_unique<MethodInfo>();
    m->text = declaration;
    m->function = routine;
    m->flags = REALconsoleSafe;
    m->owner = owner;
    m->shared = owner == nullptr;
    m->decl = ParseDeclaration(m->text);
    rt.frameworkMethods.push_back(std::move(m));
}

}  // namespace

RBInteger EventLoop::Add(void (*routine)(void*), uint32_t period, void* data) {
    if (routine == nullptr) return -1;
    const RBInteger id = nextId_++;
    tasks_.push_back({id, routine, period, data, NowMicroseconds() + int64_t{period} * 1000});
    return id;
}

void EventLoop::Remove(RBInteger id) {
    std::erase_if(tasks_, [id](const BackgroundTask& t) { return t.id == id; });
}

void EventLoop::RunOnce() {
    const int64_t now = NowMicroseconds();
    // A routine may register or unregister tasks: work on a copy of the ids.
    std::vector<RBInteger> due;
    for (const BackgroundTask& t : tasks_)
        if (t.dueMicroseconds <= now) due.push_back(t.id);
    for (RBInteger id : due) {
        auto it = std::find_if(tasks_.begin(), tasks_.end(), [id](const BackgroundTask& t) { return t.id == id; });
        if (it == tasks_.end()) continue;
        it->dueMicroseconds = now + int64_t{it->period} * 1000;
        void (*routine)(void*) = it->routine;
        void* data = it->data;
        routine(data);
    }
}

void EventLoop::Turn(int64_t milliseconds) {
    const int64_t end = NowMicroseconds() + std::max<int64_t>(milliseconds, 0) * 1000;
    do {
        RunOnce();
        if (NowMicroseconds() >= end) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    } while (NowMicroseconds() < end);
}

RBInteger RegisterBackgroundTaskService(void (*routine)(void*), uint32_t period, void* data) {
    return Engine::Current().eventLoop.Add(routine, period, data);
}

void UnregisterBackgroundTaskService(RBInteger id) { Engine::Current().eventLoop.Remove(id); }

void YieldToHostService() {
    Engine::Current().eventLoop.RunOnce();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void RegisterEventLoopClasses(Engine& runtime) {
    runtime.RegisterClass(&ApplicationClass, nullptr);
    AddFrameworkMethod(runtime, AsProcHost(Framework_App), "App() as Application", nullptr);
    // The application's own method: callers pass the application object first.
    AddFrameworkMethod(runtime, AsProcHost(Application_DoEvents), "DoEvents(milliseconds as Integer)",
                       runtime.FindClass("Application"));
}

}  // namespace host
