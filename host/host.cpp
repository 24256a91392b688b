#include "host/host.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "host/calls.h"
#include "host/engine.h"

#ifndef RAWBITMAP_DEFAULT_PLUGIN_DIR
#define RAWBITMAP_DEFAULT_PLUGIN_DIR "."
#endif

namespace host {

// ---- RaisedException ------------------------------------------------------

RaisedException::RaisedException(std::string className, std::string message, int64_t code)
    : std::runtime_error("exception " + className + " " + std::to_string(code) + ": " + message),
      className_(std::move(className)),
      message_(std::move(message)),
      code_(code) {}

namespace {

// Turns an exception raised during a call from user code into a C++ exception.
// A C++ exception that a user-code callable threw while plugin code ran
// comes first; an exception raised after it is dropped with it.
void DeliverPendingException(Engine& rt) {
    if (rt.pendingUserError) {
        if (REALobject raised = rt.TakePendingException()) rt.Unlock(raised);
        std::rethrow_exception(std::exchange(rt.pendingUserError, nullptr));
    }
    REALobject raised = rt.TakePendingException();
    if (raised == nullptr) return;
    Value exception = Value::AdoptObject(raised);
    std::string className = exception.ClassName();
    std::string message = exception.Get("Message").AsString();
    int64_t code = exception.Get("ErrorNumber").AsInteger();
    throw RaisedException(className, message, code);
}

bool VisibleOnTarget(uint32_t flags, Target target) {
    switch (target) {
        case Target::Console: return (flags & (REALconsoleSafe | REALconsoleOnly)) != 0;
        case Target::Web: return (flags & REALtargetMask & ~REALconsoleOnly) == 0 || (flags & REALwebTarget) != 0;
        case Target::Desktop: return (flags & REALtargetMask) == 0 || (flags & REALdesktopTarget) != 0;
        case Target::Mobile: return (flags & REALtargetMask) == 0 || (flags & REALmobileTarget) != 0;
    }
    return false;
}

const char* TargetName(Target target) {
    switch (target) {
        case Target::Console: return "console";
        case Target::Web: return "web";
        case Target::Desktop: return "desktop";
        case Target::Mobile: return "mobile";
    }
    return "?";
}

ClassInfo* VisibleClass(Engine& rt, const std::string& name) {
    rt.Seal();
    ClassInfo* cls = rt.FindClass(name);
    if (cls == nullptr) throw UsageError("unknown class " + name);
    if (!VisibleOnTarget(cls->flags, rt.config.target))
        throw UsageError("class " + cls->name + " is not available on the " + TargetName(rt.config.target) +
                         " target");
    return cls;
}

// Candidates named `name` along the class chain that the target may see.
std::vector<MethodInfo*> Candidates(Engine& rt, ClassInfo* cls, const std::string& name, bool shared) {
    std::vector<MethodInfo*> found;
    for (ClassInfo* c = cls; c != nullptr; c = c->super) {
        for (auto& m : shared ? c->sharedMethods : c->methods)
            if (SameWord(m->decl.name, name) && VisibleOnTarget(m->flags, rt.config.target)) found.push_back(m.get());
        // Constructors are not inherited past a class that declares its own.
        if (SameWord(name, "Constructor") && !found.empty()) break;
    }
    return found;
}

REALobject ObjectOf(const Value& v) {
    if (v.GetKind() != Value::Kind::Object) throw UsageError("not an object");
    return v.AsObject();
}

bool HasAssignsParameter(const MethodInfo* m) {
    return !m->decl.parameters.empty() && m->decl.parameters.back().assigns;
}

std::map<std::string, void*>& LoadedLibraries() {
    static std::map<std::string, void*> libraries;
    return libraries;
}

std::string& PluginDirectorySetting() {
    static std::string directory;
    return directory;
}

}  // namespace

// ---- Value ----------------------------------------------------------------

Value::Value(const char* text) : Value(std::string(text)) {}

Value::Value(const std::string& text) {
    *this = String(text, kREALEncodingUTF8);
}

Value Value::String(std::string_view bytes, uint32_t encoding) {
    Value v;
    v.kind_ = Kind::String;
    v.handle_ = Engine::Current().NewString(bytes.data(), bytes.size(), encoding);
    return v;
}

Value Value::Color(uint32_t color) {
    Value v;
    v.kind_ = Kind::Color;
    v.color_ = color;
    return v;
}

Value Value::ByRef(Value& target) {
    Value v;
    v.kind_ = Kind::Reference;
    v.target_ = &target;
    return v;
}

Value Value::AdoptObject(REALobject object) {
    Value v;
    if (object == nullptr) return v;
    v.kind_ = Engine::IsArray(object) ? Kind::Array : Kind::Object;
    v.handle_ = object;
    return v;
}

Value Value::AdoptString(REALstring string) {
    Value v;
    v.kind_ = Kind::String;
    v.handle_ = string;  // null is the empty string
    return v;
}

Value::Value(const Value& other)
    : kind_(other.kind_),
      integer_(other.integer_),
      double_(other.double_),
      boolean_(other.boolean_),
      color_(other.color_),
      handle_(other.handle_),
      target_(other.target_),
      typeName_(other.typeName_) {
    Retain();
}

Value::Value(Value&& other) noexcept
    : kind_(other.kind_),
      integer_(other.integer_),
      double_(other.double_),
      boolean_(other.boolean_),
      color_(other.color_),
      handle_(other.handle_),
      target_(other.target_),
      typeName_(other.typeName_) {
    other.kind_ = Kind::Nil;
    other.handle_ = nullptr;
    other.typeName_ = nullptr;
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        Release();
        kind_ = other.kind_;
        integer_ = other.integer_;
        double_ = other.double_;
        boolean_ = other.boolean_;
        color_ = other.color_;
        handle_ = other.handle_;
        target_ = other.target_;
        typeName_ = other.typeName_;
        other.kind_ = Kind::Nil;
        other.handle_ = nullptr;
        other.typeName_ = nullptr;
    }
    return *this;
}

