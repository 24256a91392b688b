// ByteStream: the host's stream over a byte buffer, implementing
// IBinaryStreamReader and IBinaryStreamWriter, so that user code can hand a
// codec a stream. Reads take bytes from the position on; writes append.
// It exists once the interface deliverable has declared those interfaces.
#include <iterator>
#include <string>
#include <utility>

#include "host/classes/host_classes.h"
#include "host/engine.h"

namespace host {

namespace {

// bytes is a heap string made in the initializer and deleted in the destructor; position indexes
// the next byte to read, and writes never move it.
struct ByteStreamData {
    std::string* bytes;
    size_t position;
};

extern REALclassDefinition ByteStreamClass;

ByteStreamData* StreamOf(REALobject self) {
    return reinterpret_cast<ByteStreamData*>(reinterpret_cast<char*>(self) + ByteStreamClass.dataOffset);
}

// A null string reads as no bytes, by way of a static empty string, so callers never dereference
// null.
const std::string& BytesOf(REALstring s) {
    static const std::string empty;
    return s != nullptr ? reinterpret_cast<StringRecord*>(s)->bytes : empty;
}

// Strings made here carry no text encoding: they are raw bytes.
REALstring Binary(Engine& rt, const char* bytes, size_t length) {
    return rt.NewString(bytes, length, kREALEncodingNone);
}

// The initializer runs before any constructor, so Constructor(data) can assign through bytes.
void ByteStream_Initialize(REALobject self) { StreamOf(self)->bytes = new std::string; }

void ByteStream_Destroy(REALobject self) {
    delete StreamOf(self)->bytes;
    StreamOf(self)->bytes = nullptr;
}

void ByteStream_Constructor(REALobject) {}

void ByteStream_ConstructorData(REALobject self, REALstring data) { *StreamOf(self)->bytes = BytesOf(data); }

// Reads at most what is left after position and moves position past it. For example, with 10 bytes
// and position 7, Read(5) gets left = 3, returns 3 bytes and leaves position at 10; a count of 0
// or less returns an empty string. left cannot underflow, since position grows by at most left and
// the buffer only grows.
REALstring ByteStream_Read(REALobject self, RBInteger count) {
    ByteStreamData* s = StreamOf(self);
    const size_t left = s->bytes->size() - s->position;
    const size_t n = count <= 0 ? 0 : static_cast<uint64_t>(count) < left ? static_cast<size_t>(count) : left;
    REALstring out = Binary(Engine::Current(), s->bytes->data() + s->position, n);
    s->position += n;
    return out;
}

// True once every byte has been read; a later Write makes it false again.
RBBoolean ByteStream_EOF(REALobject self) { return StreamOf(self)->position >= StreamOf(self)->bytes->size(); }

// Always 0: no stream operation here records an error.
RBInteger ByteStream_LastError(REALobject) { return 0; }

// Appends at the end whatever the read position, so written bytes can then be read back in order.
void ByteStream_Write(REALobject self, REALstring data) { StreamOf(self)->bytes->append(BytesOf(data)); }

// Returns the whole buffer, including bytes already read.
REALstring ByteStream_Bytes(REALobject self) {
    const std::string& bytes = *StreamOf(self)->bytes;
    return Binary(Engine::Current(), bytes.data(), bytes.size());
}

const REALmethodDefinition kMethods[] = {
    {AsProcHost(ByteStream_Constructor), nullptr, "Constructor()", REALconsoleSafe},
    {AsProcHost(ByteStream_ConstructorData), nullptr, "Constructor(data as String)", REALconsoleSafe},
    {AsProcHost(ByteStream_Read), nullptr, "Read(count as Integer) as String", REALconsoleSafe},
    {AsProcHost(ByteStream_EOF), nullptr, "EOF() as Boolean", REALconsoleSafe},
    {AsProcHost(ByteStream_LastError), nullptr, "LastError() as Integer", REALconsoleSafe},
    {AsProcHost(ByteStream_Write), nullptr, "Write(data as String)", REALconsoleSafe},
    {AsProcHost(ByteStream_Bytes), nullptr, "Bytes() as String", REALconsoleSafe},
};

REALclassDefinition ByteStreamClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "ByteStream",
    .dataSize = sizeof(ByteStreamData),
    .initializer = ByteStream_Initialize,
    .destructor = ByteStream_Destroy,
    .methods = kMethods,
    .methodCount = std::size(kMethods),
    .interfaces = "IBinaryStreamReader, IBinaryStreamWriter",
    .flags = REALconsoleSafe,
};

}  // namespace

// Registers the class at most once, and only once both interfaces it names in its interfaces text
// are known. loadingDeliverable is set to "host" for the registration and then restored to what it
// was.
void RegisterByteStreamClassWhenPossible(Engine& runtime) {
    if (runtime.FindClass("ByteStream") != nullptr || runtime.FindInterface("IBinaryStreamReader") == nullptr ||
        runtime.FindInterface("IBinaryStreamWriter") == nullptr)
        return;
    const std::string loading = std::exchange(runtime.loadingDeliverable, "host");
    runtime.RegisterClass(&ByteStreamClass, nullptr);
    runtime.loadingDeliverable = loading;
}

}  // namespace host
