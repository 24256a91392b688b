// The host's event loop: background tasks that plugins register, run on the
// thread that runs user code, and the Application object with DoEvents.
#ifndef HOST_EVENT_LOOP_H
#define HOST_EVENT_LOOP_H

#include <cstdint>
#include <vector>

#include "glue/plugin_api.h"

namespace host {

class Engine;

class EventLoop {
public:
    // Adds a routine that runs every `period` milliseconds with `data`;
    // answers its id, or -1 for no routine.
    RBInteger Add(void (*routine)(void*), uint32_t period, void* data);
    void Remove(RBInteger id);
    // Runs every background task that is due, once.
    void RunOnce();
    // Keeps the loop turning for the given time.
    void Turn(int64_t milliseconds);
    size_t TaskCount() const { return tasks_.size(); }

    // The application object of "App() as Application", held by the host.
    REALobject application = nullptr;

private:
    struct BackgroundTask {
        RBInteger id;
        void (*routine)(void*);
        uint32_t period;
        void* data;
        int64_t dueMicroseconds;
    };
    std::vector<BackgroundTask> tasks_;
    RBInteger nextId_ = 1;
};

// Registers Application, App() and DoEvents, and the services of the event loop.
void RegisterEventLoopClasses(Engine& runtime);

// Event-loop services.
RBInteger RegisterBackgroundTaskService(void (*routine)(void*), uint32_t period, void* data);
void UnregisterBackgroundTaskService(RBInteger id);
void YieldToHostService();

}  // namespace host

#endif