Value::~Value() { Release(); }

void Value::Retain() {
    if (handle_ == nullptr) return;
    if (kind_ == Kind::String) Engine::Current().LockString(static_cast<REALstring>(handle_));
    else if (kind_ == Kind::Object || kind_ == Kind::Array) Engine::Current().Lock(static_cast<REALobject>(handle_));
}

void Value::Release() {
    if (handle_ == nullptr) return;
    Engine* rt = Engine::CurrentOrNull();
    if (rt == nullptr) return;  // the host is gone; its accounting has already spoken
    if (kind_ == Kind::String) rt->UnlockString(static_cast<REALstring>(handle_));
    else if (kind_ == Kind::Object || kind_ == Kind::Array) rt->Unlock(static_cast<REALobject>(handle_));
    handle_ = nullptr;
}

bool Value::IsNil() const { return kind_ == Kind::Nil || ((kind_ == Kind::Object || kind_ == Kind::Array) && !handle_); }

std::string Value::TypeName() const { return typeName_ ? *typeName_ : std::string(); }

Value ValueAccess::Enum(const EnumInfo* type, int64_t value) {
    Value v;
    v.kind_ = Value::Kind::Enum;
    v.integer_ = value;
    v.typeName_ = &type->qualifiedName;
    return v;
}

Value ValueAccess::TypedNil(const std::string* typeName) {
    Value v;
    v.typeName_ = typeName;
    return v;
}

int64_t Value::AsInteger() const {
    switch (kind_) {
        case Kind::Integer: case Kind::Enum: return integer_;
        case Kind::Double: return static_cast<int64_t>(double_);
        case Kind::Boolean: return boolean_ ? 1 : 0;
        case Kind::Color: return color_;
        default: throw UsageError("value is not a number");
    }
}

double Value::AsDouble() const {
    if (kind_ == Kind::Double) return double_;
    if (kind_ == Kind::Integer) return static_cast<double>(integer_);
    throw UsageError("value is not a number");
}

bool Value::AsBoolean() const {
    if (kind_ != Kind::Boolean) throw UsageError("value is not a Boolean");
    return boolean_;
}

uint32_t Value::AsColor() const {
    if (kind_ == Kind::Color) return color_;
    if (kind_ == Kind::Integer) return static_cast<uint32_t>(integer_);
    throw UsageError("value is not a Color");
}

std::string Value::AsString() const {
    if (kind_ == Kind::Nil) return {};
    if (kind_ != Kind::String) throw UsageError("value is not a String");
    return handle_ ? static_cast<StringRecord*>(handle_)->bytes : std::string();
}

uint32_t Value::Encoding() const {
    if (kind_ != Kind::String) throw UsageError("value is not a String");
    return handle_ ? static_cast<StringRecord*>(handle_)->encoding : uint32_t{kREALEncodingUTF8};
}

std::vector<std::string> Value::AsStrings() const {
    if (kind_ == Kind::Nil) return {};
    if (kind_ != Kind::Array) throw UsageError("value is not an array");
    std::vector<std::string> items;
    for (REALstring s : static_cast<ArrayRecord*>(handle_)->items)
        items.push_back(s ? reinterpret_cast<StringRecord*>(s)->bytes : std::string());
    return items;
}

REALobject Value::AsObject() const {
    if (kind_ == Kind::Nil) return nullptr;
    if (kind_ != Kind::Object && kind_ != Kind::Array) throw UsageError("value is not an object");
    return static_cast<REALobject>(handle_);
}

