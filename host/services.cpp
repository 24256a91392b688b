// The host services that deliverables reach by name through the resolver.
// Every service checks that it runs on the host's thread, and every object
// or string it is given, so that a use after release or a foreign pointer is
// reported with the service's name instead of read.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "host/calls.h"
#include "host/classes/pictures.h"
#include "host/delegates.h"
#include "host/engine.h"
#include "host/event_loop.h"
#include "host/services.h"

namespace host {

namespace {

// The routines below run only after Guarded has found a current engine, so the engine is present
// whenever they call this.
Engine& RT() { return Engine::Current(); }

// A version mismatch is recorded under the deliverable being loaded; nothing stops its
// registration.
void RegisterPluginVersion(int32_t version) {
    if (version != kREALPluginInterfaceVersion)
        RT().registrationErrors.push_back(RT().loadingDeliverable + ": plugin interface version " +
                                          std::to_string(version));
}

// A class reference is the ClassInfo pointer itself, so CreateInstance and GetPluginData can cast
// it back.
REALclassRef PluginObjectType(const char* name) {
    return name ? reinterpret_cast<REALclassRef>(RT().FindClass(name)) : nullptr;
}

REALobject CreateInstance(REALclassRef classRef) {
    Engine& rt = RT();
    // A null reference or a configured failure returns nil without a fault. A pointer that is not
    // the registered class of its own name is a fault, and the per-class failure list is consulted
    // last.
    if (classRef == nullptr || rt.config.failInstanceCreation) return nullptr;
    auto* cls = reinterpret_cast<ClassInfo*>(classRef);
    if (rt.FindClass(cls->name) != cls) {
        rt.Fault("CreateInstance: given something that is not a class reference of this host");
        return nullptr;
    }
    if (rt.config.failInstancesOf.count(cls->name) != 0) return nullptr;
    return rt.NewObject(cls);
}

// Only failInstanceCreation applies here; failInstancesOf is not consulted on this path.
REALobject NewInstanceOfClass(REALclassDefinition* def) {
    Engine& rt = RT();
    ClassInfo* cls = rt.ClassOfDefinition(def);
    if (cls == nullptr || rt.config.failInstanceCreation) return nullptr;
    return rt.NewObject(cls);
}

void* GetPluginData(REALobject object, REALclassRef classRef) {
    Engine& rt = RT();
    auto* cls = reinterpret_cast<ClassInfo*>(classRef);
    // CheckObject reports a released or foreign handle under the service's name; the next line
    // refuses null separately.
    if (!rt.CheckObject(object, "PluginGetPluginData")) return nullptr;
    if (object == nullptr || cls == nullptr || !rt.IsA(rt.ClassOf(object), cls)) return nullptr;
    // Also answers for a subclass instance, giving that class's record inside the object.
    return rt.ClassData(object, cls);
}

RBBoolean ObjectIsA(REALobject object, REALclassRef classRef) {
    Engine& rt = RT();
    if (!rt.CheckObject(object, "RuntimeObjectIsa")) return 0;
    if (object == nullptr || classRef == nullptr) return 0;
    return rt.IsA(rt.ClassOf(object), reinterpret_cast<ClassInfo*>(classRef));
}

REALproc LoadObjectMethod(REALobject object, const char* declaration) {
    Engine& rt = RT();
    if (!rt.CheckObject(object, "REALLoadObjectMethod")) return nullptr;
    if (object == nullptr || declaration == nullptr || rt.ClassOf(object) == nullptr) return nullptr;
    // Matches the declaration against the object's class through FindMember and returns the
    // routine, never the setter.
    MethodInfo* m = rt.FindMember(rt.ClassOf(object), declaration);
    return m ? m->function : nullptr;
}

REALproc LoadGlobalMethod(const char*, const char* declaration) {
    if (declaration == nullptr) return nullptr;
    // The text must be exactly equal, case included. The first match wins, and the first argument
    // is ignored.
    for (auto& m : RT().frameworkMethods)
        if (m->text == declaration) return m->function;
    return nullptr;
}

REALobject CallFunctionWithExceptionHandler(void (*routine)(void*), void* block) {
    Engine& rt = RT();
    // Moves the caller's pending exception aside so that the routine starts with none. The second
    // take then catches only what the routine raised, and the outer one is put back afterwards.
    // Nested calls therefore each see only their own exception.
    REALobject outer = rt.TakePendingException();
    routine(block);
    REALobject raised = rt.TakePendingException();
    rt.pendingException = outer;
    return raised;  // the pending reference passes to the caller
}

void RaiseException(REALobject exception) {
    Engine& rt = RT();
    // A null exception is ignored without a fault; a non-exception object is reported and not
    // raised.
    if (!rt.CheckObject(exception, "RuntimeRaiseException") || exception == nullptr) return;
    if (!rt.IsA(rt.ClassOf(exception), rt.FindClass("RuntimeException"))) {
        rt.Fault("RuntimeRaiseException: given a " + rt.ClassOf(exception)->name + ", not an exception");
        return;
    }
    rt.Raise(exception);
}

void LockObject(REALobject object) { RT().Lock(object); }
void UnlockObject(REALobject object) { RT().Unlock(object); }

REALstring BuildStringWithEncoding(const void* bytes, size_t length, uint32_t encoding) {
    // Null bytes with zero length build an empty string; null bytes with a nonzero length give
    // nil.
    if (bytes == nullptr && length > 0) return nullptr;
    return RT().NewString(bytes ? bytes : "", length, encoding);
}

REALstring BuildString(const void* bytes, size_t length) {
    return BuildStringWithEncoding(bytes, length, kREALEncodingNone);
}

void LockString(REALstring s) { RT().LockString(s); }
void UnlockString(REALstring s) { RT().UnlockString(s); }

const char* StringGetCString(REALstring s) {
    if (!RT().CheckString(s, "StringGetCString") || s == nullptr) return nullptr;
    // The pointer points into the string's record, so it stays usable only while the string is
    // held.
    return reinterpret_cast<StringRecord*>(s)->bytes.c_str();
}

// Only copies without conversion are offered: UTF-8 and binary bytes as they are.
RBBoolean GetStringData(REALstring s, uint32_t encoding, REALstringData* out) {
    // `out` is cleared first, so every failure leaves it empty. The copy includes the terminator,
    // comes from new[], and must go back through DisposeStringData.
    if (out == nullptr) return 0;
    *out = REALstringData{};
    if (!RT().CheckString(s, "PluginGetStringData") || s == nullptr) return 0;
    const std::string& bytes = reinterpret_cast<StringRecord*>(s)->bytes;
    auto* copy = new char[bytes.size() + 1];
    std::memcpy(copy, bytes.c_str(), bytes.size() + 1);
    *out = REALstringData{copy, bytes.size(), encoding};
    return 1;
}

void DisposeStringData(REALstringData* data) {
    if (data == nullptr) return;
    // Clearing the record resets the data pointer to null, so a second dispose deletes nothing.
    delete[] static_cast<const char*>(data->data);
    *data = REALstringData{};
}

PropertyInfo* FindProperty(Engine& rt, REALobject object, const char* name, const char* service) {
    if (!rt.CheckObject(object, service)) return nullptr;
    if (object == nullptr || name == nullptr || rt.ClassOf(object) == nullptr) return nullptr;
    // Searches the object's class before its superclasses, so a subclass property hides a
    // superclass property of the same name.
    for (ClassInfo* c = rt.ClassOf(object); c != nullptr; c = c->super)
        for (PropertyInfo& p : c->properties)
            if (SameWord(p.def->name, name)) return &p;
    return nullptr;
}

// Reads a property by name into `out` when its type has the wanted kind.
template <typename Out, typename Extract>
RBBoolean GetPropValue(const char* service, REALobject object, const char* name, Out* out, TypeKind wanted,
                       Extract extract) {
    Engine& rt = RT();
    PropertyInfo* p = FindProperty(rt, object, name, service);
    if (p == nullptr || out == nullptr) return 0;
    rt.ResolveProperty(*p);
    // An Integer request accepts any integer kind. An Object request also accepts arrays and
    // delegates. A mismatch returns 0 and leaves `*out` as it was.
    bool integer = p->type.kind >= TypeKind::Int8 && p->type.kind <= TypeKind::UInt64;
    bool fits =
        wanted == TypeKind::Int64
            ? integer
            : (p->type.kind == wanted ||
               (wanted == TypeKind::Object && (p->type.kind == TypeKind::Array || p->type.kind == TypeKind::Delegate)));
    if (!fits) return 0;
    Value v = ReadProperty(rt, *p, object);
    *out = extract(v);
    return 1;
}

RBBoolean GetPropValueString(REALobject object, const char* name, REALstring* out) {
    return GetPropValue("REALGetPropValueString", object, name, out, TypeKind::String, [](const Value& v) {
        REALstring s = v.AsHostString();
        Engine::Current().LockString(s);  // the caller owns one reference
        return s;
    });
}
RBBoolean GetPropValueBool(REALobject object, const char* name, RBBoolean* out) {
    return GetPropValue("REALGetPropValueBool", object, name, out, TypeKind::Boolean,
                        [](const Value& v) { return static_cast<RBBoolean>(v.AsBoolean()); });
}
RBBoolean GetPropValueInteger(REALobject object, const char* name, RBInteger* out) {
    return GetPropValue("REALGetPropValueInteger", object, name, out, TypeKind::Int64,
                        [](const Value& v) { return v.AsInteger(); });
}
RBBoolean GetPropValueObject(REALobject object, const char* name, REALobject* out) {
    return GetPropValue("REALGetPropValueObject", object, name, out, TypeKind::Object, [](const Value& v) {
        REALobject o = v.AsObject();
        Engine::Current().Lock(o);  // the caller owns one reference
        return o;
    });
}
void SetPropValueInteger(REALobject object, const char* name, RBInteger value) {
    Engine& rt = RT();
    PropertyInfo* p = FindProperty(rt, object, name, "REALSetPropValueInteger");
    if (p == nullptr) return;
    rt.ResolveProperty(*p);
    // The host language's conversion of an Integer: to an integer property only.
    if (p->type.kind < TypeKind::Int8 || p->type.kind > TypeKind::UInt64 || p->type.isEnum) {
        rt.Fault(std::string("REALSetPropValueInteger: property ") + name + " is not an Integer");
        return;
    }
    WriteProperty(rt, *p, object, Value(value));
}

REALarray CreateArray(int32_t elementKind, RBInteger upperBound) { return RT().NewArray(elementKind, upperBound); }

// Both handles are checked before anything is touched. An index outside the array is ignored
// without a fault.
void StringArraySet(REALarray array, RBInteger index, REALstring value) {
    Engine& rt = RT();
    if (!rt.CheckObject(array, "PluginStringArraySetProc") || !rt.CheckString(value, "PluginStringArraySetProc"))
        return;
    if (array == nullptr || !Engine::IsArray(array)) return;
    auto* a = reinterpret_cast<ArrayRecord*>(array);
    if (index < 0 || index >= static_cast<RBInteger>(a->items.size())) return;
    // Locks the new string before unlocking the old one, so storing a string into the slot that
    // already holds it does not release it in between.
    rt.LockString(value);
    rt.UnlockString(a->items[index]);
    a->items[index] = value;
}

double GetRBVersion() { return RT().config.version; }

REALproc GetDelegateInvoker(REALdelegate delegate) { return DelegateInvokerOf(RT(), delegate); }

void RegisterClass(REALclassDefinition* def) { RT().RegisterClass(def, nullptr); }
void RegisterModule(REALmoduleDefinition* def) { RT().RegisterModule(def); }
void RegisterInterface(REALinterfaceDefinition* def) { RT().RegisterInterface(def); }

// A service's name as a template argument.
template <size_t N>
struct ServiceName {
    // N counts the terminator of the literal, so `text` is always null-terminated.
    char text[N];
    // Being a literal type, ServiceName lets a string literal serve as a template argument.
    constexpr ServiceName(const char (&name)[N]) { std::copy_n(name, N, text); }  // NOLINT: implicit
};

// Each service behind its guard: on another thread than the host's it records
// a fault and gives the service's neutral result without touching anything;
// withdrawn from this host, it gives that result too.
template <ServiceName Name, auto Routine>
struct Guarded;

// Deduces the result and parameters from the routine's pointer, so Call has the routine's exact
// signature and can be handed to a deliverable in its place. R() is 0 for numbers, null for
// pointers and nothing for void.
template <ServiceName Name, typename R, typename... Args, R (*Routine)(Args...)>
struct Guarded<Name, Routine> {
    static R Call(Args... args) {
        Engine* rt = Engine::CurrentOrNull();
        if (rt == nullptr || !rt->OnHostThread(Name.text)) return R();
        // A deliverable stays loaded from one host to the next and keeps the
        // routines it bound: a service this host withdraws answers nothing.
        if (!rt->config.withdrawnServices.empty() && rt->config.withdrawnServices.count(Name.text) != 0) return R();
        return Routine(args...);
    }
};

// Pairs the service's name with its guard's address, not the routine's, so every bound service
// passes through the checks.
template <ServiceName Name, auto Routine>
std::pair<const std::string, void*> Service() {
    return {Name.text, reinterpret_cast<void*>(&Guarded<Name, Routine>::Call)};
}

const std::unordered_map<std::string, void*>& ServiceTable() {
    // Built once on first lookup; names are matched exactly, case included.
    static const std::unordered_map<std::string, void*> table = {
        Service<"RegisterPluginVersion", RegisterPluginVersion>(),
        Service<"pluginObjectType", PluginObjectType>(),
        Service<"CreateInstance", CreateInstance>(),
        Service<"PluginNewInstanceOfClass", NewInstanceOfClass>(),
        Service<"PluginGetPluginData", GetPluginData>(),
        Service<"RuntimeObjectIsa", ObjectIsA>(),
        Service<"REALLoadObjectMethod", LoadObjectMethod>(),
        Service<"REALLoadGlobalMethod", LoadGlobalMethod>(),
        Service<"PluginCallFunctionWithExceptionHandler", CallFunctionWithExceptionHandler>(),
        Service<"RuntimeRaiseException", RaiseException>(),
        Service<"REALLockObject", LockObject>(),
        Service<"REALUnlockObject", UnlockObject>(),
        Service<"REALBuildStringWithEncoding", BuildStringWithEncoding>(),
        Service<"REALBuildString", BuildString>(),
        Service<"REALLockString", LockString>(),
        Service<"REALUnlockString", UnlockString>(),
        Service<"StringGetCString", StringGetCString>(),
        Service<"PluginGetStringData", GetStringData>(),
        Service<"PluginDisposeStringData", DisposeStringData>(),
        Service<"REALGetPropValueString", GetPropValueString>(),
        Service<"REALGetPropValueBool", GetPropValueBool>(),
        Service<"REALGetPropValueInteger", GetPropValueInteger>(),
        Service<"REALGetPropValueObject", GetPropValueObject>(),
        Service<"REALSetPropValueInteger", SetPropValueInteger>(),
        Service<"RuntimeArrayCreateSingleDimBoundedArray", CreateArray>(),
        Service<"PluginStringArraySetProc", StringArraySet>(),
        Service<"REALGetRBVersion", GetRBVersion>(),
        Service<"PluginGetDelegateInvoker", GetDelegateInvoker>(),
        Service<"PluginRegisterBackgroundTask", RegisterBackgroundTaskService>(),
        Service<"PluginUnregisterBackgroundTask", UnregisterBackgroundTaskService>(),
        Service<"REALYieldToRB", YieldToHostService>(),
        Service<"PluginRegisterClass", RegisterClass>(),
        Service<"PluginRegisterModule", RegisterModule>(),
        Service<"PluginRegisterInterface", RegisterInterface>(),
        Service<"REALLockPictureDescription", LockPictureDescriptionService>(),
        Service<"lockPictureDescription", LockPictureNativeService>(),
        Service<"unlockPictureDescription", UnlockPictureDescriptionService>(),
        Service<"RuntimeGraphicsDrawPicture", DrawPictureIntegerService>(),
    };
    return table;
}

}  // namespace

void* LookupService(const std::string& name) {
    const auto& table = ServiceTable();
    auto it = table.find(name);
    // An unknown name answers null, the same as a withdrawn service.
    return it == table.end() ? nullptr : it->second;
}

void* HostResolver(const char* serviceName) {
    Engine* rt = Engine::CurrentOrNull();
    // With no current engine there is nothing to bind to, so the answer is null.
    if (rt == nullptr) return nullptr;
    // Binding a service is a host call too: a worker gets nothing.
    if (!rt->OnHostThread(("the resolver, asked for " + std::string(serviceName ? serviceName : "nothing")).c_str()))
        return nullptr;
    // A null name is printed as "nothing" in the thread fault, but it still reaches Resolve as it
    // is.
    return rt->Resolve(serviceName);
}

}  // namespace host
