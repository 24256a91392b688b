// What registration checks before it accepts a declaration: flags that the
// host's version knows, enum entries and constants that are literals of
// their type, standard properties inside their record, and — once every
// deliverable has registered — type names, interfaces and default values.
// Each error names the deliverable and the declaration.
#include <cstdio>
#include <utility>

#include "host/calls.h"
#include "host/engine.h"

namespace host {

namespace {

// Formats the value as "0x" and upper-case hex digits, so 0xFF gives "0xFF". Sixteen bytes hold
// "0x", up to eight digits and the terminator.
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// Does no escaping: a declaration that contains a quote appears in the message as it is.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Whether two declarations have the same signature: name, parameter types
// and passing, result. Types are compared as each side's context qualifies them.
bool SameSignature(const Engine& rt, const Declaration& wanted, const Declaration& found, const ClassInfo* cls) {
    // Compares the parameter count before looking at any type. The wanted side is qualified
    // without a context, and the found side inside the class and its module. A class method may
    // therefore write a bare name of its own class's enum and still match an interface that writes
    // it qualified. The lambda reads cls->module, so cls must not be null.
    if (!SameWord(wanted.name, found.name) || wanted.parameters.size() != found.parameters.size()) return false;
    auto same = [&](const std::string& a, const std::string& b) {
        return SameWord(rt.QualifyTypeName(a, nullptr, nullptr), rt.QualifyTypeName(b, cls, cls->module));
    };
    for (size_t i = 0; i < wanted.parameters.size(); ++i) {
        const ParameterDecl& a = wanted.parameters[i];
        const ParameterDecl& b = found.parameters[i];
        // Parameter names and default values are not compared; ByRef, array, Assigns and type must
        // all agree.
        if (a.byRef != b.byRef || a.isArray != b.isArray || a.assigns != b.assigns || !same(a.type, b.type))
            return false;
    }
    // A routine with no result never matches one that has a result, and an array result only
    // matches an array result.
    if (wanted.returnType.empty() != found.returnType.empty() || wanted.returnsArray != found.returnsArray)
        return false;
    return wanted.returnType.empty() || same(wanted.returnType, found.returnType);
}

}  // namespace

// Records the error and returns, so registration goes on and later checks still report. Each
// message is "deliverable: where: what".
void Engine::RegistrationError(const std::string& deliverable, const std::string& where, const std::string& what) {
    registrationErrors.push_back(deliverable + ": " + where + ": " + what);
}

// Does nothing when declaration checks are off. Each rule reports on its own, so one flag word can
// produce up to three errors.
void Engine::CheckFlags(uint32_t flags, const std::string& where, bool isParameterlessConstructor) {
    if (!config.strict.declarations) return;
    constexpr uint32_t kKnown =
        REALconsoleSafe | REALconsoleOnly | REALnotPublic | REALwebTarget | REALdesktopTarget | REALmobileTarget;
    constexpr uint32_t kTargetBits = REALwebTarget | REALdesktopTarget | REALmobileTarget;
    // Only the leftover bits are named; for example, flags holding a known bit plus 0x1000 report
    // "unknown flag bits 0x1000".
    if ((flags & ~kKnown) != 0)
        RegistrationError(loadingDeliverable, where, "unknown flag bits " + Hex(flags & ~kKnown));
    // Target bits are accepted only from kHostVersion2020r2 on. A host configured at 2018.02
    // prints its version with two decimals, as "2018.02".
    if ((flags & kTargetBits) != 0 && config.version < kHostVersion2020r2) {
        char version[32];
        std::snprintf(version, sizeof version, "%.2f", config.version);
        RegistrationError(loadingDeliverable, where,
                          "target flags " + Hex(flags & kTargetBits) + " are unknown to a host of version " + version);
    }
    // The caller decides whether the declaration is a parameterless constructor; CheckMethodShape
    // passes true only for "Constructor" with no parameters.
    if ((flags & REALnotPublic) != 0 && !isParameterlessConstructor)
        RegistrationError(loadingDeliverable, where, "flag 0x80 belongs only to a parameterless Constructor()");
}

void Engine::CheckMethodShape(const MethodInfo& method, const std::string& owner) {
    const std::string where = owner + ": " + Quoted(method.text);
    // Runs before the early return below, but CheckFlags makes the same test of
    // strict.declarations itself.
    CheckFlags(method.flags, where, SameWord(method.decl.name, "Constructor") && method.decl.parameters.empty());
    if (!config.strict.declarations) return;
    if (method.function == nullptr) RegistrationError(loadingDeliverable, where, "no routine");
    const auto& params = method.decl.parameters;
    // For example, "Value(i as Integer, Assigns v as Integer)" passes. "Value(Assigns v as
    // Integer, i as Integer)" is reported, and so is any Assigns parameter on a method that also
    // has a setter.
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i].assigns && i + 1 != params.size())
            RegistrationError(loadingDeliverable, where, "only the last parameter may be Assigns");
        if (params[i].assigns && method.setter != nullptr)
            RegistrationError(loadingDeliverable, where, "a get/set pair cannot have an Assigns parameter");
    }
}

