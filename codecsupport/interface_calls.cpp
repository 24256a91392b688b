/*
 * Calls members of user objects looked up by their declaration texts, each through Guarded, which
 * hands the call object's address to a captureless lambda that the host runs under its exception
 * handler. StreamSource and StreamSink turn byte buffers into host Strings and back, while
 * ProgressHandlerV2 passes a fresh cancel flag for each report.
 */
#include "codecsupport/interface_calls.h"

#include <cstring>

namespace {

// Runs `call` under the host's exception handler; false when it raised (the
// exception is dropped: the caller reports the failure its own way).
template <typename Call>
bool Guarded(Call& call) {
    REALobject raised = REALCallFunctionWithExceptionHandler([](void* c) { (*static_cast<Call*>(c))(); }, &call);
    if (raised == nullptr) return true;
    // The exception object handed back is released here, and only the false result remains.
    REALUnlockObject(raised);
    return false;
}

}  // namespace

StreamSource::StreamSource(REALobject stream) : stream_(stream) {
    if (stream_ != nullptr)
        read_ = reinterpret_cast<REALstring (*)(REALobject, RBInteger)>(
            REALLoadObjectMethod(stream_, "Read(count as Integer) as String"));
}

size_t StreamSource::Read(void* destination, size_t count) {
    if (read_ == nullptr || ended_ || count == 0) return 0;
    REALstring answer = nullptr;
    auto call = [&] { answer = read_(stream_, static_cast<RBInteger>(count)); };
    const bool ok = Guarded(call);
    size_t got = 0;
    if (ok && answer != nullptr) {
        size_t length = 0;
        const char* bytes = REALGetStringContents(answer, &length);
        // An answer longer than asked is cut to count bytes; a null content pointer counts as
        // nothing read.
        got = bytes != nullptr ? (length < count ? length : count) : 0;
        if (got > 0) std::memcpy(destination, bytes, got);
    }
    if (answer != nullptr) REALUnlockString(answer);
    // Once a read comes up short or raises, every later Read answers 0 without calling the stream.
    if (!ok || got < count) ended_ = true;
    position_ += got;
    return got;
}

StreamSink::StreamSink(REALobject stream) : stream_(stream) {
    if (stream_ == nullptr) return;
    REALLockObject(stream_);
    write_ = reinterpret_cast<void (*)(REALobject, REALstring)>(REALLoadObjectMethod(stream_, "Write(data as String)"));
}

StreamSink::~StreamSink() {
    if (stream_ != nullptr) REALUnlockObject(stream_);
}

bool StreamSink::Write(const void* source, size_t count) {
    if (write_ == nullptr) return false;
    REALstring data = REALBuildStringWithEncoding(source, count, kREALEncodingBinaryBytes);
    // When a String cannot be built for nonempty data, the write fails without calling the stream.
    if (data == nullptr && count > 0) return false;
    auto call = [&] { write_(stream_, data); };
    const bool ok = Guarded(call);
    if (data != nullptr) REALUnlockString(data);
    return ok;
}

ProgressHandlerV2::ProgressHandlerV2(REALobject handler) : handler_(handler) {
    if (handler_ != nullptr)
        onProgress_ =
            reinterpret_cast<void (*)(REALobject, uint64_t, uint64_t, uint64_t, RBBoolean*)>(REALLoadObjectMethod(
                handler_, "OnProgress(value as UInt64,total as UInt64,extraInfo as UInt64,ByRef cancel as Boolean)"));
}

bool ProgressHandlerV2::Report(uint64_t value, uint64_t total, uint64_t extraInfo) {
    if (onProgress_ == nullptr) return false;
    // The flag starts false on each report, so a cancel answers true only for the report that set
    // it; a raise also answers true.
    RBBoolean cancel = 0;
    auto call = [&] { onProgress_(handler_, value, total, extraInfo, &cancel); };
    return !Guarded(call) || cancel != 0;
}
