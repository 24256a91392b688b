/*
 * Fronts one Engine for callers outside plugin code. Load opens a plugin shared library and runs
 * its REALPluginMain against the engine's resolver. The other methods create objects, call shared,
 * module and global methods, read enums and constants, and list what plugins declared. Calls
 * gather candidate methods, ChooseOverload picks one for the arguments, Invoke runs it, and
 * DeliverPendingException then handles any exception the call left pending. Most entry points call
 * Seal first. Library handles and the plugin directory setting live in function-local statics, so
 * every Host in the process shares them.
 */
#include "host/host.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "host/calls.h"
#include "host/classes/host_classes.h"
#include "host/delegates.h"
#include "host/engine.h"
#include "host/services.h"
#include "host/user_calls.h"
#include "host/user_classes.h"

#ifndef RAWBITMAP_DEFAULT_PLUGIN_DIR
#define RAWBITMAP_DEFAULT_PLUGIN_DIR "."
#endif

namespace host {

namespace {

// Maps a library path to its dlopen handle for the whole process, so a second Host loading the
// same path reuses the handle; REALPluginMain still runs again, against that Host's engine.
std::map<std::string, void*>& LoadedLibraries() {
    static std::map<std::string, void*> libraries;
    return libraries;
}

// Set by SetPluginDirectory; an empty string means no setting, so PluginDirectory falls through to
// the environment.
std::string& PluginDirectorySetting() {
    static std::string directory;
    return directory;
}

}  // namespace

// ---- Host -----------------------------------------------------------------

Host::Host(HostConfig config) : runtime_(std::make_unique<Engine>(config)) {}

Host::~Host() = default;

// Precedence: an explicit setting, then a non-empty RAWBITMAP_PLUGIN_DIR, then the compile-time
// default.
std::string Host::PluginDirectory() {
    if (!PluginDirectorySetting().empty()) return PluginDirectorySetting();
    if (const char* env = std::getenv("RAWBITMAP_PLUGIN_DIR"); env != nullptr && *env != '\0') return env;
    return RAWBITMAP_DEFAULT_PLUGIN_DIR;
}

void Host::SetPluginDirectory(const std::string& directory) { PluginDirectorySetting() = directory; }

void Host::Load(const std::string& deliverable) {
    // A name containing '/' is used as the path as is; otherwise "Foo" becomes "<dir>/libFoo.so".
    std::string path =
        deliverable.find('/') != std::string::npos ? deliverable : PluginDirectory() + "/lib" + deliverable + ".so";
    // operator[] inserts a null handle for a new path, so a failed dlopen must erase it; otherwise
    // the next Load would find a dead entry.
    void*& handle = LoadedLibraries()[path];
    if (handle == nullptr) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            LoadedLibraries().erase(path);
            throw UsageError("cannot load " + path + ": " + dlerror());
        }
    }
    auto entry = reinterpret_cast<void (*)(REALResolver)>(dlsym(handle, "REALPluginMain"));
    if (entry == nullptr) throw UsageError(path + " has no REALPluginMain");
    Engine& rt = *runtime_;
    // find_last_of answers npos when there is no '/', and npos + 1 wraps to 0, so a bare name is
    // kept whole.
    std::string name = deliverable.substr(deliverable.find_last_of('/') + 1);
    // While REALPluginMain registers classes and methods they are attributed to this deliverable;
    // the name goes back to "host" afterwards.
    rt.loadingDeliverable = name;
    entry(&HostResolver);
    rt.loadingDeliverable = "host";
    RegisterByteStreamClassWhenPossible(rt);
}

