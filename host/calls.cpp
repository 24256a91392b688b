/*
 * Moves values between the engine's Value form and native calls made through libffi. Convert
 * scores how well a Value fits a declared host type and can write it into a 16-byte Slot, and
 * FromSlot turns a slot back into a Value. MatchScore and ChooseOverload pick an overload from the
 * summed scores alone. Invoke then fills in defaults, converts each argument, calls the cif that
 * PrepareCall built for the method and copies ByRef results back. Properties are read and written
 * either straight in class data at the property's offset or through getter and setter cifs cached
 * per type kind.
 */
#include "host/calls.h"
#include "host/classes/host_classes.h"
#include "host/delegates.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace host {

namespace {

// One argument or result, at the largest alignment any host type needs.
struct alignas(16) Slot {
    unsigned char bytes[16];
};

// Maps a host type kind to the libffi type it is passed and returned as. Boolean goes as an
// unsigned byte, Color as a 32-bit unsigned word, and every kind without a case (String, Ptr,
// Object, Array, Delegate among them) as a pointer.
ffi_type* FfiType(TypeKind kind) {
    switch (kind) {
        case TypeKind::Void: return &ffi_type_void;
        case TypeKind::Int8: return &ffi_type_sint8;
        case TypeKind::Int16: return &ffi_type_sint16;
        case TypeKind::Int32: return &ffi_type_sint32;
        case TypeKind::Int64: return &ffi_type_sint64;
        case TypeKind::UInt8: return &ffi_type_uint8;
        case TypeKind::UInt16: return &ffi_type_uint16;
        case TypeKind::UInt32: return &ffi_type_uint32;
        case TypeKind::UInt64: return &ffi_type_uint64;
        case TypeKind::Boolean: return &ffi_type_uint8;
        case TypeKind::Single: return &ffi_type_float;
        case TypeKind::Double: return &ffi_type_double;
        case TypeKind::Color: return &ffi_type_uint32;
        default: return &ffi_type_pointer;
    }
}

template <typename T>
void Put(Slot& slot, T value) {
    // Zeroing first means a slot never keeps bytes from an earlier value; for example, a float
    // leaves bytes 4 to 15 at zero.
    std::memset(slot.bytes, 0, sizeof slot.bytes);
    std::memcpy(slot.bytes, &value, sizeof value);
}

template <typename T>
T Take(const Slot& slot) {
    // Reads the first sizeof(T) bytes as a T; memcpy avoids the alignment and aliasing limits of a
    // pointer cast.
    T value;
    std::memcpy(&value, slot.bytes, sizeof value);
    return value;
}

// Relies on TypeKind declaring the integer kinds from Int8 through UInt64 one after another; any
// kind declared between them would count as an integer too.
bool IsIntegerKind(TypeKind k) { return k >= TypeKind::Int8 && k <= TypeKind::UInt64; }

// Narrow integers travel in 64-bit registers and stack slots on x86-64 and
// on 64-bit Arm Linux, and a callee reads only its declared width. A strict host fills the upper 32
// bits with a pattern, so a routine whose C parameter is wider than its
// declaration reads a wrong value instead of a right one by luck. The low 32
// bits are extended as compilers expect of a caller.
constexpr uint64_t kUpperPoison = 0xA5A5A5A5ull << 32;

// The kinds ArgumentFfiType widens to a 64-bit word when poisoning: every kind whose value fits in
// 32 bits, Boolean and Color included.
bool IsNarrow(TypeKind k) {
    switch (k) {
        case TypeKind::Int8:
        case TypeKind::Int16:
        case TypeKind::Int32:
        case TypeKind::UInt8:
        case TypeKind::UInt16:
        case TypeKind::UInt32:
        case TypeKind::Boolean:
        case TypeKind::Color: return true;
        default: return false;
    }
}

// Poisoning happens only in strict-types mode and only on the two 64-bit platforms named above;
// elsewhere narrow arguments keep their declared libffi types.
bool PoisonsArguments(const Engine& rt) {
#if defined(__x86_64__) || (defined(__aarch64__) && defined(__linux__))
    return rt.config.strict.types;
#else
    (void)rt;
    return false;
#endif
}
// The kinds passed as pointers. Callers mostly exclude Ptr from checking and locking, since its
// value is a bare address.
bool IsReferenceKind(TypeKind k) {
    return k == TypeKind::String || k == TypeKind::Ptr || k == TypeKind::Object || k == TypeKind::Array ||
           k == TypeKind::Delegate;
}

// libffi widens integer results narrower than a register to ffi_arg.
void StoreInteger(Slot& slot, TypeKind kind, int64_t v) {
    // Truncates to the target width, so out-of-range values wrap: 300 stored as Int8 becomes 44
    // (300 minus 256), and -1 stored as UInt16 becomes 65535. Int64 and other kinds without a case
    // store all 64 bits.
    switch (kind) {
        case TypeKind::Int8: Put<int8_t>(slot, static_cast<int8_t>(v)); break;
        case TypeKind::Int16: Put<int16_t>(slot, static_cast<int16_t>(v)); break;
        case TypeKind::Int32: Put<int32_t>(slot, static_cast<int32_t>(v)); break;
        case TypeKind::UInt8: Put<uint8_t>(slot, static_cast<uint8_t>(v)); break;
        case TypeKind::UInt16: Put<uint16_t>(slot, static_cast<uint16_t>(v)); break;
        case TypeKind::UInt32: Put<uint32_t>(slot, static_cast<uint32_t>(v)); break;
        case TypeKind::UInt64: Put<uint64_t>(slot, static_cast<uint64_t>(v)); break;
        default: Put<int64_t>(slot, v); break;
    }
}

// Sign- or zero-extends by kind, so a byte 0xFF reads as 255 for UInt8 and as -1 for Int8.
// fromReturn marks a libffi result buffer rather than an argument slot.
int64_t LoadInteger(const Slot& slot, TypeKind kind, bool fromReturn) {
    if (fromReturn && kind != TypeKind::Int64 && kind != TypeKind::UInt64) {
        // Narrow results arrive widened to a full ffi_arg.
        ffi_arg wide = Take<ffi_arg>(slot);
        // Only the declared width of the widened ffi_arg counts; for example, a Boolean result
        // whose ffi_arg is 0x100 reads as 0.
        switch (kind) {
            case TypeKind::Int8: return static_cast<int8_t>(wide);
            case TypeKind::Int16: return static_cast<int16_t>(wide);
            case TypeKind::Int32: return static_cast<int32_t>(wide);
            case TypeKind::UInt8:
            case TypeKind::Boolean: return static_cast<uint8_t>(wide);
            case TypeKind::UInt16: return static_cast<uint16_t>(wide);
            case TypeKind::UInt32:
            case TypeKind::Color: return static_cast<uint32_t>(wide);
            default: break;
        }
    }
    // Argument slots hold the value at its own width from the slot's start, as Put wrote it.
    // UInt64 is reinterpreted, so 2^64 - 1 comes back as -1.
    switch (kind) {
        case TypeKind::Int8: return Take<int8_t>(slot);
        case TypeKind::Int16: return Take<int16_t>(slot);
        case TypeKind::Int32: return Take<int32_t>(slot);
        case TypeKind::UInt8:
        case TypeKind::Boolean: return Take<uint8_t>(slot);
        case TypeKind::UInt16: return Take<uint16_t>(slot);
        case TypeKind::UInt32:
        case TypeKind::Color: return Take<uint32_t>(slot);
        case TypeKind::UInt64: return static_cast<int64_t>(Take<uint64_t>(slot));
        default: return Take<int64_t>(slot);
    }
}

// Whether an object of class `cls` (or Nil cast to it) may stand where
// `type` is declared: the class or a subclass, a class that implements the
// interface, or any class for Object.
bool ClassFits(Engine& rt, const ClassInfo* cls, const TypeRef& type) {
    // Order matters: Object accepts any class before a lookup happens, and a registered class is
    // checked before an interface of the same name.
    if (SameWord(type.name, "Object")) return true;
    if (ClassInfo* wanted = rt.FindClass(type.name)) return rt.IsA(cls, wanted);
    if (rt.FindInterface(type.name) != nullptr) return rt.Implements(cls, type.name);
    return !rt.config.strict.types;  // a type nobody registered: nothing fits it
}

bool ObjectFits(Engine& rt, REALobject object, const TypeRef& type) {
    // Arrays have no class here, so an array fits an object parameter only outside strict mode; an
    // object whose class cannot be found never fits.
    if (Engine::IsArray(object)) return !rt.config.strict.types;
    const ClassInfo* cls = rt.ClassOf(object);
    return cls != nullptr && ClassFits(rt, cls, type);
}

// Nil cast to a class or interface fits where an object of that type would.
bool TypedNilFits(Engine& rt, const std::string& nilType, const TypeRef& type) {
    // A Nil typed as the declared name fits at once, as does any typed Nil where Object is
    // declared. Otherwise the typed name must be a registered class that ClassFits accepts, so a
    // Nil typed as an interface fits only its own name or Object.
    if (SameWord(type.name, "Object") || SameWord(nilType, type.name)) return true;
    const ClassInfo* cls = rt.FindClass(nilType);
    return cls != nullptr && ClassFits(rt, cls, type);
}

// Converts a value to a parameter of `type`; returns the fit (higher is
// better) or -1, and fills `slot` when given.
int Convert(Engine& rt, const Value& value, const TypeRef& type, Slot* slot) {
    using K = Value::Kind;
    // MatchScore adds fits together: 3 is an exact match, 2 a looser one such as an Integer for a
    // Ptr, and 1 a weak conversion such as Integer to Double or Nil to String. With a null slot
    // only the score is computed.
    const K kind = value.GetKind();
    const bool strict = rt.config.strict.types;
    // A typed Nil is settled here first, so it never reaches the String, Array or Ptr cases, which
    // would accept an untyped Nil.
    if (kind == K::Nil && !value.TypeName().empty()) {
        // A typed Nil goes only where an object of its type would.
        if (type.kind != TypeKind::Object || !TypedNilFits(rt, value.TypeName(), type)) return -1;
        if (slot) Put<void*>(*slot, nullptr);
        return 3;
    }
    if (IsIntegerKind(type.kind)) {
        // Enums and Integers do not mix without a cast in the host language.
        const bool sameEnum = kind == K::Enum && type.isEnum && SameWord(value.TypeName(), type.name);
        // Example: an Integer for an Int32 parameter scores 3. An Enum for a plain Int32, an
        // Integer for an enum parameter, or an Enum of another enum type scores 2 outside strict
        // mode and is rejected in it.
        int fit = -1;
        if (sameEnum || (kind == K::Integer && !type.isEnum))
            fit = 3;
        else if (!strict && (kind == K::Integer || kind == K::Enum))
            fit = 2;
        // The value is written only once it fits; StoreInteger wraps it to the parameter's width
        // without any range check.
        if (fit > 0 && slot) StoreInteger(*slot, type.kind, value.AsInteger());
        return fit;
    }
    switch (type.kind) {
        case TypeKind::Boolean:
            if (kind != K::Boolean) return -1;
            if (slot) Put<uint8_t>(*slot, value.AsBoolean() ? 1 : 0);
            return 3;
        case TypeKind::Single:
        case TypeKind::Double:
            if (kind != K::Double && kind != K::Integer) return -1;
            if (slot) {
                if (type.kind == TypeKind::Single)
                    Put<float>(*slot, static_cast<float>(value.AsDouble()));
                else
                    Put<double>(*slot, value.AsDouble());
            }
            // An Integer is accepted but scores 1, so for an Integer argument an overload taking
            // an integer kind (score 3) wins over one taking Double.
            return kind == K::Double ? 3 : 1;
        // A Color fits exactly; an Integer is passed as its low 32 bits and scores 1.
        case TypeKind::Color:
            if (kind != K::Color && kind != K::Integer) return -1;
            if (slot)
                Put<uint32_t>(*slot, kind == K::Color ? value.AsColor() : static_cast<uint32_t>(value.AsInteger()));
            return kind == K::Color ? 3 : 1;
        case TypeKind::String:
            // A String is never Nil in the host language.
            if (kind == K::String || (kind == K::Nil && !strict)) {
                // Outside strict mode an untyped Nil passes whatever AsHostString gives for it and
                // scores 1.
                if (slot) Put<void*>(*slot, value.AsHostString());
                return kind == K::String ? 3 : 1;
            }
            return -1;
        case TypeKind::Array:
            // An array parameter takes an array or an untyped Nil, both at full score, and passes
            // the object pointer.
            if (kind != K::Array && kind != K::Nil) return -1;
            if (slot) Put<void*>(*slot, value.AsObject());
            return 3;
        case TypeKind::Ptr: {
            // Nil, a Ptr (an Integer in this API) or a MemoryBlock, which converts to its bytes.
            void* pointer = nullptr;
            // A Ptr match scores 2, below the 3 an integer parameter gives an Integer, so an
            // Integer argument prefers an integer overload.
            int fit = 2;
            if (kind == K::Integer) {
                pointer = reinterpret_cast<void*>(static_cast<intptr_t>(value.AsInteger()));
            } else if (kind == K::Object && rt.IsA(rt.ClassOf(value.AsObject()), rt.FindClass("MemoryBlock"))) {
                // The block's address is looked up only when a slot is to be filled; scoring needs
                // only the class test.
                pointer = slot ? MemoryBlockPointer(value.AsObject()) : nullptr;
            } else if (kind == K::Object && !strict) {
                // Outside strict mode any other object passes its own address and scores 1.
                pointer = value.AsObject();
                fit = 1;
            } else if (kind != K::Nil) {
                return -1;
            }
            if (slot) Put<void*>(*slot, pointer);
            return fit;
        }
        case TypeKind::Delegate: {
            // Nil, or a delegate object of the declared delegate type.
            if (kind != K::Nil && kind != K::Object) return -1;
            // Outside strict mode a delegate of another type, or any object at all, is passed as
            // it is.
            if (kind == K::Object && !SameWord(DelegateTypeOf(rt, value.AsObject()), type.name) && strict) return -1;
            if (slot) Put<void*>(*slot, value.AsObject());
            return 3;
        }
        case TypeKind::Object: {
            // A named class fits better than Object, for objects and for Nil alike.
            const bool anyObject = SameWord(type.name, "Object");
            // An untyped Nil scores 2 for a named class and 1 for Object, so a specific overload
            // is preferred. In strict mode it is refused when the declared type is not known.
            if (kind == K::Nil) {
                if (!type.known && strict) return -1;
                if (slot) Put<void*>(*slot, nullptr);
                return anyObject ? 1 : 2;
            }
            // An object scores 3 for a named class it fits and 2 for Object.
            if (kind != K::Object || !ObjectFits(rt, value.AsObject(), type)) return -1;
            if (slot) Put<void*>(*slot, value.AsObject());
            return anyObject ? 2 : 3;
        }
        default: return -1;
    }
}

Value FromSlot(const Slot& slot, const TypeRef& type, bool fromReturn) {
    // An enum comes back as an enum value only when the type carries its enum info; otherwise it
    // reads as a plain integer.
    if (type.isEnum && type.enumInfo != nullptr)
        return ValueAccess::Enum(type.enumInfo, LoadInteger(slot, type.kind, fromReturn));
    if (IsIntegerKind(type.kind)) return Value(LoadInteger(slot, type.kind, fromReturn));
    switch (type.kind) {
        case TypeKind::Void: return Value();
        case TypeKind::Boolean: return Value(LoadInteger(slot, TypeKind::Boolean, fromReturn) != 0);
        // A Single is widened to double for the Value.
        case TypeKind::Single: return Value(static_cast<double>(Take<float>(slot)));
        case TypeKind::Double: return Value(Take<double>(slot));
        case TypeKind::Color:
            return Value::Color(static_cast<uint32_t>(LoadInteger(slot, TypeKind::Color, fromReturn)));
        // String, and the kinds without a case here (Object, Array, Delegate), are wrapped with
        // AdoptString or AdoptObject.
        case TypeKind::String: return Value::AdoptString(Take<REALstring>(slot));
        // A Ptr comes back as an Integer holding the address, matching how Convert accepts an
        // Integer for a Ptr.
        case TypeKind::Ptr: return Value(static_cast<int64_t>(reinterpret_cast<intptr_t>(Take<void*>(slot))));
        default: return Value::AdoptObject(Take<REALobject>(slot));
    }
}

// Fills `arguments` out to the full parameter count with default values.
std::vector<Value> WithDefaults(Engine& rt, MethodInfo& method, const std::vector<Value>& arguments) {
    // Expects each parameter past the given ones to have a default text, as MatchScore requires;
    // each default is parsed by LiteralValue against the parameter's resolved type.
    std::vector<Value> all = arguments;
    for (size_t i = all.size(); i < method.decl.parameters.size(); ++i)
        all.push_back(LiteralValue(rt, *method.decl.parameters[i].defaultValue, method.parameterTypes[i]));
    return all;
}

// The libffi type a call passes a declared parameter as.
ffi_type* ArgumentFfiType(TypeKind kind, bool poison) {
    // When poisoning, a narrow parameter is declared to libffi as a 64-bit word, so the whole
    // slot, pattern included, reaches the register or stack slot; ConvertArgument fills the slot
    // to match.
    return poison && IsNarrow(kind) ? &ffi_type_uint64 : FfiType(kind);
}

// Converts an argument into its slot, with the upper bits poisoned where the call passes them.
int ConvertArgument(Engine& rt, const Value& value, const TypeRef& type, Slot& slot) {
    int fit = Convert(rt, value, type, &slot);
    // Rejected arguments, and wide or non-integer ones, keep the slot Convert wrote.
    if (fit < 0 || !PoisonsArguments(rt) || !IsNarrow(type.kind)) return fit;
    const TypeKind k = type.kind == TypeKind::Boolean ? TypeKind::UInt8 : type.kind;
    // The value is read back with its kind's signedness and kept as 32 bits: an Int8 of -1 becomes
    // 0xFFFFFFFF in the low half and a UInt8 of 200 stays 200, with the pattern above either.
    const auto low = static_cast<uint32_t>(LoadInteger(slot, k, false));
    Put<uint64_t>(slot, kUpperPoison | low);
    return fit;
}

// An object result that is not of its declared type is the routine's fault.
void CheckResult(Engine& rt, const Value& result, const TypeRef& type, const std::string& where) {
    // Only strict mode checks, and a Nil result always passes; results of kinds other than the
    // three below are not checked.
    if (!rt.config.strict.types || result.IsNil()) return;
    bool fits = true;
    if (type.kind == TypeKind::Object)
        fits = result.GetKind() == Value::Kind::Object && ObjectFits(rt, result.AsObject(), type);
    else if (type.kind == TypeKind::Delegate)
        fits = SameWord(DelegateTypeOf(rt, result.AsObject()), type.name);
    else if (type.kind == TypeKind::Array)
        fits = result.GetKind() == Value::Kind::Array;
    if (!fits) {
        // Any failing result that is not an object is named as an array in the message.
        const ClassInfo* cls = result.GetKind() == Value::Kind::Object ? rt.ClassOf(result.AsObject()) : nullptr;
        rt.Fault(where + " gave " + (cls ? "a " + cls->name : std::string("an array")) + " where " + type.name +
                 " is declared");
    }
}

void PrepareCif(ffi_cif* cif, std::vector<ffi_type*>& types, ffi_type* result) {
    // libffi keeps the address of the types array in the cif, so callers store the vector beside
    // the cif and must not change it afterwards.
    if (ffi_prep_cif(cif, FFI_DEFAULT_ABI, static_cast<unsigned>(types.size()), result, types.data()) != FFI_OK)
        throw UsageError("libffi could not prepare a call");
}

// One prepared getter cif and one setter cif for each kind and poison choice, with the type
// vectors they point into kept beside them.
struct AccessorCifs {
    ffi_cif getter{};
    ffi_cif setter{};
    std::vector<ffi_type*> getterArgs;
    std::vector<ffi_type*> setterArgs;
};

AccessorCifs& AccessorCif(TypeKind kind, bool poison) {
    // std::map nodes never move, so the returned references and the vectors the cifs point into
    // stay valid as entries are added.
    static std::map<std::pair<TypeKind, bool>, AccessorCifs> cache;
    auto [it, added] = cache.try_emplace({kind, poison});
    if (added) {
        // The property's param word goes in a pointer-sized slot after self, matching the intptr_t
        // that ReadProperty and WriteProperty pass.
        it->second.getterArgs = {&ffi_type_pointer, &ffi_type_pointer};  // self, param
        it->second.setterArgs = {&ffi_type_pointer, &ffi_type_pointer, ArgumentFfiType(kind, poison)};
        PrepareCif(&it->second.getter, it->second.getterArgs, FfiType(kind));
        PrepareCif(&it->second.setter, it->second.setterArgs, &ffi_type_void);
    }
    return it->second;
}

}  // namespace

