#include "engine/model/FileReplacement.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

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

} // namespace

bool ReplaceFile(const char* fileName, const std::function<bool(std::FILE*)>& write)
{
    if (fileName == nullptr || *fileName == '\0')
        return false;
    std::string temp;
    try {
        // A file that exists but may not be written stays as it is, as it would if it were
        // opened for writing in place.
        if (::access(fileName, F_OK) == 0 && ::access(fileName, W_OK) != 0)
            return false;
        const std::string target = ReplacedFile(fileName);
        // Only a regular file is replaced: a device, a FIFO or a socket (also behind a link)
        // would lose its kind, and a folder cannot be replaced by a file.
        struct stat existing = {};
        if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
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
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        bool ok = false;
        try {
            ok = write(file);
        } catch (...) {
            ok = false;
        }
        // A full disk often shows only when the buffer is flushed.
        ok = std::fflush(file) == 0 && std::ferror(file) == 0 && ok;
        // A file that is replaced keeps its permissions.
        struct stat old = {};
        if (ok && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(fd, old.st_mode & 07777);
        ok = ok && ::fsync(fd) == 0;
        ok = (std::fclose(file) == 0) && ok;
        ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
        if (!ok)
            ::unlink(temp.c_str());
        return ok;
    } catch (...) {
        if (!temp.empty())
            ::unlink(temp.c_str());
        return false;
    }
}
