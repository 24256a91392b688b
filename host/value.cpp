/*
 * Value is a tagged holder for host values. Scalars live inline, while strings, objects and arrays
 * are engine handles whose references it counts through the current Engine. Copying retains a
 * reference, moving transfers it, and destruction or reassignment releases it; the Adopt and
 * String factories take a handle without retaining it again. Get, Set and Call resolve a member by
 * name along the object's class chain and check target visibility. They then invoke it and call
 * DeliverPendingException, so an exception raised by plugin code surfaces as a C++ exception.
 * RaisedException carries that exception's class, message and code.
 */
#include "host/value.h"

#include <algorithm>
#include <utility>

#include "host/calls.h"
#include "host/engine.h"
#include "host/user_calls.h"

namespace host {

// For class "E", code 5 and message "m", what() reads "exception E 5: m".
RaisedException::RaisedException(std::string className, std::string message, int64_t code)
    : std::runtime_error("exception " + className + " " + std::to_string(code) + ": " + message),
      className_(std::move(className)),
      message_(std::move(message)),
      code_(code) {}

// ---- Value ----------------------------------------------------------------

Value::Value(const char* text) : Value(std::string(text)) {}

// Builds the string as UTF-8 through String, so text constructors and String share one path.
Value::Value(const std::string& text) { *this = String(text, kREALEncodingUTF8); }

Value Value::String(std::string_view bytes, uint32_t encoding) {
    Value v;
    v.kind_ = Kind::String;
    // The handle from NewString is stored without an extra LockString, so this Value owns the
    // reference it came with. A current Engine is required.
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
    // Only a raw pointer is kept and nothing is retained, so the target must outlive this Value
    // and every copy of it.
    v.target_ = &target;
    return v;
}

Value Value::AdoptObject(REALobject object) {
    Value v;
    if (object == nullptr) return v;
    // A null object yields a Nil value. Arrays get their own kind so that AsStrings accepts them,
    // but both kinds are locked and unlocked alike.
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

// All fields are copied, then Retain adds the reference owned by the new copy.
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
    // The source is left Nil with no handle, so its destructor releases nothing; its scalar fields
    // are left as they were.
    other.kind_ = Kind::Nil;
    other.handle_ = nullptr;
    other.typeName_ = nullptr;
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        // The copy retains before the move releases this value's old handle, so assigning a value
        // that shares that handle never drops it to zero in between.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        // This value's previous reference must be released before its fields are overwritten.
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

// Only String, Object and Array handles are counted; a null handle means there is nothing to
// retain.
void Value::Retain() {
    if (handle_ == nullptr) return;
    if (kind_ == Kind::String)
        Engine::Current().LockString(static_cast<REALstring>(handle_));
    else if (kind_ == Kind::Object || kind_ == Kind::Array)
        Engine::Current().Lock(static_cast<REALobject>(handle_));
}

void Value::Release() {
    if (handle_ == nullptr) return;
    Engine* rt = Engine::CurrentOrNull();
    if (rt == nullptr) return;  // the host is gone; its accounting has already spoken
    if (kind_ == Kind::String)
        rt->UnlockString(static_cast<REALstring>(handle_));
    else if (kind_ == Kind::Object || kind_ == Kind::Array)
        rt->Unlock(static_cast<REALobject>(handle_));
    // Clearing the handle makes a second Release, for example from the destructor after a
    // move-assignment, do nothing.
    handle_ = nullptr;
}

bool Value::IsNil() const {
    // An Object or Array with a null handle counts as nil, but a String with a null handle is an
    // empty string, not nil.
    return kind_ == Kind::Nil || ((kind_ == Kind::Object || kind_ == Kind::Array) && !handle_);
}

// typeName_ is set only for enums and typed nils; every other value reports an empty name.
std::string Value::TypeName() const { return typeName_ ? *typeName_ : std::string(); }

Value ValueAccess::Enum(const EnumInfo* type, int64_t value) {
    Value v;
    v.kind_ = Value::Kind::Enum;
    v.integer_ = value;
    // Points into the EnumInfo, which must outlive this Value.
    v.typeName_ = &type->qualifiedName;
    return v;
}

Value ValueAccess::TypedNil(const std::string* typeName) {
    // The kind stays Nil; only the type name is attached.
    Value v;
    v.typeName_ = typeName;
    return v;
}

int64_t Value::AsInteger() const {
    switch (kind_) {
        case Kind::Integer:
        case Kind::Enum: return integer_;
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        case Kind::Double: return static_cast<int64_t>(double_);
        case Kind::Boolean: return boolean_ ? 1 : 0;
        case Kind::Color: return color_;
        default: throw UsageError("value is not a number");
    }
}

double Value::AsDouble() const {
    // Stricter than AsInteger: Boolean, Enum and Color values throw here.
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
    // An Integer keeps only its low 32 bits, so 4294967297 gives 1.
    if (kind_ == Kind::Integer) return static_cast<uint32_t>(integer_);
    throw UsageError("value is not a Color");
}

std::string Value::AsString() const {
    // Nil and a null string handle both read as the empty string.
    if (kind_ == Kind::Nil) return {};
    if (kind_ != Kind::String) throw UsageError("value is not a String");
    return handle_ ? static_cast<StringRecord*>(handle_)->bytes : std::string();
}

uint32_t Value::Encoding() const {
    if (kind_ != Kind::String) throw UsageError("value is not a String");
    // A null string handle reports UTF-8.
    return handle_ ? static_cast<StringRecord*>(handle_)->encoding : uint32_t{kREALEncodingUTF8};
}

std::vector<std::string> Value::AsStrings() const {
    if (kind_ == Kind::Nil) return {};
    if (kind_ != Kind::Array) throw UsageError("value is not an array");
    std::vector<std::string> items;
    // Each item is read as a string record, and a null item becomes an empty string.
    for (REALstring s : static_cast<ArrayRecord*>(handle_)->items)
        items.push_back(s ? reinterpret_cast<StringRecord*>(s)->bytes : std::string());
    return items;
}

REALobject Value::AsObject() const {
    // Nil reads as a null object rather than throwing.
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
    // When ClassOf finds no class, the object is reported as "Array".
    return cls ? cls->name : std::string("Array");
}

Value Value::Get(const std::string& property) const {
    Engine& rt = Engine::Current();
    REALobject self = ObjectOf(*this);
    // Properties are searched from the object's class upward. The first name match wins, even when
    // the target hides it; in that case this throws rather than looking further up.
    for (ClassInfo* c = rt.ClassOf(self); c != nullptr; c = c->super)
        for (PropertyInfo& p : c->properties)
            if (SameWord(p.def->name, property)) {
                if (!VisibleOnTarget(p.def->flags, rt.config.target))
                    throw UsageError("property " + property + " is not available on this target");
                Value v = ReadProperty(rt, p, self);
                // Called after the read, so an exception raised by a getter surfaces here; v is
                // then destroyed and its reference released.
                DeliverPendingException(rt);
                return v;
            }
    // A method without parameters (a get/set pair among them) reads like a
    // property, but only one that gives a value.
    std::vector<MethodInfo*> candidates = Candidates(rt, rt.ClassOf(self), property, false);
    if (!candidates.empty() &&
        std::none_of(candidates.begin(), candidates.end(), [](MethodInfo* m) { return !m->decl.returnType.empty(); }))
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
    // Unlike Get, there is no method fallback; a setter is reached through Call with "Name=".
    throw UsageError("unknown property " + property);
}

Value Value::Call(const std::string& method, std::vector<Value> arguments) const {
    Engine& rt = Engine::Current();
    REALobject self = ObjectOf(*this);
    ClassInfo* cls = rt.ClassOf(self);
    // Assignment to a get/set pair: b.Call("Pixel=", x, y, value).
    Assignment split = SplitAssignment(method, arguments);
    const bool assigning = split.assigning;
    const std::string& name = split.name;
    Value& assigned = split.value;
    std::vector<MethodInfo*> candidates = Candidates(rt, cls, name, false);
    // Assignment reaches the setter of a get/set pair, or a method whose last
    // parameter is Assigns, which receives the value as that argument; such a
    // method is not called any other way.
    bool toSetter = assigning;
    if (assigning) {
        std::vector<MethodInfo*> setters, assigns;
        for (MethodInfo* m : candidates) {
            // When a name has both setters and Assigns methods, only the setters are kept; Assigns
            // methods are used only when no setter exists.
            if (m->setter != nullptr)
                setters.push_back(m);
            else if (HasAssignsParameter(m))
                assigns.push_back(m);
        }
        if (setters.empty() && !assigns.empty()) {
            // The Assigns parameter receives the value as an ordinary last argument, so Invoke
            // gets no separate assigned value.
            arguments.push_back(std::move(assigned));
            candidates = assigns;
            toSetter = false;
        } else {
            candidates = setters;
        }
    } else {
        const size_t before = candidates.size();
        // A plain call cannot reach an Assigns method. If only such methods matched, the error
        // tells the caller to use the "Name=" form instead.
        std::erase_if(candidates, HasAssignsParameter);
        if (candidates.empty() && before > 0)
            throw UsageError(cls->name + "." + name + " takes its last argument by assignment: Call(\"" + name +
                             "=\", ...)");
    }
    // The method text is passed with any trailing "=", so the message names the member as the
    // caller wrote it.
    if (candidates.empty()) throw UsageError(NoSuchMethod(rt, cls, method, false, "unknown method"));
    MethodInfo* chosen = ChooseOverload(rt, candidates, arguments);
    if (chosen == nullptr) throw UsageError("no overload of " + cls->name + "." + name + " fits the arguments");
    // REALnotPublic is checked only for constructors; other methods carrying it are still called.
    if (SameWord(name, "Constructor") && (chosen->flags & REALnotPublic))
        throw UsageError(cls->name + "." + chosen->text + " is not public");
    // The assigned value goes to Invoke only on the setter path.
    Value result = Invoke(rt, *chosen, self, arguments, toSetter ? &assigned : nullptr);
    DeliverPendingException(rt);
    return result;
}

}  // namespace host
