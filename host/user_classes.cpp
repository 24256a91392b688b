// Classes of user code: a host-language program declares a class that may
// inherit a registered class and implement interfaces, and plugin code finds
// its methods by their declaration texts. Here the methods are C++ callables
// behind libffi closures, registered with the same records deliverables use.
#include <utility>

#include "host/calls.h"
#include "host/closures.h"
#include "host/engine.h"
#include "host/user_classes.h"

namespace host {

struct UserClassStorage {
    struct Method {
        HostClosure routine;
        std::function<Value(const Value&, std::vector<Value>&)> body;
        std::string what;  // "Class.Declaration", for faults
    };
    std::string name;
    std::string superName;
    std::string interfaces;
    std::vector<std::unique_ptr<Method>> bodies;
    std::vector<REALmethodDefinition> methods;
    REALclassDefinition def{};
};

void UserClassStorageDeleter::operator()(UserClassStorage* storage) const { delete storage; }

namespace {

// Called through a method's closure: the instance comes first.
void InvokeUserMethod(ffi_cif*, void* result, void** args, void* userData) {
    auto* method = static_cast<UserClassStorage::Method*>(userData);
    Engine& rt = Engine::Current();
    REALobject self = *static_cast<REALobject*>(args[0]);
    AnswerClosure(rt, method->routine, result, args, method->what, [&](std::vector<Value>& values) -> Value {
        if (self == nullptr || !rt.CheckObject(self, method->what.c_str())) {
            rt.Fault(method->what + " was called without a live instance");
            return Value();
        }
        rt.Lock(self);
        Value instance = Value::AdoptObject(self);
        return method->body(instance, values);
    });
}

}  // namespace

void DefineUserClass(Engine& rt, const Host::UserClass& definition) {
    if (rt.FindClass(definition.name) != nullptr) throw UsageError("class " + definition.name + " exists already");
    std::unique_ptr<UserClassStorage, UserClassStorageDeleter> storage(new UserClassStorage);
    storage->name = definition.name;
    storage->superName = definition.superName;
    for (const std::string& i : definition.interfaces)
        storage->interfaces += (storage->interfaces.empty() ? "" : ", ") + i;
    for (const Host::UserMethod& m : definition.methods) {
        auto method = std::make_unique<UserClassStorage::Method>();
        method->routine.text = m.declaration;
        try {
            method->routine.decl = ParseDeclaration(m.declaration);
        } catch (const std::exception& e) {
            throw UsageError(definition.name + ": " + e.what());
        }
        if (!AllocateClosure(method->routine)) throw UsageError("no memory for the methods of " + definition.name);
        method->body = m.body;
        method->what = definition.name + "." + m.declaration;
        storage->methods.push_back(
            {reinterpret_cast<REALproc>(method->routine.code), nullptr, method->routine.text.c_str(), REALconsoleSafe});
        storage->bodies.push_back(std::move(method));
    }
    REALclassDefinition& def = storage->def;
    def.version = kREALPluginInterfaceVersion;
    def.name = storage->name.c_str();
    def.superName = storage->superName.empty() ? nullptr : storage->superName.c_str();
    def.methods = storage->methods.data();
    def.methodCount = storage->methods.size();
    def.interfaces = storage->interfaces.empty() ? nullptr : storage->interfaces.c_str();
    def.flags = REALconsoleSafe;
    UserClassStorage* raw = storage.get();
    rt.userClasses.push_back(std::move(storage));  // the registry keeps pointers into it

    // Registration checks the class like any other; what it refuses is user code's error.
    const size_t errorsBefore = rt.registrationErrors.size();
    const std::string loading = std::exchange(rt.loadingDeliverable, "user code");
    rt.RegisterClass(&raw->def, nullptr);
    rt.Seal();
    rt.loadingDeliverable = loading;
    if (rt.registrationErrors.size() > errorsBefore) {
        std::string message;
        for (size_t i = errorsBefore; i < rt.registrationErrors.size(); ++i)
            message += (message.empty() ? "" : "; ") + rt.registrationErrors[i];
        rt.registrationErrors.resize(errorsBefore);
        throw UsageError(message);
    }
    ClassInfo* cls = rt.FindClass(definition.name);
    for (auto& method : raw->bodies)
        if (!PrepareClosure(rt, method->routine, cls, nullptr, InvokeUserMethod, method.get()))
            throw UsageError("libffi could not prepare " + method->what);
}

}  // namespace host
