#include "host/calls.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace host {

namespace {

// One argument or result, at the largest alignment any host type needs.
struct alignas(16) Slot {
    unsigned char bytes[16];
};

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
    std::memset(slot.bytes, 0, sizeof slot.bytes);
    std::memcpy(slot.bytes, &value, sizeof value);
}

template <typename T>
T Take(const Slot& slot) {
    T value;
    std::memcpy(&value, slot.bytes, sizeof value);
    return value;
}

bool IsIntegerKind(TypeKind k) { return k >= TypeKind::Int8 && k <= TypeKind::UInt64; }
bool IsReferenceKind(TypeKind k) {
    return k == TypeKind::String || k == TypeKind::Ptr || k == TypeKind::Object || k == TypeKind::Array ||
           k == TypeKind::Delegate;
}

// libffi widens integer results narrower than a register to ffi_arg.
void StoreInteger(Slot& slot, TypeKind kind, int64_t v) {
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

int64_t LoadInteger(const Slot& slot, TypeKind kind, bool fromReturn) {
    if (fromReturn && kind != TypeKind::Int64 && kind != TypeKind::UInt64) {
        // Narrow results arrive widened to a full ffi_arg.
        ffi_arg wide = Take<ffi_arg>(slot);
        switch (kind) {
            case TypeKind::Int8: return static_cast<int8_t>(wide);
            case TypeKind::Int16: return static_cast<int16_t>(wide);
            case TypeKind::Int32: return static_cast<int32_t>(wide);
            case TypeKind::UInt8: case TypeKind::Boolean: return static_cast<uint8_t>(wide);
            case TypeKind::UInt16: return static_cast<uint16_t>(wide);
            case TypeKind::UInt32: case TypeKind::Color: return static_cast<uint32_t>(wide);
            default: break;
        }
    }
    switch (kind) {
        case TypeKind::Int8: return Take<int8_t>(slot);
        case TypeKind::Int16: return Take<int16_t>(slot);
        case TypeKind::Int32: return Take<int32_t>(slot);
        case TypeKind::UInt8: case TypeKind::Boolean: return Take<uint8_t>(slot);
        case TypeKind::UInt16: return Take<uint16_t>(slot);
        case TypeKind::UInt32: case TypeKind::Color: return Take<uint32_t>(slot);
        case TypeKind::UInt64: return static_cast<int64_t>(Take<uint64_t>(slot));
        default: return Take<int64_t>(slot);
    }
}

// Whether an object of `cls` may stand where `type` is declared.
bool ObjectFits(Runtime& rt, REALobject object, const TypeRef& type) {
    if (SameWord(type.name, "Object")) return true;
    ClassInfo* cls = rt.ClassOf(object);
    if (Runtime::IsArray(object)) return false;
    if (ClassInfo* wanted = rt.FindClass(type.name)) return rt.IsA(cls, wanted);
    if (rt.FindInterface(type.name) != nullptr) {
        for (const ClassInfo* c = cls; c != nullptr; c = c->super)
            for (const std::string& i : c->interfaces)
                if (SameWord(i, type.name)) return true;
        return false;
    }
    return true;  // a class nobody registered here: the host cannot check it
}

// Converts a value to a parameter of `type`; returns the fit (higher is
// better) or -1, and fills `slot` when given.
int Convert(Runtime& rt, const Value& value, const TypeRef& type, Slot* slot) {
    using K = Value::Kind;
    K kind = value.GetKind();
    if (IsIntegerKind(type.kind)) {
        if (kind == K::Integer) {
            if (slot) StoreInteger(*slot, type.kind, value.AsInteger());
            return type.isEnum ? 2 : 3;
        }
        return -1;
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
                if (type.kind == TypeKind::Single) Put<float>(*slot, static_cast<float>(value.AsDouble()));
                else Put<double>(*slot, value.AsDouble());
            }
            return kind == K::Double ? 3 : 1;
        case TypeKind::Color:
            if (kind != K::Color && kind != K::Integer) return -1;
            if (slot) Put<uint32_t>(*slot, kind == K::Color ? value.AsColor() : static_cast<uint32_t>(value.AsInteger()));
            return kind == K::Color ? 3 : 1;
        case TypeKind::String:
            if (kind != K::String && kind != K::Nil) return -1;
            if (slot) Put<void*>(*slot, value.AsHostString());
            return 3;
        case TypeKind::Array:
            if (kind != K::Array && kind != K::Nil) return -1;
            if (slot) Put<void*>(*slot, value.AsObject());
            return 3;
        case TypeKind::Ptr:
        case TypeKind::Delegate:
            if (kind != K::Nil && kind != K::Object) return -1;
            if (slot) Put<void*>(*slot, value.AsObject());
            return 2;
        case TypeKind::Object: {
            // A named class fits better than Object, for objects and for Nil alike.
            const bool anyObject = SameWord(type.name, "Object");
            if (kind == K::Nil) {
                if (slot) Put<void*>(*slot, nullptr);
                return anyObject ? 1 : 2;
            }
            if (kind != K::Object || !ObjectFits(rt, value.AsObject(), type)) return -1;
            if (slot) Put<void*>(*slot, value.AsObject());
            return anyObject ? 2 : 3;
        }
        default:
            return -1;
    }
}