ffi_type* FfiTypeOf(TypeKind kind) { return FfiType(kind); }

// Checks that a literal's value lies within the kind's range; kinds without a case, Int64 among
// them, accept anything. For UInt64 a negative number is accepted only from a hexadecimal literal,
// whose bits are then kept as the unsigned value.
bool FitsInteger(int64_t v, TypeKind k, bool hexadecimal) {
    switch (k) {
        case TypeKind::Int8: return v >= INT8_MIN && v <= INT8_MAX;
        case TypeKind::Int16: return v >= INT16_MIN && v <= INT16_MAX;
        case TypeKind::Int32: return v >= INT32_MIN && v <= INT32_MAX;
        case TypeKind::UInt8: return v >= 0 && v <= UINT8_MAX;
        case TypeKind::UInt16: return v >= 0 && v <= UINT16_MAX;
        case TypeKind::UInt32: return v >= 0 && v <= UINT32_MAX;
        case TypeKind::UInt64: return v >= 0 || hexadecimal;
        default: return true;
    }
}

// Parses a default or literal text in this order: Nil, True, False, a quoted string, an enum entry
// or number for enum types, an &c color, an integer, then a real. Anything else throws UsageError.
Value LiteralValue(Engine& rt, const std::string& text, const TypeRef& type) {
    (void)rt;
    // fail throws rather than returning; its Value return type lets each branch write return
    // fail().
    auto fail = [&]() -> Value {
        throw UsageError("\"" + text + "\" is not a literal" + (type.name.empty() ? "" : " of type " + type.name));
    };
    if (SameWord(text, "Nil")) return Value();
    if (SameWord(text, "True")) return Value(true);
    if (SameWord(text, "False")) return Value(false);
    // The quotes are stripped and the text between them is kept as it is.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return Value(text.substr(1, text.size() - 2));
    if (type.isEnum && type.enumInfo != nullptr) {
        // An entry, plain or qualified with the enum's name, or a number.
        const size_t dot = text.rfind('.');
        // Only the part after the last dot is compared, so both Enum.Entry and Entry match Entry.
        const std::string entry = dot == std::string::npos ? text : text.substr(dot + 1);
        for (const auto& [name, value] : type.enumInfo->entries)
            if (SameWord(name, entry)) return ValueAccess::Enum(type.enumInfo, value);
        if (std::optional<int64_t> n = ParseIntegerLiteral(text)) return ValueAccess::Enum(type.enumInfo, *n);
        return fail();
    }
    if (text.size() == 8 || text.size() == 10) {
        // &cRRGGBB or &cRRGGBBTT (TT the transparency).
        if ((text[0] == '&') && (text[1] == 'c' || text[1] == 'C')) {
            std::optional<int64_t> v = ParseIntegerLiteral("&h" + text.substr(2));
            if (!v) return fail();
            // Example: &cFF000080 has ten characters, so the parsed 0xFF000080 is shifted right by
            // 8 to give rgb 0xFF0000, and its low byte gives transparency 0x80, making 0x80FF0000.
            // The eight-character &cFF0000 gives 0x00FF0000.
            uint32_t rgb = static_cast<uint32_t>(text.size() == 8 ? *v : *v >> 8) & 0xFFFFFF;
            uint32_t transparency = text.size() == 8 ? 0 : static_cast<uint32_t>(*v & 0xFF);
            return Value::Color(transparency << 24 | rgb);
        }
    }
    if (std::optional<int64_t> n = ParseIntegerLiteral(text)) {
        // Integer text takes on the declared kind: a color word, a double, or an integer that must
        // fit the kind's range. Any text starting with & is treated as hexadecimal for that check.
        if (type.kind == TypeKind::Color) return Value::Color(static_cast<uint32_t>(*n));
        if (type.kind == TypeKind::Single || type.kind == TypeKind::Double) return Value(static_cast<double>(*n));
        if (IsIntegerKind(type.kind) && !FitsInteger(*n, type.kind, text[0] == '&')) return fail();
        return Value(*n);
    }
    if (std::optional<double> d = ParseRealLiteral(text)) return Value(*d);
    return fail();
}

