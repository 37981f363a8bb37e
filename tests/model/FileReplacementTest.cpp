#include "engine/model/FileReplacement.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UnprivilegedFileAccess.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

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
// without writing, and the file keeps its kind; errno is EISDIR for a folder and 0 otherwise,
// never what an earlier call left. Nor is a link that leads round in a loop (errno ELOOP), also
// one whose target lies in a folder that does: it stays that link. Besides the test's own FIFO
// and folder, a link to /dev/null is tried with permissions binding (also under root), so that
// not even a save that went wrong could replace /dev/null.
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
        int error; // errno after a refusal
    } cases[] = {
        {"pipe", nullptr, S_IFIFO, false, 0},
        {"to-pipe", "pipe", S_IFIFO, false, 0},
        {"dir", nullptr, S_IFDIR, false, EISDIR},
        {"to-dir", "dir", S_IFDIR, false, EISDIR},
        {"to-null", "/dev/null", S_IFCHR, false, 0},
        {"to-plain", "plain", S_IFREG, true, 0},
        {"new", nullptr, S_IFREG, true, 0},
        {"loop", "loop-back", 0, false, ELOOP},
        // A loop in a folder of the target's path, also one of two links, leads to no file
        // either.
        {"through-loop", "lp/x", 0, false, ELOOP},
        {"through-ring", "ring/x", 0, false, ELOOP},
    };
    fs::create_symlink("loop", folder / "loop-back");
    fs::create_symlink("lp", folder / "lp");
    fs::create_symlink("ring-back", folder / "ring");
    fs::create_symlink("ring", folder / "ring-back");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        if (c.link != nullptr)
            fs::create_symlink(c.link, path);
        bool written = false;
        errno = ENOENT; // as an earlier failed call would leave it
        const bool saved = ReplaceFile(path.c_str(), [&written](std::FILE* file) {
            written = true;
            return std::fputs("new\n", file) >= 0;
        });
        const int error = errno;
        EXPECT_EQ(saved, c.replaced);
        if (!saved) {
            EXPECT_EQ(error, c.error) << std::strerror(error);
        }
        EXPECT_EQ(written, c.replaced);
        EXPECT_EQ(ReplacedKind(path), c.kind);
        EXPECT_EQ(fs::is_symlink(path), c.link != nullptr);
        if (c.link != nullptr) {
            std::error_code notLink;
            EXPECT_EQ(fs::read_symlink(path, notLink), c.link);
        }
        if (c.replaced) {
            EXPECT_EQ(ReadWholeFile(path), "new\n");
        }
    }
    // No temporary file is left beside the targets.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A name the system cannot follow for its links (ELOOP) is not replaced, and its link stays:
