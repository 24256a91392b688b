// The host's FolderItem, as far as plugins use it: a path ("NativePath"),
// whether it exists ("Exists") and "Delete()".
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

#include "host/classes/host_classes.h"
#include "host/engine.h"

namespace host {

namespace {

// Holds one string reference, or null before Constructor runs.
struct FolderItemData {
    REALstring path;
};

extern REALclassDefinition FolderItemClass;

FolderItemData* ItemOf(REALobject self) {
    return reinterpret_cast<FolderItemData*>(reinterpret_cast<char*>(self) + FolderItemClass.dataOffset);
}

// Copies the path's bytes; with no path it yields an empty string, on which stat fails, so Exists
// reads false.
std::string PathOf(REALobject self) {
    REALstring path = ItemOf(self)->path;
    return path ? reinterpret_cast<StringRecord*>(path)->bytes : std::string();
}

// Locks the new path before unlocking the old one, so passing the string already held cannot free
// it in between.
void FolderItem_Constructor(REALobject self, REALstring path) {
    Engine& rt = Engine::Current();
    rt.LockString(path);
    rt.UnlockString(ItemOf(self)->path);
    ItemOf(self)->path = path;
}

void FolderItem_Destroy(REALobject self) {
    Engine::Current().UnlockString(ItemOf(self)->path);
    ItemOf(self)->path = nullptr;
}

// The caller gets its own reference; null when no path was set.
REALstring FolderItem_NativePath(REALobject self, intptr_t) {
    REALstring path = ItemOf(self)->path;
    Engine::Current().LockString(path);
    return path;
}

// Any stat failure, a missing file or a denied lookup alike, counts as not existing.
RBBoolean FolderItem_Exists(REALobject self, intptr_t) {
    struct stat info {};
    return stat(PathOf(self).c_str(), &info) == 0;
}

// unlink's result is ignored, so a failed delete, a directory for instance, goes unreported.
void FolderItem_Delete(REALobject self) { unlink(PathOf(self).c_str()); }

const REALproperty kProperties[] = {
    {"NativePath", "String", REALconsoleSafe, AsProcHost(FolderItem_NativePath), nullptr, 0},
    {"Exists", "Boolean", REALconsoleSafe, AsProcHost(FolderItem_Exists), nullptr, 0},
};

const REALmethodDefinition kMethods[] = {
    {AsProcHost(FolderItem_Constructor), nullptr, "Constructor(path as String)", REALconsoleSafe},
    {AsProcHost(FolderItem_Delete), nullptr, "Delete()", REALconsoleSafe},
};

REALclassDefinition FolderItemClass = {
    .version = kREALPluginInterfaceVersion,
    .name = "FolderItem",
    .dataSize = sizeof(FolderItemData),
    .destructor = FolderItem_Destroy,
    .properties = kProperties,
    .propertyCount = std::size(kProperties),
    .methods = kMethods,
    .methodCount = std::size(kMethods),
    .flags = REALconsoleSafe,
};

}  // namespace

void RegisterFolderItemClass(Engine& runtime) { runtime.RegisterClass(&FolderItemClass, nullptr); }

}  // namespace host
