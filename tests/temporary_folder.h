// A folder of its own for one test: made new and empty (under the system's
// temporary folder, with a name no other test or run shares) and removed
// with everything in it when the test ends. It is its path, so a test writes
// `folder / "name.bmp"`.
#ifndef TESTS_TEMPORARY_FOLDER_H
#define TESTS_TEMPORARY_FOLDER_H

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

class TemporaryFolder : public std::filesystem::path {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rawbitmap-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        std::filesystem::path::operator=(pattern);
    }
    ~TemporaryFolder() {
        // A test may have taken the owner's rights away from parts of it.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(*this, ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(*this, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
};

#endif
