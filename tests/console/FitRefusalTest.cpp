#include "tests/console/FitTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class ConsoleFitChecks : public ConsoleFit
{
protected:
    // The four variables of the grid: thickness and roughness of the film, a variable the grid
    // leaves alone, and the substrate's roughness.
    static CStateHandler GridVariables(CStateHandler state)
    {
        state.fitvariables.Clear();
        for (const TFitVariable& v :
             {Variable(FitThickness, 1, 90.0, 50.0, 150.0), Variable(FitSigma, 1, 1.0, 0.0, 10.0),
              Variable(FitSigma, 2, 0.0, 0.0, 0.0), Variable(FitSigma, 0, 1.0, 0.0, 10.0)})
            state.fitvariables.Add(v);
        state.datasets[1].active = 1;
        return state;
    }
};

// A state that a fit action must refuse before it fits: the action ends with exit code 1 and the
// reason on standard error, computes no step and writes nothing.
struct Refusal {
    const char* what;
    const char* action;
    std::function<void(CStateHandler&)> change;
    std::string reason;
};

TEST_F(ConsoleFitChecks, FitsRefuseWhatCannotBeFitted)
{
    const TFitVariable thickness = Variable(FitThickness, 1, 90.0, 50.0, 150.0);
    const std::string variable0 = "Error: fit variable 0 (thickness of layer 1) cannot be fitted: ";
    auto setVariable = [](double value, double lower, double upper) {
        return [=](CStateHandler& s) {
            s.fitvariables[0].value = value;
            s.fitvariables[0].lower = lower;
            s.fitvariables[0].upper = upper;
        };
    };
    const Refusal cases[] = {
        {"empty data set", "-fit",
         [](CStateHandler& s) {
             s.datasets[1].qz.Clear();
             s.datasets[1].R0.Clear();
         },
         "Error: no data points in the active data sets\n"},
        {"no active data set", "-bruteforcefit",
         [](CStateHandler& s) {
             s = GridVariables(s);
             s.datasets[1].active = 0;
         },
         "Error: no data points in the active data sets\n"},
        {"data beyond the tables", "-bruteforcefit",
         [](CStateHandler& s) {
             s = GridVariables(s);
             s.ocautomatic = 1;
             s.datasets[1].energy = 20000.0;
         },
         "Error: no point of the grid gives a finite chi-square\n"
         "Error: Check if you chose the right energy!\n"},
        // Point 50 of the measured curve lies at qz 0.1.
        {"an infinite measured point", "-bruteforcefit",
         [](CStateHandler& s) {
             s = GridVariables(s);
             s.datasets[1].R0[50] = kInf;
         },
         "Error: no point of the grid gives a finite chi-square\n"
         "The chi-square has no value: data set 1, point 50 (qz = 0.1): the measured value R = inf "
         "is infinite, so its logarithm and the chi-square are infinite\n"},
        {"missing table", "-bruteforcefit",
         [](CStateHandler& s) {
             s = GridVariables(s);
             s.ocautomatic = 1;
             s.layers[1].layer_db = CString("nothing");
         },
         "Error: You need .db-files and/or .e-files for all layers\n"},
        {"crossed bounds", "-fit", setVariable(90.0, 150.0, 50.0),
         variable0 + "its lower bound 150 lies above its upper bound 50\n"},
        {"start value nan", "-fit", setVariable(kNaN, 50.0, 150.0),
         variable0 + "its start value is nan\n"},
        {"infinite lower bound", "-fit", setVariable(90.0, -kInf, 150.0),
         variable0 + "its lower bound is -inf\n"},
        {"crossed bounds", "-fitmap", setVariable(90.0, 150.0, 50.0),
         variable0 + "its lower bound 150 lies above its upper bound 50\n"},
        {"nan bound and infinite start", "-fitmap", setVariable(kInf, 50.0, kNaN),
         variable0 + "its upper bound is nan, its start value is inf\n"},
    };
    WriteMap(41);
    for (const Refusal& c : cases) {
        SCOPED_TRACE(std::string(c.action) + ": " + c.what);
        CStateHandler state = FitState({thickness});
        c.change(state);
        WriteState("fit.all", state);
        std::filesystem::remove_all(folder / "summary");
        std::filesystem::remove(folder / "test.all");
        // -fit runs until it is stopped: the guard ends a fit that was not refused.
        const ProgramRun run = Run("fit.all " + std::string(c.action), ScaledTimeout(60));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("iteration="), std::string::npos);
        EXPECT_EQ(run.out.find("best error"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("fit variable"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(folder / "fit.all.new"));
        EXPECT_FALSE(std::filesystem::exists(folder / "test.all"));
    }
}

TEST_F(ConsoleFitChecks, FitNamesTheVariablesTheTablesSetAndFitsTheOthers)
{
    // The film's delta starts off its table value 2.2e-5: the tables set it before every step.
    WriteState("fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0),
                                    Variable(FitDelta, 1, 2.6e-5, 1e-5, 5e-5)}));
    const pid_t pid = Start("fit.all -fit");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOutput(pid, "iteration=12: error="));
    kill(pid, SIGTERM);
    WaitForEnd(pid);

    const std::string err = ReadWholeFile(folder / "stderr.txt");
    EXPECT_NE(err.find("fit variable 1 (delta of layer 1) is taken from the optical-constant "
                       "tables at every step and cannot be fitted\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("fit variable 0 ("), std::string::npos) << err;

    const CStateHandler fitted = ReadState("fit.all.new");
    ASSERT_EQ(fitted.fitvariables.Count(), 2);
    EXPECT_EQ(fitted.fitvariables[0].kind, FitThickness);
    EXPECT_NEAR(fitted.fitvariables[0].value, 100.0, 1e-3);
    EXPECT_NEAR(fitted.layers[1].d, 100.0, 1e-3);
    // The variable the tables set holds the layer's value, the table's.
    EXPECT_EQ(fitted.fitvariables[1].kind, FitDelta);
    EXPECT_EQ(fitted.layers[1].delta, kFilm.delta);
    EXPECT_EQ(fitted.fitvariables[1].value, kFilm.delta);
    const std::string out = ReadWholeFile(folder / "stdout.txt");
    EXPECT_NE(out.find("fit variable 1: value = 2.200000e-05, standard deviation = 0.000000e+00"),
              std::string::npos);
}

// A grid whose every point fails in the script ends with the code's text and the interpreter's
// message at the script's own line.
TEST_F(ConsoleFitChecks, BruteForceNamesTheScriptsMessage)
{
    struct Case {
        const char* line2;
        const char* tail;
    };
    const Case cases[] = {
        {"error('grid stop')", "Error: Script Execution\n[string \"line\"]:2: grid stop\n"},
        {"par = = 1",
         "Error: Script Compilation\n[string \"line\"]:2: unexpected symbol near '='\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line2);
        CStateHandler state = GridVariables(FitState({}, 41));
        state.scriptline.Add(CString("local unused = 1"));
        state.scriptline.Add(CString(c.line2));
        WriteState("fit.all", state);
        const ProgramRun run = Run("fit.all -bruteforcefit");
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const std::string tail = std::string("Error: no point of the grid gives a finite "
                                             "chi-square\n") +
                                 c.tail;
        ASSERT_GE(run.err.size(), tail.size()) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail) << run.err;
    }
}

TEST_F(ConsoleFitChecks, BruteForceTakesTheConstantsFromTheTables)
{
    // Grid variable 1 is the film's delta, which the tables set: it is named and kept at the
    // table's value, and the grid over variables 0 and 3 still finds the model (thickness 100 at
    // step 10, substrate roughness 3 at step 6).
    CStateHandler state = GridVariables(FitState({}, 41));
    state.fitvariables[1] = Variable(FitDelta, 1, 2.6e-5, 1e-5, 5e-5);
    state.fitvariables[2] = Variable(FitSigma, 1, 4.0, 0.0, 10.0);
    state.ocautomatic = 1;
    // Hand-entered constants far from the tables': only loaded tables give the model.
    state.layers[1].delta = 1e-6;
    state.layers[1].beta = 1e-8;
    WriteState("fit.all", state);
    const ProgramRun run = Run("fit.all -bruteforcefit");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("fit variable 1 (delta of layer 1) is taken from the optical-constant "
                           "tables at every step and cannot be fitted\n"
                           "-bruteforcefit keeps fit variable 1 fixed at 2.200000e-05\n"),
              std::string::npos)
        << run.err;
    double best = 1.0;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "best error = %lf", &best), 1) << run.out;
    EXPECT_LT(best, 1e-10);
    EXPECT_NE(run.out.find("fit variable 0: value = 1.000000e+02"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("fit variable 1: value = 2.200000e-05"), std::string::npos);
    EXPECT_NE(run.out.find("fit variable 3: value = 3.000000e+00"), std::string::npos);
}

