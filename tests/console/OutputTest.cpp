#include "tests/console/FitTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{

class ConsoleOutput : public ConsoleFit
{
protected:
    // The names in the folder and below, sorted, without the run's captured output.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().lexically_relative(folder).string();
            if (name != "stdout.txt" && name != "stderr.txt")
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// An output name that leads to a file the run reads.
struct OutputIsInput {
    const char* what;
    std::vector<std::pair<std::string, std::string>> symlinks; // name, target
    const char* hardLink;                                      // name linked to `input`, or null
    std::string arguments;
    std::string input; // the file that must stay as it was
    std::string reason;
    std::vector<std::pair<std::string, std::string>> files = {}; // written first (name, text)
};

// The links of a chain of `links` links from `name`: name -> p<links-1> followed by `through`,
// p<i> -> p<i-1>, ..., p1 -> `end`, where p is `prefix`.
std::vector<std::pair<std::string, std::string>> Chain(const std::string& name,
                                                       const std::string& through,
                                                       const std::string& prefix, int links,
                                                       const std::string& end)
{
    std::vector<std::pair<std::string, std::string>> chain = {
        {name, prefix + std::to_string(links - 1) + through}};
    for (int i = links - 1; i > 1; --i)
        chain.emplace_back(prefix + std::to_string(i), prefix + std::to_string(i - 1));
    chain.emplace_back(prefix + "1", end);
    return chain;
}

TEST_F(ConsoleOutput, OutputsThatAreInputsAreRefused)
{
    const std::string linkBehind41 =
        " is a symbolic link that leads through more links than the "
        "system follows, to no file it can reach; it is not replaced\n";
    const OutputIsInput cases[] = {
        {"-fit over its state",
         {{"fit.all.new", "fit.all"}},
         nullptr,
         "fit.all -fit",
         "fit.all",
         "Error: the output fit.all.new is the file fit.all, which this run reads; it is not "
         "overwritten\n"},
        {"-fit over the first state by the second",
         {{"other.all.new", "fit.all"}},
         nullptr,
         "fit.all other.all -fit",
         "fit.all",
         "Error: the output other.all.new is the file fit.all, which this run reads"},
        {"-fit over a table",
         {{"fit.all.new", "film.db"}},
         nullptr,
         "fit.all -fit",
         "film.db",
         "Error: the output fit.all.new is the file film.db, which this run reads"},
        {"-fit over a .e table",
         {{"fit.all.new", "sub.e"}},
         nullptr,
         "fit.all -fit",
         "sub.e",
         "Error: the output fit.all.new is the file sub.e, which this run reads"},
        {"-fit over a .m table",
         {{"fit.all.new", "sub.m"}},
         nullptr,
         "fit.all -fit",
         "sub.m",
         "Error: the output fit.all.new is the file sub.m, which this run reads"},
        {"-fit through a hard link",
         {},
         "fit.all.new",
         "fit.all -fit",
         "fit.all",
         "Error: the output fit.all.new is the file fit.all, which this run reads"},
        {"-fitmap over its state",
         {{"test.all", "fit.all"}},
         nullptr,
         "fit.all -fitmap",
         "fit.all",
         "Error: the output test.all is the file fit.all, which this run reads"},
        {"-fitmap over its map",
         {{"summary/refl.txt", "../Map.dat"}},
         nullptr,
         "fit.all -fitmap",
         "Map.dat",
         "Error: the output summary/refl.txt is the file Map.dat, which this run reads"},
        {"-fitmap over a .e table",
         {{"test.all", "sub.e"}},
         nullptr,
         "fit.all -fitmap",
         "sub.e",
         "Error: the output test.all is the file sub.e, which this run reads"},
        {"-fitmap over a .m table",
         {{"summary/plot.gp", "../sub.m"}},
         nullptr,
         "fit.all -fitmap",
         "sub.m",
         "Error: the output summary/plot.gp is the file sub.m, which this run reads"},
        // -fit saves every state it reads: a state named twice would be saved twice, the copy
        // that was not fitted last.
        {"-fit of a state named twice",
         {},
         nullptr,
         "fit.all fit.all -fit",
         "fit.all",
         "Error: the state file fit.all is named more than once (also as fit.all); -fit saves "
         "every state it reads, and the copy that is not fitted would replace the fitted one; "
         "nothing is fitted\n"},
        {"-fit of a state named again by another path",
         {},
         nullptr,
         "fit.all ./fit.all -fit",
         "fit.all",
         "Error: the state file fit.all is named more than once (also as ./fit.all)"},
        {"-fit of a state named again through a link",
         {{"link.all", "fit.all"}},
         nullptr,
         "fit.all other.all link.all -fit",
         "fit.all",
         "Error: the state file fit.all is named more than once (also as link.all)"},
        {"-fit of a state named again through a hard link",
         {},
         "again.all",
         "again.all fit.all -fit",
         "fit.all",
         "Error: the state file again.all is named more than once (also as fit.all)"},
        // Outputs of -fitmap that are one file: the last written would replace the other.
        {"-fitmap's plot.gp over its test.all",
         {{"summary/plot.gp", "../test.all"}},
         nullptr,
         "fit.all -fitmap",
         "test.all",
         "Error: the outputs test.all and summary/plot.gp are one file, and one would replace the "
         "other; nothing is fitted, and test.all and summary/ are left as they were\n",
         {{"test.all", "earlier test.all\n"}}},
        {"-fitmap's plot.gp over its test.all, not yet written",
         {{"summary/plot.gp", "../test.all"}},
         nullptr,
         "fit.all -fitmap",
         "test.all",
         "Error: the outputs test.all and summary/plot.gp are one file"},
        {"-fitmap's test.all over its refl.txt",
         {{"test.all", "summary/refl.txt"}},
         nullptr,
         "fit.all -fitmap",
         "summary/refl.txt",
         "Error: the outputs test.all and summary/refl.txt are one file",
         {{"summary/refl.txt", "earlier refl.txt\n"}}},
        {"-fitmap's plot.gp over its refl.txt",
         {{"summary/plot.gp", "refl.txt"}},
         nullptr,
         "fit.all -fitmap",
         "summary/refl.txt",
         "Error: the outputs summary/plot.gp and summary/refl.txt are one file",
         {{"summary/refl.txt", "earlier refl.txt\n"}}},
        // Outputs of -fit that are one file: the later save would replace the earlier one.
        {"-fit's outputs, one a link to the other",
         {{"other.all.new", "fit.all.new"}},
         nullptr,
         "fit.all other.all -fit",
         "fit.all.new",
         "Error: the outputs fit.all.new and other.all.new are one file, and one would replace "
         "the other; nothing is fitted, and both are left as they were\n",
         {{"fit.all.new", "old\n"}}},
        {"-fit's outputs, hard links of one file",
         {},
         "other.all.new",
         "fit.all other.all -fit",
         "fit.all.new",
         "Error: the outputs fit.all.new and other.all.new are one file",
         {{"fit.all.new", "old\n"}}},
        {"-fit's outputs, one a link to the other not yet written",
         {{"fit.all.new", "other.all.new"}},
         nullptr,
         "fit.all other.all -fit",
         "other.all.new",
         "Error: the outputs fit.all.new and other.all.new are one file"},
        {"-convert over its table",
         {{"film.e", "film.db"}},
         nullptr,
         "-convert film",
         "film.db",
         "Error: the output film.e is the file film.db, which this run reads"},
        {"-convert over its .m table",
         {{"film.e", "film.m"}},
         nullptr,
         "-convert film",
         "film.m",
         "Error: the output film.e is the file film.m, which this run reads"},
        // A link that leads round in a loop leads to no file: a write would replace the link's
        // own name, and the other links of the loop would then lead into that file. Each such
        // output is named, also one whose loop passes through no other output.
        {"-fit's outputs linked in a loop",
         {{"fit.all.new", "other.all.new"}, {"other.all.new", "fit.all.new"}},
         nullptr,
         "fit.all other.all -fit",
         "fit.all",
         "Error: the output fit.all.new is a symbolic link that leads round in a loop of links, to "
         "no file; it is not replaced\nError: the output other.all.new is a symbolic link that "
         "leads round in a loop of links, to no file; it is not replaced\n"},
        {"three states' outputs linked in a loop",
         {{"fit.all.new", "other.all.new"},
          {"other.all.new", "third.all.new"},
          {"third.all.new", "fit.all.new"}},
         nullptr,
         "fit.all other.all third.all -fit",
         "fit.all",
         "Error: the output third.all.new is a symbolic link that leads round in a loop"},
        {"-fitmap's test.all and plot.gp linked in a loop",
         {{"test.all", "summary/plot.gp"}, {"summary/plot.gp", "../test.all"}},
         nullptr,
         "fit.all -fitmap",
         "fit.all",
         "Error: the output test.all is a symbolic link that leads round in a loop of links, to "
         "no file; it is not replaced\nError: the output summary/plot.gp is a symbolic link"},
        {"-fitmap's test.all and refl.txt linked in a loop",
         {{"test.all", "summary/refl.txt"}, {"summary/refl.txt", "../test.all"}},
         nullptr,
         "fit.all -fitmap",
         "Map.dat",
         "Error: the output summary/refl.txt is a symbolic link that leads round in a loop"},
        {"-convert's output in a loop through another name",
         {{"film.e", "x"}, {"x", "film.e"}},
         nullptr,
         "-convert film",
         "film.db",
         "Error: the output film.e is a symbolic link that leads round in a loop of links, to no "
         "file; it is not replaced\n"},
        // A link whose target lies in a folder that loops leads to no file either: a write would
        // replace the link itself.
        {"-fit's output through a folder that loops",
         {{"lp", "lp"}, {"fit.all.new", "lp/x"}},
         nullptr,
         "fit.all -fit",
         "fit.all",
         "Error: the output fit.all.new is a symbolic link that leads round in a loop of links, to "
         "no file; it is not replaced\n"},
        {"-fitmap's test.all through a folder that loops",
         {{"lp", "lp"}, {"test.all", "lp/test.all"}},
         nullptr,
         "fit.all -fitmap",
         "fit.all",
         "Error: the output test.all is a symbolic link that leads round in a loop of links, to no "
         "file; it is not replaced\n"},
        {"-fitmap's refl.txt through a folder that loops",
         {{"lp", "lp"}, {"summary/refl.txt", "../lp/x"}},
         nullptr,
         "fit.all -fitmap",
         "Map.dat",
         "Error: the output summary/refl.txt is a symbolic link that leads round in a loop of "
         "links, to no file; it is not replaced\n"},
        {"-convert's output through a folder that loops",
         {{"lp", "lp"}, {"film.e", "lp/x"}},
         nullptr,
         "-convert film",
         "film.db",
         "Error: the output film.e is a symbolic link that leads round in a loop of links, to no "
         "file; it is not replaced\n"},
        // A loop of links with absolute targets is no less a loop.
        {"-convert's output in a loop of absolute links",
         {{"film.e", (folder / "x").string()}, {"x", (folder / "film.e").string()}},
         nullptr,
         "-convert film",
         "film.db",
         "Error: the output film.e is a symbolic link that leads round in a loop of links, to no "
         "file; it is not replaced\n"},
        {"-fit's output through a folder that loops by an absolute link",
         {{"lp", (folder / "lp").string()}, {"fit.all.new", "lp/x"}},
         nullptr,
         "fit.all -fit",
         "fit.all",
         "Error: the output fit.all.new is a symbolic link that leads round in a loop of links, to "
         "no file; it is not replaced\n"},
        // A chain of more links than the system follows (40) leads to no file it can reach
        // either, though it is no loop: a write would replace the link, not the file at its end.
        {"-fit's output behind 41 links",
         Chain("fit.all.new", "", "t", 41, "t0"),
         nullptr,
         "fit.all -fit",
         "t0",
         "Error: the output fit.all.new" + linkBehind41,
         {{"t0", "the chain's end\n"}}},
        {"-fit's output behind 41 folder links",
         Chain("fit.all.new", "/x", "d", 41, "summary"),
         nullptr,
         "fit.all -fit",
         "summary/x",
         "Error: the output fit.all.new" + linkBehind41,
         {{"summary/x", "the chain's end\n"}}},
        {"-convert's output behind 41 links",
         Chain("film.e", "", "t", 41, "t0"),
         nullptr,
         "-convert film",
         "t0",
         "Error: the output film.e" + linkBehind41,
         {{"t0", "the chain's end\n"}}},
        // A chain that ends at another output not yet written is no loop: it is that output.
        {"-fit's outputs, one a chain of links to the other not yet written",
         {{"fit.all.new", "l1"}, {"l1", "l2"}, {"l2", "other.all.new"}},
         nullptr,
         "fit.all other.all -fit",
         "fit.all",
         "Error: the outputs fit.all.new and other.all.new are one file"},
    };
    WriteState("fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)}));
    WriteState("other.all", FilmState(42.0));
    WriteState("third.all", FilmState(43.0));
    WriteMap(41);
    // Magnetic tables beside the .db tables of the substrate and the film, and the substrate's
    // .e table converted from its two: the runs read them all.
    for (const char* name : {"sub.m", "film.m"})
        Write(name, "# E deltam betam\n7000.0 1.0e-7 2.0e-8\n9000.0 1.0e-7 2.0e-8\n");
    ASSERT_EQ(Run("-convert sub").exitCode, 0);
    for (const OutputIsInput& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh summary folder: a row whose run was not refused leaves its outputs there.
        std::filesystem::remove_all(folder / "summary");
        std::filesystem::create_directory(folder / "summary");
        std::filesystem::remove(folder / "test.all");
        for (const auto& [name, text] : c.files)
            Write(name, text);
        for (const auto& [name, target] : c.symlinks)
            std::filesystem::create_symlink(target, folder / name);
        if (c.hardLink != nullptr)
            std::filesystem::create_hard_link(folder / c.input, folder / c.hardLink);
        const std::string before = ReadWholeFile(folder / c.input);
        const std::vector<std::string> namesBefore = Names();
        // -fit runs until it is stopped: the guard ends a fit that was not refused.
        const ProgramRun run = Run(c.arguments, ScaledTimeout(60));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("iteration="), std::string::npos);
        EXPECT_EQ(ReadWholeFile(folder / c.input), before);
        EXPECT_EQ(std::filesystem::exists(folder / c.input), !before.empty());
        // Nothing was written: no file came, and every link is still that link.
        EXPECT_EQ(Names(), namesBefore);
        for (const auto& [name, target] : c.symlinks) {
            std::error_code error;
            EXPECT_EQ(std::filesystem::read_symlink(folder / name, error), target) << name;
        }
        EXPECT_TRUE(Temporaries().empty());
        for (const auto& [name, target] : c.symlinks)
            std::filesystem::remove(folder / name);
        if (c.hardLink != nullptr)
            std::filesystem::remove(folder / c.hardLink);
        for (const auto& [name, text] : c.files)
            std::filesystem::remove(folder / name);
    }
    // A link to a file the run does not read is followed, as before.
    WriteState("elsewhere.all", FilmState(42.0));
    std::filesystem::create_symlink("elsewhere.all", folder / "fit.all.new");
    const pid_t pid = Start("fit.all -fit");
    ASSERT_TRUE(WaitForOutput(pid, "iteration=1: error="));
    kill(pid, SIGTERM);
    WaitForEnd(pid);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "fit.all.new"));
    EXPECT_EQ(ReadState("elsewhere.all").fitvariables.Count(), 1);

    // A chain of three links is followed to its file, as one link is.
    Write("c0", "old\n");
    for (const auto& [name, target] : Chain("film.e", "", "c", 3, "c0"))
        std::filesystem::create_symlink(target, folder / name);
    EXPECT_EQ(Run("-convert film").exitCode, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "film.e"));
    EXPECT_EQ(ReadWholeFile(folder / "c0").rfind("#converted from film\n", 0), 0u);

    // Two states whose outputs are two files, though of equal text, are fitted and both saved.
    std::filesystem::remove(folder / "fit.all.new");
    // The output of the run before holds the line waited for.
    std::filesystem::remove(folder / "stdout.txt");
    Write("fit.all.new", "old\n");
    Write("other.all.new", "old\n");
    const pid_t two = Start("fit.all other.all -fit");
    ASSERT_TRUE(WaitForOutput(two, "iteration=1: error="));
    kill(two, SIGTERM);
    const int status = WaitForEnd(two);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadState("fit.all.new").fitvariables.Count(), 1);
    EXPECT_TRUE(ReadState("other.all.new") == ReadState("other.all"));
}

