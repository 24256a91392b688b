// Files by the UTF-8 paths the host gives (FolderItem.NativePath). On Windows
// the C library reads narrow paths in the ANSI code page, so the paths are
// turned into UTF-16 and the wide-character functions open, rename and
// remove; elsewhere the bytes are the path.
#ifndef CODECSUPPORT_FILE_PATHS_H
#define CODECSUPPORT_FILE_PATHS_H

#include <cstdio>
#include <string>

std::FILE* OpenFile(const std::string& utf8Path, const char* mode);
// Moves `from` over `to`, replacing a file there; false when it cannot.
bool ReplaceFile(const std::string& from, const std::string& to);
void RemoveFile(const std::string& utf8Path);

// UTF-16 of a UTF-8 text; malformed sequences become U+FFFD.
std::u16string Utf16FromUtf8(const std::string& text);

#endif
