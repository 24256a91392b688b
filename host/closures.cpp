// Closures through which plugin code calls into user code: delegate
// invokers and the methods of user classes. Each is a libffi closure with
// the C signature of its declaration; its handler turns the C arguments into
// host values, runs the C++ callable as user code and hands the result back.
#include <cstring>

#include "host/calls.h"
#include "host/closures.h"
#include "host/delegates.h"
#include "host/engine.h"

namespace host {

HostClosure::~HostClosure() {
    if (closure != nullptr) ffi_closure_free(closure);
}

bool AllocateClosure(HostClosure& c) {
    if (c.closure == nullptr) c.closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &c.code));
    return c.closure != nullptr;
}

bool PrepareClosure(Engine& rt, HostClosure& c, const ClassInfo* owner, const ModuleInfo* module,
                    ClosureHandler handler, void* userData) {
    if (!AllocateClosure(c)) return false;
    c.parameterTypes.clear();
    c.ffiArguments.assign(1, &ffi_type_pointer);  // the delegate or the instance
    for (const ParameterDecl& p : c.decl.parameters) {
        c.parameterTypes.push_back(rt.ResolveType(p.type, p.isArray, owner, module));
        c.ffiArguments.push_back(p.byRef ? &ffi_type_pointer : FfiTypeOf(c.parameterTypes.back().kind));
    }
    c.returnType =
        c.decl.returnType.empty() ? TypeRef{} : rt.ResolveType(c.decl.returnType, c.decl.returnsArray, owner, module);
    if (ffi_prep_cif(&c.cif, FFI_DEFAULT_ABI, static_cast<unsigned>(c.ffiArguments.size()),
                     FfiTypeOf(c.returnType.kind), c.ffiArguments.data()) != FFI_OK)
        return false;
    return ffi_prep_closure_loc(c.closure, &c.cif, handler, userData, c.code) == FFI_OK;
}

std::optional<Value> RunUserCallable(Engine& rt, const std::function<Value()>& body) {
    try {
        return body();
    } catch (const RaisedException& e) {
        // As user code raising in the host language: pending until control returns to the host.
        REALobject exception = rt.NewException(e.ClassName(), e.Message(), e.Code());
        rt.Raise(exception);
        rt.Unlock(exception);
    } catch (...) {
        if (!rt.pendingUserError) rt.pendingUserError = std::current_exception();
    }
    return std::nullopt;
}

void AnswerClosure(Engine& rt, const HostClosure& c, void* result, void** args, const std::string& what,
                   const std::function<Value(std::vector<Value>&)>& body) {
    // The neutral result, for every way out that gives none.
    std::memset(result, 0, std::max(sizeof(ffi_arg), FfiTypeOf(c.returnType.kind)->size));
    if (!rt.OnHostThread(what.c_str())) return;
    const auto& params = c.decl.parameters;
    std::vector<Value> values;
    for (size_t i = 0; i < params.size(); ++i) {
        const void* memory = params[i].byRef ? *static_cast<void**>(args[i + 1]) : args[i + 1];
        values.push_back(ValueFromMemory(memory, c.parameterTypes[i]));
    }
    std::optional<Value> returned = RunUserCallable(rt, [&] { return body(values); });
    if (!returned) return;
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].byRef && !ValueToMemory(rt, values[i], c.parameterTypes[i], *static_cast<void**>(args[i + 1])))
            rt.Fault(what + " gave argument " + params[i].name + " a value that does not fit " + params[i].type);
    if (c.returnType.kind != TypeKind::Void && !ValueToResult(rt, *returned, c.returnType, result))
        rt.Fault(what + " returned a value that does not fit " + c.text);
}

}  // namespace host
