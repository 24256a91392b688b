/*
 * Finds RawBitmap and RawBitmapDescription by name on first use and caches the class references
 * and the constructor pointer in file-level variables, which InitializeRawBitmapSupport clears.
 * Creating a bitmap makes a bare instance, then runs the lookup and the constructor together under
 * the host's exception handler. Construct sorts the outcome into a CreateFailure, and of its two
 * callers one drops a raised exception while the other raises it again. FolderItem_Open reads the
 * NativePath property as UTF-8 and opens it through OpenFile.
 */
#include "codecsupport/rawbitmap_client.h"

#include "codecsupport/file_paths.h"
#include "glue/plugin_glue.h"

namespace {

REALclassRef RawBitmapRef = nullptr;
REALclassRef RawBitmapDescriptionRef = nullptr;
REALproc RawBitmapConstructor = nullptr;

// The constructor is looked up by this text; a null answer is reported as kNoClass.
constexpr const char* kFormatConstructor =
    "Constructor(srcBlock as MemoryBlock, width as Integer,height as Integer,rowBytes as Integer,imageFormat as "
    "RawBitmap.RawBitmapFormat)";

REALclassRef RawBitmapClass() {
    if (RawBitmapRef == nullptr) RawBitmapRef = REALGetClassRef("RawBitmap");
    return RawBitmapRef;
}

REALclassRef RawBitmapDescriptionClass() {
    if (RawBitmapDescriptionRef == nullptr) RawBitmapDescriptionRef = REALGetClassRef("RawBitmapDescription");
    return RawBitmapDescriptionRef;
}

struct ConstructorCall {
    REALobject bitmap;
    RBInteger width, height, rowBytes, format;
    bool found;
};

void BitmapConstructor(void* data) {
    auto* call = static_cast<ConstructorCall*>(data);
    // It is looked up from the first instance and then kept for every later bitmap of the class.
    if (RawBitmapConstructor == nullptr) RawBitmapConstructor = REALLoadObjectMethod(call->bitmap, kFormatConstructor);
    call->found = RawBitmapConstructor != nullptr;
    if (!call->found) return;
    reinterpret_cast<void (*)(REALobject, REALobject, RBInteger, RBInteger, RBInteger, RBInteger)>(
        RawBitmapConstructor)(call->bitmap, nullptr, call->width, call->height, call->rowBytes, call->format);
}

// Creates and constructs; `raised` receives an exception the constructor raised.
REALobject Construct(RBInteger width, RBInteger height, RBInteger rowBytes, RBInteger format, REALobject* raised,
                     CreateFailure* failure) {
    *raised = nullptr;
    REALobject bitmap = REALnewInstanceWithClass(RawBitmapClass());
    if (bitmap == nullptr) {
        *failure = CreateFailure::kNoClass;
        return nullptr;
    }
    ConstructorCall call{bitmap, width, height, rowBytes, format, false};
    *raised = REALCallFunctionWithExceptionHandler(BitmapConstructor, &call);
    // IsValid is read only when the constructor was found and did not raise; on any failure the
    // new instance is released.
    if (*raised != nullptr || !call.found || !GetRawBitmapData(bitmap)->IsValid) {
        *failure = *raised != nullptr ? CreateFailure::kRaised
                                      : (call.found ? CreateFailure::kInvalid : CreateFailure::kNoClass);
        REALUnlockObject(bitmap);
        return nullptr;
    }
    *failure = CreateFailure::kNone;
    return bitmap;
}

}  // namespace

void InitializeRawBitmapSupport() {
    RawBitmapRef = nullptr;
    RawBitmapDescriptionRef = nullptr;
    RawBitmapConstructor = nullptr;
}

RawBitmapData* GetRawBitmapData(REALobject bitmap) {
    return static_cast<RawBitmapData*>(REALGetPluginData(bitmap, RawBitmapClass()));
}

RawBitmapDescriptionData* GetRawBitmapDescriptionData(REALobject description) {
    return static_cast<RawBitmapDescriptionData*>(REALGetPluginData(description, RawBitmapDescriptionClass()));
}

REALobject CreateRawBitmapDescription() { return REALnewInstanceWithClass(RawBitmapDescriptionClass()); }

REALobject CreateRawBitmap(RBInteger width, RBInteger height, RBInteger rowBytes, RBInteger format,
                           CreateFailure* failure) {
    CreateFailure ignored;
    // Callers may pass no failure pointer, and the cause then goes to a local that is discarded.
    if (failure == nullptr) failure = &ignored;
    REALobject raised = nullptr;
    REALobject bitmap = Construct(width, height, rowBytes, format, &raised, failure);
    if (raised != nullptr) REALUnlockObject(raised);
    return bitmap;
}

REALobject CreateRawBitmapRaising(RBInteger width, RBInteger height, RBInteger rowBytes, RBInteger format) {
    CreateFailure failure;
    REALobject raised = nullptr;
    REALobject bitmap = Construct(width, height, rowBytes, format, &raised, &failure);
    if (raised != nullptr) {
        REALRaiseException(raised);
        // The bitmap is always null when raised is set, so the caller gets null after the
        // exception is raised.
        REALUnlockObject(raised);
    }
    return bitmap;
}

std::FILE* FolderItem_Open(REALobject folderItem, bool write) {
    REALstring path = nullptr;
    if (folderItem == nullptr || !REALGetPropValueString(folderItem, "NativePath", &path)) return nullptr;
    std::FILE* file = nullptr;
    REALstringData data{};
    // The path is copied out as UTF-8 and the copy is freed after opening; a failed conversion
    // answers null.
    if (REALGetStringData(path, kREALEncodingUTF8, &data)) {
        file = OpenFile(std::string(static_cast<const char*>(data.data), data.length), write ? "wb" : "rb");
        REALDisposeStringData(&data);
    }
    REALUnlockString(path);
    return file;
}