REALstring Value::AsHostString() const {
    if (kind_ == Kind::Nil) return nullptr;
    if (kind_ != Kind::String) throw UsageError("value is not a String");
    return static_cast<REALstring>(handle_);
}

std::string Value::ClassName() const {
    ClassInfo* cls = Engine::Current().ClassOf(ObjectOf(*this));
    return cls ? cls->name : std::string("Array");
}

Value Value::Get(const std::string& property) const {
    Engine& rt = Engine::Current();
    REALobject self = ObjectOf(*this);
    for (ClassInfo* c = rt.ClassOf(self); c != nullptr; c = c->super)
        for (PropertyInfo& p : c->properties)
            if (SameWord(p.def->name, property)) {
                if (!VisibleOnTarget(p.def->flags, rt.config.target))
                    throw UsageError("property " + property + " is not available on this target");
                Value v = ReadProperty(rt, p, self);
                DeliverPendingException(rt);
                return v;
            }
    // A method without parameters (a get/set pair among them) reads like a
    // property, but only one that gives a value.
    std::vector<MethodInfo*> candidates = Candidates(rt, rt.ClassOf(self), property, false);
    if (!candidates.empty() && std::none_of(candidates.begin(), candidates.end(), [](MethodInfo* m) {
            return !m->decl.returnType.empty();
        }))
        throw UsageError(rt.ClassOf(self)->name + "." + property + " gives no value");
    return Call(property);
}

void Value::Set(const std::string& property, const Value& value) const {
    Engine& rt = Engine::Current();
    REALobject self = ObjectOf(*this);
    for (ClassInfo* c = rt.ClassOf(self); c != nullptr; c = c->super)
        for (PropertyInfo& p : c->properties)
            if (SameWord(p.def->name, property)) {
                if (!VisibleOnTarget(p.def->flags, rt.config.target))
                    throw UsageError("property " + property + " is not available on this target");
                WriteProperty(rt, p, self, value);
                DeliverPendingException(rt);
                return;
            }
    throw UsageError("unknown property " + property);
}

Value Value::Call(const std::string& method, std::vector<Value> arguments) const {
    Engine& rt = Engine::Current();
    REALobject self = ObjectOf(*this);
    ClassInfo* cls = rt.ClassOf(self);
    // Assignment to a get/set pair: b.Call("Pixel=", x, y, value).
    bool assigning = !method.empty() && method.back() == '=';
    std::string name = assigning ? method.substr(0, method.size() - 1) : method;
    Value assigned;
    if (assigning) {
        if (arguments.empty()) throw UsageError("assignment without a value");
        assigned = std::move(arguments.back());
        arguments.pop_back();
    }
    std::vector<MethodInfo*> candidates = Candidates(rt, cls, name, false);
    // Assignment reaches the setter of a get/set pair, or a method whose last
    // parameter is Assigns, which receives the value as that argument; such a
    // method is not called any other way.
    bool toSetter = assigning;
    if (assigning) {
        std::vector<MethodInfo*> setters, assigns;
        for (MethodInfo* m : candidates) {
            if (m->setter != nullptr) setters.push_back(m);
            else if (HasAssignsParameter(m)) assigns.push_back(m);
        }
        if (setters.empty() && !assigns.empty()) {
            arguments.push_back(std::move(assigned));
            candidates = assigns;
            toSetter = false;
        } else {
            candidates = setters;
        }
    } else {
        const size_t before = candidates.size();
        std::erase_if(candidates, HasAssignsParameter);
        if (candidates.empty() && before > 0)
            throw UsageError(cls->name + "." + name + " takes its last argument by assignment: Call(\"" + name +
                             "=\", ...)");
    }
    if (candidates.empty()) throw UsageError("unknown method " + cls->name + "." + method);
    MethodInfo* chosen = ChooseOverload(rt, candidates, arguments);
    if (chosen == nullptr) throw UsageError("no overload of " + cls->name + "." + name + " fits the arguments");
    if (SameWord(name, "Constructor") && (chosen->flags & REALnotPublic))
        throw UsageError(cls->name + "." + chosen->text + " is not public");
    Value result = Invoke(rt, *chosen, self, arguments, toSetter ? &assigned : nullptr);
    DeliverPendingException(rt);
    return result;
}

// ---- Host -----------------------------------------------------------------

Host::Host(HostConfig config) : runtime_(std::make_unique<Engine>(config)) {}

Host::~Host() = default;

std::string Host::PluginDirectory() {
    if (!PluginDirectorySetting().empty()) return PluginDirectorySetting();
    if (const char* env = std::getenv("RAWBITMAP_PLUGIN_DIR"); env != nullptr && *env != '\0') return env;
    return RAWBITMAP_DEFAULT_PLUGIN_DIR;
}

