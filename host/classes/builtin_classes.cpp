// The host's own classes, declared with the same records that deliverables
// use: MemoryBlock and the exception classes, plus the framework method LenB.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/classes/host_classes.h"
#include "host/classes/pictures.h"
#include "host/delegates.h"
#include "host/engine.h"
#include "host/event_loop.h"

namespace host {

namespace {

template <typename Record>
Record* RecordOf(REALobject object, const REALclassDefinition& def) {
    return reinterpret_cast<Record*>(reinterpret_cast<char*>(object) + def.dataOffset);
}

// The reference NewException returns is dropped right after Raise, so this helper keeps no hold on
// the exception once it is raised.
void RaiseNew(const char* className, const std::string& message, int64_t code) {
    Engine& rt = Engine::Current();
    REALobject exception = rt.NewException(className, message, code);
    rt.Raise(exception);
    rt.Unlock(exception);
}

// ---- RuntimeException and subclasses -------------------------------------

struct RuntimeExceptionData {
    // Holds one string reference or null: SetExceptionMessage takes it and the destructor or the
    // next replacement gives it back.
    REALstring message;
    // Read and written straight from the record by the standard getter and setter, which find it
    // through the offsetof in the ErrorNumber property.
    int64_t errorNumber;
};

extern REALclassDefinition RuntimeExceptionClass;

// Gives back the message's reference and nulls the field, so the record never points at a string
// it no longer holds.
void RuntimeException_Destroy(REALobject self) {
    auto* data = RecordOf<RuntimeExceptionData>(self, RuntimeExceptionClass);
    Engine::Current().UnlockString(data->message);
    data->message = nullptr;
}

// The new string is locked before the old one is unlocked, so setting the message to the string it
// already holds cannot free that string between the two steps.
void SetExceptionMessage(REALobject self, REALstring message) {
    auto* data = RecordOf<RuntimeExceptionData>(self, RuntimeExceptionClass);
    Engine& rt = Engine::Current();
    rt.LockString(message);
    rt.UnlockString(data->message);
    data->message = message;
}

// Shared by the two-argument constructor and Engine::NewException, which calls it directly on a
// fresh object.
void RuntimeException_Constructor(REALobject self, REALstring message, RBInteger errorCode) {
    SetExceptionMessage(self, message);
    RecordOf<RuntimeExceptionData>(self, RuntimeExceptionClass)->errorNumber = errorCode;
}

// Leaves the message and error number as object creation left them.
void RuntimeException_ConstructorEmpty(REALobject) {}

// The caller gets a reference of its own; the record keeps the one it holds.
REALstring RuntimeException_Message(REALobject self, intptr_t) {
    REALstring message = RecordOf<RuntimeExceptionData>(self, RuntimeExceptionClass)->message;
    Engine::Current().LockString(message);
    return message;
}

void RuntimeException_SetMessage(REALobject self, intptr_t, REALstring message) { SetExceptionMessage(self, message); }

// Message goes through routines because replacing it must move string references; ErrorNumber is a
// plain field, so its last entry is its offset inside the record, whereas Message's 0 there goes
// unused.
const REALproperty kExceptionProperties[] = {
    {"Message", "String", REALconsoleSafe, AsProcHost(RuntimeException_Message),
     AsProcHost(RuntimeException_SetMessage), 0},
    {"ErrorNumber", "Integer", REALconsoleSafe, REALstandardGetter, REALstandardSetter,
     offsetof(RuntimeExceptionData, errorNumber)},
};

// Two overloads of Constructor, told apart by the arguments a call passes.
const REALmethodDefinition kExceptionMethods[] = {
    {AsProcHost(RuntimeException_ConstructorEmpty), nullptr, "Constructor()", REALconsoleSafe},
    {AsProcHost(RuntimeException_Constructor), nullptr, "Constructor(message as String, errorCode as Integer)",
     REALconsoleSafe},
};

// dataSize reserves one RuntimeExceptionData in every instance, and the destructor releases its
// message.
REALclassDefinition RuntimeExceptionClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "RuntimeException",
    .dataSize = sizeof(RuntimeExceptionData),
    .destructor = RuntimeException_Destroy,
    .properties = kExceptionProperties,
    .propertyCount = std::size(kExceptionProperties),
    .methods = kExceptionMethods,
    .methodCount = std::size(kExceptionMethods),
    .flags = REALconsoleSafe,
};

// Subclasses declare no record, properties or methods of their own; code that reaches their
// message uses RuntimeExceptionClass's dataOffset, so their objects must keep the parent's record
// at that same offset.
REALclassDefinition ExceptionSubclass(const char* name) {
    REALclassDefinition def{};
    def.version = kREALPluginInterfaceVersion;
    def.name = name;
    def.superName = "RuntimeException";
    def.flags = REALconsoleSafe;
    return def;
}

// These definitions are built by a function call during static initialisation, so they are filled
// in before RegisterBuiltinClasses can run.
REALclassDefinition InvalidArgumentExceptionClass = ExceptionSubclass("InvalidArgumentException");
REALclassDefinition OutOfMemoryExceptionClass = ExceptionSubclass("OutOfMemoryException");
REALclassDefinition OutOfBoundsExceptionClass = ExceptionSubclass("OutOfBoundsException");
REALclassDefinition NilObjectExceptionClass = ExceptionSubclass("NilObjectException");
REALclassDefinition IOExceptionClass = ExceptionSubclass("IOException");

// ---- MemoryBlock ---------------------------------------------------------

struct MemoryBlockData {
    // Owned buffer from calloc, given back with free; it holds at least one byte even when size is
    // 0.
    uint8_t* bytes;
    // The size user code sees; every bounds check uses it, not the allocation's length.
    int64_t size;
};

extern REALclassDefinition MemoryBlockClass;

MemoryBlockData* BlockOf(REALobject self) { return RecordOf<MemoryBlockData>(self, MemoryBlockClass); }

// Frees the buffer and nulls the pointer so a later free of the same field does nothing.
void MemoryBlock_Destroy(REALobject self) {
    std::free(BlockOf(self)->bytes);
    BlockOf(self)->bytes = nullptr;
}

// Checks run in order: wrong thread or bad object returns silently, a negative size raises
// InvalidArgumentException, then the configured failure switch, the configured limit and the
// PTRDIFF_MAX cap each raise OutOfMemoryException before any allocation.
void MemoryBlock_Constructor(REALobject self, RBInteger bytes) {
    Engine& rt = Engine::Current();
    if (!rt.OnHostThread("MemoryBlock.Constructor") || !rt.CheckObject(self, "MemoryBlock.Constructor")) return;
    const HostConfig& config = rt.config;
    if (bytes < 0) return RaiseNew("InvalidArgumentException", "a MemoryBlock cannot have a negative size", 0);
    // Beyond the address space (a 32-bit process) counts as out of memory,
    // never as a size cut down to what size_t holds.
    if (config.failMemoryBlocks || bytes > config.memoryBlockLimit ||
        static_cast<uint64_t>(bytes) > static_cast<uint64_t>(PTRDIFF_MAX))
        return RaiseNew("OutOfMemoryException", "not enough memory for a MemoryBlock of this size", 0);
    // At least one zero-filled byte is allocated, so a block of size 0 still gets a non-null
    // pointer and a null result below can only mean the allocation failed; for example, bytes = 0
    // allocates 1 byte and records size 0.
    auto* storage = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes > 0 ? bytes : 1), 1));
    if (storage == nullptr) return RaiseNew("OutOfMemoryException", "not enough memory for a MemoryBlock", 0);
    MemoryBlockData* block = BlockOf(self);
    // Frees any earlier buffer, so calling Constructor again on the same object replaces the block
    // without leaking it.
    std::free(block->bytes);
    block->bytes = storage;
    block->size = bytes;
}

