// A test-only deliverable that breaks the host's rules on purpose, one rule
// per member, so that tests can show the host reports each break. Its
// declarations are well-formed; the malformed ones are in bad_registry_probe.
#include <cstring>
#include <iterator>
#include <thread>

#include "glue/plugin_glue.h"

namespace {

REALclassDefinition RogueProbeClass{};

struct RogueProbeData {
    RBInteger stored;
};
REALmoduleDefinition RogueToolsModule{};

REALobject NewMemoryBlock() { return REALnewInstanceWithClass(REALGetClassRef("MemoryBlock")); }

// Declared to give a RawBitmap, gives a MemoryBlock.
REALobject Rogue_WrongResult() { return NewMemoryBlock(); }

// Reads the record of a block it has released.
void Rogue_ObjectAfterRelease() {
    REALobject block = NewMemoryBlock();
    REALUnlockObject(block);
    REALGetPluginData(block, REALGetClassRef("MemoryBlock"));
}

// Reads the bytes of a string it has released.
void Rogue_StringAfterRelease() {
    REALstring text = REALBuildStringWithEncoding("gone", 4, kREALEncodingUTF8);
    REALUnlockString(text);
    size_t length = 0;
    REALGetStringContents(text, &length);
}

// Releases a block twice, with a leaked block made in between: where freed
// addresses were reused at once, the stale release would free the leak.
void Rogue_LeakAndStaleRelease() {
    REALobject first = NewMemoryBlock();
    REALUnlockObject(first);
    REALobject leaked = NewMemoryBlock();
    (void)leaked;
    REALUnlockObject(first);
}

// Calls a host service from a thread of its own (after binding it on the
// host's thread, so that only the calls themselves come from the worker).
void Rogue_CallFromWorker() {
    REALUnlockString(REALBuildStringWithEncoding("host", 4, kREALEncodingUTF8));
    std::thread worker([] {
        REALstring text = REALBuildStringWithEncoding("worker", 6, kREALEncodingUTF8);
        REALUnlockString(text);
    });
    worker.join();
}

// Declared with an Int32 parameter, written with a 64-bit one.
RBInteger Rogue_Echo(RBInteger value) { return value; }

// Raises something that is not an exception.
void Rogue_RaiseBlock() {
    REALobject block = NewMemoryBlock();
    REALRaiseException(block);
    REALUnlockObject(block);
}

// Releases the argument it only borrowed.
void Rogue_ReleaseArgument(REALobject borrowed) { REALUnlockObject(borrowed); }

// Keeps a reference to the application object and never gives it back.
void Rogue_KeepApplication() {
    auto app = reinterpret_cast<REALobject (*)()>(REALLoadFrameworkMethod("App() as Application"));
    if (app != nullptr) app();
}

// Calls a delegate it was given, as a codec calls its progress handler.
RBBoolean Rogue_CallProgress(REALobject handler, uint64_t value) {
    using Invoker = void (*)(REALobject, uint64_t, uint64_t, uint64_t, RBBoolean*);
    auto invoke = reinterpret_cast<Invoker>(REALGetDelegateInvoker(handler));
    RBBoolean cancel = 0;
    if (invoke != nullptr) invoke(handler, value, 100, 0, &cancel);
    return cancel;
}

// Reads from an object typed with an interface, by the member's declaration
// text, as a codec reads from a user's stream.
REALstring Rogue_ReadFrom(REALobject reader, RBInteger count) {
    using Read = REALstring (*)(REALobject, RBInteger);
    auto read = reinterpret_cast<Read>(REALLoadObjectMethod(reader, "Read(count as Integer) as String"));
    return read != nullptr ? read(reader, count) : nullptr;
}

// Two overloads that Nil alone cannot choose between.
REALstring Text(const char* text) { return REALBuildStringWithEncoding(text, std::strlen(text), kREALEncodingUTF8); }
REALstring Rogue_WhichBitmap(REALobject) { return Text("bitmap"); }
REALstring Rogue_WhichBlock(REALobject) { return Text("block"); }

// Label(index) = text stores index * 100 + the length of the text.
void Rogue_Label(REALobject self, RBInteger index, REALstring text) {
    size_t length = 0;
    REALGetStringContents(text, &length);
    static_cast<RogueProbeData*>(REALGetClassData(self, &RogueProbeClass))->stored =
        index * 100 + static_cast<RBInteger>(length);
}
RBInteger Rogue_Stored(REALobject self) {
    return static_cast<RogueProbeData*>(REALGetClassData(self, &RogueProbeClass))->stored;
}

RBInteger Tools_Sum(RBInteger a, RBInteger b) { return a + b; }

constexpr uint32_t kSafe = REALconsoleSafe;

const REALmethodDefinition kSharedMethods[] = {
    {AsProc(Rogue_WrongResult), nullptr, "WrongResult() as RawBitmap", kSafe},
    {AsProc(Rogue_ObjectAfterRelease), nullptr, "ObjectAfterRelease()", kSafe},
    {AsProc(Rogue_StringAfterRelease), nullptr, "StringAfterRelease()", kSafe},
    {AsProc(Rogue_LeakAndStaleRelease), nullptr, "LeakAndStaleRelease()", kSafe},
    {AsProc(Rogue_CallFromWorker), nullptr, "CallFromWorker()", kSafe},
    {AsProc(Rogue_Echo), nullptr, "Echo(value as Int32) as Integer", kSafe},
    {AsProc(Rogue_RaiseBlock), nullptr, "RaiseBlock()", kSafe},
    {AsProc(Rogue_ReleaseArgument), nullptr, "ReleaseArgument(o as Object)", kSafe},
    {AsProc(Rogue_KeepApplication), nullptr, "KeepApplication()", kSafe},
    {AsProc(Rogue_CallProgress), nullptr,
     "CallProgress(handler as RawBitmap.ProgressDelegate, value as UInt64) as Boolean", kSafe},
    {AsProc(Rogue_ReadFrom), nullptr, "ReadFrom(reader as IBinaryStreamReader, count as Integer) as String", kSafe},
    {AsProc(Rogue_WhichBitmap), nullptr, "Which(o as RawBitmap) as String", kSafe},
    {AsProc(Rogue_WhichBlock), nullptr, "Which(o as MemoryBlock) as String", kSafe},
};

const REALmethodDefinition kMethods[] = {
    {AsProc(Rogue_Label), nullptr, "Label(index as Integer, Assigns text as String)", kSafe},
    {AsProc(Rogue_Stored), nullptr, "Stored() as Integer", kSafe},
};

const REALmethodDefinition kToolMethods[] = {
    {AsProc(Tools_Sum), nullptr, "Sum(a as Integer, b as Integer) as Integer", kSafe},
};

const REALconstantDefinition kToolConstants[] = {
    {"Answer as Integer = 42", kSafe},
    {"Greeting = \"hello\"", kSafe},
};

}  // namespace

void PluginEntry() {
    RogueProbeClass.version = kREALPluginInterfaceVersion;
    RogueProbeClass.name = "RogueProbe";
    RogueProbeClass.dataSize = sizeof(RogueProbeData);
    RogueProbeClass.methods = kMethods;
    RogueProbeClass.methodCount = std::size(kMethods);
    RogueProbeClass.sharedMethods = kSharedMethods;
    RogueProbeClass.sharedMethodCount = std::size(kSharedMethods);
    REALRegisterClass(SetClassConsoleSafe(&RogueProbeClass));

    RogueToolsModule.version = kREALPluginInterfaceVersion;
    RogueToolsModule.name = "RogueTools";
    RogueToolsModule.methods = kToolMethods;
    RogueToolsModule.methodCount = std::size(kToolMethods);
    RogueToolsModule.constants = kToolConstants;
    RogueToolsModule.constantCount = std::size(kToolConstants);
    RogueToolsModule.flags = REALconsoleSafe;
    REALRegisterModule(&RogueToolsModule);
}