void Host::SetPluginDirectory(const std::string& directory) { PluginDirectorySetting() = directory; }

void Host::Load(const std::string& deliverable) {
    std::string path = deliverable.find('/') != std::string::npos
                           ? deliverable
                           : PluginDirectory() + "/lib" + deliverable + ".so";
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
    std::string name = deliverable.substr(deliverable.find_last_of('/') + 1);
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
    Value instance = Value::AdoptObject(object);
    if (chosen != nullptr) Invoke(rt, *chosen, object, arguments);
    DeliverPendingException(rt);
    return instance;
}

Value Host::CallShared(const std::string& className, const std::string& method, std::vector<Value> arguments) {
    Engine& rt = *runtime_;
    rt.Seal();
    if (rt.FindClass(className) == nullptr && rt.FindModule(className) != nullptr)
        return CallModule(className, method, std::move(arguments));
    ClassInfo* cls = VisibleClass(rt, className);
    std::vector<MethodInfo*> candidates = Candidates(rt, cls, method, true);
    if (candidates.empty()) throw UsageError("unknown shared method " + cls->name + "." + method);
    MethodInfo* chosen = ChooseOverload(rt, candidates, arguments);
    if (chosen == nullptr) throw UsageError("no overload of " + cls->name + "." + method + " fits the arguments");
    Value result = Invoke(rt, *chosen, nullptr, arguments);
    DeliverPendingException(rt);
    return result;
}

namespace {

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
    if (!VisibleOnTarget(module->flags, rt.config.target))
        throw UsageError("module " + module->name + " is not available on the " + TargetName(rt.config.target) +
                         " target");
    std::vector<MethodInfo*> candidates;
    for (const auto& m : module->methods)
        if (SameWord(m->decl.name, method) && VisibleOnTarget(m->flags, rt.config.target)) candidates.push_back(m.get());
    return CallChosen(rt, candidates, module->name + "." + method, arguments);
}

Value Host::CallGlobal(const std::string& method, std::vector<Value> arguments) {
    Engine& rt = *runtime_;
    rt.Seal();
    std::vector<MethodInfo*> candidates;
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

Value Host::EnumCast(const std::string& enumName, int64_t value) {
    const EnumInfo* e = runtime_->FindEnum(enumName);
    if (e == nullptr) throw UsageError("unknown enum " + enumName);
    return ValueAccess::Enum(e, value);
}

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

std::string Host::EnumEntryName(const std::string& enumName, int64_t value) const {
    const EnumInfo* e = runtime_->FindEnum(enumName);
    if (e != nullptr)
        for (const auto& [name, v] : e->entries)
            if (v == value) return name;
    return {};
}

bool Host::HasClass(const std::string& className) const { return runtime_->FindClass(className) != nullptr; }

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

bool Host::PropertyWritable(const std::string& className, const std::string& property) {
    Engine& rt = *runtime_;
    for (ClassInfo* c = rt.FindClass(className); c != nullptr; c = c->super)
        for (PropertyInfo& p : c->properties)
            if (SameWord(p.def->name, property)) return p.def->setter != nullptr;
    return false;
}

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
        for (const auto& m : cls->sharedMethods) items.push_back({cls->deliverable, owner, "shared method", m->flags, m->text});
        for (const std::string& name : cls->enums) {
            const EnumInfo* e = rt.FindEnum(name);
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
    if (cls == nullptr || self == nullptr || !runtime_->IsA(runtime_->ClassOf(self), cls)) return nullptr;
    return runtime_->ClassData(self, cls);
}

Accounting Host::Counts() const { return runtime_->Counts(); }
std::vector<std::string> Host::Faults() const { return runtime_->Faults(); }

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

int Host::ResolverLookups() const {
    int total = 0;
    for (const auto& [name, count] : runtime_->lookups) total += count;
    return total;
}

Value Host::MakeDelegate(const std::string& delegateType, std::function<Value(std::vector<Value>&)> callable) {
    runtime_->Seal();
    return Value::AdoptObject(NewDelegateObject(*runtime_, delegateType, std::move(callable)));
}

void Host::DoEvents(int64_t milliseconds) {
    runtime_->DoEvents(milliseconds);
    DeliverPendingException(*runtime_);
}

bool Host::RunUntil(const std::function<bool()>& done, int64_t timeoutMilliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        runtime_->DoEvents(1);
        DeliverPendingException(*runtime_);
    }
    return true;
}

int Host::BackgroundTaskCount() const { return static_cast<int>(runtime_->backgroundTasks.size()); }

HostConfig& Host::Config() { return runtime_->config; }

}  // namespace host
