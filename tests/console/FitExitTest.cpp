#include "tests/console/FitTestSupport.h"
#include "tests/support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

namespace
{

std::size_t Occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The runner of a console process that must meet the file permissions: when the tests run as
// root, the console runs as the unprivileged user 65534, for whom a read-only folder is one.
std::string Unprivileged()
{
    return ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
}

// The fits that cannot give a result end with exit code 1, say why (each reason once) and write
// nothing.
struct FitExit {
    const char* what;
    const char* action;
    std::function<void(CStateHandler&)> change;
    std::vector<const char*> reasons; // each on standard error exactly once
};

TEST_F(ConsoleFit, FitsThatCannotGiveAResultEndWithExitCodeOne)
{
    const auto threeVariables = [](CStateHandler& s) {
        s.fitvariables.Add(Variable(FitSigma, 1, 4.0, 0.0, 10.0));
        s.fitvariables.Add(Variable(FitSigma, 0, 3.0, 0.0, 10.0));
    };
    const char* const noStart = "Error: the chi-square at the start values is inf; the fit does "
                                "not start\n";
    const auto windowAboveTheData = [](CStateHandler& s) {
        s.fitqzmin = 0.3;
        s.fitqzmax = 0.4;
    };
    const auto fourVariables = [](CStateHandler& s) {
        s.fitvariables.Add(Variable(FitSigma, 1, 4.0, 0.0, 10.0));
        s.fitvariables.Add(Variable(FitSigma, 2, 0.0, 0.0, 0.0));
        s.fitvariables.Add(Variable(FitSigma, 0, 3.0, 0.0, 10.0));
        s.datasets[1].active = 1;
    };
    // The measured points lie at qz 0 to 0.2 (FitState).
    const std::string outsideWindow =
        "Error: the fit compares no measured point: no measured point of the active data sets lies "
        "in the fit window fitqzmin = 0.3 to fitqzmax = 0.4 (their qz run from 0 to 0.2); the fit "
        "does not start\n";
    // Point 50 of the measured curve (FitState) lies at qz 0.1.
    const char* const infinitePoint =
        "The chi-square has no value: data set 1, point 50 (qz = 0.1): the measured value R = inf "
        "is infinite, so its logarithm and the chi-square are infinite\n";
    // An energy scan of the measured set from 7500 to 8500 eV, inside the tables (7000 to 9000
    // eV), whose script fails below 7600 eV only: not at the state's own energy (kEnergy), so
    // the reason is found at the scan's points alone.
    const auto energyScan = [](int fitType, const char* script) {
        return [fitType, script](CStateHandler& s) {
            s.fitasymmetry = fitType;
            MakeEnergyScanSet(s.datasets[1], 7500.0, 10.0);
            s.scriptline.Add(CString(script));
        };
    };
    const char* const resolutionNil = "if energy < 7600 then resolution = nil end";
    const char* const unreadableResolution =
        "Error: Script Execution\nError: variable resolution cannot be read\n";
    const FitExit cases[] = {
        {"one variable",
         "-bruteforcefit",
         [](CStateHandler&) {},
         {"Error: -bruteforcefit needs at least 4 fit variables (the grid runs over variables 0, "
          "1 and 3); the state has 1\n"}},
        {"three variables",
         "-bruteforcefit",
         threeVariables,
         {"Error: -bruteforcefit needs at least 4 fit variables (the grid runs over variables 0, "
          "1 and 3); the state has 3\n"}},
        {"script error",
         "-fit",
         [](CStateHandler& s) { s.scriptline.Add(CString("error('stop')")); },
         {"Error: Script Execution\n[string \"line\"]:1: stop\n", noStart}},
        // Read as 0, the resolution would fit another model than the state names, and be saved.
        {"script that leaves a setting no number",
         "-fit",
         [](CStateHandler& s) {
             s.resolution = 0.01;
             s.scriptline.Add(CString("resolution = \"0.02x\""));
         },
         {"Error: Script Execution\nError: variable resolution cannot be read\n", noStart}},
        {"energy scan whose script leaves a setting no number below 7600 eV",
         "-fit",
         energyScan(FitEnergyScan, resolutionNil),
         {unreadableResolution, noStart}},
        {"dichroic energy scan whose script leaves a setting no number below 7600 eV",
         "-fit",
         energyScan(FitDichroicEnergyScan, resolutionNil),
         {unreadableResolution, noStart}},
        {"energy scan whose script fails below 7600 eV",
         "-fit",
         energyScan(FitEnergyScan, "if energy < 7600 then error('hot') end"),
         {"Error: Script Execution\n[string \"line\"]:1: hot\n", noStart}},
        {"script that does not compile",
         "-fit",
         [](CStateHandler& s) { s.scriptline.Add(CString("x = = 1")); },
         {"Error: Script Compilation\n[string \"line\"]:1: unexpected symbol near '='\n", noStart}},
        {"every energy outside the tables",
         "-fit",
         [](CStateHandler& s) { s.datasets[1].energy = 20000.0; },
         {"Error: Check if you chose the right energy!\n", noStart}},
        {"a point beyond the angle criterion",
         "-fit",
         [](CStateHandler& s) {
             s.datasets[1].qz.Add(10.0);
             s.datasets[1].R0.Add(1e-9);
         },
         {"Error: Wrong data points in measurement. Please remove all data points that fulfill "
          "the condition qz/2/k0 > 1.\n",
          noStart}},
        {"fit window above the data", "-fit", windowAboveTheData, {outsideWindow.c_str()}},
        {"fit window above the data",
         "-bruteforcefit",
         [&](CStateHandler& s) {
             fourVariables(s);
             windowAboveTheData(s);
         },
         {outsideWindow.c_str()}},
        {"measured reflectivities 0 or negative",
         "-bruteforcefit",
         [&](CStateHandler& s) {
             fourVariables(s);
             for (int i = 0; i < s.datasets[1].R0.Count(); ++i)
                 s.datasets[1].R0[i] = i % 2 == 0 ? 0.0 : -1e-3;
         },
         {"Error: the fit compares no measured point: none of the 101 measured points of the "
          "active data sets in the fit window fitqzmin = 0 to fitqzmax = 10 has a positive "
          "measured reflectivity (multiplicator and translator applied); the fit does not "
          "start\n"}},
        {"multiplicator 0",
         "-fit",
         [](CStateHandler& s) { s.datasets[1].multiplicator = 0.0; },
         {"Error: the fit compares no measured point: none of the 101 measured points of the "
          "active data sets in the fit window fitqzmin = 0 to fitqzmax = 10 has a positive "
          "measured reflectivity (multiplicator and translator applied); the fit does not "
          "start\n"}},
        // An infinite measured point makes the log chi-square infinite, and the normalised one
        // inf / inf: not a number. Either names the point.
        {"an infinite point",
         "-fit",
         [](CStateHandler& s) { s.datasets[1].R0[50] = std::numeric_limits<double>::infinity(); },
         {infinitePoint, noStart}},
        {"an infinite point under the normalised error function",
         "-fit",
         [](CStateHandler& s) {
             s.fiterrorfunction = ErrorLogChiSquareNormed;
             s.datasets[1].R0[50] = std::numeric_limits<double>::infinity();
         },
         {infinitePoint, "Error: the chi-square at the start values is ",
          "nan; the fit does not start\n"}},
    };
    for (const FitExit& c : cases) {
        SCOPED_TRACE(std::string(c.action) + ": " + c.what);
        CStateHandler state = FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)});
        c.change(state);
        WriteState("fit.all", state);
        std::filesystem::remove(folder / "fit.all.new");
        // The bound only ends a run that would go on for ever; a refusal comes at once.
        const ProgramRun run = Run("fit.all " + std::string(c.action), ScaledTimeout(20));
        EXPECT_EQ(run.exitCode, 1) << run.err;
        for (const char* reason : c.reasons)
            EXPECT_EQ(Occurrences(run.err, reason), 1u) << reason << "\n" << run.err;
        EXPECT_EQ(run.out.find("iteration="), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("best error"), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find("current error"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "fit.all.new"));
    }
}

