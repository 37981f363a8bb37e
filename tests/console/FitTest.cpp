#include "engine/model/FitVariable.h"
#include "engine/model/StateFile.h"
#include "engine/model/StateHandler.h"
#include "tests/console/FitTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{

TEST_F(ConsoleFit, FitRecoversTheThicknessAndSavesEveryState)
{
    WriteState("fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)}));
    CStateHandler other = FilmState(42.0);
    other.fitvariables.Add(Variable(FitSigma, 0, 1.0, 0.0, 5.0));
    WriteState("other.all", other);

    // -fit runs until it is stopped: here by SIGTERM once the eleventh iteration (the second save)
    // is out, however long the iterations take.
    const pid_t pid = Start("fit.all other.all -fit");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOutput(pid, "iteration=10: error=")) << ReadWholeFile(folder / "stderr.txt");
    kill(pid, SIGTERM);
    const int status = WaitForEnd(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ProgramRun run;
    run.out = ReadWholeFile(folder / "stdout.txt");
    const std::string header = "size datasets = 2\n"
                               "activedatasetindex = 0\n"
                               "title[0] = Empty\n"
                               "title[1] = measured\n"
                               "size fitvariables = 1\n"
                               "0: 0\n";
    ASSERT_EQ(run.out.substr(0, header.size()), header);

    const auto iterations = IterationLines(run.out);
    ASSERT_GE(iterations.size(), 11u);
    bool converged = false;
    for (int j = 0; j < 10; ++j) {
        EXPECT_EQ(iterations[std::size_t(j)].first, j);
        converged = converged || iterations[std::size_t(j)].second < 1e-10;
    }
    EXPECT_TRUE(converged) << run.out.substr(0, 600);

    // Saved at iteration 0 already, then every tenth; the fitted variable is printed with them.
    EXPECT_NE(run.out.find("iteration=0: error="), std::string::npos);
    const std::size_t first =
        run.out.find(" Saving state fit.all.new\n Saving state other.all.new\n"
                     "fit variable 0: value = ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, run.out.find("iteration=1: error="));
    EXPECT_NE(run.out.find("iteration=10: error=", first), std::string::npos);

    const CStateHandler fitted = ReadState("fit.all.new");
    EXPECT_NEAR(fitted.layers[1].d, 100.0, 1e-3);
    EXPECT_NEAR(fitted.fitvariables[0].value, 100.0, 1e-3);
    EXPECT_EQ(fitted.ocautomatic, 1);
    EXPECT_EQ(fitted.fitalgorithm, 1);
    ASSERT_EQ(fitted.datasets.Count(), 2);
    EXPECT_EQ(fitted.datasets[1].active, 1);
    // Every other state is written as it was read.
    EXPECT_TRUE(ReadState("other.all.new") == ReadState("other.all"));
}

TEST_F(ConsoleFit, BruteForceFindsTheGridPointOfTheModel)
{
    // Grid steps of 5 Angstrom in thickness and 0.5 in the roughnesses hit the model exactly:
    // thickness 100 is step 10, film roughness 4 step 8, substrate roughness 3 step 6.
    WriteState("fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0),
                                    Variable(FitSigma, 1, 1.0, 0.0, 10.0),
                                    Variable(FitSigma, 2, 0.0, 0.0, 0.0),
                                    Variable(FitSigma, 0, 1.0, 0.0, 10.0)},
                                   41));
    CStateHandler active = ReadState("fit.all");
    active.datasets[1].active = 1;
    WriteState("fit.all", active);
    const ProgramRun run = Run("fit.all -bruteforcefit");
    EXPECT_EQ(run.exitCode, 0);

    std::istringstream err(run.err);
    std::string line;
    int progress = 0;
    std::vector<double> errors;
    bool counted = false;
    while (std::getline(err, line)) {
        double e;
        if (line == "number of fit parameters = 4")
            counted = true;
        else if (std::sscanf(line.c_str(), "current error %lf", &e) == 1)
            errors.push_back(e);
        else if (line == std::to_string(progress))
            ++progress;
    }
    EXPECT_TRUE(counted);
    EXPECT_EQ(progress, 21);
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors.front(), 1e99);
    for (std::size_t i = 1; i < errors.size(); ++i)
        EXPECT_LT(errors[i], errors[i - 1]);
    EXPECT_LT(errors.back(), 1e-10);

    // The best values are printed; the state file is not touched.
    EXPECT_NE(run.out.find("fit variable 0: value = 1.000000e+02"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("fit variable 1: value = 4.000000e+00"), std::string::npos);
    EXPECT_NE(run.out.find("fit variable 3: value = 3.000000e+00"), std::string::npos);
    EXPECT_TRUE(ReadState("fit.all") == active);
}

// A grid over the measurement multiplicator whose lowest values leave no measured value with a
// logarithm: such a point is not the best, however well nothing compares. The thickness grid
// (50 to 149 in steps of 4.95) misses the model's 100, so the best error is small but not 0, and
// the best multiplicator lies near the data's 1.
TEST_F(ConsoleFit, BruteForceSkipsMultiplicatorsThatLeaveNothingComparable)
{
    for (const double lower : {0.0, -1.0}) {
        SCOPED_TRACE(lower);
        const double upper = lower == 0.0 ? 10.0 : 2.0;
        CStateHandler state = FitState(
            {Variable(FitThickness, 1, 90.0, 50.0, 149.0), Variable(FitSigma, 1, 4.0, 4.0, 4.0),
             Variable(FitSigma, 2, 0.0, 0.0, 0.0), Variable(FitMeasMult, 0, 1.0, lower, upper)},
            41);
        state.datasets[1].active = 1;
        WriteState("fit.all", state);
        const ProgramRun run = Run("fit.all -bruteforcefit");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        double best = 0.0;
        const std::size_t at = run.out.find("best error = ");
        ASSERT_NE(at, std::string::npos) << run.out;
        ASSERT_EQ(std::sscanf(run.out.c_str() + at, "best error = %lf", &best), 1) << run.out;
        EXPECT_GT(best, 1e-8) << run.out;
        EXPECT_LT(best, 1e-2) << run.out;
        double multiplicator = 0.0;
        const std::size_t variable3 = run.out.find("fit variable 3: value = ");
        ASSERT_NE(variable3, std::string::npos) << run.out;
        ASSERT_EQ(
            std::sscanf(run.out.c_str() + variable3, "fit variable 3: value = %lf", &multiplicator),
            1);
        EXPECT_NEAR(multiplicator, 1.0, 0.2) << run.out;
    }
}

TEST_F(ConsoleFit, BruteForceNeedsFourVariables)
{
    WriteState("fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)}));
    const ProgramRun run = Run("fit.all -bruteforcefit");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.find("current error"), std::string::npos);
    EXPECT_NE(run.err.find("Error: -bruteforcefit needs at least 4 fit variables"),
              std::string::npos);
}

TEST_F(ConsoleFit, MissingTablesEndTheFit)
{
    CStateHandler state = FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)});
    state.layers[1].layer_db = CString("nothing");
    WriteState("fit.all", state);
    const ProgramRun run = Run("fit.all -fit", ScaledTimeout(20));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Error: You need .db-files and/or .e-files for all layers\n"),
              std::string::npos);
    EXPECT_EQ(run.out.find("iteration="), std::string::npos);
}

} // namespace