Value FromSlot(const Slot& slot, const TypeRef& type, bool fromReturn) {
    if (IsIntegerKind(type.kind)) return Value(LoadInteger(slot, type.kind, fromReturn));
    switch (type.kind) {
        case TypeKind::Void: return Value();
        case TypeKind::Boolean: return Value(LoadInteger(slot, TypeKind::Boolean, fromReturn) != 0);
        case TypeKind::Single: return Value(static_cast<double>(Take<float>(slot)));
        case TypeKind::Double: return Value(Take<double>(slot));
        case TypeKind::Color: return Value::Color(static_cast<uint32_t>(LoadInteger(slot, TypeKind::Color, fromReturn)));
        case TypeKind::String: return Value::AdoptString(Take<REALstring>(slot));
        case TypeKind::Ptr: return Value(static_cast<int64_t>(reinterpret_cast<intptr_t>(Take<void*>(slot))));
        default: return Value::AdoptObject(Take<REALobject>(slot));
    }
}

// A default value as written in a declaration.
Value DefaultValue(const std::string& text, const TypeRef& type) {
    if (SameWord(text, "True")) return Value(true);
    if (SameWord(text, "False")) return Value(false);
    if (SameWord(text, "Nil")) return Value();
    if (text.size() >= 2 && text.front() == '"') return Value(text.substr(1, text.size() - 2));
    if (text.size() > 2 && (text[0] == '&') && (text[1] == 'h' || text[1] == 'H')) {
        uint64_t v = std::stoull(text.substr(2), nullptr, 16);
        return type.kind == TypeKind::Color ? Value::Color(static_cast<uint32_t>(v)) : Value(static_cast<int64_t>(v));
    }
    if (text.find_first_of(".eE") != std::string::npos) return Value(std::stod(text));
    return Value(static_cast<int64_t>(std::stoll(text)));
}

// Fills `arguments` out to the full parameter count with default values.
std::vector<Value> WithDefaults(MethodInfo& method, const std::vector<Value>& arguments) {
    std::vector<Value> all = arguments;
    for (size_t i = all.size(); i < method.decl.parameters.size(); ++i)
        all.push_back(DefaultValue(*method.decl.parameters[i].defaultValue, method.parameterTypes[i]));
    return all;
}

void PrepareCif(ffi_cif* cif, std::vector<ffi_type*>& types, ffi_type* result) {
    if (ffi_prep_cif(cif, FFI_DEFAULT_ABI, static_cast<unsigned>(types.size()), result, types.data()) != FFI_OK)
        throw UsageError("libffi could not prepare a call");
}

struct AccessorCifs {
    ffi_cif getter{};
    ffi_cif setter{};
    std::vector<ffi_type*> getterArgs;
    std::vector<ffi_type*> setterArgs;
};

AccessorCifs& AccessorCif(TypeKind kind) {
    static std::map<TypeKind, AccessorCifs> cache;
    auto [it, added] = cache.try_emplace(kind);
    if (added) {
        it->second.getterArgs = {&ffi_type_pointer, &ffi_type_pointer};  // self, param
        it->second.setterArgs = {&ffi_type_pointer, &ffi_type_pointer, FfiType(kind)};
        PrepareCif(&it->second.getter, it->second.getterArgs, FfiType(kind));
        PrepareCif(&it->second.setter, it->second.setterArgs, &ffi_type_void);
    }
    return it->second;
}

}  // namespace

ffi_type* FfiTypeOf(TypeKind kind) { return FfiType(kind); }

Value ValueFromMemory(const void* memory, const TypeRef& type) {
    Slot slot{};
    std::memcpy(slot.bytes, memory, FfiType(type.kind)->size);
    Value v = FromSlot(slot, type, false);
    if (type.kind == TypeKind::String) Runtime::Current().LockString(v.AsHostString());
    else if (IsReferenceKind(type.kind) && type.kind != TypeKind::Ptr && !v.IsNil()) Runtime::Current().Lock(v.AsObject());
    return v;
}

bool ValueToMemory(Runtime& rt, const Value& value, const TypeRef& type, void* memory) {
    Slot slot{};
    if (Convert(rt, value, type, &slot) < 0) return false;
    std::memcpy(memory, slot.bytes, FfiType(type.kind)->size);
    return true;
}

bool ValueToResult(Runtime& rt, const Value& value, const TypeRef& type, void* result) {
    if (type.kind == TypeKind::Void) return true;
    Slot slot{};
    if (Convert(rt, value, type, &slot) < 0) return false;
    // Objects and strings returned to plugin code carry a reference for it.
    if (type.kind == TypeKind::String) rt.LockString(value.AsHostString());
    else if (IsReferenceKind(type.kind) && type.kind != TypeKind::Ptr && !value.IsNil()) rt.Lock(value.AsObject());
    const size_t size = FfiType(type.kind)->size;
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
    method.ffiArguments.clear();
    if (!method.shared) method.ffiArguments.push_back(&ffi_type_pointer);
    for (size_t i = 0; i < method.parameterTypes.size(); ++i)
        method.ffiArguments.push_back(method.decl.parameters[i].byRef ? &ffi_type_pointer
                                                                      : FfiType(method.parameterTypes[i].kind));
    PrepareCif(&method.cif, method.ffiArguments, FfiType(method.returnType.kind));
    if (method.setter != nullptr) {
        method.setterFfiArguments = method.ffiArguments;
        method.setterFfiArguments.push_back(FfiType(method.returnType.kind));
        PrepareCif(&method.setterCif, method.setterFfiArguments, &ffi_type_void);
    }
}