// A Void type accepts any text LiteralValue can parse; other types also need Convert to accept the
// parsed value, and any parse error counts as not fitting.
bool LiteralFits(Engine& rt, const std::string& text, const TypeRef& type) {
    try {
        Value v = LiteralValue(rt, text, type);
        return type.kind == TypeKind::Void || Convert(rt, v, type, nullptr) >= 0;
    } catch (const UsageError&) {
        return false;
    }
}

bool LiteralTypeKnown(Engine& rt, const std::string& name) {
    // Non-object kinds always count as known; an object type counts only when resolution marked it
    // known.
    TypeRef type = rt.ResolveType(name, false, nullptr, nullptr);
    return type.kind != TypeKind::Object || type.known;
}

// Copies exactly the libffi size of the kind from plugin memory into a zeroed slot; the engine
// comes from Engine::Current.
Value ValueFromMemory(const void* memory, const TypeRef& type) {
    Engine& rt = Engine::Current();
    Slot slot{};
    std::memcpy(slot.bytes, memory, FfiType(type.kind)->size);
    // Strings and objects are checked before they are wrapped, so a stale pointer never becomes a
    // Value; Ptr is a bare address and is not checked.
    if (IsReferenceKind(type.kind) && type.kind != TypeKind::Ptr) {
        // A stale reference is reported, and read as Nil.
        const void* p = Take<void*>(slot);
        const bool usable = type.kind == TypeKind::String ? rt.CheckString(p, "a host value read from plugin memory")
                                                          : rt.CheckObject(p, "a host value read from plugin memory");
        if (!usable) return Value();
    }
    Value v = FromSlot(slot, type, false);
    // A string is locked even when Nil; an object only when it is not Nil.
    if (type.kind == TypeKind::String)
        rt.LockString(v.AsHostString());
    else if (IsReferenceKind(type.kind) && type.kind != TypeKind::Ptr && !v.IsNil())
        rt.Lock(v.AsObject());
    return v;
}

