// ifacedecl: declares the stream, progress and processor interfaces that user
// classes implement and other plugins accept. It has no classes and no behaviour.
#include <iterator>

#include "glue/plugin_glue.h"

namespace {

// Every method declared below carries this one flag, so every interface method is marked usable in
// console builds.
constexpr uint32_t kSafe = REALconsoleSafe;

// Entries name no routine, only a signature: user classes supply the code, so the interface only
// fixes the declarations. This array also serves IBinaryStreamWriter.
const REALmethodDefinition kStreamWriter[] = {
    {nullptr, nullptr, "Write(data as String)", kSafe},
    {nullptr, nullptr, "LastError() as Integer", kSafe},
};
const REALmethodDefinition kStreamReader[] = {
    {nullptr, nullptr, "Read(Count as Integer) as String", kSafe},
    {nullptr, nullptr, "LastError() as Integer", kSafe},
};
const REALmethodDefinition kBinaryStreamReader[] = {
    {nullptr, nullptr, "Read(count as Integer) as String", kSafe},
    {nullptr, nullptr, "EOF() as Boolean", kSafe},
    {nullptr, nullptr, "LastError() as Integer", kSafe},
};
const REALmethodDefinition kBlockReader[] = {
    {nullptr, nullptr, "ReadBlock() as Integer", kSafe},
    {nullptr, nullptr, "EOF() as Boolean", kSafe},
    {nullptr, nullptr, "LastError() as Integer", kSafe},
};
const REALmethodDefinition kBlockWriter[] = {
    {nullptr, nullptr, "WriteBlock(count as Integer)", kSafe},
    {nullptr, nullptr, "LastError() as Integer", kSafe},
};
const REALmethodDefinition kProgressHandler[] = {
    {nullptr, nullptr, "OnProgress(value as Integer,total as Integer)", kSafe},
};
const REALmethodDefinition kProgressHandlerV2[] = {
    {nullptr, nullptr, "OnProgress(value as UInt64,total as UInt64,extraInfo as UInt64,ByRef cancel as Boolean)",
     kSafe},
};
const REALmethodDefinition kProcessor[] = {
    {nullptr, nullptr, "Apply(source as RawBitMap) as RawBitMap", kSafe},
};
const REALmethodDefinition kProcessorAsync[] = {
    {nullptr, nullptr, "ApplyAsync(source as RawBitmap, completeTarget as Object, completeMethod as Ptr)", kSafe},
};

// N is deduced from the array, so the method count handed to the host always matches the array's
// length.
template <size_t N>
REALinterfaceDefinition Interface(const char* name, const REALmethodDefinition (&methods)[N]) {
    return REALinterfaceDefinition{kREALPluginInterfaceVersion, name, methods, N, 0};
}

// Kept mutable and at namespace scope: registration takes each entry's address, and static storage
// keeps those addresses valid after PluginEntry returns.
REALinterfaceDefinition gInterfaces[] = {
    Interface("IStreamWriter", kStreamWriter),
    Interface("IStreamReader", kStreamReader),
    Interface("IBinaryStreamReader", kBinaryStreamReader),
    Interface("IBinaryStreamWriter", kStreamWriter),
    Interface("IBlockReader", kBlockReader),
    Interface("IBlockWriter", kBlockWriter),
    Interface("IProgressHandler", kProgressHandler),
    Interface("IProgressHandlerV2", kProgressHandlerV2),
    Interface("IRawBitmapProcessor", kProcessor),
    Interface("IRawBitmapProcessorAsync", kProcessorAsync),
};

}  // namespace

void PluginEntry() {
    // Registers all ten interfaces in array order, one call each.
    for (REALinterfaceDefinition& definition : gInterfaces) REALRegisterInterface(&definition);
}