// A fit step that throws: with 100,004 fit variables the Levenberg-Marquardt step cannot allocate
// its covariance matrix (80 GB; the address-space bound of the run makes that so on any machine).
// -fit names the exception, the later actions still run, and the run ends with exit code 1;
// -fitmap names it for the scan, which gives no fit.
//
// Not built with the address sanitizer: its operator new ends the program when an allocation
// fails instead of throwing std::bad_alloc, and its shadow memory does not start under the
// address-space bound, so there no step can throw this way (the other builds run the test).
#if defined(__SANITIZE_ADDRESS__)
#define OMBRIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) // clang names it this way only
#define OMBRIX_ADDRESS_SANITIZER 1
#endif
#endif
#if !defined(OMBRIX_ADDRESS_SANITIZER)
TEST_F(ConsoleFit, ThrowingFitStepIsNamedAndEndsWithExitCodeOne)
{
    CStateHandler state = FitState({});
    for (int i = 0; i < 100004; ++i)
        state.fitvariables.Add(Variable(FitThickness, 1, 90.0, 50.0, 150.0));
    state.fitalgorithm = FitLevenbergMarquardt;
    WriteState("fit.all", state);
    const std::string bound = "ulimit -v 4000000;";
    const char* const thrown = "Error: the fit step failed: std::bad_alloc\n";
    // The end of a long text, for a failure message.
    auto tail = [](const std::string& text) {
        return text.substr(text.size() - std::min<std::size_t>(1000, text.size()));
    };

    const ProgramRun fit = Run("fit.all -fit -map E Q 8000 8100 0.05 0.1 2 2", bound);
    EXPECT_EQ(fit.exitCode, 1) << tail(fit.err);
    EXPECT_EQ(Occurrences(fit.err, thrown), 1u) << tail(fit.err);
    EXPECT_EQ(fit.out.find("iteration="), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "fit.all.new"));
    // The map runs after the fit: two energies by two qz values.
    const std::size_t failure = fit.out.find("Error in Fit-routine\n");
    ASSERT_NE(failure, std::string::npos) << tail(fit.out);
    EXPECT_EQ(fit.out.find("Error in Fit-routine\n", failure + 1), std::string::npos);
    std::istringstream lines(fit.out.substr(failure));
    std::string line;
    int mapLines = 0;
    while (std::getline(lines, line)) {
        double e, qz, r;
        if (std::sscanf(line.c_str(), "%lf %lf %lf", &e, &qz, &r) == 3 && e >= 8000.0)
            ++mapLines;
    }
    EXPECT_EQ(mapLines, 4) << tail(fit.out);

    WriteMap(41);
    const ProgramRun map = Run("fit.all -fitmap", bound);
    EXPECT_EQ(map.exitCode, 1) << tail(map.err);
    EXPECT_EQ(Occurrences(map.out, "Error in Fit-routine\n"), 1u);
    EXPECT_EQ(Occurrences(map.err, thrown), 1u) << tail(map.err);
    EXPECT_NE(map.err.find("Warning: the scan e=8047.800000 p=sigma gave no finite fit\n"),
              std::string::npos)
        << tail(map.err);
    EXPECT_FALSE(std::filesystem::exists(folder / "summary" / "refl.txt"));
}
#endif

