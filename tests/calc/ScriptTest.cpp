#include "engine/calc/Script.h"
#include "engine/calc/EngineScriptFunctions.h"
#include "engine/calc/LuaArray.h"
#include "tests/calc/ScriptTestSupport.h"
#include "tests/support/CaseNames.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace
{

TEST(ScriptDeclarations, ThreeLayersTwoGaussFunctions)
{
    CStateHandler state = ScriptTestState();
    state.scriptparameters.Clear();
    const std::string text = ArrayDeclarationText(state);
    EXPECT_PRED2(StartsWith, text, "delta = array.new(2, 0);\nbeta = array.new(2, 1);\n");
    EXPECT_PRED2(Contains, text, "\nsolution_qz = array.new(-1, 6);\n");
    EXPECT_PRED2(Contains, text, "\nsolution_energy = array.new(-1, 10);\n");
    EXPECT_PRED2(Contains, text, "\ngauss_z = array.new(1, 14);\n");
    EXPECT_PRED2(Contains, text, "\nezz_r = array.new(2, 23);\nexx_i = array.new(2, 25);\n");
    EXPECT_PRED2(Contains, text, "\npar = array.new(-1, 34);\nf1 = array.new(0, 35);\n");
    EXPECT_PRED2(EndsWith, text, "\nf2 = array.new(0, 36);\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 36);
    EXPECT_EQ(text.find(", 24);"), std::string::npos);
}

// Every line, in order: names, kinds and the bound each list gives (3 layers, 2 gauss functions,
// 4 script parameters, no element system).
TEST(ScriptDeclarations, WholeText)
{
    CStateHandler state = ScriptTestState();
    state.scriptparameters.Add(0.0);
    state.scriptparameters.Add(0.0);
    state.elementsystems.Clear();
    EXPECT_EQ(ArrayDeclarationText(state), "delta = array.new(2, 0);\n"
                                           "beta = array.new(2, 1);\n"
                                           "sigma = array.new(2, 2);\n"
                                           "thickness = array.new(2, 3);\n"
                                           "deltam = array.new(2, 4);\n"
                                           "betam = array.new(2, 5);\n"
                                           "solution_qz = array.new(-1, 6);\n"
                                           "solution_R = array.new(-1, 7);\n"
                                           "solution_Rp = array.new(-1, 8);\n"
                                           "solution_Rm = array.new(-1, 9);\n"
                                           "solution_energy = array.new(-1, 10);\n"
                                           "gauss_delta = array.new(1, 11);\n"
                                           "gauss_beta = array.new(1, 12);\n"
                                           "gauss_variance = array.new(1, 13);\n"
                                           "gauss_z = array.new(1, 14);\n"
                                           "exx_r = array.new(2, 15);\n"
                                           "exy_r = array.new(2, 16);\n"
                                           "exz_r = array.new(2, 17);\n"
                                           "eyx_r = array.new(2, 18);\n"
                                           "eyy_r = array.new(2, 19);\n"
                                           "eyz_r = array.new(2, 20);\n"
                                           "ezx_r = array.new(2, 21);\n"
                                           "ezy_r = array.new(2, 22);\n"
                                           "ezz_r = array.new(2, 23);\n"
                                           "exx_i = array.new(2, 25);\n"
                                           "exy_i = array.new(2, 26);\n"
                                           "exz_i = array.new(2, 27);\n"
                                           "eyx_i = array.new(2, 28);\n"
                                           "eyy_i = array.new(2, 29);\n"
                                           "eyz_i = array.new(2, 30);\n"
                                           "ezx_i = array.new(2, 31);\n"
                                           "ezy_i = array.new(2, 32);\n"
                                           "ezz_i = array.new(2, 33);\n"
                                           "par = array.new(3, 34);\n"
                                           "f1 = array.new(-1, 35);\n"
                                           "f2 = array.new(-1, 36);\n");
}

// Each script line writes through one array; the check reads the state afterwards.
struct WriteCase {
    const char* line;
    bool (*check)(const CStateHandler&);
};

const WriteCase kWriteCases[] = {
    {"thickness[1] = 55", [](const CStateHandler& s) { return s.layers[1].d == 55.0; }},
    {"delta[2] = 2 * delta[0]", [](const CStateHandler& s) { return s.layers[2].delta == 4e-5; }},
    {"sigma[0] = 3; beta[0] = 4; deltam[0] = 5; betam[0] = 6",
     [](const CStateHandler& s) {
         const Schicht<double>& l = s.layers[0];
         return l.sigma == 3.0 && l.beta == 4.0 && l.ddelta == 5.0 && l.dbeta == 6.0;
     }},
    {"par[0] = 7", [](const CStateHandler& s) { return s.scriptparameters[0] == 7.0; }},
    {"gauss_delta[1] = 1; gauss_beta[1] = 2; gauss_variance[1] = 3; gauss_z[1] = 4",
     [](const CStateHandler& s) {
         const CGaussFunc& g = s.gaussfunctions[1];
         return g.delta == 1.0 && g.beta == 2.0 && g.variance == 3.0 && g.z == 4.0;
     }},
    {"f1[0] = 8; f2[0] = 9",
     [](const CStateHandler& s) {
         return s.elementsystems[0].el_f1 == 8.0 && s.elementsystems[0].el_f2 == 9.0;
     }},
    {"exx_r[0] = 2",
     [](const CStateHandler& s) {
         return s.layers[0].usetensor == 1 && s.layers[0].tensor.e[0][0] == Complex(2.0, 0.0) &&
                s.layers[1].usetensor == 0;
     }},
    {"ezy_i[2] = -3; eyz_r[2] = 0.5",
     [](const CStateHandler& s) {
         return s.layers[2].usetensor == 1 && s.layers[2].tensor.e[2][1] == Complex(0.0, -3.0) &&
                s.layers[2].tensor.e[1][2] == Complex(0.5, 0.0);
     }},
    // Each of the 18 tensor arrays addresses its own element: (row, column) row by row over
    // x, y, z, real parts 1..9, imaginary parts 11..19.
    {"exx_r[1] = 1; exy_r[1] = 2; exz_r[1] = 3; eyx_r[1] = 4; eyy_r[1] = 5; eyz_r[1] = 6; "
     "ezx_r[1] = 7; ezy_r[1] = 8; ezz_r[1] = 9; exx_i[1] = 11; exy_i[1] = 12; exz_i[1] = 13; "
     "eyx_i[1] = 14; eyy_i[1] = 15; eyz_i[1] = 16; ezx_i[1] = 17; ezy_i[1] = 18; ezz_i[1] = 19",
     [](const CStateHandler& s) {
         for (int k = 0; k < 9; ++k)
             if (s.layers[1].tensor.e[k / 3][k % 3] != Complex(k + 1, k + 11))
                 return false;
         return s.layers[1].usetensor == 1 && s.layers[1].tensor.e[3][3] == Complex(0.0, 0.0);
     }},
    // Reading alone switches the layer to its tensor.
    {"local x = exy_i[1]",
     [](const CStateHandler& s) {
         return s.layers[1].usetensor == 1 && s.layers[0].usetensor == 0 &&
                s.layers[2].usetensor == 0;
     }},
    {"array.set(thickness, 2, 12); par[1] = array.get(thickness, 2) + 1",
     [](const CStateHandler& s) { return s.layers[2].d == 12.0 && s.scriptparameters[1] == 13.0; }},
    {"par[0] = array.size(delta); par[1] = array.size(solution_qz)",
     [](const CStateHandler& s) {
         return s.scriptparameters[0] == 2.0 && s.scriptparameters[1] == -1.0;
     }},
    // Host functions reached from a coroutine find their script too.
    {"coroutine.wrap(function() thickness[0] = 77 end)()",
     [](const CStateHandler& s) { return s.layers[0].d == 77.0; }},
    // The engine's output and stand-in functions accept anything and change nothing.
    {"print('a', {}, nil); write(1, 2); CalculateDicReflectivity(1); CalculateEnergyscan(); "
     "ShowMatrixEigenvalues(); ShowEScanEigenvalues(3); par[0] = GetError(1) + 5",
     [](const CStateHandler& s) { return s.scriptparameters[0] == 5.0; }},
};

class ScriptWrites : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P(ScriptWrites, ReachTheState)
{
    CStateHandler state = ScriptTestState();
    RecordingSink sink;
    const ScriptRun run = RunScriptLines(state, {GetParam().line}, &sink);
    EXPECT_EQ(run.setup, 1);
    EXPECT_EQ(run.start, 1);
    EXPECT_TRUE(sink.lines.empty()) << sink.lines.front();
    EXPECT_TRUE(GetParam().check(state)) << GetParam().line;
}

// Named by the line's first statement: the tensor rows' lines are too long to name a case.
INSTANTIATE_TEST_SUITE_P(AllKinds, ScriptWrites, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) {
                             const std::string_view line = info.param.line;
                             return CaseName(line.substr(0, line.find(';')));
                         });

class ScriptBadIndex : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ScriptBadIndex, RaisesIndexOutOfRange)
{
    CStateHandler state = ScriptTestState();
    const CStateHandler before = state;
    RecordingSink sink;
    const ScriptRun run = RunScriptLines(state, {GetParam()}, &sink);
    EXPECT_EQ(run.setup, 1);
    EXPECT_EQ(run.start, 4);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_PRED2(StartsWith, sink.lines[0], "Error: [string \"line\"]:1: bad argument #2");
    EXPECT_PRED2(Contains, sink.lines[0], "index out of range");
    EXPECT_EQ(state.layers, before.layers);
}

