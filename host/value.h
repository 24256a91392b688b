// Values of the host language as user code holds them (Value), and the two
// ways a call from user code fails: an exception raised by plugin code
// (RaisedException) and a use that user code could not compile or run
// (UsageError). Members of objects are reached by name through the host
// that is current.
#ifndef HOST_VALUE_H
#define HOST_VALUE_H

#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "glue/plugin_api.h"

namespace host {

// An exception raised by plugin code and delivered to user code.
class RaisedException : public std::runtime_error {
public:
    RaisedException(std::string className, std::string message, int64_t code);
    const std::string& ClassName() const { return className_; }
    const std::string& Message() const { return message_; }
    int64_t Code() const { return code_; }

private:
    std::string className_;
    std::string message_;
    int64_t code_;
};

// A use of the host that user code could not compile or run: an unknown class
// or member, no matching overload, a hidden member, a wrong type.
class UsageError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A value of the host language. Objects, strings and arrays hold one
// reference while the Value lives.
class Value {
public:
    // Enum: a value of a registered enum (its type is TypeName()); Nil may
    // carry a type as well, the host language's cast of Nil to a class.
    enum class Kind { Nil, Integer, Double, Boolean, Color, String, Object, Array, Reference, Enum };

    Value() = default;
    template <std::integral T>
    Value(T v) {  // NOLINT: implicit, as literals in the host language
        if constexpr (std::same_as<T, bool>) {
            kind_ = Kind::Boolean;
            boolean_ = v;
        } else {
            kind_ = Kind::Integer;
            integer_ = static_cast<int64_t>(v);
        }
    }
    Value(double v) : kind_(Kind::Double), double_(v) {}  // NOLINT
    Value(const char* text);                              // NOLINT: a UTF-8 string
    Value(const std::string& text);                       // NOLINT: a UTF-8 string
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    static Value Nil() { return Value(); }
    static Value Color(uint32_t color);
    static Value String(std::string_view bytes, uint32_t encoding);
    static Value ByRef(Value& target);  // for ByRef parameters: the call writes back into target
    // Adopts a reference the caller owns (an object, array or string from a host routine).
    static Value AdoptObject(REALobject object);
    static Value AdoptString(REALstring string);

    Kind GetKind() const { return kind_; }
    bool IsNil() const;
    int64_t AsInteger() const;  // also the number of an enum value
    // The qualified type of an enum value or of a typed Nil; empty otherwise.
    std::string TypeName() const;
    double AsDouble() const;
    bool AsBoolean() const;
    uint32_t AsColor() const;
    std::string AsString() const;  // the bytes
    uint32_t Encoding() const;
    std::vector<std::string> AsStrings() const;  // a String() array
    REALobject AsObject() const;                 // borrowed
    REALstring AsHostString() const;             // borrowed
    Value* Target() const { return target_; }
    std::string ClassName() const;  // of an object

    // Members of an object, by name.
    Value Get(const std::string& property) const;
    void Set(const std::string& property, const Value& value) const;
    Value Call(const std::string& method, std::vector<Value> arguments = {}) const;
    template <typename... Args>
    Value operator()(const std::string& method, Args&&... args) const {
        return Call(method, std::vector<Value>{Value(std::forward<Args>(args))...});
    }

private:
    void Release();
    void Retain();

    Kind kind_ = Kind::Nil;
    int64_t integer_ = 0;
    double double_ = 0;
    bool boolean_ = false;
    uint32_t color_ = 0;
    void* handle_ = nullptr;  // REALobject, REALarray or REALstring
    Value* target_ = nullptr;
    const std::string* typeName_ = nullptr;  // owned by the registry

    friend struct ValueAccess;
};

}  // namespace host

#endif
