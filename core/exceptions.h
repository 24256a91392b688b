// Raising the core's two exception classes. A raise only marks the exception:
// the caller returns at once with a neutral result and the host delivers it.
#ifndef CORE_EXCEPTIONS_H
#define CORE_EXCEPTIONS_H

#include "glue/plugin_api.h"

extern REALclassDefinition RawBitmapExceptionClass;

void ThrowInvalidArgumentException(const char* message, RBInteger code);
void ThrowRawBitmapException(const char* message, RBInteger code);

// Raised when working storage for an operation cannot be had; nothing was changed.
void ThrowOutOfMemoryException(const char* message);

#endif
