#include "tests/console/FitTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// What a file is, after symbolic links ('f' regular file, 'p' FIFO, 'c' character device, 'd'
// folder, '-' absent).
char KindOf(const fs::path& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0)
        return '-';
    if (S_ISREG(info.st_mode))
        return 'f';
    if (S_ISFIFO(info.st_mode))
        return 'p';
    if (S_ISCHR(info.st_mode))
        return 'c';
    if (S_ISDIR(info.st_mode))
        return 'd';
    return '?';
}

// An output of a run whose place is taken by something that is no regular file, directly or
// behind a symbolic link. The run refuses it with its name before it writes anything.
struct IrregularOutput {
    const char* action; // the command line after the program
    const char* output; // the output's name
    const char* target; // what the output is: a FIFO, a folder or /dev/null; "" the output itself
    const char* kind;   // as the refusal names it
    char targetKind;    // KindOf the target
};

TEST_F(ConsoleFit, OutputsThatAreNoRegularFilesAreNeverReplaced)
{
    WriteState("fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)}));
    WriteMap(41);
    // The runs are made unprivileged when the tests run as root: even a run that went wrong could
    // then not replace /dev/null. The FIFOs are the test's own, in its folder; a bound on each
    // run ends one that would wait on a FIFO.
    const bool root = ::geteuid() == 0;
    const std::string runner = ScaledTimeout(20) + " " +
                               (root ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "");
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    fs::create_directory(folder / "summary");
    fs::create_directory(folder / "dir");
    ASSERT_EQ(::chmod((folder / "summary").c_str(), 0777), 0);
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0666), 0);
    const IrregularOutput cases[] = {
        {"-convert sub", "sub.e", "pipe", "a FIFO", 'p'},
        {"-convert sub", "sub.e", "/dev/null", "a character device", 'c'},
        {"-convert sub", "sub.e", "dir", "a folder", 'd'},
        {"-convert sub", "sub.e", "", "a FIFO", 'p'},
        {"fit.all -fit", "fit.all.new", "pipe", "a FIFO", 'p'},
        {"fit.all -fit", "fit.all.new", "/dev/null", "a character device", 'c'},
        {"fit.all -fit", "fit.all.new", "", "a FIFO", 'p'},
        {"fit.all -fitmap", "test.all", "pipe", "a FIFO", 'p'},
        {"fit.all -fitmap", "test.all", "/dev/null", "a character device", 'c'},
        {"fit.all -fitmap", "summary/refl.txt", "../pipe", "a FIFO", 'p'},
        {"fit.all -fitmap", "summary/plot.gp", "/dev/null", "a character device", 'c'},
    };
    for (const IrregularOutput& c : cases) {
        SCOPED_TRACE(std::string(c.action) + ": " + c.output + " -> " + c.target);
        const fs::path output = folder / c.output;
        const std::string target = c.target;
        if (target.empty()) {
            ASSERT_EQ(::mkfifo(output.c_str(), 0666), 0);
        } else {
            fs::create_symlink(target, output);
        }
        const ProgramRun run = Run(c.action, runner);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(std::string("Error: the output ") + c.output + " is " + c.kind +
                               ", not a regular file; it is not replaced\n"),
                  std::string::npos)
            << run.err;
        // The output is what it was, and the target too.
        EXPECT_EQ(fs::is_symlink(output), !target.empty());
        EXPECT_EQ(KindOf(output), c.targetKind);
        if (target == "/dev/null") {
            EXPECT_EQ(KindOf("/dev/null"), 'c');
        }
        // Nothing else was written.
        EXPECT_EQ(run.out.find("iteration="), std::string::npos) << run.out;
        for (const char* other :
             {"sub.e", "fit.all.new", "test.all", "summary/refl.txt", "summary/plot.gp"})
            if (std::string(other) != c.output) {
                EXPECT_FALSE(fs::exists(folder / other)) << other;
            }
        EXPECT_TRUE(Temporaries().empty()) << Temporaries().front();
        fs::remove(output);
    }
    EXPECT_EQ(KindOf(folder / "pipe"), 'p');
    EXPECT_EQ(KindOf(folder / "dir"), 'd');
}

// In element mode the .cff loader reports its progress; the calculation actions print data on
// standard output, so those lines go to standard error there.
class ElementMode : public ConsoleFolder
{
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        std::string table = "# Fe\n# E f1 f2\n# 1 2 3 4\n";
        for (int i = 0; i <= 8; ++i) {
            char line[64];
            std::snprintf(line, sizeof(line), "%g %g %g\n", 600.0 + 25.0 * i, 20.0 + i,
                          3.0 + 0.5 * i);
            table += line;
        }
        Write("Fe.cff", table);
        Write("elem.all", StateText({{0, 0, 3.0, 0, "sub"}, {0, 0, 4.0, 60.0, "film"}, {}},
                                    "lambda = 17.7119\nresolution = 0\nqzmax = 0.2\n"
                                    "numberofpoints = 4\nengscanqz = 0.05\nengscanmin = 620\n"
                                    "engscanmax = 780\nmode = 1\nocautomatic = 2\n"
                                    "elementlayerversion = 1\n element = Fe\n"
                                    "  el_layer = 0\n  el_d = 0\n  el_density = 0.14\n"
                                    "  el_sigma = 3\n  el_layer = 1\n  el_d = 0\n"
                                    "  el_density = 0\n  el_sigma = 0\n"));
    }
};

TEST_F(ElementMode, DataActionsPrintOnlyDataOnStandardOutput)
{
    for (const char* action : {"-refl", "-dicrefl", "-escan", "-map E Q 620 780 0.05 0.1 3 2"}) {
        SCOPED_TRACE(action);
        const ProgramRun run = Run(std::string("elem.all ") + action);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("Load .cff file Fe\n9 entries\n"), std::string::npos) << run.err;
        std::istringstream lines(run.out);
        std::string line;
        int data = 0;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream words(line);
            double value = 0.0;
            int numbers = 0;
            while (words >> value)
                ++numbers;
            EXPECT_TRUE(words.eof() && numbers >= 2) << line;
            ++data;
        }
        EXPECT_GT(data, 0) << run.out;
    }
}

} // namespace