INSTANTIATE_TEST_SUITE_P(
    BadIndices, ScriptBadIndex,
    ::testing::Values("local x = delta[3]", "delta[-1] = 1", "local x = exx_r[3]",
                      "local x = gauss_z[2]", "par[2] = 1", "local x = f2[1]",
                      // no CalculateReflectivity yet: the solution is empty
                      "local x = solution_qz[0]", "solution_R[0] = 1",
                      // kind 24 and kinds outside 0..36 have no target
                      "local x = array.new(5, 24)[0]", "local x = array.new(5, 40)[1]",
                      "local x = array.new(5, -3)[1]",
                      // a bound beyond the list does not open the list
                      "local x = array.new(10, 3)[3]", "array.set(array.new(10, 34), 5, 1)"),
    [](const auto& info) { return CaseName(info.param); });

TEST(ScriptArrays, BoundsFollowTheListsAsTheyAreNow)
{
    CStateHandler state = ScriptTestState();
    state.scriptline.Add(CString("delta[2] = 1"));
    RecordingSink sink;
    CScript script(&state, 1);
    ASSERT_EQ(script.SetupScript(&sink), 1);
    // The arrays were declared for 3 layers and 2 parameters; the lists shrink before Start.
    state.layers.Delete(2);
    state.layers.SetSize(2, state.layers[0]); // exact capacity: index 2 lies outside the buffer
    EXPECT_EQ(script.RunScriptStart(), 4);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_PRED2(Contains, sink.lines[0], "index out of range");
}