// whether it leads round in a loop, with relative or absolute targets, or through more links than
// the system follows (40), which is no loop. A chain of a few links is written through.
TEST(FileReplacement, NamesWhoseLinksCannotBeFollowedAreNotReplaced)
{
    const TempFolder temp("ombrix-replace");
    const fs::path folder = temp.path();
    // t41 -> t40 -> ... -> t1 -> t0, a file; d41 -> ... -> d1 -> d0, a folder.
    WriteWholeFile(folder / "t0", "old\n");
    fs::create_directory(folder / "d0");
    for (int i = 1; i <= 41; ++i) {
        fs::create_symlink("t" + std::to_string(i - 1), folder / ("t" + std::to_string(i)));
        fs::create_symlink("d" + std::to_string(i - 1), folder / ("d" + std::to_string(i)));
    }
    const std::string abs = folder.string() + "/";
    fs::create_symlink(abs + "ring", folder / "ring-back");
    fs::create_symlink(abs + "lp", folder / "lp");
    const struct {
        const char* name;
        std::string link; // the name's target
        bool loop;        // LeadsRoundInALoop
        bool replaced;
    } cases[] = {
        {"self", "self", true, false},
        {"absolute-self", abs + "absolute-self", true, false},
        {"ring", abs + "ring-back", true, false},
        {"through-absolute-loop", "lp/x", true, false},
        {"absolute-through-absolute-loop", abs + "lp/x", true, false},
        {"chain-of-41", "t40", false, false},
        {"absolute-chain-of-41", abs + "t40", false, false},
        {"folder-chain-of-41", "d40/x", false, false},
        // 40 links, as many as the system follows.
        {"chain-of-40", "t39", false, true},
        {"chain-of-3", "t2", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        fs::create_symlink(c.link, path);
        EXPECT_EQ(LeadsRoundInALoop(path.c_str()), c.loop);
        EXPECT_EQ(LinksCannotBeFollowed(path.c_str()), !c.replaced);
        WriteWholeFile(folder / "t0", "old\n");
        bool written = false;
        errno = 0;
        const bool saved = ReplaceFile(path.c_str(), [&written](std::FILE* file) {
            written = true;
            return std::fputs("new\n", file) >= 0;
        });
        const int error = errno;
        EXPECT_EQ(saved, c.replaced);
        EXPECT_EQ(written, c.replaced);
        if (!saved) {
            EXPECT_EQ(error, ELOOP) << std::strerror(error);
        }
        std::error_code notLink;
        EXPECT_EQ(fs::read_symlink(path, notLink), c.link);
        EXPECT_EQ(ReadWholeFile(folder / "t0"), c.replaced ? "new\n" : "old\n");
        EXPECT_FALSE(fs::exists(folder / "d0" / "x"));
    }
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A writer of `text`.
std::function<bool(std::FILE*)> Writes(const std::string& text)
{
    return [text](std::FILE* file) { return std::fputs(text.c_str(), file) >= 0; };
}

// Files replaced together: none is replaced unless all were written, and a rename that fails
// after an earlier one succeeded puts the earlier file back.
TEST(FileReplacement, FilesReplacedTogetherAreReplacedAllOrNone)
{
    const TempFolder temp("ombrix-replace");
    const fs::path folder = temp.path();
    const std::string first = (folder / "first").string();
    const std::string second = (folder / "second").string();
    const std::string absent = (folder / "absent").string();
    auto reset = [&]() {
        WriteWholeFile(first, "old first\n");
        fs::remove_all(second);
        WriteWholeFile(second, "old second\n");
        fs::remove(absent);
    };
    auto noTemporaries = [&]() {
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << entry.path();
    };

    // The second writer gives up after the first file was written: neither is replaced.
    reset();
    std::size_t failed = 99;
    EXPECT_FALSE(ReplaceFiles({{first.c_str(), Writes("new first\n")},
                               {second.c_str(), [](std::FILE*) { return false; }}},
                              &failed));
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(ReadWholeFile(first), "old first\n");
    EXPECT_EQ(ReadWholeFile(second), "old second\n");
    noTemporaries();

    // The second target turns into a folder while its new version is written, so that its rename
    // fails after the first one succeeded: the first file is put back, a first file that did not
    // exist before is removed again.
    for (const std::string& target : {first, absent}) {
        SCOPED_TRACE(target);
        reset();
        failed = 99;
        auto folderInTheWay = [&second](std::FILE* file) {
            fs::remove(second);
            fs::create_directory(second);
            return std::fputs("new second\n", file) >= 0;
        };
        EXPECT_FALSE(ReplaceFiles(
            {{target.c_str(), Writes("new first\n")}, {second.c_str(), folderInTheWay}}, &failed));
        EXPECT_EQ(failed, 1u);
        EXPECT_TRUE(fs::is_directory(second));
        if (target == first) {
            EXPECT_EQ(ReadWholeFile(first), "old first\n");
        } else {
            EXPECT_FALSE(fs::exists(absent));
        }
        noTemporaries();
    }

    // Both written: both replaced, also a file that did not exist.
    reset();
    EXPECT_TRUE(ReplaceFiles(
        {{first.c_str(), Writes("new first\n")}, {absent.c_str(), Writes("new absent\n")}}));
    EXPECT_EQ(ReadWholeFile(first), "new first\n");
    EXPECT_EQ(ReadWholeFile(absent), "new absent\n");
    noTemporaries();
}

// The files of CanReplaceFileAnswersWithoutWriting, and whether each can be replaced. A link
// ("to-...") is judged by the folder of the file it points to, where the new file is made.
struct Replaceable {
    const char* name;
    bool replaceable;
};
constexpr Replaceable kReplaceable[] = {
    {"open/writable", true},    {"open/new", true},     {"open/readonly", false},
    {"locked/writable", false}, {"locked/new", false},  {"open/pipe", false},
    {"open/dir", false},        {"missing/new", false}, {"open/to-locked", false},
    {"locked/to-open", true},
};

// The checks of CanReplaceFileAnswersWithoutWriting, in the child process of a death test:
// nothing reports from there but the exit code and standard error. A super-user first becomes the
// unprivileged user 65534, for whom permissions hold.
void CheckReplaceableFiles(const fs::path& folder)
{
    const uid_t nobody = 65534;
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
        std::fputs("cannot become an unprivileged user\n", stderr);
        std::_Exit(1);
    }
    bool wrong = false;
    for (const Replaceable& c : kReplaceable) {
        const std::string path = (folder / c.name).string();
        const bool answer = CanReplaceFile(path.c_str());
        // As ReplaceFile acts.
        const bool replaced = ReplaceFile(path.c_str(), Writes("new\n"));
        if (answer != c.replaceable || replaced != c.replaceable) {
            std::fprintf(stderr, "%s: CanReplaceFile %d, ReplaceFile %d\n", c.name, int(answer),
                         int(replaced));
            wrong = true;
        }
    }
    std::_Exit(wrong ? 1 : 0);
}

// CanReplaceFile answers as ReplaceFile acts, without writing: a read-only file and a file in a
// read-only folder cannot be replaced, nor a FIFO, a folder or a file in a missing folder; a
// link is followed to the folder of its file.
TEST(FileReplacement, CanReplaceFileAnswersWithoutWriting)
{
    const TempFolder temp("ombrix-replace");
    const fs::path folder = temp.path();
    fs::create_directory(folder / "open");
    fs::create_directory(folder / "locked");
    WriteWholeFile(folder / "open" / "writable", "old\n");
    WriteWholeFile(folder / "open" / "readonly", "old\n");
    WriteWholeFile(folder / "locked" / "writable", "old\n");
    ASSERT_EQ(::mkfifo((folder / "open" / "pipe").c_str(), 0666), 0);
    fs::create_directory(folder / "open" / "dir");
    fs::create_symlink("../locked/writable", folder / "open" / "to-locked");
    fs::create_symlink("../open/writable", folder / "locked" / "to-open");
    for (const char* name : {".", "open"})
        ASSERT_EQ(::chmod((folder / name).c_str(), 0777), 0);
    ASSERT_EQ(::chmod((folder / "open" / "writable").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((folder / "locked" / "writable").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((folder / "open" / "readonly").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((folder / "locked").c_str(), 0555), 0);
    EXPECT_EXIT(CheckReplaceableFiles(folder), ::testing::ExitedWithCode(0), "");
    // What the child could not replace is as it was.
    EXPECT_EQ(ReadWholeFile(folder / "open" / "readonly"), "old\n");
    EXPECT_EQ(ReadWholeFile(folder / "locked" / "writable"), "old\n");
    EXPECT_FALSE(fs::exists(folder / "locked" / "new"));
}

} // namespace
