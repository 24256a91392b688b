// The plugin interface shared by every deliverable and the host stand-in:
// opaque host types, the declaration records a deliverable hands to the host,
// member flags, and the C signatures of the host services reached by name.
//
// Calling conventions (both sides rely on them):
//   initialiser / destructor    void (REALobject self)
//   instance method             R (REALobject self, declared arguments...)
//   setter of a get/set pair    void (REALobject self, declared arguments..., value)
//   shared method               R (declared arguments...)
//   property getter             T (REALobject self, intptr_t param)
//   property setter             void (REALobject self, intptr_t param, T value)
// Host types map to C as: Integer int64_t, Int8..UInt64 the fixed-width types,
// Boolean RBBoolean (one byte), Single float, Double double, Color uint32_t,
// String REALstring, Ptr void*, class/interface/delegate/array types their
// host references, enums their underlying type; ByRef T is a pointer to T.
// Objects and strings returned to the host carry one reference for the
// receiver; arguments are borrowed for the duration of the call.
#ifndef GLUE_PLUGIN_API_H
#define GLUE_PLUGIN_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct REALobjectStruct* REALobject;
typedef struct REALstringStruct* REALstring;
typedef struct REALclassRefStruct* REALclassRef;
typedef struct REALarrayStruct* REALarray;
typedef REALobject REALdelegate;
typedef void (*REALproc)(void);

typedef int64_t RBInteger;
typedef uint8_t RBBoolean;
typedef uint32_t RBColor;

// Version of the declaration records; the host refuses records of another one.
enum { kREALPluginInterfaceVersion = 13 };

// Member and class flags.
enum {
    REALconsoleSafe = 0x4,      // usable in console applications
    REALconsoleOnly = 0x8,      // restricted to console targets
    REALnotPublic = 0x80,       // with a parameterless Constructor(): user code may not call it
    REALwebTarget = 0x100,      // web target
    REALdesktopTarget = 0x200,  // desktop target
    REALmobileTarget = 0x400,   // mobile target
    REALtargetMask = REALconsoleOnly | REALwebTarget | REALdesktopTarget | REALmobileTarget
};

// String encodings used by the system.
enum {
    kREALEncodingNone = 0,             // binary data
    kREALEncodingUTF8 = 0x08000100,    // every text the system builds
    kREALEncodingBinaryBytes = 0xFFFF  // binary data as tgacodec hands it over (no encoding at all)
};

// Marker getter/setter: the host reads or writes the field itself, at byte
// position `param` inside the instance record.
#define REALstandardGetter ((REALproc)(intptr_t)-1)
#define REALstandardSetter ((REALproc)(intptr_t)-1)

typedef struct REALproperty {
    const char* name;
    const char* type;
    uint32_t flags;
    REALproc getter;  // routine, or REALstandardGetter
    REALproc setter;  // routine, REALstandardSetter, or null for read-only
    intptr_t param;   // passed to the routines; the field position for standard access
} REALproperty;

typedef struct REALmethodDefinition {
    REALproc function;
    REALproc setterFunction;  // non-null: the declaration is a get/set pair
    const char* declaration;
    uint32_t flags;
} REALmethodDefinition;

typedef struct REALdelegateDefinition {
    const char* declaration;
    uint32_t flags;
} REALdelegateDefinition;

typedef struct REALenumDefinition {
    const char* name;
    const char* type;  // underlying type text
    uint32_t flags;
    const char* const* entries;  // "name = value"
    size_t entryCount;
} REALenumDefinition;

typedef struct REALconstantDefinition {
    const char* declaration;  // "Name = value" or "Name as Type = value"
    uint32_t flags;
} REALconstantDefinition;

typedef struct REALclassDefinition {
    uint32_t version;
    const char* name;
    const char* superName;  // null for none
    size_t dataSize;        // size of this class's own instance record
    size_t dataOffset;      // written by the host at registration: record position in an instance
    void (*initializer)(REALobject self);
    void (*destructor)(REALobject self);
    const REALproperty* properties;
    size_t propertyCount;
    const REALmethodDefinition* methods;
    size_t methodCount;
    const REALmethodDefinition* sharedMethods;
    size_t sharedMethodCount;
    const REALdelegateDefinition* delegates;
    size_t delegateCount;
    const REALenumDefinition* enums;
    size_t enumCount;
    const REALconstantDefinition* constants;
    size_t constantCount;
    const char* interfaces;  // names separated by ", ", or null
    uint32_t flags;
} REALclassDefinition;

typedef struct REALinterfaceDefinition {
    uint32_t version;
    const char* name;
    const REALmethodDefinition* methods;  // declarations only
    size_t methodCount;
    uint32_t flags;
} REALinterfaceDefinition;

