/*
 * Defines RawBitmapException as a subclass of the host's RuntimeException with a hidden
 * no-argument constructor, and three raise helpers built on RaiseWithMessage. Each helper creates
 * an instance and hands it over with a message and code. The first two look up the host's classes
 * by name; the third instantiates the class defined here.
 */
#include "core/exceptions.h"

#include <cstring>

#include "glue/plugin_glue.h"

namespace {

void RawBitmapException_Constructor(REALobject) {}

const REALmethodDefinition kRawBitmapExceptionMethods[] = {
    {reinterpret_cast<REALproc>(RawBitmapException_Constructor), nullptr, "Constructor()",
     REALconsoleSafe | REALnotPublic},
};

// Gives the exception its message and code, raises it and drops our reference.
void RaiseWithMessage(REALobject exception, const char* message, RBInteger code) {
    // A failed instantiation raises nothing, so the caller returns without an exception.
    if (exception == nullptr) return;
    using Constructor = void (*)(REALobject, REALstring, RBInteger);
    auto constructor = reinterpret_cast<Constructor>(
        REALLoadObjectMethod(exception, "Constructor(message as String, errorCode as Integer)"));
    // A class without the two-argument constructor is still raised, just without message or code.
    if (constructor != nullptr) {
        REALstring text = REALBuildStringWithEncoding(message, std::strlen(message), kREALEncodingUTF8);
        constructor(exception, text, code);
        REALUnlockString(text);
    }
    REALRaiseException(exception);
    REALUnlockObject(exception);
}

}  // namespace

REALclassDefinition RawBitmapExceptionClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "RawBitmapException",
    .superName = "RuntimeException",
    .methods = kRawBitmapExceptionMethods,
    .methodCount = 1,
    .flags = REALconsoleSafe,
};

void ThrowInvalidArgumentException(const char* message, RBInteger code) {
    RaiseWithMessage(REALnewInstanceWithClass(REALGetClassRef("InvalidArgumentException")), message, code);
}

void ThrowOutOfMemoryException(const char* message) {
    RaiseWithMessage(REALnewInstanceWithClass(REALGetClassRef("OutOfMemoryException")), message, 0);
}

void ThrowRawBitmapException(const char* message, RBInteger code) {
    RaiseWithMessage(REALnewInstanceOfClass(&RawBitmapExceptionClass), message, code);
}
