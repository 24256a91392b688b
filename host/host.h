// The host stand-in as user code sees it: load deliverables, create objects,
// read and assign properties, call methods by name, catch raised exceptions.
//
//   host::Host h;                       // a fresh host, desktop target
//   h.Load("pixelcore");
//   host::Value b = h.New("RawBitmap", 10, 10);
//   int64_t w = b.Get("Width").AsInteger();
//   b.Call("ClearICCColorProfile");
//
// Calls are matched against the registered declaration texts: overloads are
// chosen by argument count and types, hidden members are refused, and an
// exception raised by plugin code arrives as host::RaisedException.
#ifndef HOST_HOST_H
#define HOST_HOST_H

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "glue/plugin_api.h"
#include "host/value.h"

namespace host {

enum class Target { Desktop, Console, Web, Mobile };

// Host versions that change what deliverables register.
constexpr double kHostVersion2011 = 2011.0;
constexpr double kHostVersion2013r4 = 2013.04;
constexpr double kHostVersion2018r2 = 2018.02;
constexpr double kHostVersion2020r2 = 2020.02;
constexpr double kHostVersionCurrent = 2025.03;

// What the host enforces. Every check is on by default, as the real host
// would enforce it; a test that needs the lenient behaviour on purpose turns
// one off by name and says why.
struct Strictness {
    // Declared types hold for arguments, results and assignments: classes and
    // subclasses, interfaces, delegate types, enums (no bare Integers), Nil
    // only for object types; on x86-64 and arm64 Linux the upper bits of
    // narrow integer arguments are poisoned so that a routine whose C
    // parameter is wider than its declaration reads garbage.
    bool types = true;
    // Released objects and strings are poisoned and their addresses kept
    // (up to `quarantineBytes`), so that any later use is reported.
    bool quarantine = true;
    // A host service or delegate called from a thread other than the host's
    // is a fault, answered with the service's neutral result.
    bool hostThread = true;
    // Registration checks what it registers: flags, enum entries, constants,
    // record offsets, type names, interfaces, default values.
    bool declarations = true;
};

struct HostConfig {
    double version = kHostVersionCurrent;
    bool offersVersion = true;  // false: "REALGetRBVersion" is withdrawn, deliverables read 0.0
    Target target = Target::Desktop;
    std::set<std::string> withdrawnServices;      // resolver answers null for these names
    bool failInstanceCreation = false;            // "CreateInstance" and friends return nil
    std::set<std::string> failInstancesOf;        // ... only for these classes (qualified names)
    bool failMemoryBlocks = false;                // MemoryBlock's constructor raises OutOfMemoryException
    int64_t memoryBlockLimit = int64_t{1} << 33;  // larger blocks raise OutOfMemoryException
    Strictness strict;
    int64_t quarantineBytes = int64_t{256} << 20;  // released storage kept poisoned before it is reused
};

// One declared item of the registry, as the api listing shows it.
struct DeclaredItem {
    std::string deliverable;
    std::string owner;  // qualified class, module or interface name; empty at top level
    std::string kind;   // class, module, interface, method, shared method, property, enum, constant, delegate
    uint32_t flags = 0;
    std::string text;  // the declaration text exactly as registered
};

struct Accounting {
    int64_t liveObjects = 0;
    int64_t liveStrings = 0;
    int64_t doubleReleases = 0;
    int64_t objectsCreated = 0;
    int64_t stringsCreated = 0;
};

class Engine;

class Host {
public:
    explicit Host(HostConfig config = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads a deliverable by name ("pixelcore") from the plugin directory, or
    // by path, and runs its entry with this host's resolver.
    void Load(const std::string& deliverable);
    // The directory deliverables are loaded from: $RAWBITMAP_PLUGIN_DIR, else
    // the directory this host library was built into.
    static std::string PluginDirectory();
    static void SetPluginDirectory(const std::string& directory);

    // New Class(arguments): the constructor is chosen by the arguments.
    Value New(const std::string& className, std::vector<Value> arguments = {});
    template <typename... Args>
    Value Make(const std::string& className, Args&&... args) {
        return New(className, std::vector<Value>{Value(std::forward<Args>(args))...});
    }
    // Class.Method(arguments) for a shared method; "Method=" with the value
    // last assigns to a shared get/set pair.
    Value CallShared(const std::string& className, const std::string& method, std::vector<Value> arguments = {});
    // Module.Method(arguments) for a module method, and Method(arguments)
    // for a global framework method ("LenB", "App", "DoEvents").
    Value CallModule(const std::string& moduleName, const std::string& method, std::vector<Value> arguments = {});
    Value CallGlobal(const std::string& method, std::vector<Value> arguments = {});
    // A typed enum value: Enum("RawBitmap.RawBitmapFormat", "RGBA"), the
    // value user code writes as RawBitmap.RawBitmapFormat.RGBA.
    Value Enum(const std::string& enumName, const std::string& entry);
    // The cast of a number to an enum: RawBitmap.RawBitmapFormat(3).
    Value EnumCast(const std::string& enumName, int64_t value);
    // Nil cast to a class or interface, to choose between object overloads.
    Value NilOf(const std::string& typeName);
    // The value of a class or module constant: Constant("RawBMPImporter.Version").
    Value Constant(const std::string& qualifiedName);
    // The number of an enum entry: EnumValue("RawBitmap.RawBitmapFormat", "RGBA") is 5.
    int64_t EnumValue(const std::string& enumName, const std::string& entry) const;
    // The name of an enum's entry with this value, or empty.
    std::string EnumEntryName(const std::string& enumName, int64_t value) const;
    bool HasClass(const std::string& className) const;
    // The declared type of a class's property as the host qualifies it
    // ("Boolean", "RawHDRImporter.ImportFormat"); empty when there is none.
    std::string PropertyType(const std::string& className, const std::string& property);
    // Whether user code may assign that property (it has a setter).
    bool PropertyWritable(const std::string& className, const std::string& property);
    // Whether an object may stand where `typeName` is declared: its class or a
    // superclass, an interface its class declares, its delegate type, or Object.
    bool IsA(const Value& object, const std::string& typeName);
    // The argument positions that some overload of the method takes ByRef.
    std::vector<bool> ByRefParameters(const std::string& className, const std::string& method);
    // Whether the class (or a superclass) has a method (instance or shared)
    // of that name that this target sees.
    bool HasMethod(const std::string& className, const std::string& method);
    // Every registered declaration, class by class in registration order.
    std::vector<DeclaredItem> Declarations() const;
    // The member declarations of a registered interface, in order; empty when unknown.
    std::vector<std::string> InterfaceDeclarations(const std::string& interfaceName) const;
    // The instance record of `className` inside the object, as another
    // deliverable reaches it through the plugin-data accessor; null when the
    // object is not of that class.
    void* PluginData(const Value& object, const std::string& className) const;

    // Accounting of objects and strings; Faults() lists rule breaks seen.
    Accounting Counts() const;
    std::vector<std::string> Faults() const;
    // Errors of registration, after the checks that need every deliverable loaded.
    std::vector<std::string> RegistrationErrors();
    int ResolverLookups(const std::string& serviceName) const;
    int ResolverLookups() const;  // of every name

    // A delegate object of a registered delegate type ("RawBitmap.ProgressDelegate")
    // that runs `callable` with the declared arguments; ByRef arguments that
    // the callable changes are written back.
    Value MakeDelegate(const std::string& delegateType, std::function<Value(std::vector<Value>&)> callable);

    // A class of user code, as a host-language program declares one: it may
    // inherit a registered class, implement interfaces and has methods whose
    // bodies are C++ callables. Plugin code finds the methods by their
    // declaration texts like any other. A body that throws RaisedException
    // raises that exception in the host language: plugin code sees the
    // method return a neutral result, and the exception reaches user code
    // when control returns to the host.
    struct UserMethod {
        std::string declaration;  // "Read(count as Integer) as String"
        std::function<Value(const Value& self, std::vector<Value>& arguments)> body;
    };
    struct UserClass {
        std::string name;
        std::string superName;                // empty for none
        std::vector<std::string> interfaces;  // names of registered interfaces
        std::vector<UserMethod> methods;
    };
    void DefineClass(const UserClass& definition);

    // Turns the event loop: background tasks run on this thread.
    void DoEvents(int64_t milliseconds);
    // Turns the event loop until `done` answers true; false after `timeoutMilliseconds`.
    bool RunUntil(const std::function<bool()>& done, int64_t timeoutMilliseconds = 10000);
    int BackgroundTaskCount() const;

    // Changes the configuration of a running host (withdrawn services, faults).
    HostConfig& Config();

    Engine& Inner() { return *runtime_; }

private:
    std::unique_ptr<Engine> runtime_;
};

}  // namespace host

#endif
