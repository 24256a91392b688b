// The engine of the host stand-in, the part plugins meet: the class registry,
// objects and strings with their reference counts, and the state the host
// services work on. One Engine is current at a time; the C services reach it
// through Current().
#ifndef HOST_ENGINE_H
#define HOST_ENGINE_H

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
#include "host/event_loop.h"
#include "host/host.h"
#include "host/object_records.h"
#include "host/registry_records.h"
#include "host/user_classes.h"

namespace host {

struct DelegateInvoker;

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
    TypeRef ResolveType(const std::string& written, bool isArray, const ClassInfo* owner,
                        const ModuleInfo* module) const;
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

    // The event loop and the application object.
    EventLoop eventLoop;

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

// Values the registry makes: enum values and typed Nils.
struct ValueAccess {
    static Value Enum(const EnumInfo* type, int64_t value);
    static Value TypedNil(const std::string* typeName);
};

}  // namespace host

#endif
