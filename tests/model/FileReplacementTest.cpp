#include "engine/model/FileReplacement.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UnprivilegedFileAccess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

namespace fs = std::filesystem;

// The kind of what `path` names after symbolic links, as stat gives it; 0 when it is absent.
mode_t ReplacedKind(const fs::path& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// A file that is no regular file (directly or behind a link) is never replaced: the save fails
// without writing, and the file keeps its kind. Besides the test's own FIFO and folder, a link to
// /dev/null is tried with permissions binding (also under root), so that not even a save that
// went wrong could replace /dev/null.
TEST(FileReplacement, OnlyRegularFilesAreReplaced)
{
    const TempFolder temp("ombrix-replace");
    const fs::path folder = temp.path();
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0666), 0);
    fs::create_directory(folder / "dir");
    WriteWholeFile(folder / "plain", "old\n");
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((folder / "plain").c_str(), 0666), 0);
    const UnprivilegedFileAccess unprivileged;
    ASSERT_TRUE(unprivileged.Bound());
    const struct {
        const char* name;
        const char* link; // the link's target, or nullptr for the file itself
        mode_t kind;
        bool replaced;
    } cases[] = {
        {"pipe", nullptr, S_IFIFO, false},        {"to-pipe", "pipe", S_IFIFO, false},
        {"dir", nullptr, S_IFDIR, false},         {"to-dir", "dir", S_IFDIR, false},
        {"to-null", "/dev/null", S_IFCHR, false}, {"to-plain", "plain", S_IFREG, true},
        {"new", nullptr, S_IFREG, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        if (c.link != nullptr)
            fs::create_symlink(c.link, path);
        bool written = false;
        const bool saved = ReplaceFile(path.c_str(), [&written](std::FILE* file) {
            written = true;
            return std::fputs("new\n", file) >= 0;
        });
        EXPECT_EQ(saved, c.replaced);
        EXPECT_EQ(written, c.replaced);
        EXPECT_EQ(ReplacedKind(path), c.kind);
        EXPECT_EQ(fs::is_symlink(path), c.link != nullptr);
        if (c.replaced) {
            EXPECT_EQ(ReadWholeFile(path), "new\n");
        }
    }
    // No temporary file is left beside the targets.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

} // namespace