TEST(ScriptArrays, WrongArgumentsRaiseInterpreterErrors)
{
    for (const char* line : {"local x = array.get({}, 0)", "local x = delta['a']",
                             "delta[0] = 'text'", "local x = array.size(5)"}) {
        CStateHandler state = ScriptTestState();
        RecordingSink sink;
        const ScriptRun run = RunScriptLines(state, {line}, &sink);
        EXPECT_EQ(run.start, 4) << line;
        ASSERT_EQ(sink.lines.size(), 1u) << line;
        EXPECT_PRED2(Contains, sink.lines[0], "bad argument") << line;
    }
}

TEST(ScriptSettings, EnergySetsTheWavelength)
{
    CStateHandler state = ScriptTestState();
    const ScriptRun run = RunScriptLines(state, {"energy = 500"}, nullptr);
    EXPECT_EQ(run.start, 1);
    EXPECT_DOUBLE_EQ(state.lambda, 24.796652);
}

TEST(ScriptSettings, AllFourSettingsAreReadBack)
{
    CStateHandler state = ScriptTestState();
    const ScriptRun run = RunScriptLines(state,
                                         {"epsilon = 0.25", "resolution = resolution + 0.01",
                                          "energyscan_qz = '0.3'", "par[0] = energy"},
                                         nullptr);
    EXPECT_EQ(run.start, 1);
    EXPECT_DOUBLE_EQ(state.scriptparameters[0], 700.0);
    EXPECT_DOUBLE_EQ(state.lambda, 12398.326 / 700.0);
    EXPECT_EQ(state.epsilon, 0.25);
    EXPECT_DOUBLE_EQ(state.resolution, 0.011);
    EXPECT_EQ(state.engscanqz, 0.3);
}