void Engine::CheckEnum(const REALenumDefinition& e, const std::string& owner, EnumInfo& info) {
    // Fills the record even when the enum is reported, so a nameless enum is stored as "Owner.".
    info.qualifiedName = owner + "." + (e.name ? e.name : "");
    info.flags = e.flags;
    const std::string where = "enum " + info.qualifiedName;
    CheckFlags(e.flags, where, false);
    const bool strict = config.strict.declarations;
    TypeKind underlying = TypeKind::Int64;
    // This relies on Int8 through UInt64 being contiguous in TypeKind. BuiltinTypeKind may still
    // write a non-integer kind such as String into `underlying`, which the next line resets to
    // Int64.
    const bool integerType = e.type != nullptr && BuiltinTypeKind(e.type, &underlying) &&
                             underlying >= TypeKind::Int8 && underlying <= TypeKind::UInt64;
    if (!integerType) underlying = TypeKind::Int64;
    if (strict && (e.name == nullptr || !IsIdentifier(e.name)))
        RegistrationError(loadingDeliverable, where, "the enum has no valid name");
    if (strict && !integerType)
        RegistrationError(loadingDeliverable, where,
                          "underlying type " + Quoted(e.type ? e.type : "") + " is not an integer type");
    info.underlying = underlying;
    for (size_t j = 0; j < e.entryCount; ++j) {
        const std::string text = e.entries[j] ? e.entries[j] : "";
        // The lenient path uses std::stoll with base 0, so "0x10" reads as 16 and "010" as 8. An
        // unparsable or out-of-range value becomes a registration error through the exception. No
        // range or duplicate checks are made.
        if (!strict) {
            try {
                auto [entry, value] = ParseNameValue(text);
                info.entries.emplace_back(entry, std::stoll(value, nullptr, 0));
            } catch (const std::exception& ex) {
                RegistrationError(loadingDeliverable, where, ex.what());
            }
            continue;
        }
        // Exactly "name = value": a name, one blank, '=', one blank, an integer literal.
        const size_t eq = text.find(" = ");
        const std::string name = eq == std::string::npos ? text : text.substr(0, eq);
        const std::string literal = eq == std::string::npos ? "" : text.substr(eq + 3);
        std::optional<int64_t> value = ParseIntegerLiteral(literal);
        std::string problem;
        // The first failing rule gives the message: shape, then literal, then range for the
        // underlying type. FitsInteger is told whether the literal starts with '&'.
        if (eq == std::string::npos || !IsIdentifier(name))
            problem = "is not of the form \"name = value\"";
        else if (!value)
            problem = "has a value that is not an integer literal";
        else if (!FitsInteger(*value, underlying, literal[0] == '&'))
            problem = "has a value outside " + std::string(e.type);
        // Only accepted entries are compared, so a rejected entry does not cause a later entry
        // with the same name to be reported.
        for (const auto& [existing, v] : info.entries)
            if (problem.empty() && SameWord(existing, name)) problem = "repeats the name " + name;
        // A bad entry is reported and dropped; the enum keeps its other entries.
        if (!problem.empty()) {
            RegistrationError(loadingDeliverable, where, "entry " + Quoted(text) + " " + problem);
            continue;
        }
        info.entries.emplace_back(name, *value);
    }
}

