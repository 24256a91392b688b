// What the importer and exporter classes share: the host-version test for
// registration, the error state with its message, the progress delegate,
// String results and arrays.
#ifndef CODECSUPPORT_CODEC_COMMON_H
#define CODECSUPPORT_CODEC_COMMON_H

#include <cstdio>
#include <initializer_list>

#include "glue/plugin_glue.h"

// Error codes of the ErrorValues enumerations.
enum CodecError : RBInteger {
    kNoError = 0,
    kCanceled = -1,
    kInvalidParameter = -2,
    kParse = -4,
    kCompressionTypeNotSupported = -7,
    kUnsupportedFormat = -9,
    kCouldNotCreateFile = -10,
    kCouldNotOpenFile = -11,
    kInvalidColorSpace = -20,
    kInvalidDepth = -21,
    kOutOfMemory = -23,
    kCouldNotWrite = -30,
    kUnknownRawBitmapFormat = -55,
    kCouldNotConvertRawBitmapFormat = -106,
    kTooLarge = -108
};

// Codec deliverables register on hosts from 2011 on, and on the host that reports exactly 100.
bool HostAcceptsCodecs();

// Registers a codec's importer and exporter classes, console-safe, after
// making ready the client layer that reaches RawBitmap.
void RegisterCodecClasses(REALclassDefinition* importer, REALclassDefinition* exporter);

// The error state of a class that keeps a message: ErrorMessage (owned) and LastError.
struct CodecErrorState {
    REALstring ErrorMessage;
    RBInteger LastError;
};

// Sets the code and, when `message` is given, replaces the message.
void SetCodecError(CodecErrorState* state, RBInteger code, const char* message = nullptr);
void ClearCodecMessage(CodecErrorState* state);

// Calls a RawBitmap.ProgressDelegate with the address of the object's Aborted
// flag as the cancel argument.
class ProgressReporter {
public:
    ProgressReporter(REALobject handler, RBBoolean* aborted);
    bool Active() const { return invoker_ != nullptr; }
    // Reports and answers whether the operation was asked to stop.
    bool Report(uint64_t value, uint64_t total, uint64_t extraInfo);

private:
    REALobject handler_;
    RBBoolean* aborted_;
    void (*invoker_)(REALobject, uint64_t, uint64_t, uint64_t, RBBoolean*) = nullptr;
};

// Replaces the handler kept in `slot`: releases the old one, keeps the new one.
void StoreProgressHandler(REALobject* slot, REALobject handler);

// A host String array of the given texts, owned by the caller.
REALarray MakeStringArray(std::initializer_list<const char*> items);

// A UTF-8 host String owned by the caller.
REALstring MakeText(const char* text);

#endif