// "Map.dat" that is no text file of bounded lines: refused at once, without reading it whole.
struct MapFileKind {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    std::string reason;
};

TEST_F(ConsoleOutput, MapFilesAreRegularFilesOfBoundedLines)
{
    const MapFileKind cases[] = {
        {"pipe", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "Error: Map.dat is not a regular file\nError: Could not open file\n"},
        {"endless device",
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "Error: Map.dat is not a regular file\nError: Could not open file\n"},
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
         "Error: Map.dat is not a regular file\nError: Could not open file\n"},
        {"line beyond the bound",
         [](const std::filesystem::path& p) {
             WriteWholeFile(p, "8047.8 0.1 1e-3 s\n" + std::string(5 << 20, '1') + "\n");
         },
         "Error: Map.dat line 2 is longer than 4194304 characters\n"},
    };
    WriteState("fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)}));
    for (const MapFileKind& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder / "Map.dat");
        c.make(folder / "Map.dat");
        // The guard ends a program that waits for the pipe or reads the device without end.
        const ProgramRun run = Run("fit.all -fitmap", ScaledTimeout(20));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err.substr(0, 1000);
        EXPECT_FALSE(std::filesystem::exists(folder / "test.all"));
    }
}

TEST_F(ConsoleOutput, FailedSummaryWriteLeavesTheOldFiles)
{
    WriteState("fit.all", FitState({Variable(FitThickness, 1, 95.0, 50.0, 150.0)}));
    WriteMap(201);
    // The file-size limit lets the state, the fit's lines and plot.gp through and makes the
    // write of refl.txt (two blocks of 201 points) fail part way, as a full disk does; the signal
    // the limit sends, whether the shell ignores it or not, fails the write instead of ending the
    // program. plot.gp, which was written, is not replaced either: it would draw the blocks of an
    // earlier run's refl.txt. On a first run the summary folder that the run made goes again.
    struct Case {
        const char* prefix;
        bool firstRun; // no summary/ before the run
    };
    const Case cases[] = {
        {"trap '' XFSZ; ulimit -f 12;", false},
        {"ulimit -f 12; env --default-signal=XFSZ", false},
        {"trap '' XFSZ; ulimit -f 12;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + (c.firstRun ? " first run" : ""));
        std::filesystem::remove_all(folder / "summary");
        if (!c.firstRun) {
            std::filesystem::create_directory(folder / "summary");
            Write("summary/plot.gp", "old plot\n");
            Write("summary/refl.txt", "old data\n");
        }
        const ProgramRun run = Run("fit.all -fitmap", c.prefix);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("\nError: could not write summary/refl.txt: File too large; "
                               "summary/ is left as it was\n"),
                  std::string::npos)
            << run.err;
        // plot.gp was written: no line names it as the file that failed.
        EXPECT_EQ(run.err.find("summary/plot.gp"), std::string::npos) << run.err;
        if (c.firstRun) {
            EXPECT_FALSE(std::filesystem::exists(folder / "summary"));
        } else {
            EXPECT_EQ(ReadWholeFile(folder / "summary/refl.txt"), "old data\n");
            EXPECT_EQ(ReadWholeFile(folder / "summary/plot.gp"), "old plot\n");
        }
        EXPECT_TRUE(Temporaries().empty());
    }

    // Without the limit both files are replaced.
    const ProgramRun full = Run("fit.all -fitmap");
    EXPECT_EQ(full.exitCode, 0) << full.err;
    EXPECT_EQ(ReadWholeFile(folder / "summary/plot.gp").rfind("set term png\n", 0), 0u);
    EXPECT_GT(ReadWholeFile(folder / "summary/refl.txt").size(), 201u * 20u);
}

} // namespace
