#pragma once

#include "engine/model/StateFile.h"
#include "engine/model/StateHandler.h"

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The files a console run reads. No output of the run may replace one of them: an output name
// that is a symbolic link (or a hard link) to an input would otherwise overwrite that input.
class ConsoleInputs
{
public:
    // Records the file `name` names (after symbolic links) when it exists.
    void Add(const std::string& name);
    // Records every optical-constant table file of the state's material cache (".db", ".m", ".e"
    // and ".cff" beside the material's name) that exists.
    void AddTables(const CStateHandler& state);
    // The name under which the input that `output` resolves to was recorded, or nullptr when
    // `output` is no input (or does not exist yet).
    const std::string* Find(const std::string& output) const;

private:
    struct File {
        dev_t device;
        ino_t inode;
        std::string name;
    };
    std::vector<File> files_;
};

// Names on standard error each output that would replace an input of the run, with that input,
// each output that exists and is no regular file (after symbolic links: a device, a FIFO, a
// socket, a folder), which a write would replace by a regular file, and each output that leads
// round in a loop of links anywhere on its way (LeadsRoundInALoop) or through more links than the
// system follows (LinksCannotBeFollowed), whose link a write would replace; true when there is
// one.
bool NameOutputsThatAreInputs(const std::vector<std::string>& outputs, const ConsoleInputs& inputs);
// The same before anything is written: throws ConsoleExit{1} when an output is an input, no
// regular file or a name whose links cannot be followed.
void RefuseOutputsThatAreInputs(const std::vector<std::string>& outputs,
                                const ConsoleInputs& inputs);

// Whether two names lead to one file: the same device and inode when both exist (whether through
// symbolic links, hard links or other paths), else the same path once symbolic links are followed,
// also a dangling one, which a write through it would create. A link that leads round in a loop
// or through more links than the system follows leads to no file, so it is one file with no
// other name.
bool NamesOneFile(const std::string& a, const std::string& b);
// Names on standard error the first two outputs that are one file, one of which would replace the
// other, followed by `consequence`; throws ConsoleExit{1} when there are such two.
void RefuseOutputsThatAreOneFile(const std::vector<std::string>& outputs, const char* consequence);

// Every output of the console goes through here: the file is replaced whole or left as it was
// (ReplaceFile), and SIGINT, SIGTERM, SIGHUP and SIGQUIT are held back while it is written, so that
// no signal ends the program between the creation of the temporary file and its rename or
// removal. A signal that arrived meanwhile takes effect when the write is done.
bool WriteConsoleOutput(const std::string& name, const std::function<bool(std::FILE*)>& write);
bool WriteConsoleOutput(const std::string& name, const std::string& text);
// Outputs that belong together (name, text): each is written beside its file first, and none
// replaces its file unless all were written (ReplaceFiles); signals are held back as above. False
// when one could not be written, with its index in *failed.
bool WriteConsoleOutputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                         std::size_t* failed);

// `name` followed by ": " and the reason the last failed output of the console could not be
// written (the system's text for it, such as "File too large"), or `name` alone when it gave none.
std::string NameWithOutputFailure(const std::string& name);

// The state files the console writes: they have no transmission setting.
inline const StateFileOptions kConsoleFileOptions{.scatteringKey = false};
