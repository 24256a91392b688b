#include "codecsupport/replacement_file.h"

#include <cstdint>

#include "codecsupport/file_paths.h"

namespace {

// The FolderItem's native path, or empty.
std::string NativePath(REALobject folderItem) {
    REALstring path = nullptr;
    if (folderItem == nullptr || !REALGetPropValueString(folderItem, "NativePath", &path)) return {};
    std::string text;
    REALstringData data{};
    if (REALGetStringData(path, kREALEncodingUTF8, &data)) {
        text.assign(static_cast<const char*>(data.data), data.length);
        REALDisposeStringData(&data);
    }
    REALUnlockString(path);
    return text;
}

}  // namespace

std::FILE* ReplacementFile::Open(REALobject folderItem) {
    Abandon();
    path_ = NativePath(folderItem);
    if (path_.empty()) return nullptr;
    // A name of this object's own, so that two exports never share one.
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".partial-%jx", static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(this)));
    temporary_ = path_ + suffix;
    file_ = OpenFile(temporary_, "wb");
    return file_;
}

bool ReplacementFile::Commit() {
    if (file_ == nullptr) return false;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed || !ReplaceFile(temporary_, path_)) {
        RemoveFile(temporary_);
        return false;
    }
    return true;
}

void ReplacementFile::Abandon() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    RemoveFile(temporary_);
}