TEST(ScriptSettings, EmptyScriptPassesTheSettingsThrough)
{
    CStateHandler state = ScriptTestState();
    const CStateHandler before = state;
    CScript script(&state, 1);
    ASSERT_EQ(script.SetupScript(), 1);
    EXPECT_EQ(script.RunScriptStart(), 1);
    EXPECT_DOUBLE_EQ(state.lambda, before.lambda);
    state.lambda = before.lambda;
    EXPECT_EQ(state, before);
}

// A setting the script leaves as no number fails the run and keeps the state's value; each line
// reaches the sink once, and the run's message holds them all.
TEST(ScriptSettings, NonNumbersFailTheRunAndKeepTheStatesValues)
{
    CStateHandler state = ScriptTestState();
    state.epsilon = 5e-5;
    state.engscanqz = 0.1;
    const CStateHandler before = state;
    RecordingSink sink;
    const ScriptRun run = RunScriptLines(
        state, {"energy = 'abc'", "epsilon = {}", "resolution = nil", "energyscan_qz = true"},
        &sink);
    EXPECT_EQ(run.start, 4);
    EXPECT_TRUE(run.settingsUnreadable);
    EXPECT_EQ(state.lambda, before.lambda);
    EXPECT_EQ(state.epsilon, before.epsilon);
    EXPECT_EQ(state.resolution, before.resolution);
    EXPECT_EQ(state.engscanqz, before.engscanqz);
    const std::vector<std::string> lines{
        "Error: variable energy cannot be read",
        "Error: variable epsilon cannot be read",
        "Error: variable resolution cannot be read",
        "Error: variable energy scan qz cannot be read",
    };
    EXPECT_EQ(sink.lines, lines);
    EXPECT_EQ(run.message, lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3]);
}

// One unreadable setting: the readable ones are taken, the unreadable one keeps its value. A
// string that converts is a number.
TEST(ScriptSettings, OnlyTheUnreadableSettingKeepsItsValue)
{
    CStateHandler state = ScriptTestState();
    const double lambda = state.lambda;
    const ScriptRun run = RunScriptLines(
        state, {"epsilon = '0.25'", "resolution = '0.02x'", "energy = 800"}, nullptr);
    EXPECT_EQ(run.start, 4);
    EXPECT_EQ(run.message, "Error: variable resolution cannot be read");
    EXPECT_EQ(state.epsilon, 0.25);
    EXPECT_EQ(state.resolution, 0.001);
    EXPECT_NE(state.lambda, lambda);
    EXPECT_DOUBLE_EQ(state.lambda, 12398.326 / 800.0);
}

// An energy of 0, below 0 or not finite would make lambda infinite or negative: it is refused
// like a non-number.
TEST(ScriptSettings, UnusableEnergyKeepsTheWavelength)
{
    for (const char* line : {"energy = 0", "energy = -5", "energy = 1/0", "energy = 0/0"}) {
        CStateHandler state = ScriptTestState();
        const double lambda = state.lambda;
        RecordingSink sink;
        const ScriptRun run = RunScriptLines(state, {line}, &sink);
        EXPECT_EQ(run.start, 4) << line;
        EXPECT_EQ(run.message, "Error: variable energy cannot be read") << line;
        EXPECT_EQ(state.lambda, lambda) << line;
        EXPECT_EQ(sink.lines, std::vector<std::string>{"Error: variable energy cannot be read"})
            << line;
    }
}

