// Members of user objects that a codec calls by their declaration texts:
// byte streams (IBinaryStreamReader, IBinaryStreamWriter) and progress
// handlers (IProgressHandlerV2). Every call runs under the host's exception
// handler, so an exception raised by user code ends the operation as a
// failure instead of escaping the codec's entry point.
#ifndef CODECSUPPORT_INTERFACE_CALLS_H
#define CODECSUPPORT_INTERFACE_CALLS_H

#include "codecsupport/byte_io.h"
#include "glue/plugin_glue.h"

// Reads through the stream's "Read(count as Integer) as String". A read that
// raises or answers fewer bytes than asked is the end of the data.
class StreamSource final : public ByteSource {
public:
    explicit StreamSource(REALobject stream);
    // False when the stream has no Read member; nothing can be read then.
    bool Usable() const { return read_ != nullptr; }
    size_t Read(void* destination, size_t count) override;
    bool Seek(uint64_t) override { return false; }
    uint64_t Position() const override { return position_; }
    uint64_t Size() const override { return UINT64_MAX; }

private:
    REALobject stream_;
    REALstring (*read_)(REALobject, RBInteger) = nullptr;
    uint64_t position_ = 0;
    bool ended_ = false;
};

// Writes through the stream's "Write(data as String)", one String of binary
// bytes (kREALEncodingBinaryBytes) per write; a write that raises fails. The stream
// is locked while the sink lives.
class StreamSink final : public ByteSink {
public:
    explicit StreamSink(REALobject stream);
    ~StreamSink() override;
    StreamSink(const StreamSink&) = delete;
    StreamSink& operator=(const StreamSink&) = delete;
    bool Usable() const { return write_ != nullptr; }
    bool Write(const void* source, size_t count) override;

private:
    REALobject stream_;
    void (*write_)(REALobject, REALstring) = nullptr;
};

// Reports progress to an IProgressHandlerV2 object through its
// "OnProgress(value as UInt64,total as UInt64,extraInfo as UInt64,ByRef cancel as Boolean)".
class ProgressHandlerV2 {
public:
    explicit ProgressHandlerV2(REALobject handler);
    bool Active() const { return onProgress_ != nullptr; }
    // Reports and answers whether the handler asked to cancel (or raised).
    bool Report(uint64_t value, uint64_t total, uint64_t extraInfo);

private:
    REALobject handler_;
    void (*onProgress_)(REALobject, uint64_t, uint64_t, uint64_t, RBBoolean*) = nullptr;
};

#endif
