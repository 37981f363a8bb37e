#include "engine/model/FileReplacement.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Removes a file without changing errno, which holds the reason of the failure that led here.
void RemoveKeepingErrno(const std::string& name)
{
    const int error = errno;
    ::unlink(name.c_str());
    errno = error;
}

// A name beside the target that no other writer of this process uses at the same time.
std::string TemporaryName(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    return target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// The file a save replaces: a symbolic link is followed, so that the save updates the file it
// points to (as writing in place would) rather than replacing the link by a regular file. A
// dangling link is replaced.
std::string ReplacedFile(const char* fileName)
{
    struct stat st = {};
    if (::lstat(fileName, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(fileName, nullptr)) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return fileName;
}

// The file a save of `fileName` would replace, or nothing when the save is refused: a file that
// exists but may not be written stays as it is, as it would if it were opened for writing in
// place, and only a regular file is replaced (a device, a FIFO or a socket, also behind a link,
// would lose its kind, and a folder cannot be replaced by a file). A link in a loop leads to no
// file: its own name would be replaced, and the other links of the loop would lead into it. So
// does a chain of more links than the system follows: its file cannot be reached through it.
bool ReplaceableTarget(const char* fileName, std::string& target)
{
    if (::access(fileName, F_OK) == 0 && ::access(fileName, W_OK) != 0)
        return false;
    if (LinksCannotBeFollowed(fileName)) {
        errno = ELOOP;
        return false;
    }
    target = ReplacedFile(fileName);
    struct stat existing = {};
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        // No call failed: errno is not to carry a reason of an earlier one.
        errno = S_ISDIR(existing.st_mode) ? EISDIR : 0;
        return false;
    }
    return true;
}

// The new version of a file, written beside the file it is to replace.
struct NewFile {
    std::string target;
    std::string temp;
};

// Writes the new version of `fileName` beside its target, flushed to disk, with the target's
// permissions; `made` then names both. On any failure the new file is removed.
bool WriteNewFile(const char* fileName, const std::function<bool(std::FILE*)>& write, NewFile& made)
{
    if (fileName == nullptr || *fileName == '\0')
        return false;
    std::string temp;
    try {
        std::string target;
        if (!ReplaceableTarget(fileName, target))
            return false;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temp = TemporaryName(target);
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                return false;
        }
        if (fd < 0)
            return false;
        std::FILE* file = ::fdopen(fd, "w");
        if (file == nullptr) {
            const int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = error;
            return false;
        }
        bool ok = false;
        errno = 0;
        try {
            ok = write(file);
        } catch (...) {
            ok = false;
        }
        // A full disk often shows only when the buffer is flushed.
        ok = std::fflush(file) == 0 && std::ferror(file) == 0 && ok;
        // The first failure's reason (a write beyond the file-size limit, a full disk), or 0 when
        // `write` gave up without one.
        int error = ok ? 0 : errno;
        // A file that is replaced keeps its permissions.
        struct stat old = {};
        if (ok && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(fd, old.st_mode & 07777);
        if (ok && ::fsync(fd) != 0) {
            ok = false;
            error = errno;
        }
        if (std::fclose(file) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            ::unlink(temp.c_str());
            errno = error;
            return false;
        }
        made.target = target;
        made.temp = temp;
        return true;
    } catch (...) {
        if (!temp.empty())
            RemoveKeepingErrno(temp);
        return false;
    }
}

// A second name (a hard link beside it) for an existing target, so that it can be put back after
// it was replaced; empty when the target does not exist or no link could be made.
std::string KeepUnderSecondName(const std::string& target)
{
    struct stat st = {};
    if (::lstat(target.c_str(), &st) != 0)
        return "";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(target);
        if (::link(target.c_str(), name.c_str()) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return "";
}

// Follows `fileName` as the system does, one name of its path at a time, every link on the way
// included (a folder of the path as well as the last name): true when a link comes up again while
// its own target is still being followed. From there the walk would repeat itself for ever, so
// the name leads to no file. False when the walk ends at a file or at a name that does not exist
// (a link to a file not yet written), or after more links than any real path holds.
bool FollowingComesBackToALink(const std::string& fileName)
{
    // A link's target is walked from the folder that holds the link: `folder` is the folder
    // reached so far, with no link in its path, so that each link is known by one path.
    std::filesystem::path folder = fileName.front() == '/'
                                       ? std::filesystem::path("/")
                                       : std::filesystem::canonical(std::filesystem::path("."));
    // The names still to walk, front first; an empty entry marks the end of the target of the
    // innermost link being followed.
    std::deque<std::string> pending;
    const auto putInFront = [&pending](const std::string& path) {
        std::vector<std::string> names;
        std::size_t begin = 0;
        while (begin <= path.size()) {
            std::size_t end = path.find('/', begin);
            if (end == std::string::npos)
                end = path.size();
            if (end > begin && path.compare(begin, end - begin, ".") != 0)
                names.push_back(path.substr(begin, end - begin));
            begin = end + 1;
        }
        pending.insert(pending.begin(), names.begin(), names.end());
    };
    putInFront(fileName);
    std::vector<std::string> following; // innermost last
    // Far more than the system follows: only a name built to take exponential work reaches it.
    constexpr int kMaxLinks = 4096;
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name.empty()) {
            following.pop_back();
            continue;
        }
        if (name == "..") {
            folder = folder.parent_path();
            continue;
        }
        std::filesystem::path next = folder / name;
        struct stat link = {};
        if (::lstat(next.c_str(), &link) != 0)
            return false;
        if (!S_ISLNK(link.st_mode)) {
            folder = std::move(next);
            continue;
        }
        if (std::find(following.begin(), following.end(), next.string()) != following.end())
            return true;
        if (++links > kMaxLinks)
            return false;
        const std::string target = std::filesystem::read_symlink(next).string();
        if (target.empty())
            return false;
        if (target.front() == '/')
            folder = "/";
        following.push_back(next.string());
        pending.push_front(std::string());
        putInFront(target);
    }
    return false;
}

} // namespace

