// A destination file that replaces the old one only when complete: the
// bytes go to a new temporary file beside it, which is moved over the
// destination on Commit and removed on Abandon (or when never committed).
// The destination is the file a symbolic link points to, and the new file
// gets the old one's permission bits. Where no file can be made beside it (a
// folder the user may not write to), an existing file the user may write is
// written in place instead, as deleting and rewriting it would.
#ifndef CODECSUPPORT_REPLACEMENT_FILE_H
#define CODECSUPPORT_REPLACEMENT_FILE_H

#include <cstdio>
#include <string>

#include "glue/plugin_glue.h"

class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile() { Abandon(); }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Opens the file to write for the FolderItem's path; null when none can
    // be opened or the path is a folder.
    std::FILE* Open(REALobject folderItem);
    // Closes the file and, unless it was written in place, moves it over the
    // destination; false (and nothing replaced) when closing or moving fails.
    bool Commit();
    // Closes the file and removes a temporary one; the destination stays as
    // it was unless it was being written in place.
    void Abandon();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string temporary_;  // empty when writing in place
};

#endif
