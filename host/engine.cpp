/*
 * Keeps a registry of the classes, modules, interfaces, enums, delegates and constants that loaded
 * deliverables register, keyed by lower-cased names. It also builds objects, strings and arrays as
 * reference-counted records whose addresses live in sets, so a handle can be checked before use.
 * Registration never throws: it appends to registrationErrors and skips the bad part. Method and
 * property types are resolved lazily on first use, once every deliverable has registered. Released
 * records pass through Quarantine, which keeps poisoned storage at its address so a later use is
 * reported as use after release; the destructor reclaims whatever is left.
 */
#include "host/engine.h"
#include "host/calls.h"
#include "host/classes/host_classes.h"
#include "host/delegates.h"
#include "host/services.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace host {

namespace {

// The one running engine: set by the constructor, cleared by the destructor, and read by Current,
// which throws while it is null.
Engine* gCurrent = nullptr;

// Record sizes and each class's data offset are rounded up to multiples of this.
constexpr size_t kRecordAlignment = 16;

// Rounds up to the next multiple of 16, for example 0 to 0, 16 to 16 and 17 to 32.
size_t AlignUp(size_t n) { return (n + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment; }

struct BuiltinType {
    const char* name;
    TypeKind kind;
};

// Several spellings share a kind: Integer and Int64 both give Int64, and Byte and UInt8 both give
// UInt8.
constexpr BuiltinType kBuiltinTypes[] = {
    {"Integer", TypeKind::Int64}, {"Int8", TypeKind::Int8},       {"Int16", TypeKind::Int16},
    {"Int32", TypeKind::Int32},   {"Int64", TypeKind::Int64},     {"UInt8", TypeKind::UInt8},
    {"Byte", TypeKind::UInt8},    {"UInt16", TypeKind::UInt16},   {"UInt32", TypeKind::UInt32},
    {"UInt64", TypeKind::UInt64}, {"Boolean", TypeKind::Boolean}, {"Single", TypeKind::Single},
    {"Double", TypeKind::Double}, {"Color", TypeKind::Color},     {"String", TypeKind::String},
    {"Ptr", TypeKind::Ptr},
};

// Linear scan comparing with SameWord; the pointer returned is into the static table, so it stays
// valid for the whole program.
const BuiltinType* FindBuiltin(const std::string& name) {
    for (const BuiltinType& t : kBuiltinTypes)
        if (SameWord(t.name, name)) return &t;
    return nullptr;
}

}  // namespace

// Writes *kind only on a match, so the caller's value is left untouched for a name that is not
// built in.
bool BuiltinTypeKind(const std::string& name, TypeKind* kind) {
    const BuiltinType* t = FindBuiltin(name);
    if (t != nullptr) *kind = t->kind;
    return t != nullptr;
}

namespace {}  // namespace

// Each registry map is keyed by this form, so names differing only in ASCII case share one key;
// the cast to unsigned char keeps tolower defined for bytes above 127.
std::string Key(const std::string& name) {
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// The throw comes before gCurrent is assigned, so a rejected second engine leaves the running one
// current. Builtin classes register under the deliverable name "host", so their errors are
// attributed to it.
Engine::Engine(const HostConfig& cfg) : config(cfg), hostThread_(std::this_thread::get_id()) {
    if (gCurrent != nullptr) throw UsageError("only one host may run at a time");
    gCurrent = this;
    loadingDeliverable = "host";
    RegisterBuiltinClasses(*this);
}

Engine::~Engine() {
    // Both references are dropped through Unlock first, so destructors and quarantine still apply
    // to them before the raw cleanup below.
    if (pendingException != nullptr) Unlock(std::exchange(pendingException, nullptr));
    if (eventLoop.application != nullptr) Unlock(std::exchange(eventLoop.application, nullptr));
    // What is still live has been counted as leaked; reclaim the host's own
    // storage of it. Destructors do not run: the deliverable lost track of it.
    for (const void* p : liveStrings_) delete static_cast<const StringRecord*>(p);
    // Arrays came from new and objects from calloc; IsArray reads the magic word so each record is
    // freed by the allocator that made it.
    for (const void* p : liveObjects_) {
        if (IsArray(p))
            delete static_cast<const ArrayRecord*>(p);
        else
            std::free(const_cast<void*>(p));
    }
    // Runs after the live records, freeing each quarantined block with the function stored with
    // it.
    ReleaseQuarantine();
    // Clearing the slot lets another Engine be constructed afterwards.
    gCurrent = nullptr;
}

Engine& Engine::Current() {
    if (gCurrent == nullptr) throw UsageError("no host is running");
    return *gCurrent;
}

Engine* Engine::CurrentOrNull() { return gCurrent; }

// A null name answers null without counting. Every other name is counted in lookups, even when it
// is then refused.
void* Engine::Resolve(const char* name) {
    if (name == nullptr) return nullptr;
    std::string service(name);
    ++lookups[service];
    if (config.withdrawnServices.count(service) != 0) return nullptr;
    if (service == "REALGetRBVersion" && !config.offersVersion) return nullptr;
    // Drawing by name with whole-number coordinates belongs to hosts before
    // 2018.02; later ones draw through the Graphics methods.
    if (service == "RuntimeGraphicsDrawPicture" && config.version >= kHostVersion2018r2) return nullptr;
    // A name that is neither withdrawn nor refused above is answered from the service table.
    return LookupService(service);
}

// ---- registration -------------------------------------------------------

void Engine::RegisterClass(REALclassDefinition* def, ModuleInfo* module) {
    // Each rejection below appends a message that starts with the loading deliverable and returns
    // before anything is stored.
    if (def == nullptr || def->name == nullptr) {
        registrationErrors.push_back(loadingDeliverable + ": class definition without a name");
        return;
    }
    if (def->version != kREALPluginInterfaceVersion) {
        registrationErrors.push_back(loadingDeliverable + ": class " + def->name + " has interface version " +
                                     std::to_string(def->version));
        return;
    }
    // A class inside a module is keyed as "Module.Class", so the same class name in two modules
    // does not count as a duplicate.
    std::string name = module ? module->name + "." + def->name : def->name;
    CheckFlags(def->flags, "class " + name, false);
    if (classes_.count(Key(name)) != 0) {
        registrationErrors.push_back(loadingDeliverable + ": class " + name + " registered twice");
        return;
    }
    auto cls = std::make_unique<ClassInfo>();
    cls->name = name;
    cls->deliverable = loadingDeliverable;
    cls->module = module;
    cls->def = def;
    cls->flags = def->flags;
    // The superclass is looked up as written, then qualified with the module, so a class in module
    // M naming "Base" finds "M.Base". It must already be registered; a subclass registered before
    // its superclass is rejected.
    if (def->superName != nullptr) {
        cls->super = FindClass(def->superName);
        if (cls->super == nullptr && module != nullptr) cls->super = FindClass(module->name + "." + def->superName);
        if (cls->super == nullptr) {
            registrationErrors.push_back(loadingDeliverable + ": superclass " + def->superName + " of " + name +
                                         " is not registered");
            return;
        }
    }
    // A class's own data starts where its superclass's instance ends, or after the aligned header
    // for a root class. For example, if the aligned header is 32 bytes and Base has 20 bytes of
    // data, Base spans 64 bytes; Derived with 8 bytes then gets dataOffset 64 and instanceSize 80.
    size_t start = cls->super ? cls->super->instanceSize : AlignUp(sizeof(ObjectHeader));
    cls->dataOffset = start;
    cls->instanceSize = start + AlignUp(def->dataSize);
    // Writes back into the plugin's own definition.
    def->dataOffset = start;  // where REALGetClassData finds the record
    ClassInfo* raw = cls.get();
    // The map owns the ClassInfo; the raw pointer kept above stays valid because moving the
    // unique_ptr does not move the object.
    classes_[Key(name)] = std::move(cls);
    // classes_ iterates in key order, so this list is what lets AllClasses answer in registration
    // order.
    registrationOrder_.push_back(Key(name));
    if (module != nullptr) module->classes.push_back(raw);
    AddClassMembers(raw);
    // Queued for Seal. After the engine is sealed, a later load runs Seal at once over the queued
    // classes.
    unsealedClasses_.push_back(raw);
    if (sealed) Seal();
}

// Turns the definition's arrays into registry entries. A member that fails to parse is reported
// and skipped, and the remaining members are still added.
void Engine::AddClassMembers(ClassInfo* cls) {
    const REALclassDefinition* def = cls->def;
    auto addMethods = [&](const REALmethodDefinition* list, size_t count, bool shared,
                          std::vector<std::unique_ptr<MethodInfo>>& into) {
        for (size_t i = 0; i < count; ++i) {
            auto m = std::make_unique<MethodInfo>();
            m->owner = cls;
            m->module = cls->module;
            // A null declaration becomes empty text and is still handed to ParseDeclaration.
            m->text = list[i].declaration ? list[i].declaration : "";
            m->function = list[i].function;
            m->setter = list[i].setterFunction;
            m->flags = list[i].flags;
            m->shared = shared;
            try {
                m->decl = ParseDeclaration(m->text);
            } catch (const std::exception& e) {
                registrationErrors.push_back(cls->deliverable + ": " + cls->name + ": " + e.what());
                continue;
            }
            // Unlike the parse above, this call is outside the try, so an exception from it is not
            // turned into a registration error here.
            CheckMethodShape(*m, cls->name);
            into.push_back(std::move(m));
        }
    };
    addMethods(def->methods, def->methodCount, false, cls->methods);
    addMethods(def->sharedMethods, def->sharedMethodCount, true, cls->sharedMethods);
    for (size_t i = 0; i < def->propertyCount; ++i) {
        const REALproperty& p = def->properties[i];
        CheckFlags(p.flags, cls->name + ": property " + (p.name ? p.name : ""), false);
        // Keeps a pointer into the definition's property array, so that array must stay valid as
        // long as the class is registered.
        cls->properties.push_back({cls, &def->properties[i], false, {}});
    }
    for (size_t i = 0; i < def->enumCount; ++i) {
        EnumInfo info;
        CheckEnum(def->enums[i], cls->name, info);
        cls->enums.push_back(info.qualifiedName);
        // Enums are registered engine-wide under their qualified name; assigning to an existing
        // key replaces the earlier entry.
        enums_[Key(info.qualifiedName)] = std::move(info);
    }
    for (size_t i = 0; i < def->delegateCount; ++i) {
        DelegateInfo info;
        info.text = def->delegates[i].declaration ? def->delegates[i].declaration : "";
        info.flags = def->delegates[i].flags;
        CheckFlags(info.flags, cls->name + ": delegate \"" + info.text + "\"", false);
        try {
            info.decl = ParseDeclaration(info.text);
        } catch (const std::exception& e) {
            registrationErrors.push_back(cls->deliverable + ": " + e.what());
            continue;
        }
        // The delegate's qualified name is the class name plus the parsed name, for example
        // "Shape.Callback".
        info.qualifiedName = cls->name + "." + info.decl.name;
        cls->delegates.push_back(info.qualifiedName);
        delegates_[Key(info.qualifiedName)] = std::move(info);
    }
    for (size_t i = 0; i < def->constantCount; ++i) AddConstant(def->constants[i], cls->name, cls->constants);
    // The list is split only at ", ". "IFoo, IBar" gives IFoo then IBar, "A,B" stays a single name
    // "A,B", and empty items are dropped.
    if (def->interfaces != nullptr) {
        std::string list = def->interfaces;
        size_t pos = 0;
        while (pos < list.size()) {
            size_t comma = list.find(", ", pos);
            std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            if (!item.empty()) cls->interfaces.push_back(item);
            if (comma == std::string::npos) break;
            pos = comma + 2;
        }
    }
}

// Module rejections are reported and returned from before anything is stored, like those of
// classes.
void Engine::RegisterModule(REALmoduleDefinition* def) {
    if (def == nullptr || def->name == nullptr || def->version != kREALPluginInterfaceVersion) {
        registrationErrors.push_back(loadingDeliverable + ": malformed module definition");
        return;
    }
    if (modules_.count(Key(def->name)) != 0) {
        registrationErrors.push_back(loadingDeliverable + ": module " + std::string(def->name) + " registered twice");
        return;
    }
    CheckFlags(def->flags, std::string("module ") + def->name, false);
    auto module = std::make_unique<ModuleInfo>();
    module->name = def->name;
    module->deliverable = loadingDeliverable;
    module->flags = def->flags;
    ModuleInfo* raw = module.get();
    // The module is stored before its classes register, so each class gets the module pointer and
    // a name qualified with it.
    modules_[Key(def->name)] = std::move(module);
    // Module classes are registered before the module's own methods are parsed.
    for (size_t i = 0; i < def->classCount; ++i) RegisterClass(def->classes[i], raw);
    for (size_t i = 0; i < def->methodCount; ++i) {
        auto m = std::make_unique<MethodInfo>();
        m->module = raw;
        m->text = def->methods[i].declaration;
        m->function = def->methods[i].function;
        m->flags = def->methods[i].flags;
        // Module methods are always marked shared. Both the parse and the shape check are inside
        // the try, so a throw from either is reported and drops only that method.
        m->shared = true;
        try {
            m->decl = ParseDeclaration(m->text);
            CheckMethodShape(*m, raw->name);
            raw->methods.push_back(std::move(m));
        } catch (const std::exception& e) {
            registrationErrors.push_back(loadingDeliverable + ": " + e.what());
        }
    }
    for (size_t i = 0; i < def->enumCount; ++i) {
        EnumInfo info;
        CheckEnum(def->enums[i], raw->name, info);
        raw->enums.push_back(info.qualifiedName);
        enums_[Key(info.qualifiedName)] = std::move(info);
    }
    for (size_t i = 0; i < def->constantCount; ++i) AddConstant(def->constants[i], raw->name, raw->constants);
    // Queued for Seal like classes, and sealed at once when the engine is already sealed.
    unsealedModules_.push_back(raw);
    if (sealed) Seal();
}

// Interfaces are not queued for Seal here.
void Engine::RegisterInterface(REALinterfaceDefinition* def) {
    if (def == nullptr || def->name == nullptr || def->version != kREALPluginInterfaceVersion) {
        registrationErrors.push_back(loadingDeliverable + ": malformed interface definition");
        return;
    }
    if (interfaces_.count(Key(def->name)) != 0) {
        registrationErrors.push_back(loadingDeliverable + ": interface " + std::string(def->name) +
                                     " registered twice");
        return;
    }
    CheckFlags(def->flags, std::string("interface ") + def->name, false);
    auto info = std::make_unique<InterfaceInfo>();
    info->name = def->name;
    info->deliverable = loadingDeliverable;
    info->flags = def->flags;
    for (size_t i = 0; i < def->methodCount; ++i) {
        std::string text = def->methods[i].declaration ? def->methods[i].declaration : "";
        CheckFlags(def->methods[i].flags, info->name + ": \"" + text + "\"", false);
        try {
            // parsed holds only declarations that parse, while declarations below records every
            // text, so the two lists can differ in length.
            info->parsed.push_back(ParseDeclaration(text));
        } catch (const std::exception& e) {
            registrationErrors.push_back(loadingDeliverable + ": " + e.what());
        }
        info->declarations.push_back(text);
    }
    interfaces_[Key(def->name)] = std::move(info);
}

// ---- lookups ------------------------------------------------------------

ClassInfo* Engine::FindClass(const std::string& qualifiedName) const {
    // Case-insensitive because both stored keys and the query go through Key.
    auto it = classes_.find(Key(qualifiedName));
    return it == classes_.end() ? nullptr : it->second.get();
}

// Linear scan over every class, matching the definition pointer rather than a name.
ClassInfo* Engine::ClassOfDefinition(const REALclassDefinition* def) const {
    for (const auto& [key, cls] : classes_)
        if (cls->def == def) return cls.get();
    return nullptr;
}

const EnumInfo* Engine::FindEnum(const std::string& qualifiedName) const {
    auto it = enums_.find(Key(qualifiedName));
    return it == enums_.end() ? nullptr : &it->second;
}

const DelegateInfo* Engine::FindDelegate(const std::string& qualifiedName) const {
    auto it = delegates_.find(Key(qualifiedName));
    return it == delegates_.end() ? nullptr : &it->second;
}

const InterfaceInfo* Engine::FindInterface(const std::string& name) const {
    auto it = interfaces_.find(Key(name));
    return it == interfaces_.end() ? nullptr : it->second.get();
}

const ConstantInfo* Engine::FindConstant(const std::string& qualifiedName) const {
    auto it = constants_.find(Key(qualifiedName));
    return it == constants_.end() ? nullptr : &it->second;
}

// Walks the superclass chain checking declared interface names with SameWord. An interface that
// extends another is not followed.
bool Engine::Implements(const ClassInfo* cls, const std::string& interfaceName) const {
    for (const ClassInfo* c = cls; c != nullptr; c = c->super)
        for (const std::string& i : c->interfaces)
            if (SameWord(i, interfaceName)) return true;
    return false;
}

const ModuleInfo* Engine::FindModule(const std::string& name) const {
    auto it = modules_.find(Key(name));
    return it == modules_.end() ? nullptr : it->second.get();
}

// at() finds every key, because each entry in registrationOrder_ was pushed right after its insert
// into classes_.
std::vector<const ClassInfo*> Engine::AllClasses() const {
    std::vector<const ClassInfo*> all;
    for (const std::string& key : registrationOrder_) all.push_back(classes_.at(key).get());
    return all;
}

// Order is that of the lower-cased module names, not of registration.
std::vector<const ModuleInfo*> Engine::AllModules() const {
    std::vector<const ModuleInfo*> all;
    for (const auto& [key, module] : modules_) all.push_back(module.get());
    return all;
}

std::vector<const InterfaceInfo*> Engine::AllInterfaces() const {
    std::vector<const InterfaceInfo*> all;
    for (const auto& [key, info] : interfaces_) all.push_back(info.get());
    return all;
}

// ---- types --------------------------------------------------------------

// A type name as the host qualifies it: an enum, delegate or class declared by
// the owning class (or one of its superclasses) or by its module gets the
// owner's name in front.
std::string Engine::QualifyTypeName(const std::string& written, const ClassInfo* owner,
                                    const ModuleInfo* module) const {
    // Builtins and names already containing a dot come back unchanged. Along the class chain only
    // enums and delegates match, while the module level also matches classes. For owner "M.Shape"
    // whose superclass "M.Base" declares enum Kind, "Kind" tries "M.Shape.Kind", then
    // "M.Base.Kind", and that one is returned.
    if (FindBuiltin(written) != nullptr || written.find('.') != std::string::npos) return written;
    for (const ClassInfo* c = owner; c != nullptr; c = c->super) {
        std::string candidate = c->name + "." + written;
        if (FindEnum(candidate) || FindDelegate(candidate)) return candidate;
    }
    if (module != nullptr) {
        std::string candidate = module->name + "." + written;
        if (FindEnum(candidate) || FindDelegate(candidate) || FindClass(candidate)) return candidate;
    }
    // A name found nowhere is returned as written.
    return written;
}

TypeRef Engine::ResolveType(const std::string& written, bool isArray, const ClassInfo* owner,
                            const ModuleInfo* module) const {
    TypeRef type;
    // An array type keeps only its qualified element name; the element is not resolved here.
    if (isArray) {
        type.kind = TypeKind::Array;
        type.name = QualifyTypeName(written, owner, module);
        return type;
    }
    if (const BuiltinType* builtin = FindBuiltin(written)) {
        type.kind = builtin->kind;
        // Uses the table's spelling, so a builtin name written in another case still ends up with
        // one canonical name.
        type.name = builtin->name;
        return type;
    }
    type.name = QualifyTypeName(written, owner, module);
    if (const EnumInfo* e = FindEnum(type.name)) {
        // An enum takes the kind of its underlying integer type, flagged with isEnum.
        type.kind = e->underlying;
        type.isEnum = true;
        type.enumInfo = e;
    } else if (FindDelegate(type.name)) {
        type.kind = TypeKind::Delegate;
    } else {
        type.kind = TypeKind::Object;  // a class or an interface
        // An unknown name still resolves as Object, with known left false for the caller to act
        // on.
        type.known =
            SameWord(type.name, "Object") || FindClass(type.name) != nullptr || FindInterface(type.name) != nullptr;
    }
    return type;
}

// Resolution needs every deliverable's enums, delegates and classes, so it waits until first use;
// the resolved flag makes later calls free.
void Engine::ResolveMethod(MethodInfo& method) {
    if (method.resolved) return;
    const ClassInfo* owner = method.owner;
    const ModuleInfo* module = method.module;
    method.parameterTypes.clear();
    method.qualifiedText = method.text;
    // Replace type spans from the end so earlier positions stay valid.
    std::vector<std::pair<TextSpan, std::string>> replacements;
    for (const ParameterDecl& p : method.decl.parameters) {
        method.parameterTypes.push_back(ResolveType(p.type, p.isArray, owner, module));
        replacements.emplace_back(p.typeSpan, QualifyTypeName(p.type, owner, module));
    }
    if (!method.decl.returnType.empty()) {
        method.returnType = ResolveType(method.decl.returnType, method.decl.returnsArray, owner, module);
        replacements.emplace_back(method.decl.returnTypeSpan, QualifyTypeName(method.decl.returnType, owner, module));
    } else {
        method.returnType = TypeRef{};
    }
    // Sorting by descending start applies the later span first, so a replacement that changes
    // length only shifts text after the spans still to come.
    std::sort(replacements.begin(), replacements.end(),
              [](const auto& a, const auto& b) { return a.first.begin > b.first.begin; });
    for (const auto& [span, name] : replacements) method.qualifiedText.replace(span.begin, span.end - span.begin, name);
    // PrepareCall runs only after the parameter and return types are settled.
    PrepareCall(method);
    method.resolved = true;
}

void Engine::ResolveProperty(PropertyInfo& property) {
    if (property.resolved) return;
    std::string written = property.def->type ? property.def->type : "";
    // "Integer()" becomes element type "Integer" with isArray set; the length check means "()"
    // alone is not treated as an array.
    bool isArray = written.size() > 2 && written.compare(written.size() - 2, 2, "()") == 0;
    if (isArray) written.resize(written.size() - 2);
    property.type = ResolveType(written, isArray, property.owner, property.owner->module);
    property.resolved = true;
}

// Compares exact qualified text, which is case-sensitive unlike the name lookups. The search goes
// through instance methods from the class up its chain, so a subclass's method is found first, and
// each method is resolved along the way.
MethodInfo* Engine::FindMember(ClassInfo* cls, const std::string& text) {
    for (ClassInfo* c = cls; c != nullptr; c = c->super)
        for (auto& m : c->methods) {
            ResolveMethod(*m);
            if (m->qualifiedText == text) return m.get();
        }
    return nullptr;
}

// ---- objects ------------------------------------------------------------

REALobject Engine::NewObject(ClassInfo* cls) {
    // calloc leaves every class's data zeroed. An allocation failure returns null before anything
    // is recorded. The caller owns the single reference set below.
    auto* object = static_cast<ObjectHeader*>(std::calloc(1, cls->instanceSize));
    if (object == nullptr) return nullptr;
    object->magic = kObjectMagic;
    object->references = 1;
    object->cls = cls;
    liveObjects_.insert(object);
    ++objectsCreated_;
    std::vector<ClassInfo*> chain;
    for (ClassInfo* c = cls; c != nullptr; c = c->super) chain.push_back(c);
    // Initializers run from the root class down, the reverse of the destructor order in
    // FreeObject.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->def->initializer != nullptr) (*it)->def->initializer(reinterpret_cast<REALobject>(object));
    return reinterpret_cast<REALobject>(object);
}

// Reads the first 32 bits, so p must point to at least that many readable bytes. An array's magic
// differs, so an array is not an object here.
bool Engine::IsObject(const void* p) { return p != nullptr && *static_cast<const uint32_t*>(p) == kObjectMagic; }
bool Engine::IsArray(const void* p) { return p != nullptr && *static_cast<const uint32_t*>(p) == kArrayMagic; }

// ReportStale is reached only for a handle that is neither null nor live.
bool Engine::CheckObject(const void* object, const char* service) {
    return object == nullptr || IsLive(object) || ReportStale(object, service, "object");
}

bool Engine::CheckString(const void* string, const char* service) {
    return string == nullptr || IsLiveString(string) || ReportStale(string, service, "string");
}

// released_ holds only quarantined addresses; once evicted, a stale address is reported as foreign
// rather than as released.
bool Engine::ReportStale(const void* handle, const char* service, const char* kind) {
    auto it = released_.find(handle);
    if (it != released_.end())
        Fault(std::string(service) + ": use after release of " + it->second);
    else
        Fault(std::string(service) + ": given something that is not a live " + kind + " of this host");
    return false;
}

bool Engine::OnHostThread(const char* what) {
    if (!config.strict.hostThread || std::this_thread::get_id() == hostThread_) return true;
    Fault(std::string(what) + " called from a thread other than the host's");
    return false;
}

// Guarded by a mutex because faults can be recorded from other threads, as OnHostThread does.
void Engine::Fault(const std::string& what) {
    std::lock_guard<std::mutex> lock(faultsMutex_);
    faults_.push_back(what);
}

std::vector<std::string> Engine::Faults() const {
    std::lock_guard<std::mutex> lock(faultsMutex_);
    return faults_;
}

void Engine::Lock(REALobject object) {
    if (object == nullptr) return;
    // A handle that is not live is reported and its count is left alone.
    if (!CheckObject(object, "REALLockObject")) return;
    ++reinterpret_cast<ObjectHeader*>(object)->references;
}

void Engine::Unlock(REALobject object) {
    if (object == nullptr) return;
    // Every non-live handle counts as a double release, including a foreign pointer.
    if (!IsLive(object)) {
        ++doubleReleases_;
        CheckObject(object, "REALUnlockObject");
        return;
    }
    auto* header = reinterpret_cast<ObjectHeader*>(object);
    if (--header->references > 0) return;
    // An array is torn down here: it leaves the live set, drops a reference on each string it
    // holds, gets poisoned and is quarantined without running any class destructor.
    if (header->magic == kArrayMagic) {
        auto* array = reinterpret_cast<ArrayRecord*>(object);
        liveObjects_.erase(object);
        for (REALstring s : array->items) UnlockString(s);
        array->items.clear();
        array->magic = kReleasedMagic;
        Quarantine(array, sizeof(ArrayRecord), "an array", [](void* p) { delete static_cast<ArrayRecord*>(p); });
        return;
    }
    FreeObject(header);
}

void Engine::FreeObject(ObjectHeader* object) {
    auto self = reinterpret_cast<REALobject>(object);
    // With the count reset to 1, a destructor that locks and then unlocks its object goes 2, then
    // 1, and never frees it a second time.
    object->references = 1;  // keep it alive while destructors run
    for (ClassInfo* c = object->cls; c != nullptr; c = c->super)
        if (c->def->destructor != nullptr) c->def->destructor(self);
    // Removal comes after the destructors, so they can still pass CheckObject with the object.
    liveObjects_.erase(object);
    const ClassInfo* cls = object->cls;
    // The whole instance is filled, then the magic is set to the released value so IsObject and
    // IsArray both reject it.
    std::memset(object, kReleasedFill, cls->instanceSize);
    object->magic = kReleasedMagic;
    Quarantine(object, cls->instanceSize, "a " + cls->name + " object", std::free);
}

// With quarantine off, storage is freed at once. Otherwise blocks are evicted oldest first while
// the total exceeds the limit: with a limit of 100 and blocks of 60 then 50, the total of 110
// frees the 60 and keeps the 50. A single block larger than the limit is freed right away.
void Engine::Quarantine(void* storage, size_t bytes, const std::string& what, void (*free)(void*)) {
    if (!config.strict.quarantine) {
        free(storage);
        return;
    }
    released_[storage] = what;
    quarantine_.push_back({storage, bytes, free});
    quarantinedBytes_ += static_cast<int64_t>(bytes);
    while (quarantinedBytes_ > config.quarantineBytes && !quarantine_.empty()) {
        QuarantinedStorage oldest = quarantine_.front();
        quarantine_.pop_front();
        quarantinedBytes_ -= static_cast<int64_t>(oldest.bytes);
        released_.erase(oldest.storage);
        oldest.free(oldest.storage);
    }
}

void Engine::ReleaseQuarantine() {
    for (const QuarantinedStorage& q : quarantine_) q.free(q.storage);
    quarantine_.clear();
    released_.clear();
    quarantinedBytes_ = 0;
}

bool Engine::IsA(const ClassInfo* cls, const ClassInfo* ancestor) const {
    for (const ClassInfo* c = cls; c != nullptr; c = c->super)
        if (c == ancestor) return true;
    return false;
}

// Arrays are live but fail IsObject, so they answer null here.
ClassInfo* Engine::ClassOf(REALobject object) const {
    if (!IsLive(object) || !IsObject(object)) return nullptr;
    return reinterpret_cast<ObjectHeader*>(object)->cls;
}

// No check is made; cls chooses which class's data in the chain is returned, through its own
// offset.
void* Engine::ClassData(REALobject object, const ClassInfo* cls) const {
    return reinterpret_cast<char*>(object) + cls->dataOffset;
}

// ---- strings and arrays -------------------------------------------------

REALstring Engine::NewString(const void* bytes, size_t length, uint32_t encoding) {
    // length bytes are copied into the record, zeros included.
    auto* s = new StringRecord{kStringMagic, 1, encoding, std::string(static_cast<const char*>(bytes), length)};
    liveStrings_.insert(s);
    ++stringsCreated_;
    return reinterpret_cast<REALstring>(s);
}

void Engine::LockString(REALstring string) {
    if (string == nullptr) return;
    if (!CheckString(string, "REALLockString")) return;
    ++reinterpret_cast<StringRecord*>(string)->references;
}

void Engine::UnlockString(REALstring string) {
    if (string == nullptr) return;
    if (!IsLiveString(string)) {
        ++doubleReleases_;
        CheckString(string, "REALUnlockString");
        return;
    }
    auto* s = reinterpret_cast<StringRecord*>(string);
    if (--s->references > 0) return;
    liveStrings_.erase(s);
    // In quarantine the bytes stay where they were, poisoned, for a caller that kept their address.
    if (config.strict.quarantine) std::fill(s->bytes.begin(), s->bytes.end(), static_cast<char>(kReleasedFill));
    s->magic = kReleasedMagic;
    // Counts the buffer's capacity as well as the record toward the quarantine limit.
    Quarantine(s, sizeof(StringRecord) + s->bytes.capacity(), "a string",
               [](void* p) { delete static_cast<StringRecord*>(p); });
}

REALarray Engine::NewArray(int32_t elementKind, int64_t upperBound) {
    // An upper bound of -1 makes an empty array and 2^28 is the largest accepted, giving 268435457
    // slots; anything outside returns null.
    if (upperBound < -1 || upperBound > (int64_t{1} << 28)) return nullptr;
    // Each slot holds a REALstring starting as null, and Unlock drops a reference on each when the
    // array is released.
    auto* array = new ArrayRecord{kArrayMagic, 1, elementKind, std::vector<REALstring>(upperBound + 1, nullptr)};
    liveObjects_.insert(array);
    ++objectsCreated_;
    return reinterpret_cast<REALarray>(array);
}

// ---- exceptions ---------------------------------------------------------

void Engine::Raise(REALobject exception) {
    if (exception == nullptr) return;
    // Locking before releasing the previous exception keeps it alive when the same exception is
    // raised twice in a row.
    Lock(exception);
    if (pendingException != nullptr) Unlock(pendingException);
    pendingException = exception;
}

// The caller receives the pending reference and must release it.
REALobject Engine::TakePendingException() { return std::exchange(pendingException, nullptr); }

Accounting Engine::Counts() const {
    Accounting a;
    // The application object lives as long as the host, which holds one
    // reference; any other reference to it is counted like every object's.
    const bool onlyTheHostHoldsIt = eventLoop.application != nullptr &&
                                    reinterpret_cast<const ObjectHeader*>(eventLoop.application)->references == 1;
    // For example, five live records with an application referenced only by the host report four.
    a.liveObjects = static_cast<int64_t>(liveObjects_.size()) - (onlyTheHostHoldsIt ? 1 : 0);
    a.liveStrings = static_cast<int64_t>(liveStrings_.size());
    a.doubleReleases = doubleReleases_;
    a.objectsCreated = objectsCreated_;
    a.stringsCreated = stringsCreated_;
    return a;
}

}  // namespace host
