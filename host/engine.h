// The engine of the host stand-in, the part plugins meet: the class registry,
// objects and strings with their reference counts, and the state the host
// services work on. One Engine is current at a time; the C services reach it
// through Current().
#ifndef HOST_ENGINE_H
#define HOST_ENGINE_H

#include <ffi.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "glue/plugin_api.h"
#include "host/declaration.h"
#include "host/host.h"

namespace host {

enum class TypeKind {
    Void, Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32, UInt64,
    Boolean, Single, Double, Color, String, Ptr, Object, Array, Delegate
};

struct EnumInfo;

struct TypeRef {
    TypeKind kind = TypeKind::Void;
    std::string name;  // qualified name of a class, enum, delegate or array element
    bool isEnum = false;
    const EnumInfo* enumInfo = nullptr;  // the enum of an enum type
    bool known = true;                   // false: the name is of nothing registered
};

struct ClassInfo;
struct ModuleInfo;

struct MethodInfo {
    ClassInfo* owner = nullptr;    // null for module and framework methods
    ModuleInfo* module = nullptr;  // the module of a module method
    std::string text;              // as declared
    Declaration decl;
    REALproc function = nullptr;
    REALproc setter = nullptr;
    uint32_t flags = 0;
    bool shared = false;

    // Filled on first use, when every deliverable has registered.
    bool resolved = false;
    std::string qualifiedText;
    std::vector<TypeRef> parameterTypes;
    TypeRef returnType;
    ffi_cif cif{};
    std::vector<ffi_type*> ffiArguments;
    ffi_cif setterCif{};
    std::vector<ffi_type*> setterFfiArguments;
};

struct PropertyInfo {
    ClassInfo* owner = nullptr;
    const REALproperty* def = nullptr;
    bool resolved = false;
    TypeRef type;
};

struct EnumInfo {
    std::string qualifiedName;
    TypeKind underlying = TypeKind::Int64;
    uint32_t flags = 0;
    std::vector<std::pair<std::string, int64_t>> entries;
};

struct ConstantInfo {
    std::string qualifiedName;
    std::string declaration;
    std::string type;  // as declared; empty for "Name = value"
    std::string value;
    uint32_t flags = 0;
};

struct DelegateInfo {
    std::string qualifiedName;
    Declaration decl;
    std::string text;
    uint32_t flags = 0;
};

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
void AnswerClosure(Engine& runtime, const HostClosure& closure, void* result, void** arguments,
                   const std::string& what, const std::function<Value(std::vector<Value>&)>& body);

// The invoker of one delegate type.
struct DelegateInvoker {
    const DelegateInfo* info = nullptr;
    HostClosure routine;
};

struct ClassInfo {
    std::string name;  // qualified
    std::string deliverable;
    ModuleInfo* module = nullptr;
    REALclassDefinition* def = nullptr;
    ClassInfo* super = nullptr;
    size_t dataOffset = 0;
    size_t instanceSize = 0;
    uint32_t flags = 0;
    std::vector<std::unique_ptr<MethodInfo>> methods;
    std::vector<std::unique_ptr<MethodInfo>> sharedMethods;
    std::vector<PropertyInfo> properties;
    std::vector<std::string> interfaces;
    std::vector<std::string> enums;      // qualified names
    std::vector<std::string> delegates;  // qualified names
    std::vector<std::string> constants;  // qualified names
};

struct InterfaceInfo {
    std::string name;
    std::string deliverable;
    uint32_t flags = 0;
    std::vector<std::string> declarations;
    std::vector<Declaration> parsed;  // of the declarations that parse
};

struct ModuleInfo {
    std::string name;
    std::string deliverable;
    uint32_t flags = 0;
    std::vector<ClassInfo*> classes;
    std::vector<std::unique_ptr<MethodInfo>> methods;
    std::vector<std::string> enums;
    std::vector<std::string> constants;
};

// A class of user code and its method closures (user_classes.cpp).
struct UserClassStorage;
struct UserClassStorageDeleter {
    void operator()(UserClassStorage* storage) const;
};

// Every host object starts with this header; the instance records of its
// classes follow at the offsets the registry assigned.
struct ObjectHeader {
    uint32_t magic;
    int32_t references;
    ClassInfo* cls;
};

struct StringRecord {
    uint32_t magic;
    int32_t references;
    uint32_t encoding;
    std::string bytes;
};

struct ArrayRecord {
    uint32_t magic;
    int32_t references;
    int32_t elementKind;
    std::vector<REALstring> items;
};

constexpr uint32_t kObjectMagic = 0x4F424A31;  // "OBJ1"
constexpr uint32_t kArrayMagic = 0x41525231;   // "ARR1"
constexpr uint32_t kStringMagic = 0x53545231;  // "STR1"
constexpr uint32_t kReleasedMagic = 0xDEADD0D0;  // a released object, array or string in quarantine
constexpr unsigned char kReleasedFill = 0xDD;    // what a released record is filled with

class Engine {
public:
    explicit Engine(const HostConfig& config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static Engine* CurrentOrNull();

    HostConfig config;

    // Resolver.
    void* Resolve(const char* name);
    std::map<std::string, int> lookups;

    // Registration, on behalf of the deliverable being loaded.
    std::string loadingDeliverable;
    void RegisterClass(REALclassDefinition* def, ModuleInfo* module);
    void RegisterModule(REALmoduleDefinition* def);
    void RegisterInterface(REALinterfaceDefinition* def);
    std::vector<std::string> registrationErrors;

    // Checks of registered declarations that need every deliverable: type
    // names, interfaces and what implements them, default values. Runs once
    // user code starts (and again for what a later load adds).
    void Seal();
    bool sealed = false;

    // Lookups; names are case-insensitive as in the host language.
    ClassInfo* FindClass(const std::string& qualifiedName) const;
    ClassInfo* ClassOfDefinition(const REALclassDefinition* def) const;
    const EnumInfo* FindEnum(const std::string& qualifiedName) const;
    const DelegateInfo* FindDelegate(const std::string& qualifiedName) const;
    const InterfaceInfo* FindInterface(const std::string& name) const;
    const ModuleInfo* FindModule(const std::string& name) const;
    std::vector<const ClassInfo*> AllClasses() const;
    std::vector<const ModuleInfo*> AllModules() const;
    std::vector<const InterfaceInfo*> AllInterfaces() const;
    const ConstantInfo* FindConstant(const std::string& qualifiedName) const;
    // Whether the class (or a superclass) declares the interface.
    bool Implements(const ClassInfo* cls, const std::string& interfaceName) const;

    // Types and signatures.
    TypeRef ResolveType(const std::string& written, bool isArray, const ClassInfo* owner, const ModuleInfo* module) const;
    std::string QualifyTypeName(const std::string& written, const ClassInfo* owner, const ModuleInfo* module) const;
    void ResolveMethod(MethodInfo& method);
    void ResolveProperty(PropertyInfo& property);

    // Objects.
    REALobject NewObject(ClassInfo* cls);
    static bool IsObject(const void* p);
    static bool IsArray(const void* p);
    bool IsLive(const void* p) const { return liveObjects_.count(p) != 0; }
    // Whether `object` may be used by `service`: null and live objects may; a
    // released object or a foreign pointer records a fault naming the service.
    bool CheckObject(const void* object, const char* service);
    bool CheckString(const void* string, const char* service);
    // Whether the caller runs on the host's thread; records a fault naming
    // `what` when it does not (and the host is strict about threads).
    bool OnHostThread(const char* what);
    void Lock(REALobject object);
    void Unlock(REALobject object);
    bool IsA(const ClassInfo* cls, const ClassInfo* ancestor) const;
    ClassInfo* ClassOf(REALobject object) const;
    void* ClassData(REALobject object, const ClassInfo* cls) const;

    // Strings.
    REALstring NewString(const void* bytes, size_t length, uint32_t encoding);
    void LockString(REALstring string);
    void UnlockString(REALstring string);
    bool IsLiveString(const void* p) const { return liveStrings_.count(p) != 0; }

    // Arrays.
    REALarray NewArray(int32_t elementKind, int64_t upperBound);

    // Exceptions raised by plugin code, held until control returns to user code.
    REALobject pendingException = nullptr;
    void Raise(REALobject exception);
    REALobject TakePendingException();
    REALobject NewException(const std::string& className, const std::string& message, int64_t code);

    // A C++ exception thrown by a user-code callable that plugin code called;
    // rethrown when control returns to user code.
    std::exception_ptr pendingUserError;

    // Accounting.
    Accounting Counts() const;
    // Rule breaks seen: uses of what is released, wrong types, calls from
    // other threads. Safe to record from any thread.
    void Fault(const std::string& what);
    std::vector<std::string> Faults() const;

    // Global framework methods (LenB and the like).
    std::vector<std::unique_ptr<MethodInfo>> frameworkMethods;

    // The event loop: background tasks that plugins register, run on this thread.
    struct BackgroundTask {
        RBInteger id;
        void (*routine)(void*);
        uint32_t period;
        void* data;
        int64_t dueMicroseconds;
    };
    std::vector<BackgroundTask> backgroundTasks;
    RBInteger nextBackgroundTaskId = 1;
    int eventLoopPasses = 0;
    // Runs every background task that is due, once.
    void RunBackgroundTasksOnce();
    // Keeps the event loop turning for the given time.
    void DoEvents(int64_t milliseconds);

    // The application object of "App() as Application", held by the host.
    REALobject application = nullptr;

    // Invokers of delegate types, made once per type.
    std::map<std::string, std::unique_ptr<DelegateInvoker>> delegateInvokers;

    // Classes defined by user code, with their method closures.
    std::vector<std::unique_ptr<UserClassStorage, UserClassStorageDeleter>> userClasses;

    // Calls into registered routines.
    MethodInfo* FindMember(ClassInfo* cls, const std::string& text);

private:
    void AddClassMembers(ClassInfo* cls);
    void FreeObject(ObjectHeader* object);
    // Keeps released storage poisoned at its address while the quarantine
    // has room, so that a stale pointer is recognised; frees the oldest beyond.
    void Quarantine(void* storage, size_t bytes, const std::string& what, void (*free)(void*));
    void ReleaseQuarantine();
    // Records the fault of a handle that is not live: released, or foreign. Answers false.
    bool ReportStale(const void* handle, const char* service, const char* kind);
    // Registration checks (registry_checks.cpp).
    void CheckFlags(uint32_t flags, const std::string& where, bool isParameterlessConstructor);
    void CheckEnum(const REALenumDefinition& e, const std::string& owner, EnumInfo& info);
    // Registers one constant of a class or module, after its checks.
    void AddConstant(const REALconstantDefinition& def, const std::string& owner, std::vector<std::string>& names);
    void CheckConstant(const ConstantDecl& constant, const std::string& declaration, const std::string& owner);
    void CheckProperty(const ClassInfo* cls, const REALproperty& property);
    void CheckMethodShape(const MethodInfo& method, const std::string& owner);
    void CheckTypesOf(const Declaration& decl, const std::string& text, const ClassInfo* owner,
                      const ModuleInfo* module, const std::string& where);
    void CheckInterfacesOf(const ClassInfo* cls);
    void RegistrationError(const std::string& deliverable, const std::string& where, const std::string& what);

    std::vector<ClassInfo*> unsealedClasses_;
    std::vector<ModuleInfo*> unsealedModules_;
    std::thread::id hostThread_;
    mutable std::mutex faultsMutex_;
    std::vector<std::string> faults_;
    struct QuarantinedStorage {
        void* storage;
        size_t bytes;
        void (*free)(void*);
    };
    std::unordered_map<const void*, std::string> released_;  // address -> what it was
    std::deque<QuarantinedStorage> quarantine_;
    int64_t quarantinedBytes_ = 0;

    std::map<std::string, std::unique_ptr<ClassInfo>> classes_;  // lower-case qualified name
    std::map<std::string, std::unique_ptr<ModuleInfo>> modules_;
    std::map<std::string, std::unique_ptr<InterfaceInfo>> interfaces_;
    std::map<std::string, EnumInfo> enums_;
    std::map<std::string, DelegateInfo> delegates_;
    std::map<std::string, ConstantInfo> constants_;
    std::vector<std::string> registrationOrder_;
    std::unordered_set<const void*> liveObjects_;
    std::unordered_set<const void*> liveStrings_;
    int64_t objectsCreated_ = 0;
    int64_t stringsCreated_ = 0;
    int64_t doubleReleases_ = 0;

    friend class Host;
};

// Lower-case key for the registry maps.
std::string Key(const std::string& name);

// The kind of a built-in type name ("Integer", "UInt8", "String", ...); false for any other name.
bool BuiltinTypeKind(const std::string& name, TypeKind* kind);

// Registers the host's own classes (MemoryBlock, exceptions, ...).
void RegisterBuiltinClasses(Engine& runtime);

// Registers the stand-in for the PolygonF class another plugin supplies.
void RegisterPolygonClass(Engine& runtime);

// Registers Application, App() and DoEvents, and the services of the event loop.
void RegisterEventLoopClasses(Engine& runtime);

// Registers ByteStream once the stream interfaces it implements are declared.
void RegisterByteStreamClassWhenPossible(Engine& runtime);

// Registers FolderItem.
void RegisterFolderItemClass(Engine& runtime);

// Registers the class of delegate objects.
void RegisterDelegateClass(Engine& runtime);

// The invoker routine of a delegate object, or null.
REALproc DelegateInvokerOf(Engine& runtime, REALobject delegate);

// Runs a user-code callable that plugin code reached (a delegate or a method
// of a user class). An exception it throws becomes a raised host exception
// (RaisedException) or a pending user error (anything else), never an
// unwinding through plugin frames; the result is then empty.
std::optional<Value> RunUserCallable(Engine& runtime, const std::function<Value()>& body);

// Registers a class of user code (user_classes.cpp); throws UsageError when
// registration refuses it.
void DefineUserClass(Engine& runtime, const Host::UserClass& definition);

// The qualified delegate type of a delegate object; empty for anything else.
std::string DelegateTypeOf(Engine& runtime, REALobject object);

// Values the registry makes: enum values and typed Nils.
struct ValueAccess {
    static Value Enum(const EnumInfo* type, int64_t value);
    static Value TypedNil(const std::string* typeName);
};

// The storage behind a MemoryBlock object, which converts to Ptr.
void* MemoryBlockPointer(REALobject block);

// A new delegate object of a registered delegate type that runs `callable`.
REALobject NewDelegateObject(Engine& runtime, const std::string& type,
                             std::function<Value(std::vector<Value>&)> callable);

// Event-loop services.
RBInteger RegisterBackgroundTaskService(void (*routine)(void*), uint32_t period, void* data);
void UnregisterBackgroundTaskService(RBInteger id);
void YieldToHostService();

// The resolver handed to REALPluginMain.
void* HostResolver(const char* serviceName);

// The routine of a host service by name, or null.
void* LookupService(const std::string& name);

// Prepares the libffi call interfaces of a resolved method.
void PrepareCall(MethodInfo& method);

// A host routine as the declaration records hold it.
template <typename Routine>
inline REALproc AsProcHost(Routine routine) {
    return reinterpret_cast<REALproc>(routine);
}

}  // namespace host

#endif