Value Host::New(const std::string& className, std::vector<Value> arguments) {
    Engine& rt = *runtime_;
    ClassInfo* cls = VisibleClass(rt, className);
    std::vector<MethodInfo*> constructors = Candidates(rt, cls, "Constructor", false);
    MethodInfo* chosen = nullptr;
    if (!constructors.empty()) {
        chosen = ChooseOverload(rt, constructors, arguments);
        if (chosen == nullptr) throw UsageError("no constructor of " + cls->name + " fits the arguments");
        // A hidden constructor declared by this class, or any hidden one called with arguments, is
        // refused; an inherited hidden one with no arguments is dropped, so the object is created
        // without running a constructor.
        if (chosen->flags & REALnotPublic) {
            // A superclass's hidden constructor keeps user code from creating
            // the superclass itself; its subclasses are created by default.
            if (chosen->owner == cls || !arguments.empty())
                throw UsageError(cls->name + "." + chosen->text + " is not public");
            chosen = nullptr;
        }
    } else if (!arguments.empty()) {
        throw UsageError(cls->name + " has no constructor with arguments");
    }
    REALobject object = rt.NewObject(cls);
    if (object == nullptr) throw UsageError("out of memory creating " + cls->name);
    // The object is wrapped before its constructor runs, so the returned Value holds the new
    // object.
    Value instance = Value::AdoptObject(object);
    if (chosen != nullptr) Invoke(rt, *chosen, object, arguments);
    DeliverPendingException(rt);
    return instance;
}

Value Host::CallShared(const std::string& className, const std::string& method, std::vector<Value> arguments) {
    Engine& rt = *runtime_;
    rt.Seal();
    // A name that is only a module, not a class, is forwarded to CallModule.
    if (rt.FindClass(className) == nullptr && rt.FindModule(className) != nullptr)
        return CallModule(className, method, std::move(arguments));
    ClassInfo* cls = VisibleClass(rt, className);
    // Assignment to a shared get/set pair: CallShared("RawBitmap", "Threads=", {value}).
    const Assignment split = SplitAssignment(method, arguments);
    const bool assigning = split.assigning;
    const std::string& name = split.name;
    std::vector<MethodInfo*> candidates = Candidates(rt, cls, name, true);
    // An assignment such as "Threads=" keeps only candidates that have a setter; the assigned
    // value travels separately in split.value.
    if (assigning) std::erase_if(candidates, [](const MethodInfo* m) { return m->setter == nullptr; });
    if (candidates.empty())
        throw UsageError(
            NoSuchMethod(rt, cls, name, true, assigning ? "no shared get/set pair" : "unknown shared method"));
    MethodInfo* chosen = ChooseOverload(rt, candidates, arguments);
    if (chosen == nullptr) throw UsageError("no overload of " + cls->name + "." + name + " fits the arguments");
    Value result = Invoke(rt, *chosen, nullptr, arguments, assigning ? &split.value : nullptr);
    DeliverPendingException(rt);
    return result;
}

namespace {

// Shared tail of module and global calls: pick the overload, invoke it with no object, then
// deliver any pending exception.
Value CallChosen(Engine& rt, const std::vector<MethodInfo*>& candidates, const std::string& what,
                 const std::vector<Value>& arguments) {
    if (candidates.empty()) throw UsageError("unknown method " + what);
    MethodInfo* chosen = ChooseOverload(rt, candidates, arguments);
    if (chosen == nullptr) throw UsageError("no overload of " + what + " fits the arguments");
    Value result = Invoke(rt, *chosen, nullptr, arguments);
    DeliverPendingException(rt);
    return result;
}

}  // namespace

Value Host::CallModule(const std::string& moduleName, const std::string& method, std::vector<Value> arguments) {
    Engine& rt = *runtime_;
    rt.Seal();
    const ModuleInfo* module = rt.FindModule(moduleName);
    if (module == nullptr) throw UsageError("unknown module " + moduleName);
    // The module as a whole and each of its methods must be available on the configured target.
    if (!VisibleOnTarget(module->flags, rt.config.target))
        throw UsageError("module " + module->name + " is not available on the " + TargetName(rt.config.target) +
                         " target");
    std::vector<MethodInfo*> candidates;
    for (const auto& m : module->methods)
        if (SameWord(m->decl.name, method) && VisibleOnTarget(m->flags, rt.config.target))
            candidates.push_back(m.get());
    return CallChosen(rt, candidates, module->name + "." + method, arguments);
}

