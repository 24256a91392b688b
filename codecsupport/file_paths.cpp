/*
 * Maps UTF-8 paths to platform file calls: on Windows each path goes through Utf16FromUtf8 to the
 * wide-character functions, and elsewhere the bytes are passed as they are. InspectDestination,
 * CreateNewFile, ApplyPermissions and MoveFileOver are the steps of a replacing write: find what
 * the path names, create a fresh file exclusively, give it the old file's permission bits, then
 * move it over the destination.
 */
#include "codecsupport/file_paths.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cwchar>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

std::u16string Utf16FromUtf8(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        // The lead byte fixes the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
        // 11110xxx four; a continuation byte (10xxxxxx) or any byte from 0xF8 up gets 0 and is
        // malformed.
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // Example: C3 A9 has lead 0xC3, length 2 and start value 0x03, then (0x03 << 6) | 0x29 =
        // 0xE9, which is U+00E9.
        bool valid = length != 0 && end - p >= length;
        for (int i = 1; valid && i < length; ++i) {
            valid = (p[i] & 0xC0) == 0x80;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are malformed.
        static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            out.push_back(u'\uFFFD');
            // Only one byte is skipped, so each byte of a truncated or broken sequence yields its
            // own U+FFFD.
            ++p;
            continue;
        }
        p += length;
        if (code >= 0x10000) {
            // Example: U+1F600 becomes 0xF600, giving a high unit of 0xD800 + 0x3D = 0xD83D and a
            // low unit of 0xDC00 + 0x200 = 0xDE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

#if defined(_WIN32)

namespace {

std::wstring Wide(const std::string& utf8) {
    const std::u16string text = Utf16FromUtf8(utf8);
    return std::wstring(text.begin(), text.end());
}

}  // namespace

std::FILE* OpenFile(const std::string& utf8Path, const char* mode) {
    return _wfopen(Wide(utf8Path).c_str(), Wide(mode).c_str());  // refuses directories itself
}

bool MoveFileOver(const std::string& from, const std::string& to) {
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void RemoveFile(const std::string& utf8Path) { _wremove(Wide(utf8Path).c_str()); }

DestinationFile InspectDestination(const std::string& utf8Path) {
    DestinationFile destination;
    destination.path = utf8Path;
    const DWORD attributes = GetFileAttributesW(Wide(utf8Path).c_str());
    destination.exists = attributes != INVALID_FILE_ATTRIBUTES;
    destination.isDirectory = destination.exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return destination;
}

std::FILE* CreateNewFile(const std::string& utf8Path) {
    HANDLE handle =
        CreateFileW(Wide(utf8Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // From here the descriptor owns the handle, so a later failure closes the descriptor and not
    // the handle.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
}

// A new file takes the permissions of its folder, which the replaced file had too.
bool ApplyPermissions(std::FILE*, unsigned) { return true; }

#else

std::FILE* OpenFile(const std::string& utf8Path, const char* mode) {
    std::FILE* file = std::fopen(utf8Path.c_str(), mode);
    struct stat status {};
    // fopen can succeed on a directory when reading, so the opened file is checked and refused.
    if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// rename replaces the target in one step when both names are on one file system, as a temporary
// made beside the destination is.
bool MoveFileOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

void RemoveFile(const std::string& utf8Path) { std::remove(utf8Path.c_str()); }

DestinationFile InspectDestination(const std::string& utf8Path) {
    DestinationFile destination;
    destination.path = utf8Path;
    struct stat status {};
    // When nothing is there or it cannot be examined, exists stays false and the path is used as
    // given.
    if (lstat(utf8Path.c_str(), &status) != 0) return destination;
    if (S_ISLNK(status.st_mode)) {
        // A link that leads nowhere is replaced itself, by a new file.
        char target[PATH_MAX];
        if (realpath(utf8Path.c_str(), target) == nullptr || stat(target, &status) != 0) return destination;
        // The resolved target is what gets replaced, and the link still points to that path
        // afterwards.
        destination.path = target;
    }
    destination.exists = true;
    destination.isDirectory = S_ISDIR(status.st_mode);
    // Keeps the setuid, setgid and sticky bits along with the read, write and execute bits.
    destination.permissions = status.st_mode & 07777;
    return destination;
}

std::FILE* CreateNewFile(const std::string& utf8Path) {
    // O_CREAT with O_EXCL fails when the name exists, a symbolic link included; the 0666 mode is
    // reduced by the process umask.
    const int fd = open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd == -1) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
    return file;
}

bool ApplyPermissions(std::FILE* file, unsigned permissions) {
    return fchmod(fileno(file), static_cast<mode_t>(permissions)) == 0;
}

#endif
