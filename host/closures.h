// Routines that plugin code calls and user code answers, built from
// declaration texts with libffi (closures.cpp).
#ifndef HOST_CLOSURES_H
#define HOST_CLOSURES_H

#include <ffi.h>

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/registry_records.h"

namespace host {

class Engine;

// A routine that plugin code calls and user code answers: a libffi closure
// with the C signature of a declaration, the object first (the delegate, or
// the instance of a user class), then the declared arguments.
struct HostClosure {
    std::string text;  // the declaration
    Declaration decl;
    std::vector<TypeRef> parameterTypes;
    TypeRef returnType;
    std::vector<ffi_type*> ffiArguments;
    ffi_cif cif{};
    ffi_closure* closure = nullptr;
    void* code = nullptr;  // the routine's address, known once allocated
    HostClosure() = default;
    HostClosure(const HostClosure&) = delete;
    HostClosure& operator=(const HostClosure&) = delete;
    ~HostClosure();
};

using ClosureHandler = void (*)(ffi_cif*, void* result, void** arguments, void* userData);

// Allocates the closure, so that its address is known (closures.cpp).
bool AllocateClosure(HostClosure& closure);
// Reads the declaration's types in the context of `owner` or `module` and
// binds the closure to `handler` with `userData`.
bool PrepareClosure(Engine& runtime, HostClosure& closure, const ClassInfo* owner, const ModuleInfo* module,
                    ClosureHandler handler, void* userData);
// What a handler does: converts the C arguments, runs `body` as user code,
// writes ByRef arguments back and stores the result (a neutral one when the
// body raised). `what` names the routine in faults.
void AnswerClosure(Engine& runtime, const HostClosure& closure, void* result, void** arguments, const std::string& what,
                   const std::function<Value(std::vector<Value>&)>& body);

}  // namespace host

#endif
