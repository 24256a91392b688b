// Calls into registered routines, built from their declaration texts with
// libffi: the call interface of each method is prepared once and kept.
#ifndef HOST_CALLS_H
#define HOST_CALLS_H

#include <vector>

#include "host/engine.h"

namespace host {

// How well `arguments` fit the method's parameters; negative when they do not.
int MatchScore(Engine& rt, MethodInfo& method, const std::vector<Value>& arguments);

// The best overload for the arguments, or null; throws UsageError when two fit equally.
MethodInfo* ChooseOverload(Engine& rt, const std::vector<MethodInfo*>& candidates, const std::vector<Value>& arguments);

// Calls the method's routine (or its setter, with `assigned` as the last
// argument). `self` is null for shared methods.
Value Invoke(Engine& rt, MethodInfo& method, REALobject self, const std::vector<Value>& arguments,
             const Value* assigned = nullptr);

// A value read from memory holding a host value of `type` (an argument a
// host routine receives); objects and strings get a new reference.
Value ValueFromMemory(const void* memory, const TypeRef& type);

// Writes a value as `type` into memory of that type's size; false when it does not fit.
bool ValueToMemory(Engine& rt, const Value& value, const TypeRef& type, void* memory);

// Writes a routine result of `type` as libffi expects it (narrow integers widened).
bool ValueToResult(Engine& rt, const Value& value, const TypeRef& type, void* result);

// The libffi type of a host type.
ffi_type* FfiTypeOf(TypeKind kind);

// Whether an integer literal's value lies in the range of an integer type
// (hexadecimal literals may fill an unsigned type's top bit).
bool FitsInteger(int64_t value, TypeKind kind, bool hexadecimal);

// The value of a literal as a declaration writes it (a default value or a
// constant) for a parameter or constant of `type` (Void: any literal);
// throws UsageError when the text is not one.
Value LiteralValue(Engine& rt, const std::string& text, const TypeRef& type);
bool LiteralFits(Engine& rt, const std::string& text, const TypeRef& type);

// Whether a qualified type name is a built-in type or something registered.
bool LiteralTypeKnown(Engine& rt, const std::string& name);

// Reads and writes a property through its routines or its field.
Value ReadProperty(Engine& rt, PropertyInfo& property, REALobject self);
void WriteProperty(Engine& rt, PropertyInfo& property, REALobject self, const Value& value);

// Prepares the libffi call interfaces of a resolved method.
void PrepareCall(MethodInfo& method);

}  // namespace host

#endif