TEST_F(ConsoleFitChecks, MapFitNamesTheVariablesTheTablesSet)
{
    CStateHandler state = FitState(
        {Variable(FitThickness, 1, 95.0, 50.0, 150.0), Variable(FitBeta, 0, 1e-7, 0.0, 1e-6)});
    state.ocautomatic = 1;
    WriteState("fit.all", state);
    WriteMap(41);
    const ProgramRun run = Run("fit.all -fitmap");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("fit variable 1 (beta of layer 0) is taken from the optical-constant "
                           "tables at every step and cannot be fitted\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("fit variable 0 ("), std::string::npos) << run.err;
}

// A fit whose every step fails after a good start says why, once, in the text the calculations
// print. (A fit that cannot start is refused: FitExitTest.)
TEST_F(ConsoleFitChecks, FailingStepsTellTheReasonOnce)
{
    // Once the file "fail" exists, the script that runs before every calculation fails.
    CStateHandler state = FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)});
    state.scriptline.Add(CString("if io.open('fail') then error('stop') end"));
    WriteState("fit.all", state);
    const pid_t pid = Start("fit.all -fit");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOutput(pid, "iteration=1: error="));
    Write("fail", "");
    ASSERT_TRUE(WaitForOutput(pid, "error=inf"));
    const std::string out = ReadWholeFile(folder / "stdout.txt");
    const std::size_t failing = out.find("error=inf");
    int first = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + out.rfind("iteration=", failing), "iteration=%d", &first),
              1);
    ASSERT_TRUE(WaitForOutput(pid, "iteration=" + std::to_string(first + 20) + ": error=inf"));
    kill(pid, SIGTERM);
    WaitForEnd(pid);
    const std::string reason = "Error: Script Execution\n[string \"line\"]:1: stop\n";
    const std::string err = ReadWholeFile(folder / "stderr.txt");
    const std::size_t at = err.find(reason);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(reason, at + 1), std::string::npos) << err;
}

} // namespace