int MatchScore(Runtime& rt, MethodInfo& method, const std::vector<Value>& arguments) {
    rt.ResolveMethod(method);
    const auto& params = method.decl.parameters;
    if (arguments.size() > params.size()) return -1;
    for (size_t i = arguments.size(); i < params.size(); ++i)
        if (!params[i].defaultValue) return -1;
    int score = 0;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const Value& arg = arguments[i];
        int fit;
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

MethodInfo* ChooseOverload(Runtime& rt, const std::vector<MethodInfo*>& candidates,
                           const std::vector<Value>& arguments) {
    MethodInfo* best = nullptr;
    int bestScore = -1;
    bool tie = false;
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

Value Invoke(Runtime& rt, MethodInfo& method, REALobject self, const std::vector<Value>& given,
             const Value* assigned) {
    rt.ResolveMethod(method);
    std::vector<Value> arguments = WithDefaults(method, given);
    size_t count = method.ffiArguments.size() + (assigned ? 1 : 0);
    std::vector<Slot> slots(count);
    std::vector<Slot> byRefTargets(arguments.size());
    std::vector<void*> pointers(count);
    size_t n = 0;
    if (!method.shared) Put<void*>(slots[n++], self);
    for (size_t i = 0; i < arguments.size(); ++i, ++n) {
        const TypeRef& type = method.parameterTypes[i];
        if (method.decl.parameters[i].byRef) {
            if (IsReferenceKind(type.kind)) throw UsageError("ByRef parameters of reference types are not supported");
            Convert(rt, *arguments[i].Target(), type, &byRefTargets[i]);
            Put<void*>(slots[n], byRefTargets[i].bytes);
        } else if (Convert(rt, arguments[i], type, &slots[n]) < 0) {
            throw UsageError("argument " + std::to_string(i + 1) + " does not fit " + method.text);
        }
    }
    if (assigned != nullptr && Convert(rt, *assigned, method.returnType, &slots[n++]) < 0)
        throw UsageError("assigned value does not fit " + method.text);
    for (size_t i = 0; i < count; ++i) pointers[i] = slots[i].bytes;

    Slot result{};
    if (assigned != nullptr) {
        ffi_call(&method.setterCif, method.setter, result.bytes, pointers.data());
    } else {
        ffi_call(&method.cif, method.function, result.bytes, pointers.data());
    }
    for (size_t i = 0; i < arguments.size(); ++i)
        if (method.decl.parameters[i].byRef)
            *arguments[i].Target() = FromSlot(byRefTargets[i], method.parameterTypes[i], false);
    return assigned ? Value() : FromSlot(result, method.returnType, true);
}

Value ReadProperty(Runtime& rt, PropertyInfo& property, REALobject self) {
    rt.ResolveProperty(property);
    const REALproperty& def = *property.def;
    if (def.getter == REALstandardGetter)
        return ValueFromMemory(static_cast<const char*>(rt.ClassData(self, property.owner)) + def.param, property.type);
    if (def.getter == nullptr) throw UsageError(std::string("property ") + def.name + " cannot be read");
    AccessorCifs& cifs = AccessorCif(property.type.kind);
    void* selfArg = self;
    intptr_t param = def.param;
    void* args[] = {&selfArg, &param};
    Slot result{};
    ffi_call(&cifs.getter, def.getter, result.bytes, args);
    return FromSlot(result, property.type, true);
}

void WriteProperty(Runtime& rt, PropertyInfo& property, REALobject self, const Value& value) {
    rt.ResolveProperty(property);
    const REALproperty& def = *property.def;
    if (def.setter == nullptr) throw UsageError(std::string("property ") + def.name + " is read-only");
    Slot slot{};
    if (Convert(rt, value, property.type, &slot) < 0)
        throw UsageError(std::string("value does not fit property ") + def.name);
    if (def.setter == REALstandardSetter) {
        if (IsReferenceKind(property.type.kind))
            throw UsageError("standard setters of reference types are not supported");
        char* field = static_cast<char*>(rt.ClassData(self, property.owner)) + def.param;
        std::memcpy(field, slot.bytes, FfiType(property.type.kind)->size);
        return;
    }
    AccessorCifs& cifs = AccessorCif(property.type.kind);
    void* selfArg = self;
    intptr_t param = def.param;
    void* args[] = {&selfArg, &param, slot.bytes};
    Slot result{};
    ffi_call(&cifs.setter, def.setter, result.bytes, args);
}

}  // namespace host