bool LinksCannotBeFollowed(const char* fileName)
{
    if (fileName == nullptr || *fileName == '\0')
        return false;
    struct stat info = {};
    return ::stat(fileName, &info) != 0 && errno == ELOOP;
}

bool LeadsRoundInALoop(const char* fileName)
{
    if (fileName == nullptr || *fileName == '\0')
        return false;
    // Only a name that the system cannot follow for its links can be one; the walk below tells a
    // loop from a chain that is merely longer than the system follows.
    struct stat info = {};
    if (::stat(fileName, &info) == 0 || errno != ELOOP)
        return false;
    try {
        return FollowingComesBackToALink(fileName);
    } catch (...) {
        return false;
    }
}

bool ReplaceFile(const char* fileName, const std::function<bool(std::FILE*)>& write)
{
    NewFile made;
    if (!WriteNewFile(fileName, write, made))
        return false;
    if (::rename(made.temp.c_str(), made.target.c_str()) == 0)
        return true;
    RemoveKeepingErrno(made.temp);
    return false;
}

bool CanReplaceFile(const char* fileName)
{
    if (fileName == nullptr || *fileName == '\0')
        return false;
    try {
        std::string target;
        if (!ReplaceableTarget(fileName, target))
            return false;
        // The new file is made in the target's folder and renamed there.
        std::string folder = std::filesystem::path(target).parent_path().string();
        if (folder.empty())
            folder = ".";
        return ::access(folder.c_str(), W_OK | X_OK) == 0;
    } catch (...) {
        return false;
    }
}

bool ReplaceFiles(const std::vector<FileReplacement>& files, std::size_t* failed)
{
    std::vector<NewFile> made;
    std::vector<std::string> kept;
    std::vector<bool> existed;
    auto removeAll = [](const std::vector<std::string>& names) {
        for (const std::string& name : names)
            if (!name.empty())
                ::unlink(name.c_str());
    };
    // errno is left as the failure that ended the replacement set it.
    auto fail = [failed](std::size_t index, int error) {
        if (failed != nullptr)
            *failed = index;
        errno = error;
        return false;
    };
    std::size_t renamed = 0;
    try {
        // Sized first: nothing below allocates between a new file's creation and its record.
        made.reserve(files.size());
        kept.reserve(files.size());
        existed.reserve(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            NewFile file;
            if (!WriteNewFile(files[i].fileName, files[i].write, file)) {
                const int error = errno;
                for (const NewFile& other : made)
                    ::unlink(other.temp.c_str());
                return fail(i, error);
            }
            made.push_back(std::move(file));
        }
        for (const NewFile& file : made) {
            struct stat st = {};
            existed.push_back(::lstat(file.target.c_str(), &st) == 0);
            kept.push_back(KeepUnderSecondName(file.target));
        }
        int error = 0;
        for (; renamed < made.size(); ++renamed) {
            if (::rename(made[renamed].temp.c_str(), made[renamed].target.c_str()) != 0) {
                error = errno;
                break;
            }
        }
        if (renamed == made.size()) {
            removeAll(kept);
            return true;
        }
        // Puts back what the renames before the failed one replaced; a target that had no
        // second name stays replaced.
        for (std::size_t j = renamed; j-- > 0;) {
            if (!kept[j].empty()) {
                if (::rename(kept[j].c_str(), made[j].target.c_str()) == 0)
                    kept[j].clear();
            } else if (!existed[j]) {
                ::unlink(made[j].target.c_str());
            }
        }
        for (std::size_t j = renamed; j < made.size(); ++j)
            ::unlink(made[j].temp.c_str());
        removeAll(kept);
        return fail(renamed, error);
    } catch (...) {
        for (std::size_t j = renamed; j < made.size(); ++j)
            ::unlink(made[j].temp.c_str());
        removeAll(kept);
        // An exception here is a failed allocation.
        return fail(renamed, ENOMEM);
    }
}