// Hands out the raw buffer, which stays valid until the destructor or another Constructor call
// frees it.
void* MemoryBlock_OperatorConvert(REALobject self) {
    Engine& rt = Engine::Current();
    if (!rt.OnHostThread("MemoryBlock.Operator_Convert") || !rt.CheckObject(self, "MemoryBlock.Operator_Convert"))
        return nullptr;
    return BlockOf(self)->bytes;
}

RBInteger MemoryBlock_Size(REALobject self, intptr_t) { return BlockOf(self)->size; }

// Compares offset with size − width rather than offset + width with size, so a huge offset cannot
// overflow the sum. With size 10 and width 2, offsets 0 to 8 pass and 9 raises; with size 0, size
// − width is −1 and no offset passes. On failure it raises OutOfBoundsException and returns false.
bool InBlock(REALobject self, RBInteger offset, RBInteger width) {
    const MemoryBlockData* block = BlockOf(self);
    if (offset >= 0 && offset <= block->size - width) return true;
    RaiseNew("OutOfBoundsException", "offset outside the MemoryBlock", 0);
    return false;
}

// After a bounds failure the getters return 0 and the setters write nothing.
uint8_t MemoryBlock_UInt8Value(REALobject self, RBInteger offset) {
    return InBlock(self, offset, 1) ? BlockOf(self)->bytes[offset] : 0;
}
void MemoryBlock_SetUInt8Value(REALobject self, RBInteger offset, uint8_t value) {
    if (InBlock(self, offset, 1)) BlockOf(self)->bytes[offset] = value;
}
// memcpy allows any byte offset, aligned or not, and keeps the host's byte order.
uint16_t MemoryBlock_UInt16Value(REALobject self, RBInteger offset) {
    uint16_t v = 0;
    if (InBlock(self, offset, 2)) std::memcpy(&v, BlockOf(self)->bytes + offset, 2);
    return v;
}
void MemoryBlock_SetUInt16Value(REALobject self, RBInteger offset, uint16_t value) {
    if (InBlock(self, offset, 2)) std::memcpy(BlockOf(self)->bytes + offset, &value, 2);
}