bool ValueToMemory(Engine& rt, const Value& value, const TypeRef& type, void* memory) {
    Slot slot{};
    // Writes only the kind's libffi size, with no poisoning and no locking; on a value that does
    // not fit it returns false and leaves memory untouched.
    if (Convert(rt, value, type, &slot) < 0) return false;
    std::memcpy(memory, slot.bytes, FfiType(type.kind)->size);
    return true;
}

bool ValueToResult(Engine& rt, const Value& value, const TypeRef& type, void* result) {
    if (type.kind == TypeKind::Void) return true;
    Slot slot{};
    if (Convert(rt, value, type, &slot) < 0) return false;
    // Objects and strings returned to plugin code carry a reference for it.
    if (type.kind == TypeKind::String)
        rt.LockString(value.AsHostString());
    else if (IsReferenceKind(type.kind) && type.kind != TypeKind::Ptr && !value.IsNil())
        rt.Lock(value.AsObject());
    const size_t size = FfiType(type.kind)->size;
    // libffi expects a closure to store an integer result narrower than a register as a full
    // ffi_arg, so these are extended: an Int8 of -1 fills the ffi_arg with ones, and a Boolean
    // true becomes 1.
    const bool integral = IsIntegerKind(type.kind) || type.kind == TypeKind::Boolean || type.kind == TypeKind::Color;
    if (integral && size < sizeof(ffi_arg)) {
        const int64_t v = LoadInteger(slot, type.kind == TypeKind::Boolean ? TypeKind::UInt8 : type.kind, false);
        *static_cast<ffi_arg*>(result) = static_cast<ffi_arg>(v);
    } else {
        std::memcpy(result, slot.bytes, size);
    }
    return true;
}

