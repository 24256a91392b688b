// Delegate objects made from C++ callables, and their invokers: one libffi
// closure per delegate type, with the C signature of the type's declaration
// (the delegate object first, then the declared arguments).
#include <iterator>

#include "host/calls.h"
#include "host/classes/host_classes.h"
#include "host/closures.h"
#include "host/delegates.h"
#include "host/engine.h"

namespace host {

struct DelegateState {
    std::string type;  // qualified delegate type name
    std::function<Value(std::vector<Value>&)> callable;
};

namespace {

struct DelegateData {
    DelegateState* state;
};

extern REALclassDefinition DelegateClass;

DelegateState* StateOf(REALobject delegate) {
    return reinterpret_cast<DelegateData*>(reinterpret_cast<char*>(delegate) + DelegateClass.dataOffset)->state;
}

void Delegate_Destroy(REALobject self) {
    auto* data = reinterpret_cast<DelegateData*>(reinterpret_cast<char*>(self) + DelegateClass.dataOffset);
    delete data->state;
    data->state = nullptr;
}

// Delegates are made by the host for user code (MakeDelegate), never with New.
void Delegate_Constructor(REALobject) {}

const REALmethodDefinition kDelegateMethods[] = {
    {AsProcHost(Delegate_Constructor), nullptr, "Constructor()", REALconsoleSafe | REALnotPublic},
};

REALclassDefinition DelegateClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "Delegate",
    .dataSize = sizeof(DelegateData),
    .destructor = Delegate_Destroy,
    .methods = kDelegateMethods,
    .methodCount = std::size(kDelegateMethods),
    .flags = REALconsoleSafe,
};

// Called through the closure: the delegate object comes first.
void InvokeDelegate(ffi_cif*, void* result, void** args, void* userData) {
    auto* invoker = static_cast<DelegateInvoker*>(userData);
    Engine& rt = Engine::Current();
    REALobject delegate = *static_cast<REALobject*>(args[0]);
    const std::string what = "the invoker of " + invoker->info->qualifiedName;
    AnswerClosure(rt, invoker->routine, result, args, what, [&](std::vector<Value>& values) -> Value {
        if (delegate == nullptr || !rt.CheckObject(delegate, what.c_str()) ||
            !SameWord(DelegateTypeOf(rt, delegate), invoker->info->qualifiedName)) {
            rt.Fault(what + " was called without a live delegate of its type");
            return Value();
        }
        return StateOf(delegate)->callable(values);
    });
}

}  // namespace

void RegisterDelegateClass(Engine& runtime) { runtime.RegisterClass(&DelegateClass, nullptr); }

std::string DelegateTypeOf(Engine& rt, REALobject object) {
    if (object == nullptr || rt.ClassOf(object) != rt.FindClass("Delegate")) return {};
    return StateOf(object)->type;
}

// The invoker of a delegate is that of its type: a delegate can only have
// been stored where its type was declared.
REALproc DelegateInvokerOf(Engine& rt, REALobject delegate) {
    if (!rt.CheckObject(delegate, "PluginGetDelegateInvoker")) return nullptr;
    const std::string type = DelegateTypeOf(rt, delegate);
    if (type.empty()) {
        if (delegate != nullptr)
            rt.Fault("PluginGetDelegateInvoker: given a " + rt.ClassOf(delegate)->name + ", not a delegate");
        return nullptr;
    }
    auto& slot = rt.delegateInvokers[Key(type)];
    if (slot == nullptr) {
        const DelegateInfo* info = rt.FindDelegate(type);
        if (info == nullptr) return nullptr;
        auto invoker = std::make_unique<DelegateInvoker>();
        invoker->info = info;
        invoker->routine.text = info->text;
        invoker->routine.decl = info->decl;
        // Types are read in the context of the class that declares the delegate.
        const ClassInfo* cls = rt.FindClass(type.substr(0, type.rfind('.')));
        if (!PrepareClosure(rt, invoker->routine, cls, cls ? cls->module : nullptr, InvokeDelegate, invoker.get()))
            return nullptr;
        slot = std::move(invoker);
    }
    return reinterpret_cast<REALproc>(slot->routine.code);
}

REALobject NewDelegateObject(Engine& rt, const std::string& type, std::function<Value(std::vector<Value>&)> callable) {
    const DelegateInfo* info = rt.FindDelegate(type);
    if (info == nullptr) throw UsageError("unknown delegate type " + type);
    REALobject delegate = rt.NewObject(rt.FindClass("Delegate"));
    reinterpret_cast<DelegateData*>(reinterpret_cast<char*>(delegate) + DelegateClass.dataOffset)->state =
        new DelegateState{info->qualifiedName, std::move(callable)};
    return delegate;
}

}  // namespace host
