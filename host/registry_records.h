// What the engine's registry keeps of each declaration: classes with their
// methods and properties, modules, interfaces, enums, constants, delegate
// types, and the types their declarations name.
#ifndef HOST_REGISTRY_RECORDS_H
#define HOST_REGISTRY_RECORDS_H

#include <ffi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "glue/plugin_api.h"
#include "host/declaration.h"

namespace host {

// clang-format off
enum class TypeKind {
    Void, Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32, UInt64,
    Boolean, Single, Double, Color, String, Ptr, Object, Array, Delegate
};
// clang-format on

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

// Lower-case key for the registry maps.
std::string Key(const std::string& name);

// The kind of a built-in type name ("Integer", "UInt8", "String", ...); false for any other name.
bool BuiltinTypeKind(const std::string& name, TypeKind* kind);

}  // namespace host

#endif