void PrepareCall(MethodInfo& method) {
    // The poison choice made here has to match the one ConvertArgument makes at call time, because
    // a narrow kind is declared as a 64-bit word only when poisoning.
    const bool poison = PoisonsArguments(Engine::Current());
    method.ffiArguments.clear();
    // Instance methods take self as a hidden first pointer; shared methods do not.
    if (!method.shared) method.ffiArguments.push_back(&ffi_type_pointer);
    for (size_t i = 0; i < method.parameterTypes.size(); ++i)
        method.ffiArguments.push_back(method.decl.parameters[i].byRef
                                          ? &ffi_type_pointer
                                          : ArgumentFfiType(method.parameterTypes[i].kind, poison));
    PrepareCif(&method.cif, method.ffiArguments, FfiType(method.returnType.kind));
    // The setter takes the same arguments plus the assigned value, typed like the getter's result,
    // and returns nothing.
    if (method.setter != nullptr) {
        method.setterFfiArguments = method.ffiArguments;
        method.setterFfiArguments.push_back(ArgumentFfiType(method.returnType.kind, poison));
        PrepareCif(&method.setterCif, method.setterFfiArguments, &ffi_type_void);
    }
}

int MatchScore(Engine& rt, MethodInfo& method, const std::vector<Value>& arguments) {
    // Resolving first fills in the parameter types Convert needs. Example: arguments (Integer 5,
    // Double 1.5) score 3 + 3 = 6 against (Int32, Double), but 1 + 3 = 4 against (Double, Double).
    rt.ResolveMethod(method);
    const auto& params = method.decl.parameters;
    if (arguments.size() > params.size()) return -1;
    // Too many arguments, or a missing one without a default, rejects the method outright.
    for (size_t i = arguments.size(); i < params.size(); ++i)
        if (!params[i].defaultValue) return -1;
    int score = 0;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const Value& arg = arguments[i];
        int fit;
        // A ByRef parameter needs a Reference value, and its target is what gets scored.
        if (params[i].byRef) {
            if (arg.GetKind() != Value::Kind::Reference) return -1;
            fit = Convert(rt, *arg.Target(), method.parameterTypes[i], nullptr);
        } else {
            fit = Convert(rt, arg, method.parameterTypes[i], nullptr);
        }
        if (fit < 0) return -1;
        score += fit;
    }
    return score;
}