// A declaration that does not parse is reported and never stored. One that fails CheckConstant is
// still stored. The map key is lower-cased, so a second constant whose name differs only in case
// replaces the first, while `names` lists both.
void Engine::AddConstant(const REALconstantDefinition& def, const std::string& owner, std::vector<std::string>& names) {
    ConstantInfo info;
    info.declaration = def.declaration ? def.declaration : "";
    info.flags = def.flags;
    CheckFlags(info.flags, owner + ": constant " + Quoted(info.declaration), false);
    ConstantDecl constant;
    try {
        constant = ParseConstant(info.declaration);
    } catch (const std::exception& e) {
        RegistrationError(loadingDeliverable, owner + ": constant " + Quoted(info.declaration), e.what());
        return;
    }
    CheckConstant(constant, info.declaration, owner);
    info.qualifiedName = owner + "." + constant.name;
    info.type = constant.type;
    info.value = constant.value;
    names.push_back(info.qualifiedName);
    constants_[Key(info.qualifiedName)] = std::move(info);
}

void Engine::CheckConstant(const ConstantDecl& constant, const std::string& declaration, const std::string& owner) {
    if (!config.strict.declarations) return;
    const std::string where = owner + ": constant " + Quoted(declaration);
    if (!IsIdentifier(constant.name)) {
        RegistrationError(loadingDeliverable, where, "the constant has no valid name");
        return;
    }
    TypeRef type;
    // An untyped constant ("Name = value") keeps a default TypeRef of kind Void for LiteralFits.
    if (!constant.type.empty()) {
        type = ResolveType(constant.type, false, nullptr, nullptr);
        if (type.kind == TypeKind::Object || type.kind == TypeKind::Delegate || type.isEnum) {
            RegistrationError(loadingDeliverable, where,
                              "a constant's type must be a number, Boolean, Color or String");
            return;
        }
    }
    if (!LiteralFits(*this, constant.value, type))
        RegistrationError(loadingDeliverable, where,
                          "value " + Quoted(constant.value) + " is not a literal" +
                              (constant.type.empty() ? "" : " of type " + constant.type));
}

void Engine::CheckProperty(const ClassInfo* cls, const REALproperty& property) {
    const std::string name = property.name ? property.name : "";
    const std::string where = cls->name + ": property " + name;
    if (!IsIdentifier(name)) RegistrationError(cls->deliverable, where, "the property has no valid name");
    std::string written = property.type ? property.type : "";
    // A type written "Integer()" is an array of "Integer". The size test keeps a bare "()" from
    // being taken as an array of an empty name.
    const bool isArray = written.size() > 2 && written.compare(written.size() - 2, 2, "()") == 0;
    if (isArray) written.resize(written.size() - 2);
    TypeRef type = ResolveType(written, isArray, cls, cls->module);
    if (!type.known || (isArray && !LiteralTypeKnown(*this, type.name))) {
        RegistrationError(cls->deliverable, where, "unknown type " + Quoted(written));
        return;
    }
    // A missing getter is reported, but the checks go on.
    if (property.getter == nullptr) RegistrationError(cls->deliverable, where, "no getter");
    const bool standardGetter = property.getter == REALstandardGetter;
    const bool standardSetter = property.setter == REALstandardSetter;
    // Only the standard accessors read and write the record directly, so only they need their
    // field inside it.
    if (!standardGetter && !standardSetter) return;
    const size_t size = FfiTypeOf(type.kind)->size;
    const size_t recordSize = cls->def->dataSize;
    // The test checks param <= recordSize before subtracting, so the unsigned difference cannot
    // wrap. For example, offset 8 with size 8 in a 12-byte record fails because 8 > 12 - 8.
    if (property.param < 0 || static_cast<size_t>(property.param) > recordSize || size > recordSize - property.param)
        RegistrationError(cls->deliverable, where,
                          "field at " + std::to_string(property.param) + " of " + std::to_string(size) +
                              " bytes lies outside the record of " + std::to_string(recordSize) + " bytes");
    // Strings, objects, arrays and delegates are refused for a standard setter; a standard getter
    // alone may still return one.
    if (standardSetter && type.kind != TypeKind::Ptr &&
        (type.kind == TypeKind::String || type.kind == TypeKind::Object || type.kind == TypeKind::Array ||
         type.kind == TypeKind::Delegate))
        RegistrationError(cls->deliverable, where, "a standard setter cannot keep a reference of type " + written);
}

