// The host's own classes, registered by the engine before any deliverable
// loads, one file each in this folder.
#ifndef HOST_CLASSES_HOST_CLASSES_H
#define HOST_CLASSES_HOST_CLASSES_H

#include "glue/plugin_api.h"

namespace host {

class Engine;

// Registers the host's own classes (MemoryBlock, exceptions, ...).
void RegisterBuiltinClasses(Engine& runtime);

// Registers the stand-in for the PolygonF class another plugin supplies.
void RegisterPolygonClass(Engine& runtime);

// Registers ByteStream once the stream interfaces it implements are declared.
void RegisterByteStreamClassWhenPossible(Engine& runtime);

// Registers FolderItem.
void RegisterFolderItemClass(Engine& runtime);

// The storage behind a MemoryBlock object, which converts to Ptr.
void* MemoryBlockPointer(REALobject block);

// A host routine as the declaration records hold it.
template <typename Routine>
inline REALproc AsProcHost(Routine routine) {
    return reinterpret_cast<REALproc>(routine);
}

}  // namespace host

#endif