// Size has no setter, so a block's size changes only through Constructor.
const REALproperty kMemoryBlockProperties[] = {
    {"Size", "Integer", REALconsoleSafe, AsProcHost(MemoryBlock_Size), nullptr, 0},
};

// The UInt8Value and UInt16Value entries pair a getter with a setter, so each can be assigned to;
// the setter takes the assigned value as its last argument.
const REALmethodDefinition kMemoryBlockMethods[] = {
    {AsProcHost(MemoryBlock_Constructor), nullptr, "Constructor(bytes as Integer)", REALconsoleSafe},
    {AsProcHost(MemoryBlock_OperatorConvert), nullptr, "Operator_Convert() As Ptr", REALconsoleSafe},
    {AsProcHost(MemoryBlock_UInt8Value), AsProcHost(MemoryBlock_SetUInt8Value),
     "UInt8Value(offset as Integer) as UInt8", REALconsoleSafe},
    {AsProcHost(MemoryBlock_UInt16Value), AsProcHost(MemoryBlock_SetUInt16Value),
     "UInt16Value(offset as Integer) as UInt16", REALconsoleSafe},
};

REALclassDefinition MemoryBlockClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "MemoryBlock",
    .dataSize = sizeof(MemoryBlockData),
    .destructor = MemoryBlock_Destroy,
    .properties = kMemoryBlockProperties,
    .propertyCount = std::size(kMemoryBlockProperties),
    .methods = kMemoryBlockMethods,
    .methodCount = std::size(kMemoryBlockMethods),
    .flags = REALconsoleSafe,
};

// ---- framework methods ---------------------------------------------------

RBInteger Framework_LenB(REALstring s) {
    // A null string counts as zero bytes; the result is the stored byte count, not a character
    // count.
    Engine& rt = Engine::Current();
    if (!rt.OnHostThread("LenB") || !rt.CheckString(s, "LenB") || s == nullptr) return 0;
    return static_cast<RBInteger>(reinterpret_cast<StringRecord*>(s)->bytes.size());
}

// Methods with no class: RegisterBuiltinClasses turns each entry into a shared MethodInfo.
const REALmethodDefinition kFrameworkMethods[] = {
    {AsProcHost(Framework_LenB), nullptr, "LenB( s as string ) as integer", REALconsoleSafe},
};

}  // namespace

// Does no thread, object or class check; the caller must pass a MemoryBlock.
void* MemoryBlockPointer(REALobject block) { return BlockOf(block)->bytes; }

// An unknown class name, or one not derived from RuntimeException, falls back to RuntimeException.
// The returned object carries one reference for the caller to unlock, and the message string is
// unlocked here once the constructor holds its own.
REALobject Engine::NewException(const std::string& className, const std::string& message, int64_t code) {
    ClassInfo* cls = FindClass(className);
    if (cls == nullptr || !IsA(cls, FindClass("RuntimeException"))) cls = FindClass("RuntimeException");
    REALobject exception = NewObject(cls);
    REALstring text = NewString(message.data(), message.size(), kREALEncodingUTF8);
    RuntimeException_Constructor(exception, text, code);
    UnlockString(text);
    return exception;
}

// RuntimeException is registered before the five classes that name it as their superName.
void RegisterBuiltinClasses(Engine& runtime) {
    runtime.RegisterClass(&MemoryBlockClass, nullptr);
    runtime.RegisterClass(&RuntimeExceptionClass, nullptr);
    runtime.RegisterClass(&InvalidArgumentExceptionClass, nullptr);
    runtime.RegisterClass(&OutOfMemoryExceptionClass, nullptr);
    runtime.RegisterClass(&OutOfBoundsExceptionClass, nullptr);
    runtime.RegisterClass(&NilObjectExceptionClass, nullptr);
    runtime.RegisterClass(&IOExceptionClass, nullptr);
    RegisterPolygonClass(runtime);
    RegisterEventLoopClasses(runtime);
    RegisterDelegateClass(runtime);
    RegisterFolderItemClass(runtime);
    RegisterPictureClasses(runtime);
    // Each framework method's declaration text is parsed once here and kept with its MethodInfo.
    for (const REALmethodDefinition& def : kFrameworkMethods) {
        auto m = std::make_unique<MethodInfo>();
        m->text = def.declaration;
        m->function = def.function;
        m->flags = def.flags;
        m->shared = true;
        m->decl = ParseDeclaration(m->text);
        runtime.frameworkMethods.push_back(std::move(m));
    }
}

}  // namespace host
