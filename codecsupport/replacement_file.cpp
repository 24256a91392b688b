/*
 * Writes to a temporary file beside the destination, and Commit moves it over the destination only
 * after a clean close, so a failed write leaves the old file alone. Abandon closes and deletes the
 * temporary. When no temporary can be created, an existing destination is instead opened and
 * truncated directly.
 */
#include "codecsupport/replacement_file.h"

#include <cstdint>
#include <random>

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

// A name no one can guess, so nothing planted beside the destination waits
// under it (and the exclusive creation refuses anything that does).
std::string UnpredictableSuffix() {
    static std::random_device device;
    std::uniform_int_distribution<uint64_t> any;
    char text[24];
    // Sixteen hex digits of a 64-bit value fit the 24-byte buffer along with the terminator.
    std::snprintf(text, sizeof text, "%016jx", static_cast<uintmax_t>(any(device)));
    return text;
}

}  // namespace

std::FILE* ReplacementFile::Open(REALobject folderItem) {
    // Drops any file left from an earlier Open before starting over.
    Abandon();
    const std::string path = NativePath(folderItem);
    if (path.empty()) return nullptr;
    const DestinationFile destination = InspectDestination(path);
    if (destination.isDirectory) return nullptr;
    path_ = destination.path;
    // Up to four names are tried, each with a new suffix, before the temporary is given up.
    for (int attempt = 0; attempt < 4 && file_ == nullptr; ++attempt) {
        temporary_ = path_ + ".partial-" + UnpredictableSuffix();
        file_ = CreateNewFile(temporary_);
    }
    if (file_ != nullptr) {
        if (destination.exists) ApplyPermissions(file_, destination.permissions);
        return file_;
    }
    temporary_.clear();
    // In this fallback the file is written in place; with temporary_ empty, Commit only closes it.
    if (destination.exists) file_ = OpenFile(path_, "wb");
    return file_;
}

bool ReplacementFile::Commit() {
    if (file_ == nullptr) return false;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (temporary_.empty()) return closed;
    // On a failed close or move the temporary is deleted and the destination stays as it was.
    if (!closed || !MoveFileOver(temporary_, path_)) {
        RemoveFile(temporary_);
        return false;
    }
    return true;
}

void ReplacementFile::Abandon() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) RemoveFile(temporary_);
}
