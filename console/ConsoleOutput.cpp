#include "console/ConsoleOutput.h"

#include "console/ConsoleFits.h"
#include "engine/model/FileReplacement.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{

// Holds back the signals that end the program by default for its lifetime; pending ones are
// delivered when it ends. Writes happen on the console's one thread, outside every calculation,
// so no other thread exists that could take the signal meanwhile.
class HeldSignals
{
public:
    HeldSignals()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&held, signal);
        held_ = pthread_sigmask(SIG_BLOCK, &held, &previous_) == 0;
    }
    ~HeldSignals()
    {
        if (held_)
            pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t previous_;
    bool held_ = false;
};

} // namespace

void ConsoleInputs::Add(const std::string& name)
{
    struct stat info = {};
    if (::stat(name.c_str(), &info) == 0)
        files_.push_back({info.st_dev, info.st_ino, name});
}

void ConsoleInputs::AddTables(const CStateHandler& state)
{
    for (const CMaterialConstants& material : state.materials) {
        const std::string base(material.name.View());
        if (base.empty())
            continue;
        for (const char* extension : {".db", ".m", ".e", ".cff"})
            Add(base + extension);
    }
}

const std::string* ConsoleInputs::Find(const std::string& output) const
{
    struct stat info = {};
    if (::stat(output.c_str(), &info) != 0)
        return nullptr;
    for (const File& file : files_)
        if (file.device == info.st_dev && file.inode == info.st_ino)
            return &file.name;
    return nullptr;
}

namespace
{

// What an existing output is when it is no regular file (after symbolic links), else nullptr.
// stat neither opens the file nor waits on a FIFO.
const char* KindOfIrregularFile(const std::string& name)
{
    struct stat info = {};
    if (::stat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return nullptr;
    if (S_ISDIR(info.st_mode))
        return "a folder";
    if (S_ISFIFO(info.st_mode))
        return "a FIFO";
    if (S_ISCHR(info.st_mode))
        return "a character device";
    if (S_ISBLK(info.st_mode))
        return "a block device";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    return "no regular file";
}

} // namespace

bool NameOutputsThatAreInputs(const std::vector<std::string>& outputs, const ConsoleInputs& inputs)
{
    bool refused = false;
    for (const std::string& output : outputs) {
        if (LeadsRoundInALoop(output.c_str())) {
            if (!refused)
                std::fflush(stdout);
            // A name that is no link itself lies in a folder that leads round in the loop.
            struct stat info = {};
            if (::lstat(output.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
                std::fprintf(stderr,
                             "Error: the output %s is a symbolic link that leads round in a loop "
                             "of links, to no file; it is not replaced\n",
                             output.c_str());
            else
                std::fprintf(stderr,
                             "Error: the output %s lies in a folder that leads round in a loop of "
                             "links, to no folder; it is not written\n",
                             output.c_str());
            refused = true;
        } else if (LinksCannotBeFollowed(output.c_str())) {
            if (!refused)
                std::fflush(stdout);
            struct stat info = {};
            if (::lstat(output.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
                std::fprintf(stderr,
                             "Error: the output %s is a symbolic link that leads through more "
                             "links than the system follows, to no file it can reach; it is not "
                             "replaced\n",
                             output.c_str());
            else
                std::fprintf(stderr,
                             "Error: the output %s lies in a folder reached through more links "
                             "than the system follows; it is not written\n",
                             output.c_str());
            refused = true;
        } else if (const char* kind = KindOfIrregularFile(output)) {
            if (!refused)
                std::fflush(stdout);
            std::fprintf(stderr,
                         "Error: the output %s is %s, not a regular file; it is not replaced\n",
                         output.c_str(), kind);
            refused = true;
        } else if (const std::string* input = inputs.Find(output)) {
            if (!refused)
                std::fflush(stdout);
            std::fprintf(stderr,
                         "Error: the output %s is the file %s, which this run reads; it is not "
                         "overwritten\n",
                         output.c_str(), input->c_str());
            refused = true;
        }
    }
    return refused;
}

void RefuseOutputsThatAreInputs(const std::vector<std::string>& outputs,
                                const ConsoleInputs& inputs)
{
    if (NameOutputsThatAreInputs(outputs, inputs))
        throw ConsoleExit{1};
}

namespace
{

// The file a name leads to: its device and inode when it exists, else the path at which a write
// through the name would create it.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::filesystem::path path;
};

FileIdentity IdentityOf(const std::string& name)
{
    FileIdentity identity;
    struct stat info = {};
    if (::stat(name.c_str(), &info) == 0) {
        identity.exists = true;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
        return identity;
    }
    // A dangling link is followed to the name its target would have, for at most as many hops
    // as the kernel follows (a loop of links is told apart by NamesOneFile).
    std::filesystem::path path = name;
    std::error_code error;
    for (int hop = 0; hop < 40 && std::filesystem::is_symlink(path, error); ++hop) {
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        identity.path = path.lexically_normal();
        return identity;
    }
    identity.path = std::filesystem::weakly_canonical(absolute, error);
    if (error)
        identity.path = absolute.lexically_normal();
    return identity;
}

} // namespace

bool NamesOneFile(const std::string& a, const std::string& b)
{
    // A link in a loop, or behind more links than the system follows, leads to no file: where
    // the bounded walk of IdentityOf stops says nothing. Such an output is refused on its own
    // (NameOutputsThatAreInputs).
    if (LinksCannotBeFollowed(a.c_str()) || LinksCannotBeFollowed(b.c_str()))
        return false;
    const FileIdentity first = IdentityOf(a);
    const FileIdentity second = IdentityOf(b);
    if (first.exists != second.exists)
        return false;
    if (first.exists)
        return first.device == second.device && first.inode == second.inode;
    return first.path == second.path;
}

void RefuseOutputsThatAreOneFile(const std::vector<std::string>& outputs, const char* consequence)
{
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (!NamesOneFile(outputs[i], outputs[j]))
                continue;
            std::fflush(stdout);
            std::fprintf(stderr,
                         "Error: the outputs %s and %s are one file, and one would replace the "
                         "other; %s\n",
                         outputs[i].c_str(), outputs[j].c_str(), consequence);
            throw ConsoleExit{1};
        }
}

namespace
{

// errno of the last failed output; the console writes on its one thread.
int lastOutputError = 0;

bool Written(bool ok)
{
    if (!ok)
        lastOutputError = errno;
    return ok;
}

} // namespace

std::string NameWithOutputFailure(const std::string& name)
{
    if (lastOutputError == 0)
        return name;
    return name + ": " + std::strerror(lastOutputError);
}

bool WriteConsoleOutput(const std::string& name, const std::function<bool(std::FILE*)>& write)
{
    const HeldSignals held;
    return Written(ReplaceFile(name.c_str(), write));
}

bool WriteConsoleOutput(const std::string& name, const std::string& text)
{
    return WriteConsoleOutput(name, [&text](std::FILE* file) {
        return std::fwrite(text.data(), 1, text.size(), file) == text.size();
    });
}

bool WriteConsoleOutputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                         std::size_t* failed)
{
    std::vector<FileReplacement> files;
    for (const auto& output : outputs) {
        const std::string& text = output.second;
        files.push_back({output.first.c_str(), [&text](std::FILE* file) {
                             return std::fwrite(text.data(), 1, text.size(), file) == text.size();
                         }});
    }
    const HeldSignals held;
    return Written(ReplaceFiles(files, failed));
}