MethodInfo* ChooseOverload(Engine& rt, const std::vector<MethodInfo*>& candidates,
                           const std::vector<Value>& arguments) {
    MethodInfo* best = nullptr;
    int bestScore = -1;
    bool tie = false;
    // The first method with the highest score wins. A later method with the same score marks a tie
    // only when its qualified text differs, so one method listed twice is not ambiguous, and a
    // later higher score clears the tie. Example: scores 4, 4 throw; scores 4, 5 pick the second;
    // when every score is -1 the result is null.
    for (MethodInfo* m : candidates) {
        int score = MatchScore(rt, *m, arguments);
        if (score > bestScore) {
            best = m;
            bestScore = score;
            tie = false;
        } else if (score >= 0 && score == bestScore && m->qualifiedText != best->qualifiedText) {
            tie = true;
        }
    }
    if (tie) throw UsageError("ambiguous call of " + best->decl.name);
    return best;
}

Value Invoke(Engine& rt, MethodInfo& method, REALobject self, const std::vector<Value>& given, const Value* assigned) {
    rt.ResolveMethod(method);
    std::vector<Value> arguments = WithDefaults(rt, method, given);
    // The slot count follows the argument types PrepareCall built (self plus each parameter), plus
    // one when an assigned value goes to the setter.
    size_t count = method.ffiArguments.size() + (assigned ? 1 : 0);
    std::vector<Slot> slots(count);
    // ByRef values live in slots of their own; the argument slot holds a pointer to one, and after
    // the call that slot is read back into the reference's target.
    std::vector<Slot> byRefTargets(arguments.size());
    std::vector<void*> pointers(count);
    size_t n = 0;
    if (!method.shared) Put<void*>(slots[n++], self);
    for (size_t i = 0; i < arguments.size(); ++i, ++n) {
        const TypeRef& type = method.parameterTypes[i];
        if (method.decl.parameters[i].byRef) {
            // ByRef is refused for reference kinds, so only plain values are ever copied back.
            if (IsReferenceKind(type.kind)) throw UsageError("ByRef parameters of reference types are not supported");
            Convert(rt, *arguments[i].Target(), type, &byRefTargets[i]);
            Put<void*>(slots[n], byRefTargets[i].bytes);
        } else if (ConvertArgument(rt, arguments[i], type, slots[n]) < 0) {
            throw UsageError("argument " + std::to_string(i + 1) + " does not fit " + method.text);
        }
    }
    // The assigned value is converted against the return type, since the setter takes the value
    // the getter would return.
    if (assigned != nullptr && ConvertArgument(rt, *assigned, method.returnType, slots[n++]) < 0)
        throw UsageError("assigned value does not fit " + method.text);
    // ffi_call takes an array of pointers to each argument's storage, here the bytes of each slot.
    for (size_t i = 0; i < count; ++i) pointers[i] = slots[i].bytes;

    Slot result{};
    if (assigned != nullptr) {
        ffi_call(&method.setterCif, method.setter, result.bytes, pointers.data());
    } else {
        ffi_call(&method.cif, method.function, result.bytes, pointers.data());
    }
    // The copies happen after the call, so the callee's changes to the ByRef buffers reach the
    // caller's variables.
    for (size_t i = 0; i < arguments.size(); ++i)
        if (method.decl.parameters[i].byRef)
            *arguments[i].Target() = FromSlot(byRefTargets[i], method.parameterTypes[i], false);
    // A setter call yields Nil; otherwise the result is read as a libffi return and, in strict
    // mode, checked against its declared type.
    if (assigned != nullptr) return Value();
    Value value = FromSlot(result, method.returnType, true);
    CheckResult(rt, value, method.returnType, (method.owner ? method.owner->name + "." : std::string()) + method.text);
    return value;
}

