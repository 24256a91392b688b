// Delegate objects made from C++ callables, and their invokers: one libffi
// closure per delegate type, with the C signature of the type's declaration
// (the delegate object first, then the declared arguments).
#include <iterator>

#include "host/calls.h"
#include "host/runtime.h"

namespace host {

struct DelegateState {
    std::string type;  // qualified delegate type name
    std::function<Value(std::vector<Value>&)> callable;
};

DelegateInvoker::~DelegateInvoker() {
    if (closure != nullptr) ffi_closure_free(closure);
}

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

REALclassDefinition DelegateClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "Delegate",
    .dataSize = sizeof(DelegateData),
    .destructor = Delegate_Destroy,
    .flags = REALconsoleSafe,
};

// Called through the closure: converts the C arguments, runs the callable,
// writes ByRef arguments back and returns its result.
void InvokeDelegate(ffi_cif*, void* result, void** args, void* userData) {
    auto* invoker = static_cast<DelegateInvoker*>(userData);
    Runtime& rt = Runtime::Current();
    REALobject delegate = *static_cast<REALobject*>(args[0]);
    const auto& params = invoker->info->decl.parameters;
    std::vector<Value> values;
    for (size_t i = 0; i < params.size(); ++i) {
        const void* memory = params[i].byRef ? *static_cast<void**>(args[i + 1]) : args[i + 1];
        values.push_back(ValueFromMemory(memory, invoker->parameterTypes[i]));
    }
    Value returned;
    if (delegate != nullptr && rt.IsLive(delegate)) {
        if (DelegateState* state = StateOf(delegate)) returned = state->callable(values);
    } else {
        rt.faults.push_back("a delegate invoker was called without a live delegate");
    }
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].byRef) ValueToMemory(rt, values[i], invoker->parameterTypes[i], *static_cast<void**>(args[i + 1]));
    if (!ValueToResult(rt, returned, invoker->returnType, result) && invoker->returnType.kind != TypeKind::Void)
        rt.faults.push_back("a delegate returned a value that does not fit " + invoker->info->text);
}

}  // namespace

void RegisterDelegateClass(Runtime& runtime) { runtime.RegisterClass(&DelegateClass, nullptr); }

REALproc DelegateInvokerOf(Runtime& rt, REALobject delegate) {
    if (delegate == nullptr || !rt.IsLive(delegate) || rt.ClassOf(delegate) != rt.FindClass("Delegate")) return nullptr;
    const std::string& type = StateOf(delegate)->type;
    auto& slot = rt.delegateInvokers[Key(type)];
    if (slot == nullptr) {
        const DelegateInfo* info = rt.FindDelegate(type);
        if (info == nullptr) return nullptr;
        auto invoker = std::make_unique<DelegateInvoker>();
        invoker->info = info;
        // Types are read in the context of the class that declares the delegate.
        const std::string owner = type.substr(0, type.rfind('.'));
        const ClassInfo* cls = rt.FindClass(owner);
        const ModuleInfo* module = cls ? cls->module : nullptr;
        invoker->ffiArguments.push_back(&ffi_type_pointer);
        for (const ParameterDecl& p : info->decl.parameters) {
            invoker->parameterTypes.push_back(rt.ResolveType(p.type, p.isArray, cls, module));
            invoker->ffiArguments.push_back(p.byRef ? &ffi_type_pointer : FfiTypeOf(invoker->parameterTypes.back().kind));
        }
        if (!info->decl.returnType.empty())
            invoker->returnType = rt.ResolveType(info->decl.returnType, info->decl.returnsArray, cls, module);
        if (ffi_prep_cif(&invoker->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(invoker->ffiArguments.size()),
                         FfiTypeOf(invoker->returnType.kind), invoker->ffiArguments.data()) != FFI_OK)
            return nullptr;
        invoker->closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &invoker->code));
        if (invoker->closure == nullptr ||
            ffi_prep_closure_loc(invoker->closure, &invoker->cif, InvokeDelegate, invoker.get(), invoker->code) != FFI_OK)
            return nullptr;
        slot = std::move(invoker);
    }
    return reinterpret_cast<REALproc>(slot->code);
}

REALobject NewDelegateObject(Runtime& rt, const std::string& type, std::function<Value(std::vector<Value>&)> callable) {
    const DelegateInfo* info = rt.FindDelegate(type);
    if (info == nullptr) throw UsageError("unknown delegate type " + type);
    REALobject delegate = rt.NewObject(rt.FindClass("Delegate"));
    reinterpret_cast<DelegateData*>(reinterpret_cast<char*>(delegate) + DelegateClass.dataOffset)->state =
        new DelegateState{info->qualifiedName, std::move(callable)};
    return delegate;
}

}  // namespace host
