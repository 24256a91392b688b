// What the three exporters do to the file they save to, and what the three
// importers say of a path that is no file: an existing file is replaced only
// by a complete new one, keeps its permissions, is reached through a
// symbolic link, and is written in place when nothing can be made beside
// it; a folder is neither written nor read.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "tests/file_helpers.h"
#include "tests/host_fixture.h"
#include "tests/pixel_helpers.h"
#include "tests/temporary_folder.h"

namespace fs = std::filesystem;
using host::Value;

namespace {

struct Codec {
    const char* exporter;
    const char* importer;
};
const Codec kCodecs[] = {
    {"RawBMPExporter", "RawBMPImporter"}, {"RawTgaExporter", "RawTgaImporter"}, {"RawHDRExporter", "RawHDRImporter"}};

constexpr uid_t kNobody = 65534;

// Runs `work` without the privileges that would let it write anywhere: as
// the user nobody in a child process when the tests run as root (whose
// writes no folder's permissions stop), else right here. Answers what
// `work` answers, or -1000 when it could not be run.
int RunUnprivileged(const std::function<int()>& work) {
    if (geteuid() != 0) return work();
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(255);
        _exit(work() & 0xFF);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1000;
    return static_cast<int8_t>(WEXITSTATUS(status));
}

class FileReplacement : public HostTest {
protected:
    std::vector<std::string> Deliverables() const override {
        return {"pixelcore", "ifacedecl", "bmpcodec", "tgacodec", "hdrcodec"};
    }

    void SetUp() override {
        HostTest::SetUp();
        fs::permissions(dir_, fs::perms::all);  // reachable by the unprivileged child
        bitmap_ = MakeBitmap(H(), "RGB", 3, 2);
    }
    void TearDown() override {
        bitmap_ = Value();
        HostTest::TearDown();
    }

    // What each exporter writes for the test bitmap.
    std::string Expected(const Codec& codec) {
        Value exporter = H().New(codec.exporter);
        return exporter.Call("SaveToString", {bitmap_}).AsString();
    }
    int64_t Save(const Codec& codec, const std::string& path) {
        Value exporter = H().New(codec.exporter);
        exporter.Call("SaveToFile", {bitmap_, H().Make("FolderItem", path)});
        return exporter.Get("LastError").AsInteger();
    }
    // Files the folder holds besides those named: a temporary left behind.
    std::vector<std::string> Others(const fs::path& folder, const std::set<std::string>& named) {
        std::vector<std::string> others;
        for (const auto& entry : fs::directory_iterator(folder))
            if (!named.count(entry.path().filename().string())) others.push_back(entry.path().filename().string());
        return others;
    }