// An epsilon that is not finite is no threshold for the tensor classes: refused like a
// non-number, the state's value kept. Every finite value, also 0 and below, is a threshold.
TEST(ScriptSettings, AnEpsilonThatIsNotFiniteIsRefused)
{
    struct Case {
        const char* line;
        bool refused;
        double epsilon; // left in the state
    };
    const Case cases[] = {
        {"epsilon = 0/0", true, 5e-5},   {"epsilon = 1/0", true, 5e-5},
        {"epsilon = -1/0", true, 5e-5},  {"epsilon = '-inf'", true, 5e-5},
        {"epsilon = -1", false, -1.0},   {"epsilon = 0", false, 0.0},
        {"epsilon = 1e-6", false, 1e-6}, {"epsilon = 1e-3", false, 1e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CStateHandler state = ScriptTestState();
        state.epsilon = 5e-5;
        RecordingSink sink;
        const ScriptRun run = RunScriptLines(state, {c.line}, &sink);
        EXPECT_EQ(state.epsilon, c.epsilon);
        if (c.refused) {
            EXPECT_EQ(run.start, 4);
            EXPECT_TRUE(run.settingsUnreadable);
            EXPECT_EQ(run.message, "Error: variable epsilon cannot be read");
            EXPECT_EQ(sink.lines,
                      std::vector<std::string>{"Error: variable epsilon cannot be read"});
        } else {
            EXPECT_EQ(run.start, 1);
            EXPECT_EQ(run.message, "");
        }
    }
}

// A state whose own wavelength gives no energy gets that energy back from a script that leaves
// it alone: the run passes and the wavelength stays, though the energy is still listed as
// unread. The script that sets it anew fails.
TEST(ScriptSettings, AnUnusableEnergyOfTheStateItselfPassesThrough)
{
    for (const double lambda : {-1.0, 0.0}) {
        SCOPED_TRACE(lambda);
        CStateHandler state = ScriptTestState();
        state.lambda = lambda;
        state.scriptline.Add(CString("par[0] = 1"));
        CScript script(&state, 1);
        ASSERT_EQ(script.SetupScript(), 1);
        EXPECT_EQ(script.RunScriptStart(), 1);
        EXPECT_EQ(state.lambda, lambda);
        EXPECT_EQ(state.scriptparameters[0], 1.0);
        EXPECT_FALSE(script.SettingsUnreadable());
        EXPECT_EQ(script.UnreadSettings(),
                  std::vector<std::string>{"Error: variable energy cannot be read"});

        const ScriptRun set = RunScriptLines(state, {"energy = 0/0"}, nullptr);
        EXPECT_EQ(set.start, 4);
        EXPECT_EQ(set.message, "Error: variable energy cannot be read");
        EXPECT_EQ(state.lambda, lambda);
    }
}

// Start's own error names the run; the unreadable setting still keeps its value.
TEST(ScriptSettings, StartsOwnErrorComesBeforeAnUnreadableSetting)
{
    CStateHandler state = ScriptTestState();
    const ScriptRun run = RunScriptLines(state, {"resolution = nil", "error('stop')"}, nullptr);
    EXPECT_EQ(run.start, 4);
    EXPECT_FALSE(run.settingsUnreadable);
    EXPECT_EQ(run.message, "[string \"line\"]:2: stop");
    EXPECT_EQ(state.resolution, 0.001);
}

// Under a process locale with a decimal comma the script still writes and reads numbers with a
// decimal point, and a setting left as the string "0.3" still reads as 0.3.
class ScriptUnderCommaLocale : public CommaDecimalLocaleTest
{
};

TEST_F(ScriptUnderCommaLocale, NumbersUseTheDecimalPoint)
{
    CStateHandler state = ScriptTestState();
    RecordingSink sink;
    const ScriptRun run = RunScriptLines(state,
                                         {"par[0] = tonumber('0.5')",
                                          "par[1] = (tostring(1.25) == '1.25') and 1 or 0",
                                          "energyscan_qz = '0.3'", "epsilon = '1e-3'"},
                                         &sink);
    EXPECT_EQ(run.start, 1);
    EXPECT_TRUE(sink.lines.empty()) << sink.lines.front();
    EXPECT_EQ(state.scriptparameters[0], 0.5);
    EXPECT_EQ(state.scriptparameters[1], 1.0);
    EXPECT_EQ(state.engscanqz, 0.3);
    EXPECT_EQ(state.epsilon, 1e-3);
    // The thread's own locale is back once the hook returns.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}

TEST(ScriptErrors, SyntaxErrorFailsTheSetUp)
{
    CStateHandler state = ScriptTestState();
    RecordingSink sink;
    const ScriptRun run = RunScriptLines(state, {"thickness[0] = = 3"}, &sink);
    EXPECT_EQ(run.setup, 3);
    EXPECT_EQ(run.start, 4); // Start was never defined
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_PRED2(StartsWith, sink.lines[0], "Error: [string \"line\"]:1:");
    EXPECT_PRED2(Contains, sink.lines[1], "Start");
}

TEST(ScriptErrors, ErrorInStartStillReadsTheSettingsBack)
{
    CStateHandler state = ScriptTestState();
    RecordingSink sink;
    const ScriptRun run = RunScriptLines(state, {"energy = 500", "error('boom')"}, &sink);
    EXPECT_EQ(run.setup, 1);
    EXPECT_EQ(run.start, 4);
    EXPECT_DOUBLE_EQ(state.lambda, 24.796652);
    EXPECT_EQ(sink.lines, std::vector<std::string>{"Error: [string \"line\"]:2: boom"});
}

TEST(ScriptErrors, UnreadableSettingsAreReportedBeforeTheErrorOfStart)
{
    CStateHandler state = ScriptTestState();
    RecordingSink sink;
    const ScriptRun run = RunScriptLines(state, {"epsilon = 'x'", "error('boom')"}, &sink);
    EXPECT_EQ(run.start, 4);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"Error: variable epsilon cannot be read",
                                                    "Error: [string \"line\"]:2: boom"}));
}

