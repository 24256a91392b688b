// Delegate objects: their class, their invokers (one per delegate type),
// and user-code callables run on behalf of plugin code (delegates.cpp).
#ifndef HOST_DELEGATES_H
#define HOST_DELEGATES_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/closures.h"
#include "host/host.h"

namespace host {

class Engine;

// The invoker of one delegate type.
struct DelegateInvoker {
    const DelegateInfo* info = nullptr;
    HostClosure routine;
};

// Registers the class of delegate objects.
void RegisterDelegateClass(Engine& runtime);

// The invoker routine of a delegate object, or null.
REALproc DelegateInvokerOf(Engine& runtime, REALobject delegate);

// Runs a user-code callable that plugin code reached (a delegate or a method
// of a user class). An exception it throws becomes a raised host exception
// (RaisedException) or a pending user error (anything else), never an
// unwinding through plugin frames; the result is then empty.
std::optional<Value> RunUserCallable(Engine& runtime, const std::function<Value()>& body);

// The qualified delegate type of a delegate object; empty for anything else.
std::string DelegateTypeOf(Engine& runtime, REALobject object);

// A new delegate object of a registered delegate type that runs `callable`.
REALobject NewDelegateObject(Engine& runtime, const std::string& type,
                             std::function<Value(std::vector<Value>&)> callable);

}  // namespace host

#endif