    TemporaryFolder dir_;
    Value bitmap_;
};

TEST_F(FileReplacement, EachDestinationIsReplacedWholeOrRefused) {
    struct Case {
        const char* what;
        // Lays out the folder and answers the path to save to.
        std::function<fs::path(const fs::path& folder)> prepare;
        bool unprivileged;  // saved as a user who may not write the folder
        int64_t error;
        // Checks the folder after the save (expected: what the exporter writes).
        std::function<void(const fs::path& folder, const std::string& expected)> check;
    };
    const std::string old(5000, 'x');
    const Case cases[] = {
        {"a new file", [](const fs::path& d) { return d / "new.img"; }, false, 0,
         [](const fs::path& d, const std::string& e) {
             EXPECT_EQ(ReadFile(d / "new.img"), e);
             EXPECT_EQ(fs::status(d / "new.img").permissions() & fs::perms::owner_write, fs::perms::owner_write);
         }},
        {"an existing file keeps its permissions",
         [&](const fs::path& d) {
             WriteFile(d / "old.img", old);
             fs::permissions(d / "old.img", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             return d / "old.img";
         },
         false, 0,
         [](const fs::path& d, const std::string& e) {
             EXPECT_EQ(ReadFile(d / "old.img"), e);
             EXPECT_EQ(fs::status(d / "old.img").permissions(),
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         }},
        {"a symbolic link: the file it points to is replaced",
         [&](const fs::path& d) {
             fs::create_directory(d / "real");
             WriteFile(d / "real" / "target.img", old);
             fs::create_symlink(d / "real" / "target.img", d / "link.img");
             return d / "link.img";
         },
         false, 0,
         [](const fs::path& d, const std::string& e) {
             EXPECT_TRUE(fs::is_symlink(d / "link.img"));
             EXPECT_EQ(ReadFile(d / "real" / "target.img"), e);
             EXPECT_EQ(fs::directory_iterator(d / "real")->path().filename(), "target.img");
         }},
        {"a symbolic link to nothing: a new file takes its place",
         [&](const fs::path& d) {
             fs::create_symlink(d / "nowhere" / "x.img", d / "dangling.img");
             return d / "dangling.img";
         },
         false, 0,
         [](const fs::path& d, const std::string& e) {
             EXPECT_FALSE(fs::is_symlink(d / "dangling.img"));
             EXPECT_EQ(ReadFile(d / "dangling.img"), e);
             EXPECT_EQ(fs::status(d / "dangling.img").permissions() & fs::perms::owner_read, fs::perms::owner_read);
         }},
        {"a writable file in a folder the user may not write",
         [&](const fs::path& d) {
             fs::create_directory(d / "locked");
             WriteFile(d / "locked" / "file.img", old);
             fs::permissions(d / "locked" / "file.img", fs::perms::all & ~fs::perms::owner_exec &
                                                            ~fs::perms::group_exec & ~fs::perms::others_exec);
             fs::permissions(d / "locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
             return d / "locked" / "file.img";
         },
         true, 0, [](const fs::path& d, const std::string& e) { EXPECT_EQ(ReadFile(d / "locked" / "file.img"), e); }},
        {"a new file in a folder the user may not write",
         [&](const fs::path& d) {
             fs::create_directory(d / "locked");
             fs::permissions(d / "locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
             return d / "locked" / "file.img";
         },
         true, -10, [](const fs::path& d, const std::string&) { EXPECT_TRUE(fs::is_empty(d / "locked")); }},
        {"a folder",
         [](const fs::path& d) {
             fs::create_directory(d / "folder.img");
             return d / "folder.img";
         },
         false, -10, [](const fs::path& d, const std::string&) { EXPECT_TRUE(fs::is_empty(d / "folder.img")); }},
        {"a missing folder", [](const fs::path& d) { return d / "missing" / "x.img"; }, false, -10,
         [](const fs::path& d, const std::string&) { EXPECT_FALSE(fs::exists(d / "missing")); }},
    };
    int round = 0;
    for (const Codec& codec : kCodecs)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(codec.exporter) + ": " + c.what);
            const fs::path folder = dir_ / std::to_string(round++);
            fs::create_directory(folder);
            fs::permissions(folder, fs::perms::all);
            const fs::path path = c.prepare(folder);
            const std::string expected = Expected(codec);
            ASSERT_FALSE(expected.empty());
            const int64_t error =
                c.unprivileged ? RunUnprivileged([&] { return int(Save(codec, path)); }) : Save(codec, path);
            if (error == -1000) GTEST_SKIP() << "no unprivileged user to run as";
            EXPECT_EQ(error, c.error);
            c.check(folder, expected);
            // Nothing is left beside the destination.
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
        }
}

TEST_F(FileReplacement, AFolderIsNoImageToImport) {
    fs::create_directory(dir_ / "folder.bmp");
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.importer);
        Value importer = H().New(codec.importer);
        EXPECT_TRUE(importer.Call("OpenFromFile", {H().Make("FolderItem", (dir_ / "folder.bmp").string())}).IsNil());
        EXPECT_EQ(importer.Get("LastError").AsInteger(), -11);
    }
}

}  // namespace