TEST(ScriptErrors, GlobalsGuardedByTheScriptDoNotEndTheProcess)
{
    // Reading "energy" back calls the script's __index, which raises an error outside Start.
    CStateHandler state = ScriptTestState();
    const double lambda = state.lambda;
    RecordingSink sink;
    const ScriptRun run = RunScriptLines(
        state,
        {"energy = nil", "setmetatable(_G, {__index = function(t, k) error('no ' .. k) end})"},
        &sink);
    EXPECT_EQ(run.start, 4);
    EXPECT_EQ(state.lambda, lambda);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_PRED2(Contains, sink.lines[0], "no energy");
}

TEST(ScriptErrors, GlobalsTheScriptFrozeDoNotEndTheProcess)
{
    // The second run publishes "energy" into a _G whose __newindex raises an error.
    CStateHandler state = ScriptTestState();
    state.scriptline.Add(CString("energy = nil"));
    state.scriptline.Add(
        CString("setmetatable(_G, {__newindex = function(t, k) error('frozen ' .. k) end})"));
    RecordingSink sink;
    CScript script(&state, 1);
    ASSERT_EQ(script.SetupScript(&sink), 1);
    // The first run leaves the energy unreadable, which fails it.
    EXPECT_EQ(script.RunScriptStart(), 4);
    EXPECT_EQ(script.ErrorMessage(), "Error: variable energy cannot be read");
    EXPECT_EQ(script.RunScriptStart(), 4);
    ASSERT_FALSE(sink.lines.empty());
    EXPECT_PRED2(Contains, sink.lines.back(), "frozen energy");
}

// What differs, one line each, from what a script that calls os.exit must give: Start ends as a
// script failure (4) with the one message that names os.exit, and stays ended, since a scan that
// went on would run the script again. Empty when all is as it must be.
std::string OsExitProblems(const std::vector<std::string>& lines)
{
    CStateHandler state = ScriptTestState();
    RecordingSink sink;
    state.scriptline.Clear();
    for (const std::string& line : lines)
        state.scriptline.Add(CString(line));
    CScript script(&state, 1);
    const int setup = script.SetupScript(&sink);
    if (setup != 1)
        return "SetupScript returned " + std::to_string(setup) + "\n";
    std::string problems;
    const int first = script.RunScriptStart();
    if (first != 4)
        problems += "the first Start returned " + std::to_string(first) + "\n";
    if (!script.ScriptCalledExit())
        problems += "ScriptCalledExit is false\n";
    if (sink.lines != std::vector<std::string>{"Error: the script called os.exit"}) {
        problems += "the messages were:";
        for (const std::string& line : sink.lines)
            problems += " [" + line + "]";
        problems += "\n";
    }
    const int second = script.RunScriptStart();
    if (second != 4)
        problems += "the second Start returned " + std::to_string(second) + "\n";
    return problems;
}

