#include "engine/calc/EngineScriptFunctions.h"
#include "engine/calc/Drivers.h"
#include "engine/calc/Script.h"
#include "tests/calc/ScriptTestSupport.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Runs the lines on a CScript that the test keeps: in mode 1 as the script before calculation,
// in mode 0 as the default script (the script before calculation then stays empty).
struct ScriptWithLines {
    ScriptWithLines(CStateHandler& state, const std::vector<std::string>& lines, int mode = 1)
        : script((SetLines(mode == 1 ? state.scriptline : state.defaultscriptline, lines), &state),
                 mode)
    {
        setup = script.SetupScript(&sink);
        start = script.RunScriptStart();
    }
    static void SetLines(CVector<CString>& target, const std::vector<std::string>& lines)
    {
        target.Clear();
        for (const std::string& line : lines)
            target.Add(CString(line));
    }
    RecordingSink sink;
    CScript script;
    int setup = 0;
    int start = 0;
};

TEST(CalculateReflectivity, FillsTheSolutionOnTheGrid)
{
    CStateHandler state = ScriptTestState();
    // The calculation runs the (empty) script before calculation; this script is the default
    // one, so its reads of the solution are not repeated inside the calculation.
    ScriptWithLines run(
        state,
        {"CalculateReflectivity()", "par[0] = solution_qz[2]", "par[1] = array.size(solution_qz)"},
        0);
    ASSERT_EQ(run.start, 1);
    ASSERT_TRUE(run.sink.lines.empty()) << run.sink.lines.front();
    // Grid j / (N - 1) * qzmax for j = 1..N.
    const CDataSet& solution = run.script.solution;
    ASSERT_EQ(solution.qz.Count(), 3);
    EXPECT_DOUBLE_EQ(solution.qz[0], 0.1);
    EXPECT_DOUBLE_EQ(solution.qz[1], 0.2);
    EXPECT_DOUBLE_EQ(solution.qz[2], 0.3);
    EXPECT_DOUBLE_EQ(state.scriptparameters[0], 0.3);
    EXPECT_EQ(state.scriptparameters[1], -1.0);

    // The same curve from the driver called directly on the same state.
    CStateHandler copy = state;
    copy.scriptline.Clear();
    CDataSet direct;
    direct.qz = solution.qz;
    ASSERT_EQ(ReflectivityDriver<double>(&direct, &copy), 1);
    ASSERT_EQ(solution.R0.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(solution.R0[i], direct.R0[i]) << i;
        EXPECT_GT(solution.R0[i], 0.0);
        EXPECT_LT(solution.R0[i], 1.0);
    }
}

TEST(CalculateReflectivity, WithAnArgumentDoesNothing)
{
    CStateHandler state = ScriptTestState();
    ScriptWithLines run(state, {"CalculateReflectivity(1)"});
    EXPECT_EQ(run.start, 1);
    EXPECT_EQ(run.script.solution.qz.Count(), 0);
}

TEST(CalculateReflectivity, TakesTheActiveDataSetWithItsCorrections)
{
    CStateHandler state = ScriptTestState();
    CDataSet measured;
    measured.qz.Add(0.05);
    measured.qz.Add(0.1);
    measured.Rm.Add(3.0);
    measured.Rm.Add(4.0);
    measured.multiplicator = 2.0;
    measured.translator = 1.0;
    measured.qztranslation = 0.01;
    state.datasets.Add(CDataSet());
    state.datasets.Add(measured);
    state.activedatasetindex = 1;
    state.usemeasurementqz = true;
    ScriptWithLines run(state, {"CalculateReflectivity()"});
    ASSERT_EQ(run.start, 1);
    const CDataSet& solution = run.script.solution;
    ASSERT_EQ(solution.qz.Count(), 2);
    EXPECT_DOUBLE_EQ(solution.qz[0], 0.06);
    EXPECT_DOUBLE_EQ(solution.qz[1], 0.11);
    ASSERT_EQ(solution.Rm.Count(), 2);
    EXPECT_EQ(solution.Rm[0], 8.0); // multiplicator * (value + translator)
    EXPECT_EQ(solution.Rm[1], 10.0);
    EXPECT_EQ(solution.R0.Count(), 2);
    EXPECT_EQ(state.datasets[1], measured);
}