Value Host::CallGlobal(const std::string& method, std::vector<Value> arguments) {
    Engine& rt = *runtime_;
    rt.Seal();
    std::vector<MethodInfo*> candidates;
    // Only framework routines without an owner qualify, so the DoEvents registered for Application
    // is not callable as a global.
    for (const auto& m : rt.frameworkMethods)
        if (m->shared && SameWord(m->decl.name, method) && VisibleOnTarget(m->flags, rt.config.target))
            candidates.push_back(m.get());
    return CallChosen(rt, candidates, method, arguments);
}

Value Host::Enum(const std::string& enumName, const std::string& entry) {
    runtime_->Seal();
    const EnumInfo* e = runtime_->FindEnum(enumName);
    if (e == nullptr) throw UsageError("unknown enum " + enumName);
    for (const auto& [name, value] : e->entries)
        if (SameWord(name, entry)) return ValueAccess::Enum(e, value);
    throw UsageError("enum " + enumName + " has no entry " + entry);
}

// Any value is accepted, whether or not an entry has it, and no Seal is done first.
Value Host::EnumCast(const std::string& enumName, int64_t value) {
    const EnumInfo* e = runtime_->FindEnum(enumName);
    if (e == nullptr) throw UsageError("unknown enum " + enumName);
    return ValueAccess::Enum(e, value);
}

// A class of that name wins over an interface of the same name.
Value Host::NilOf(const std::string& typeName) {
    runtime_->Seal();
    if (const ClassInfo* cls = runtime_->FindClass(typeName)) return ValueAccess::TypedNil(&cls->name);
    if (const InterfaceInfo* info = runtime_->FindInterface(typeName)) return ValueAccess::TypedNil(&info->name);
    throw UsageError("Nil cannot be cast to " + typeName + ", which is neither a class nor an interface");
}

Value Host::Constant(const std::string& qualifiedName) {
    Engine& rt = *runtime_;
    rt.Seal();
    const ConstantInfo* info = rt.FindConstant(qualifiedName);
    if (info == nullptr) throw UsageError("unknown constant " + qualifiedName);
    // "Name as Type = value" gives the value that type; "Name = value" the literal's own.
    const TypeRef type = info->type.empty() ? TypeRef{} : rt.ResolveType(info->type, false, nullptr, nullptr);
    Value value = LiteralValue(rt, info->value, type);
    // Single and Double constants are both returned as a Double Value.
    if (type.kind == TypeKind::Single || type.kind == TypeKind::Double) return Value(value.AsDouble());
    return value;
}

int64_t Host::EnumValue(const std::string& enumName, const std::string& entry) const {
    const EnumInfo* e = runtime_->FindEnum(enumName);
    if (e == nullptr) throw UsageError("unknown enum " + enumName);
    for (const auto& [name, value] : e->entries)
        if (SameWord(name, entry)) return value;
    throw UsageError("enum " + enumName + " has no entry " + entry);
}

// Answers the first entry holding that value, or an empty string when the enum is unknown or no
// entry matches.
std::string Host::EnumEntryName(const std::string& enumName, int64_t value) const {
    const EnumInfo* e = runtime_->FindEnum(enumName);
    if (e != nullptr)
        for (const auto& [name, v] : e->entries)
            if (v == value) return name;
    return {};
}

bool Host::HasClass(const std::string& className) const { return runtime_->FindClass(className) != nullptr; }

// Walks from the class up through its superclasses, so the nearest declaration wins; the
// property's type is resolved on demand, arrays get "()" appended, and an unknown property answers
// "".
std::string Host::PropertyType(const std::string& className, const std::string& property) {
    Engine& rt = *runtime_;
    for (ClassInfo* c = rt.FindClass(className); c != nullptr; c = c->super)
        for (PropertyInfo& p : c->properties)
            if (SameWord(p.def->name, property)) {
                rt.ResolveProperty(p);
                return p.type.name + (p.type.kind == TypeKind::Array ? "()" : "");
            }
    return {};
}

