/*
 * Helpers shared by the codec classes: registration after a host-version check, an error state
 * whose old message is released before a new one is kept, a progress caller that reads back the
 * object's Aborted flag, handler storage that counts locks, and builders of UTF-8 Strings and
 * String arrays.
 */
#include "codecsupport/codec_common.h"

#include <cstring>

#include "codecsupport/rawbitmap_client.h"

bool HostAcceptsCodecs() {
    const double version = REALGetRBVersion();
    // Accepted when the reported version is 2011 or later, or exactly 100; for example 2010.5 is
    // refused.
    return version >= 2011.0 || version == 100.0;
}

void RegisterCodecClasses(REALclassDefinition* importer, REALclassDefinition* exporter) {
    SetClassConsoleSafe(importer);
    SetClassConsoleSafe(exporter);
    InitializeRawBitmapSupport();
    REALRegisterClass(importer);
    REALRegisterClass(exporter);
}

void ClearCodecMessage(CodecErrorState* state) {
    if (state->ErrorMessage != nullptr) REALUnlockString(state->ErrorMessage);
    state->ErrorMessage = nullptr;
}

void SetCodecError(CodecErrorState* state, RBInteger code, const char* message) {
    state->LastError = code;
    // A null message changes only the code, and the previous message stays.
    if (message == nullptr) return;
    ClearCodecMessage(state);
    state->ErrorMessage = MakeText(message);
}

ProgressReporter::ProgressReporter(REALobject handler, RBBoolean* aborted) : handler_(handler), aborted_(aborted) {
    if (handler_ != nullptr)
        invoker_ = reinterpret_cast<void (*)(REALobject, uint64_t, uint64_t, uint64_t, RBBoolean*)>(
            REALGetDelegateInvoker(handler_));
}

bool ProgressReporter::Report(uint64_t value, uint64_t total, uint64_t extraInfo) {
    if (invoker_ == nullptr) return false;
    invoker_(handler_, value, total, extraInfo, aborted_);
    // The flag is read after the call, so an abort already set on the object, by an earlier report
    // or otherwise, also answers true.
    return *aborted_ != 0;
}

void StoreProgressHandler(REALobject* slot, REALobject handler) {
    // The new handler is locked before the old one is unlocked, so storing the same handler again
    // never lets it go in between.
    if (handler != nullptr) REALLockObject(handler);
    if (*slot != nullptr) REALUnlockObject(*slot);
    *slot = handler;
}

REALarray MakeStringArray(std::initializer_list<const char*> items) {
    REALarray array = REALCreateArray(kREALArrayOfString, static_cast<RBInteger>(items.size()) - 1);
    if (array == nullptr) return nullptr;
    RBInteger index = 0;
    for (const char* item : items) {
        REALstring text = MakeText(item);
        REALSetArrayValueString(array, index++, text);
        REALUnlockString(text);
    }
    return array;
}

REALstring MakeText(const char* text) {
    return REALBuildStringWithEncoding(text, std::strlen(text), kREALEncodingUTF8);
}