void Engine::CheckTypesOf(const Declaration& decl, const std::string& text, const ClassInfo* owner,
                          const ModuleInfo* module, const std::string& where) {
    // Errors are charged to the class's deliverable, else the module's, else the one being loaded.
    const std::string deliverable = owner ? owner->deliverable : module ? module->deliverable : loadingDeliverable;
    const std::string place = where + ": " + Quoted(text);
    // For an array, only the element name is tested with LiteralTypeKnown; for any other type,
    // whether it resolved.
    auto check = [&](const std::string& written, bool isArray) -> std::optional<TypeRef> {
        TypeRef type = ResolveType(written, isArray, owner, module);
        if (isArray ? !LiteralTypeKnown(*this, type.name) : !type.known) {
            RegistrationError(deliverable, place, "unknown type " + Quoted(written));
            return std::nullopt;
        }
        return type;
    };
    for (const ParameterDecl& p : decl.parameters) {
        std::optional<TypeRef> type = check(p.type, p.isArray);
        // A default value is checked only when its parameter's type resolved, so an unknown type
        // gives one error, not two.
        if (type && p.defaultValue && !LiteralFits(*this, *p.defaultValue, *type))
            RegistrationError(deliverable, place,
                              "default value " + Quoted(*p.defaultValue) + " of " + p.name + " is not a " + p.type);
    }
    if (!decl.returnType.empty()) check(decl.returnType, decl.returnsArray);
}

void Engine::CheckInterfacesOf(const ClassInfo* cls) {
    // An unknown interface is reported once and skipped, and the next one is checked.
    for (const std::string& name : cls->interfaces) {
        const InterfaceInfo* info = FindInterface(name);
        if (info == nullptr) {
            RegistrationError(cls->deliverable, "class " + cls->name,
                              "implements " + Quoted(name) + ", which is not a registered interface");
            continue;
        }
        for (size_t i = 0; i < info->parsed.size(); ++i) {
            bool found = false;
            // Walks the class and then its superclasses, so an inherited method satisfies the
            // interface. Every candidate is qualified inside `cls`, not inside the class that
            // declares it.
            for (const ClassInfo* c = cls; c != nullptr && !found; c = c->super)
                for (const auto& m : c->methods)
                    if (SameSignature(*this, info->parsed[i], m->decl, cls)) found = true;
            if (!found)
                RegistrationError(cls->deliverable, "class " + cls->name,
                                  "implements " + info->name + " but has no method " + Quoted(info->declarations[i]));
        }
    }
}

void Engine::Seal() {
    // Takes the lists gathered since the previous Seal and clears them, so each class and module
    // is checked only once. `sealed` is set even when the checks are off.
    std::vector<ClassInfo*> classes = std::exchange(unsealedClasses_, {});
    std::vector<ModuleInfo*> modules = std::exchange(unsealedModules_, {});
    sealed = true;
    if (!config.strict.declarations) return;
    for (const ClassInfo* cls : classes) {
        for (const auto* list : {&cls->methods, &cls->sharedMethods})
            for (const auto& m : *list) CheckTypesOf(m->decl, m->text, cls, cls->module, cls->name);
        for (const PropertyInfo& p : cls->properties) CheckProperty(cls, *p.def);
        for (const std::string& name : cls->delegates) {
            const DelegateInfo* d = FindDelegate(name);
            CheckTypesOf(d->decl, d->text, cls, cls->module, cls->name + ": delegate");
        }
        CheckInterfacesOf(cls);
    }
    for (const ModuleInfo* module : modules)
        for (const auto& m : module->methods) CheckTypesOf(m->decl, m->text, nullptr, module, module->name);
    // Interfaces are not checked on their own: one may name classes of a
    // deliverable that is not loaded (the interface deliverable stands alone).
    // Their types are checked through the classes that implement them, whose
    // methods must name existing types.
}

}  // namespace host