// Same walk as PropertyType; writable means the nearest matching property has a setter.
bool Host::PropertyWritable(const std::string& className, const std::string& property) {
    Engine& rt = *runtime_;
    for (ClassInfo* c = rt.FindClass(className); c != nullptr; c = c->super)
        for (PropertyInfo& p : c->properties)
            if (SameWord(p.def->name, property)) return p.def->setter != nullptr;
    return false;
}

// Checks run in order: non-objects and unknown classes are false, "Object" matches anything, then
// a class name tests inheritance, a delegate name compares the delegate type, and any other name
// is tried as an interface.
bool Host::IsA(const Value& object, const std::string& typeName) {
    Engine& rt = *runtime_;
    if (object.GetKind() != Value::Kind::Object) return false;
    const ClassInfo* cls = rt.ClassOf(object.AsObject());
    if (cls == nullptr) return false;
    if (SameWord(typeName, "Object")) return true;
    if (const ClassInfo* wanted = rt.FindClass(typeName)) return rt.IsA(cls, wanted);
    if (rt.FindDelegate(typeName) != nullptr) return SameWord(DelegateTypeOf(rt, object.AsObject()), typeName);
    return rt.Implements(cls, typeName);
}

// Merges every overload: overloads (a, ByRef b) and (ByRef a) give {true, true}. The vector only
// reaches the last ByRef position, so callers treat positions past its end as not ByRef.
std::vector<bool> Host::ByRefParameters(const std::string& className, const std::string& method) {
    std::vector<bool> byRef;
    ClassInfo* cls = runtime_->FindClass(className);
    if (cls == nullptr) return byRef;
    for (MethodInfo* m : Candidates(*runtime_, cls, method, false))
        for (size_t i = 0; i < m->decl.parameters.size(); ++i)
            if (m->decl.parameters[i].byRef) {
                if (byRef.size() <= i) byRef.resize(i + 1, false);
                byRef[i] = true;
            }
    return byRef;
}

bool Host::HasMethod(const std::string& className, const std::string& method) {
    ClassInfo* cls = runtime_->FindClass(className);
    return cls != nullptr &&
           (!Candidates(*runtime_, cls, method, false).empty() || !Candidates(*runtime_, cls, method, true).empty());
}