typedef struct REALmoduleDefinition {
    uint32_t version;
    const char* name;
    REALclassDefinition* const* classes;
    size_t classCount;
    const REALmethodDefinition* methods;
    size_t methodCount;
    const REALconstantDefinition* constants;
    size_t constantCount;
    const REALenumDefinition* enums;
    size_t enumCount;
    uint32_t flags;
} REALmoduleDefinition;

// Copy of a string's bytes in a requested encoding (PluginGetStringData).
typedef struct REALstringData {
    const void* data;
    size_t length;
    uint32_t encoding;
} REALstringData;

// A picture's pixels as the host lends them between a lock and an unlock
// (REALLockPictureDescription or lockPictureDescription, then
// unlockPictureDescription). This is this host's layout of the record: what a
// lock fills in is the pixel type, the address of the pixels (or of the
// type's own image record) and the picture's size; a lock that cannot give
// pixels leaves pictureData null and takes no lock.
typedef struct REALpictureDescription {
    void* pictureData;    // type 16 and 24: the first row's first pixel; type 10: a ConsoleImageRecord
    int32_t pictureType;  // one of the kREALPictureType codes
    int32_t width;
    int32_t height;
    int32_t depth;  // bits per pixel
} REALpictureDescription;

// Native pixel types of host pictures.
enum {
    // Console pictures: a ConsoleImageRecord (glue/console_image.h) with rows
    // of four-byte pixels blue, green, red and a 7-bit transparency.
    kREALPictureTypeConsoleImage = 10,
    // Blue, green, red, alpha bytes, colour premultiplied by alpha; each row
    // is 4 x width bytes rounded up to a multiple of 32.
    kREALPictureTypeARGB32Premultiplied = 16,
    // Opaque pictures: blue, green, red and an unused byte; rows as for type 16.
    kREALPictureTypeRGB24 = 24
};

// Element kinds of RuntimeArrayCreateSingleDimBoundedArray.
enum { kREALArrayOfString = 8 };

// The resolver handed to REALPluginMain: service name -> routine, or null.
typedef void* (*REALResolver)(const char* serviceName);

// Signatures of the host services, by service name.
typedef void (*RegisterPluginVersionProc)(int32_t version);
typedef REALclassRef (*pluginObjectTypeProc)(const char* className);
typedef REALobject (*CreateInstanceProc)(REALclassRef classRef);
typedef REALobject (*PluginNewInstanceOfClassProc)(REALclassDefinition* definition);
typedef void* (*PluginGetPluginDataProc)(REALobject object, REALclassRef classRef);
typedef REALproc (*REALLoadObjectMethodProc)(REALobject object, const char* declaration);
typedef REALproc (*REALLoadGlobalMethodProc)(const char* module, const char* declaration);
typedef REALobject (*PluginCallFunctionWithExceptionHandlerProc)(void (*routine)(void*), void* block);
typedef void (*RuntimeRaiseExceptionProc)(REALobject exception);
typedef void (*REALLockObjectProc)(REALobject object);
typedef void (*REALUnlockObjectProc)(REALobject object);
typedef REALstring (*REALBuildStringWithEncodingProc)(const void* bytes, size_t length, uint32_t encoding);
typedef REALstring (*REALBuildStringProc)(const void* bytes, size_t length);
typedef void (*REALLockStringProc)(REALstring string);
typedef void (*REALUnlockStringProc)(REALstring string);
typedef const char* (*StringGetCStringProc)(REALstring string);
typedef RBInteger (*LenBProc)(REALstring string);
typedef RBBoolean (*PluginGetStringDataProc)(REALstring string, uint32_t encoding, REALstringData* out);
typedef void (*PluginDisposeStringDataProc)(REALstringData* data);
typedef RBBoolean (*REALGetPropValueStringProc)(REALobject object, const char* name, REALstring* out);
typedef RBBoolean (*REALGetPropValueBoolProc)(REALobject object, const char* name, RBBoolean* out);
typedef RBBoolean (*REALGetPropValueIntegerProc)(REALobject object, const char* name, RBInteger* out);
typedef RBBoolean (*REALGetPropValueObjectProc)(REALobject object, const char* name, REALobject* out);
typedef void (*REALSetPropValueIntegerProc)(REALobject object, const char* name, RBInteger value);
typedef REALarray (*RuntimeArrayCreateSingleDimBoundedArrayProc)(int32_t elementKind, RBInteger upperBound);
typedef void (*PluginStringArraySetProcProc)(REALarray array, RBInteger index, REALstring value);
typedef RBBoolean (*RuntimeObjectIsaProc)(REALobject object, REALclassRef classRef);
typedef REALproc (*PluginGetDelegateInvokerProc)(REALdelegate delegate);
typedef RBInteger (*PluginRegisterBackgroundTaskProc)(void (*routine)(void* data), uint32_t period, void* data);
typedef void (*PluginUnregisterBackgroundTaskProc)(RBInteger taskId);
typedef void (*REALYieldToRBProc)(void);
typedef double (*REALGetRBVersionProc)(void);
typedef void (*PluginRegisterClassProc)(REALclassDefinition* definition);
typedef void (*PluginRegisterModuleProc)(REALmoduleDefinition* definition);
typedef void (*PluginRegisterInterfaceProc)(REALinterfaceDefinition* definition);
typedef void (*REALLockPictureDescriptionProc)(REALobject picture, REALpictureDescription* out, uint32_t pictureType);
typedef void (*lockPictureDescriptionProc)(REALobject picture, REALpictureDescription* out);
typedef void (*unlockPictureDescriptionProc)(REALobject picture);
// Hosts before 2018.02: Graphics.DrawPicture with whole-number coordinates,
// reached by name ("RuntimeGraphicsDrawPicture").
typedef void (*RuntimeGraphicsDrawPictureProc)(REALobject graphics, REALobject picture, RBInteger x, RBInteger y,
                                               RBInteger w1, RBInteger h1, RBInteger sx, RBInteger sy, RBInteger w2,
                                               RBInteger h2);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif

#ifdef __cplusplus
#include "glue/layout_check.h"
REAL_CHECK_OFFSET(REALproperty, type, 8, 4);
REAL_CHECK_OFFSET(REALproperty, flags, 16, 8);
REAL_CHECK_OFFSET(REALproperty, getter, 24, 12);
REAL_CHECK_OFFSET(REALproperty, setter, 32, 16);
REAL_CHECK_OFFSET(REALproperty, param, 40, 20);
REAL_CHECK_SIZE(REALproperty, 48, 24);
REAL_CHECK_OFFSET(REALmethodDefinition, setterFunction, 8, 4);
REAL_CHECK_OFFSET(REALmethodDefinition, declaration, 16, 8);
REAL_CHECK_OFFSET(REALmethodDefinition, flags, 24, 12);
REAL_CHECK_SIZE(REALmethodDefinition, 32, 16);
REAL_CHECK_SIZE(REALdelegateDefinition, 16, 8);
REAL_CHECK_OFFSET(REALenumDefinition, entries, 24, 12);
REAL_CHECK_SIZE(REALenumDefinition, 40, 20);
REAL_CHECK_SIZE(REALconstantDefinition, 16, 8);
REAL_CHECK_OFFSET(REALclassDefinition, name, 8, 4);
REAL_CHECK_OFFSET(REALclassDefinition, dataSize, 24, 12);
REAL_CHECK_OFFSET(REALclassDefinition, dataOffset, 32, 16);
REAL_CHECK_OFFSET(REALclassDefinition, initializer, 40, 20);
REAL_CHECK_OFFSET(REALclassDefinition, properties, 56, 28);
REAL_CHECK_OFFSET(REALclassDefinition, methods, 72, 36);
REAL_CHECK_OFFSET(REALclassDefinition, sharedMethods, 88, 44);
REAL_CHECK_OFFSET(REALclassDefinition, delegates, 104, 52);
REAL_CHECK_OFFSET(REALclassDefinition, enums, 120, 60);
REAL_CHECK_OFFSET(REALclassDefinition, constants, 136, 68);
REAL_CHECK_OFFSET(REALclassDefinition, interfaces, 152, 76);
REAL_CHECK_OFFSET(REALclassDefinition, flags, 160, 80);
REAL_CHECK_SIZE(REALclassDefinition, 168, 84);
REAL_CHECK_OFFSET(REALinterfaceDefinition, methods, 16, 8);
REAL_CHECK_SIZE(REALinterfaceDefinition, 40, 20);
REAL_CHECK_OFFSET(REALmoduleDefinition, classes, 16, 8);
REAL_CHECK_SIZE(REALmoduleDefinition, 88, 44);
REAL_CHECK_SIZE(REALstringData, 24, 12);
REAL_CHECK_OFFSET(REALpictureDescription, pictureType, 8, 4);
REAL_CHECK_OFFSET(REALpictureDescription, width, 12, 8);
REAL_CHECK_OFFSET(REALpictureDescription, height, 16, 12);
REAL_CHECK_OFFSET(REALpictureDescription, depth, 20, 16);
REAL_CHECK_SIZE(REALpictureDescription, 24, 20);
#endif
