// A destination file that replaces the old one only when complete: the
// bytes go to a temporary file beside it, which is renamed over the
// destination on Commit and removed on Abandon (or when never committed).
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

    // Opens the temporary file beside the FolderItem's path; null on failure.
    std::FILE* Open(REALobject folderItem);
    // Closes the temporary file and renames it over the destination; false
    // (and nothing replaced) when closing or renaming fails.
    bool Commit();
    // Closes and removes the temporary file; the destination stays as it was.
    void Abandon();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string temporary_;
};

#endif