// Items come in order: modules, then each class followed by its properties, methods, shared
// methods, enums, delegates and constants, then interfaces with their method declarations.
std::vector<DeclaredItem> Host::Declarations() const {
    const Engine& rt = *runtime_;
    std::vector<DeclaredItem> items;
    for (const ModuleInfo* module : rt.AllModules())
        items.push_back({module->deliverable, "", "module", module->flags, module->name});
    for (const ClassInfo* cls : rt.AllClasses()) {
        const std::string owner = cls->name;
        std::string header = cls->name;
        if (cls->def->superName != nullptr) header += " Inherits " + std::string(cls->def->superName);
        if (!cls->interfaces.empty()) {
            header += " Implements ";
            for (size_t i = 0; i < cls->interfaces.size(); ++i) header += (i ? ", " : "") + cls->interfaces[i];
        }
        items.push_back({cls->deliverable, cls->module ? cls->module->name : "", "class", cls->flags, header});
        for (const PropertyInfo& p : cls->properties)
            items.push_back({cls->deliverable, owner, "property", p.def->flags,
                             std::string(p.def->name) + " As " + p.def->type + (p.def->setter ? "" : " (read-only)")});
        for (const auto& m : cls->methods)
            items.push_back({cls->deliverable, owner, m->setter ? "get/set method" : "method", m->flags, m->text});
        for (const auto& m : cls->sharedMethods)
            items.push_back({cls->deliverable, owner, "shared method", m->flags, m->text});
        for (const std::string& name : cls->enums) {
            const EnumInfo* e = rt.FindEnum(name);
            // Enum names are stored qualified by their class, so the owner and the dot are cut;
            // entries A = 0 and B = 1 give "Kind: A = 0; B = 1" once pop_back removes the last
            // ';'.
            std::string text = name.substr(owner.size() + 1) + ":";
            for (const auto& [entry, value] : e->entries) text += " " + entry + " = " + std::to_string(value) + ";";
            text.pop_back();
            items.push_back({cls->deliverable, owner, "enum", e->flags, text});
        }
        for (const std::string& name : cls->delegates) {
            const DelegateInfo* d = rt.FindDelegate(name);
            items.push_back({cls->deliverable, owner, "delegate", d->flags, d->text});
        }
        for (const std::string& name : cls->constants) {
            // A constant name with no entry in constants_ is left out of the list.
            auto it = rt.constants_.find(Key(name));
            if (it != rt.constants_.end())
                items.push_back({cls->deliverable, owner, "constant", it->second.flags, it->second.declaration});
        }
    }
    for (const InterfaceInfo* info : rt.AllInterfaces()) {
        items.push_back({info->deliverable, "", "interface", info->flags, info->name});
        for (const std::string& text : info->declarations)
            items.push_back({info->deliverable, info->name, "interface method", REALconsoleSafe, text});
    }
    return items;
}

std::vector<std::string> Host::InterfaceDeclarations(const std::string& interfaceName) const {
    const InterfaceInfo* info = runtime_->FindInterface(interfaceName);
    return info ? info->declarations : std::vector<std::string>{};
}

void* Host::PluginData(const Value& object, const std::string& className) const {
    ClassInfo* cls = runtime_->FindClass(className);
    REALobject self = object.AsObject();
    // Null unless the object is an instance of the class or of a subclass of it.
    if (cls == nullptr || self == nullptr || !runtime_->IsA(runtime_->ClassOf(self), cls)) return nullptr;
    return runtime_->ClassData(self, cls);
}

Accounting Host::Counts() const { return runtime_->Counts(); }
std::vector<std::string> Host::Faults() const { return runtime_->Faults(); }

// Sealing first means errors from that step are included in the answer.
std::vector<std::string> Host::RegistrationErrors() {
    runtime_->Seal();
    return runtime_->registrationErrors;
}

void Host::DefineClass(const UserClass& definition) {
    runtime_->Seal();
    DefineUserClass(*runtime_, definition);
}

int Host::ResolverLookups(const std::string& serviceName) const {
    auto it = runtime_->lookups.find(serviceName);
    return it == runtime_->lookups.end() ? 0 : it->second;
}

// The sum of the per-service counts over every service that has been looked up.
int Host::ResolverLookups() const {
    int total = 0;
    for (const auto& [name, count] : runtime_->lookups) total += count;
    return total;
}

Value Host::MakeDelegate(const std::string& delegateType, std::function<Value(std::vector<Value>&)> callable) {
    runtime_->Seal();
    return Value::AdoptObject(NewDelegateObject(*runtime_, delegateType, std::move(callable)));
}

// Runs due background tasks for the given time, then delivers any exception a task left pending.
void Host::DoEvents(int64_t milliseconds) {
    runtime_->eventLoop.Turn(milliseconds);
    DeliverPendingException(*runtime_);
}

// done is tested before each 1 ms turn, so a condition that already holds answers true without
// turning; false means the timeout passed first.
bool Host::RunUntil(const std::function<bool()>& done, int64_t timeoutMilliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        runtime_->eventLoop.Turn(1);
        DeliverPendingException(*runtime_);
    }
    return true;
}

int Host::BackgroundTaskCount() const { return static_cast<int>(runtime_->eventLoop.TaskCount()); }

HostConfig& Host::Config() { return runtime_->config; }

}  // namespace host