// A -fit whose states cannot be saved (here: their folder is read-only) goes on fitting, says so
// once, and ends with exit code 1 when stopped.
TEST_F(ConsoleFit, FitWhoseSavesFailSaysSoOnceAndEndsWithExitCodeOne)
{
    struct Case {
        const char* what;
        std::function<pid_t()> start;
        std::string saved; // the file the fit saves
        std::string reason;
    };
    const Case cases[] = {
        {"read-only folder", [this] { return StartFitThatCannotSave(Unprivileged()); },
         "locked/fit.all.new", "Permission denied"},
        // The file-size limit fails the save (the state is 16 blocks of 512 bytes and more) and
        // leaves standard output room for the lines of the test; the signal it sends at its
        // default action does not end the program.
        {"file-size limit",
         [this] {
             WriteState("fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)}, 400));
             return Start("fit.all -fit", "ulimit -f 16;", "env --default-signal=XFSZ");
         },
         "fit.all.new", "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t pid = c.start();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForOutput(pid, "iteration=35: error="))
            << ReadWholeFile(folder / "stderr.txt");
        kill(pid, SIGTERM);
        const int status = WaitForEnd(pid);
        ::chmod((folder / "locked").c_str(), 0755);
        ASSERT_TRUE(WIFEXITED(status));
        const std::string err = ReadWholeFile(folder / "stderr.txt");
        EXPECT_EQ(WEXITSTATUS(status), 1) << err;
        // Saves were tried at 0, 10, 20 and 30 (the state changes as the fit moves); the failure
        // is said once while it lasts, with its reason, and the end names the missing result.
        const std::string out = ReadWholeFile(folder / "stdout.txt");
        EXPECT_GE(Occurrences(out, " Saving state " + c.saved + "\n"), 2u) << out;
        EXPECT_EQ(Occurrences(err, "Error: could not write " + c.saved + ": " + c.reason + "\n"),
                  1u)
            << err;
        EXPECT_EQ(
            Occurrences(err, "Error: the fit ends with its last save of " + c.saved + " failed\n"),
            1u)
            << err;
        EXPECT_FALSE(std::filesystem::exists(folder / c.saved));
        EXPECT_TRUE(Temporaries().empty());
    }
}

// Saves that fail for a while and then succeed (the folder made writable again during the fit)
// leave the fit ending as a success: only the last save of a state decides.
TEST_F(ConsoleFit, FitWhoseSavesFailForAWhileEndsWithExitCodeZero)
{
    const pid_t pid = StartFitThatCannotSave(Unprivileged());
    ASSERT_GT(pid, 0);
    // The save at iteration 0 has failed once iteration 1 is out.
    ASSERT_TRUE(WaitForOutput(pid, "iteration=1: error=")) << ReadWholeFile(folder / "stderr.txt");
    EXPECT_EQ(Occurrences(ReadWholeFile(folder / "stderr.txt"),
                          "Error: could not write locked/fit.all.new: Permission denied\n"),
              1u);
    ::chmod((folder / "locked").c_str(), 0777);
    // A state never written is tried again every tenth iteration.
    EXPECT_TRUE(
        PollUntil([&] { return std::filesystem::exists(folder / "locked" / "fit.all.new"); }));
    kill(pid, SIGTERM);
    const int status = WaitForEnd(pid);
    ::chmod((folder / "locked").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string err = ReadWholeFile(folder / "stderr.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_EQ(Occurrences(err, "Error: could not write locked/fit.all.new: Permission denied\n"),
              1u)
        << err;
    EXPECT_EQ(err.find("last save"), std::string::npos) << err;
    EXPECT_EQ(ReadState("locked/fit.all.new").fitvariables.Count(), 1);
}

// Bit `signal` of a signal mask line ("SigIgn:", "SigCgt:") of /proc/<pid>/status.
bool SignalMaskHas(pid_t pid, const std::string& mask, int signal)
{
    std::istringstream lines(ReadWholeFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(mask, 0) == 0)
            return (std::stoull(line.substr(mask.size()), nullptr, 16) >> (signal - 1)) & 1u;
    return false;
}

// A fit started with SIGINT ignored (a background job of a non-interactive shell, nohup) leaves it
// ignored: an interrupt does not end it; SIGTERM still does, with the result saved.
TEST_F(ConsoleFit, InheritedIgnoredInterruptStaysIgnored)
{
    WriteState("fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)}));
    const pid_t pid = Start("fit.all -fit", "trap '' INT;");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOutput(pid, "iteration=3: error="));
    EXPECT_TRUE(SignalMaskHas(pid, "SigIgn:", SIGINT));
    EXPECT_FALSE(SignalMaskHas(pid, "SigCgt:", SIGINT));
    EXPECT_TRUE(SignalMaskHas(pid, "SigCgt:", SIGTERM));
    kill(pid, SIGINT);
    // Still fitting: twenty more steps come after the interrupt (WaitForOutput is false when the
    // program ended).
    const std::string out = ReadWholeFile(folder / "stdout.txt");
    const std::size_t last = out.rfind("iteration=");
    int at = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + last, "iteration=%d", &at), 1);
    EXPECT_TRUE(WaitForOutput(pid, "iteration=" + std::to_string(at + 20) + ": error="));
    kill(pid, SIGTERM);
    const int status = WaitForEnd(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder / "stderr.txt");
    EXPECT_EQ(ReadState("fit.all.new").fitvariables.Count(), 1);
}

// SIGTERM ignored on entry is not kept: it stops the fit, with the result saved.
TEST_F(ConsoleFit, InheritedIgnoredTerminationStillStopsTheFit)
{
    WriteState("fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)}));
    const pid_t pid = Start("fit.all -fit", "trap '' TERM;");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOutput(pid, "iteration=3: error="));
    EXPECT_FALSE(SignalMaskHas(pid, "SigIgn:", SIGTERM));
    EXPECT_TRUE(SignalMaskHas(pid, "SigCgt:", SIGTERM));
    kill(pid, SIGTERM);
    const int status = WaitForEnd(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(folder / "stderr.txt");
    EXPECT_EQ(ReadState("fit.all.new").fitvariables.Count(), 1);
}

} // namespace