// os.exit would end the whole process from inside a calculation (and the other threads of a
// parallel scan would run into data that exit() frees): it ends Start as an error instead, also
// when the script catches that error or calls it from a coroutine. Each script runs in a child
// process, so that a script that does end the process fails its own case and the other cases and
// tests still run; the child's last line tells that it got past the script, since os.exit() alone
// would end it with status 0 too.
TEST(ScriptErrorsDeathTest, OsExitEndsStartInsteadOfTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::vector<std::string>> scripts = {
        {"os.exit(3)"},
        {"os.exit()"},
        {"energy = 500", "os.exit(true)"},
        {"local quit = os.exit", "quit(3)"},
        {"local ok, message = pcall(os.exit, 3)", "thickness[1] = 42"},
        {"coroutine.wrap(function() os.exit(3) end)()"},
    };
    for (const std::vector<std::string>& lines : scripts) {
        EXPECT_EXIT(
            {
                const std::string problems = OsExitProblems(lines);
                std::fputs(problems.c_str(), stderr);
                std::fputs("the process outlived the script\n", stderr);
                std::exit(problems.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "the process outlived the script")
            << lines.back();
    }
}

TEST(ScriptErrors, TheOtherLibraryFunctionsStay)
{
    CStateHandler state = ScriptTestState();
    RecordingSink sink;
    const ScriptRun run = RunScriptLines(
        state,
        {"assert(type(os.time()) == 'number' and type(os.clock()) == 'number')",
         "assert(os.getenv ~= nil and io.write ~= nil and string.format('%d', 7) == '7')",
         "assert(math.floor(2.5) == 2 and table.concat({1, 2}, ',') == '1,2')",
         "par[0] = tonumber(os.date('%Y')) and 1 or 0"},
        &sink);
    EXPECT_EQ(run.start, 1);
    EXPECT_TRUE(sink.lines.empty()) << sink.lines.front();
    EXPECT_EQ(state.scriptparameters[0], 1.0);
}

TEST(ScriptErrors, NoSinkNoOutput)
{
    // Without a debug sink the error lines go nowhere: not to the console either.
    CStateHandler state = ScriptTestState();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const ScriptRun failing = RunScriptLines(state, {"error('quiet')"}, nullptr);
    const ScriptRun broken = RunScriptLines(state, {"x = = 1"}, nullptr);
    const ScriptRun unreadable = RunScriptLines(state, {"energy = 'none'"}, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failing.start, 4);
    EXPECT_EQ(broken.setup, 3);
    EXPECT_EQ(unreadable.start, 4);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST(ScriptModes, ModeSelectsTheLines)
{
    CStateHandler state = ScriptTestState();
    state.scriptline.Add(CString("par[0] = 1"));
    state.defaultscriptline.Add(CString("par[1] = 2"));
    for (int mode : {1, 0, 7}) {
        CStateHandler s = state;
        CScript script(&s, mode);
        ASSERT_EQ(script.SetupScript(), 1);
        ASSERT_EQ(script.RunScriptStart(), 1);
        EXPECT_EQ(s.scriptparameters[0], mode == 1 ? 1.0 : 0.0) << mode;
        EXPECT_EQ(s.scriptparameters[1], mode == 0 ? 2.0 : 0.0) << mode;
    }
}

TEST(ScriptModes, GlobalsLastFromOneStartToTheNext)
{
    CStateHandler state = ScriptTestState();
    state.scriptline.Add(CString("count = (count or 0) + 1"));
    state.scriptline.Add(CString("par[0] = count"));
    CScript script(&state, 1);
    ASSERT_EQ(script.SetupScript(), 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(script.RunScriptStart(), 1);
    EXPECT_EQ(state.scriptparameters[0], 3.0);
}

TEST(ScriptHost, OverwritingCScriptPointerChangesNothingTheHostUses)
{
    CStateHandler state = ScriptTestState();
    RecordingSink sink;
    const ScriptRun run = RunScriptLines(
        state,
        {"CScriptPointer = 5", "thickness[0] = 1", "CScriptPointer = nil", "par[0] = thickness[0]",
         "CScriptPointer = {}", "CalculateReflectivity()", "par[1] = solution_qz[2]"},
        &sink);
    EXPECT_EQ(run.start, 1);
    EXPECT_TRUE(sink.lines.empty()) << sink.lines.front();
    EXPECT_EQ(state.layers[0].d, 1.0);
    EXPECT_EQ(state.scriptparameters[0], 1.0);
    EXPECT_DOUBLE_EQ(state.scriptparameters[1], 0.3);
}

// A set of host functions in place of the engine's: "print" writes into the debug sink, found
// through the registry values.
int SinkPrint(lua_State* L)
{
    const ScriptContext context = GetScriptContext(L);
    const char* text = lua_tostring(L, 1);
    if (context.debugwindow && text)
        context.debugwindow->AddLine(text);
    return 0;
}

TEST(ScriptHost, FunctionSetIsTheCallers)
{
    ScriptFunctionSet functions = EngineScriptFunctionSet();
    for (ScriptFunctionEntry& entry : functions.entries)
        if (std::string(entry.name) == "print")
            entry.function = SinkPrint;
    CStateHandler state = ScriptTestState();
    state.scriptline.Add(CString("print('hello')"));
    RecordingSink sink;
    int chart = 0;
    CScript script(&state, 1, &functions);
    ASSERT_EQ(script.SetupScript(&sink, &chart), 1);
    ASSERT_EQ(script.RunScriptStart(), 1);
    EXPECT_EQ(sink.lines, std::vector<std::string>{"hello"});
    const ScriptContext context = GetScriptContext(script.lua);
    EXPECT_EQ(context.state, &state);
    EXPECT_EQ(context.chart, &chart);
    EXPECT_EQ(context.debugwindow, &sink);
    EXPECT_EQ(lua_gettop(script.lua), 0);
    EXPECT_EQ(ScriptOfInterpreter(script.lua), &script);
}

int ThrowingHostFunction(lua_State*)
{
    throw std::runtime_error("host failed");
}
int ThrowingAnything(lua_State*)
{
    throw 42;
}

// Every host function of a set runs under one guard: what it throws reaches the script as a Lua
// error naming the function, which pcall catches and which otherwise ends Start with 4.
TEST(ScriptHost, ExceptionOfAHostFunctionBecomesALuaError)
{
    ScriptFunctionSet functions = EngineScriptFunctionSet();
    functions.entries.push_back({"Thrower", ThrowingHostFunction});
    functions.entries.push_back({"Odd", ThrowingAnything});
    CStateHandler state = ScriptTestState();
    for (const char* line :
         {"local ok, e = pcall(Thrower)", "if not ok and e == 'Thrower: host failed' then",
          "  par[0] = 1", "end", "ok, e = pcall(Odd)",
          "if not ok and e == 'Odd: unknown exception' then", "  par[1] = 1", "end", "Thrower()"})
        state.scriptline.Add(CString(line));
    RecordingSink sink;
    CScript script(&state, 1, &functions);
    ASSERT_EQ(script.SetupScript(&sink), 1);
    EXPECT_EQ(script.RunScriptStart(), 4);
    EXPECT_EQ(state.scriptparameters[0], 1.0);
    EXPECT_EQ(state.scriptparameters[1], 1.0);
    ASSERT_FALSE(sink.lines.empty());
    // Called from the script's line 9, the error carries that position like any Lua error.
    EXPECT_EQ(sink.lines.back(), "Error: [string \"line\"]:9: Thrower: host failed");
    EXPECT_EQ(lua_gettop(script.lua), 0);
}

TEST(ScriptHost, EngineSetBindsTheEightNamesInOrder)
{
    std::vector<std::string> names;
    for (const ScriptFunctionEntry& entry : EngineScriptFunctionSet().entries)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"print", "write", "CalculateReflectivity",
                                               "CalculateDicReflectivity", "CalculateEnergyscan",
                                               "ShowMatrixEigenvalues", "ShowEScanEigenvalues",
                                               "GetError"}));
}

} // namespace