// Each solution array addresses its own curve, and each curve only as far as it holds values:
// eng has one value for two qz points.
TEST(CalculateReflectivity, SolutionArraysAddressTheirCurves)
{
    CStateHandler state = ScriptTestState();
    state.scriptparameters.Add(0.0);
    state.scriptparameters.Add(0.0);
    CDataSet measured;
    measured.qz.Add(0.05);
    measured.qz.Add(0.1);
    measured.Rm.Add(3.0);
    measured.Rm.Add(4.0);
    measured.eng.Add(640.0);
    state.datasets.Add(measured);
    state.activedatasetindex = 0;
    state.usemeasurementqz = true;
    ScriptWithLines run(state,
                        {"CalculateReflectivity()", "par[0] = solution_Rm[1]",
                         "par[1] = solution_energy[0]", "par[2] = solution_R[1]",
                         "par[3] = solution_Rp[1]", "solution_qz[0] = 9",
                         "local x = solution_energy[1]"},
                        0);
    EXPECT_EQ(run.start, 4);
    ASSERT_EQ(run.sink.lines.size(), 1u);
    EXPECT_PRED2(Contains, run.sink.lines[0], "index out of range");
    const CDataSet& solution = run.script.solution;
    ASSERT_EQ(solution.R0.Count(), 2);
    ASSERT_EQ(solution.Rp.Count(), 2);
    EXPECT_EQ(state.scriptparameters[0], 4.0);
    EXPECT_EQ(state.scriptparameters[1], 640.0);
    EXPECT_EQ(state.scriptparameters[2], solution.R0[1]);
    EXPECT_EQ(state.scriptparameters[3], solution.Rp[1]);
    EXPECT_EQ(solution.qz[0], 9.0);
    EXPECT_EQ(state.datasets[0].qz[0], 0.05);
}

struct RefusedCase {
    bool usemeasurementqz;
    int activedatasetindex;
    int numberofpoints;
    const char* message;
};

class CalculateReflectivityRefuses : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(CalculateReflectivityRefuses, WithALuaError)
{
    const RefusedCase c = GetParam();
    CStateHandler state = ScriptTestState();
    state.datasets.Add(CDataSet());
    state.usemeasurementqz = c.usemeasurementqz;
    state.activedatasetindex = c.activedatasetindex;
    state.numberofpoints = c.numberofpoints;
    ScriptWithLines run(state, {"CalculateReflectivity()", "par[0] = 1"});
    EXPECT_EQ(run.start, 4);
    EXPECT_EQ(state.scriptparameters[0], 0.0); // the script stopped at the call
    ASSERT_EQ(run.sink.lines.size(), 1u);
    EXPECT_PRED2(Contains, run.sink.lines[0], c.message);
    EXPECT_EQ(run.script.solution.qz.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CalculateReflectivityRefuses,
    ::testing::Values(RefusedCase{false, 0, 1, "numberofpoints must be at least 2"},
                      RefusedCase{false, 0, 0, "numberofpoints must be at least 2"},
                      RefusedCase{false, 0, -5, "numberofpoints must be at least 2"},
                      RefusedCase{true, 1, 200, "activedatasetindex names no data set"},
                      RefusedCase{true, -1, 200, "activedatasetindex names no data set"}),
    [](const auto& info) {
        const RefusedCase& c = info.param;
        return CaseName(std::string(c.usemeasurementqz ? "MeasuredQz" : "ComputedQz") +
                        " DataSet " + std::to_string(c.activedatasetindex) + " Points " +
                        std::to_string(c.numberofpoints));
    });

TEST(CalculateReflectivity, FromTheScriptBeforeCalculationEndsAfterOneNesting)
{
    CStateHandler state = ScriptTestState();
    ScriptWithLines::SetLines(state.scriptline, {"par[0] = par[0] + 1", "CalculateReflectivity()"});
    CDataSet set;
    set.qz.Add(0.05);
    set.qz.Add(0.1);
    EXPECT_EQ(ReflectivityDriver<double>(&set, &state), 1);
    // The driver's run, the set-up run of CalculateReflectivity and the run inside its driver;
    // the nested calls of CalculateReflectivity return at once.
    EXPECT_EQ(state.scriptparameters[0], 3.0);

    // Afterwards the thread calculates for scripts again.
    CStateHandler other = ScriptTestState();
    ScriptWithLines run(other, {"CalculateReflectivity()"});
    EXPECT_EQ(run.start, 1);
    EXPECT_EQ(run.script.solution.qz.Count(), 3);
}

TEST(ReflectivityDriverScript, FailuresBecomeResultCodes)
{
    struct Case {
        const char* line;
        int result;
    };
    for (const Case c : {Case{"thickness[1] = ", 3}, Case{"error('in Start')", 4},
                         Case{"local x = delta[99]", 4}, Case{"thickness[1] = 20", 1}}) {
        CStateHandler state = ScriptTestState();
        ScriptWithLines::SetLines(state.scriptline, {c.line});
        CDataSet set;
        set.qz.Add(0.05);
        EXPECT_EQ(ReflectivityDriver<double>(&set, &state), c.result) << c.line;
    }
}

} // namespace
