// Files by the UTF-8 paths the host gives (FolderItem.NativePath). On Windows
// the C library reads narrow paths in the ANSI code page, so the paths are
// turned into UTF-16 and the wide-character functions open, rename and
// remove; elsewhere the bytes are the path.
#ifndef CODECSUPPORT_FILE_PATHS_H
#define CODECSUPPORT_FILE_PATHS_H

#include <cstdio>
#include <string>

// Opens a file; a directory is refused as if it could not be opened, the
// same on every platform.
std::FILE* OpenFile(const std::string& utf8Path, const char* mode);
// Moves `from` over `to` in one step, replacing a file there; false (and
// both files as they were) when it cannot.
bool MoveFileOver(const std::string& from, const std::string& to);
void RemoveFile(const std::string& utf8Path);

// What a write to a path would replace. A symbolic link leads to the file it
// points to, which is then the one replaced (the link stays).
struct DestinationFile {
    std::string path;          // the file to replace
    bool exists = false;       // something stands there
    bool isDirectory = false;  // and it is a directory
    unsigned permissions = 0;  // an existing file's permission bits (not on Windows)
};
DestinationFile InspectDestination(const std::string& utf8Path);

// Creates a new file for writing, exclusively: it fails when anything, a
// file or a symbolic link, already has the name. New-file permissions as for
// any file the user makes.
std::FILE* CreateNewFile(const std::string& utf8Path);

// Gives an open file the permission bits of the file it is to replace; false
// when it cannot (the file then keeps the user's defaults).
bool ApplyPermissions(std::FILE* file, unsigned permissions);

// UTF-16 of a UTF-8 text; malformed sequences become U+FFFD.
std::u16string Utf16FromUtf8(const std::string& text);

#endif