Value ReadProperty(Engine& rt, PropertyInfo& property, REALobject self) {
    rt.ResolveProperty(property);
    const REALproperty& def = *property.def;
    // A standard getter means the value sits in the object's class data at offset def.param, so it
    // is read straight from memory with no call.
    if (def.getter == REALstandardGetter) {
        Value value =
            ValueFromMemory(static_cast<const char*>(rt.ClassData(self, property.owner)) + def.param, property.type);
        CheckResult(rt, value, property.type, property.owner->name + "." + def.name);
        return value;
    }
    if (def.getter == nullptr) throw UsageError(std::string("property ") + def.name + " cannot be read");
    AccessorCifs& cifs = AccessorCif(property.type.kind, PoisonsArguments(rt));
    // ffi_call needs pointers to the argument values, so self and param are first held in locals
    // and their addresses are passed.
    void* selfArg = self;
    intptr_t param = def.param;
    void* args[] = {&selfArg, &param};
    Slot result{};
    ffi_call(&cifs.getter, def.getter, result.bytes, args);
    Value value = FromSlot(result, property.type, true);
    CheckResult(rt, value, property.type, property.owner->name + "." + def.name);
    return value;
}

void WriteProperty(Engine& rt, PropertyInfo& property, REALobject self, const Value& value) {
    rt.ResolveProperty(property);
    const REALproperty& def = *property.def;
    if (def.setter == nullptr) throw UsageError(std::string("property ") + def.name + " is read-only");
    // The value is converted, and poisoned where narrow, before either path, so a value that does
    // not fit is refused on both.
    Slot slot{};
    if (ConvertArgument(rt, value, property.type, slot) < 0)
        throw UsageError(std::string("value does not fit property ") + def.name);
    // A standard setter copies the kind's libffi size of bytes into the class data at offset
    // def.param.
    if (def.setter == REALstandardSetter) {
        if (IsReferenceKind(property.type.kind))
            throw UsageError("standard setters of reference types are not supported");
        char* field = static_cast<char*>(rt.ClassData(self, property.owner)) + def.param;
        std::memcpy(field, slot.bytes, FfiType(property.type.kind)->size);
        return;
    }
    // Otherwise the setter is called with self, the param word and the converted value, through
    // the cif cached for this kind.
    AccessorCifs& cifs = AccessorCif(property.type.kind, PoisonsArguments(rt));
    void* selfArg = self;
    intptr_t param = def.param;
    void* args[] = {&selfArg, &param, slot.bytes};
    Slot result{};
    ffi_call(&cifs.setter, def.setter, result.bytes, args);
}

}  // namespace host
