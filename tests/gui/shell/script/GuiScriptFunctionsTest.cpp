// The GUI's script functions: print and write into the memo, GetError where it computes and where
// it does not, and the eigenmode roots of ShowMatrixEigenvalues and ShowEScanEigenvalues against
// the closed form of an isotropic layer, q = +-sqrt(eps - cos^2 theta).

#include "tests/gui/shell/CalculationFixture.h"
#include "tests/gui/shell/script/ScriptTestSupport.h"
#include "tests/support/ModelBuilders.h"

#include "gui/shell/script/GuiScript.h"

#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/OpticalConstants.h"
#include "engine/profile/SliceSystem.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace tk;

namespace
{

using Complex = std::complex<double>;

// cos theta of the energy-scan qz at this energy: sin theta = qz / 2k.
double CosTheta(double qz, double energy)
{
    const double k = 2.0 * M_PI * energy / 12398.326;
    const double s = qz / (2.0 * k);
    return std::sqrt(1.0 - s * s);
}

// The imaginary parts of an isotropic layer's four roots, sorted: -Im kappa twice, then
// +Im kappa twice, kappa = sqrt(eps - a^2).
std::vector<double> IsotropicRootsImag(Complex eps, double a)
{
    const double k = std::sqrt(eps - Complex(a * a, 0.0)).imag();
    return {-std::fabs(k), -std::fabs(k), std::fabs(k), std::fabs(k)};
}

// The y values of curves 0..3 (or 1..4) at point i, sorted.
std::vector<double> RootsAt(const TChart1& chart, int firstCurve, std::size_t i)
{
    std::vector<double> y;
    for (int c = firstCurve; c < firstCurve + 4; ++c)
        y.push_back(chart.Curves[c].at(i).y);
    std::sort(y.begin(), y.end());
    return y;
}

void ExpectRoots(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t j = 0; j < actual.size(); ++j)
        EXPECT_NEAR(actual[j], expected[j], 1e-7 * std::fabs(expected[j])) << "root " << j;
}

using GuiScriptFunctionsTest = ScriptWindowFixture;

TEST_F(GuiScriptFunctionsTest, PrintAndWriteJoinStringsAndNumbersIntoOneLine)
{
    ShowModel(ThreeLayerModel(),
              {"print(1, \"a\", nil, 2.5)", "print()", "write(\"x=\", 1e-20, true, {}, -3)",
               "print(thickness[1])"},
              {});
    ExecuteOnTab(0);
    EXPECT_EQ(MemoOutput(), (std::vector<std::string>{"1a2.5", "", "x=1e-20-3", "50"}));
}

// "Execute" runs the script through the same hook: os.exit ends the run with its line in the memo,
// not the program (status 3, so that ending the program would fail the test run).
TEST_F(GuiScriptFunctionsTest, OsExitEndsTheRunNotTheProgram)
{
    ShowModel(ThreeLayerModel(), {"print(\"before\")", "os.exit(3)", "print(\"after\")"}, {});
    ExecuteOnTab(0);
    EXPECT_EQ(MemoOutput(),
              (std::vector<std::string>{"before", "Error: the script called os.exit"}));
}

TEST_F(GuiScriptFunctionsTest, GetErrorGivesNaNAndTheReasonWhereItComputesNothing)
{
    struct Case {
        const char* what;
        std::vector<std::string> before; // the script before calculation
        std::vector<std::string> script; // the "Default" script
        bool profileCommand;             // run by "Show Optical Profile", else by Execute
        std::string reason;
    };
    const std::vector<std::string> probe = {"x = GetError()", "if x ~= x then print(\"NaN\") end",
                                            "print(\"goes on\")"};
    const Case cases[] = {
        {"arguments", {}, {"x = GetError(1)", probe[1], probe[2]}, false, "no arguments"},
        {"no data set flagged", {}, probe, false, "no data set is flagged for fitting"},
        {"profile command", probe, {}, true, "only in a script run by Execute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearMemo();
        ShowModel(ThreeLayerModel(), c.script, c.before);
        if (c.profileCommand)
            driver::Click(form->SegmentationFrame->ShowProfileButton);
        else
            ExecuteOnTab(0);
        const std::vector<std::string> output = MemoOutput();
        ASSERT_EQ(output.size(), 3u) << ::testing::PrintToString(output);
        EXPECT_NE(output[0].find(c.reason), std::string::npos) << output[0];
        EXPECT_EQ(output[1], "NaN");
        EXPECT_EQ(output[2], "goes on");
    }
}

TEST(GuiScriptFunctions, GetErrorWithoutWindowsIsNaNAndSilent)
{
    CStateHandler s = ThreeLayerModel();
    s.defaultscriptline.Add(CString("if GetError() ~= GetError() then thickness[1] = 1 end"));
    EXPECT_EQ(RunGuiScript(s, 0, nullptr, nullptr), 1);
    EXPECT_EQ(s.layers[1].d, 1.0);
}

TEST_F(GuiScriptFunctionsTest, MatrixEigenvaluesOfAnIsotropicFilmAreThePlusMinusPairs)
{
    CStateHandler s = ThreeLayerModel();
    ShowModel(s, {"ShowMatrixEigenvalues()", "ShowMatrixEigenvalues()"}, {});
    TChart1& chart = *Chart;
    chart.LogY = true;
    ExecuteOnTab(0);
    EXPECT_TRUE(MemoOutput().empty());

    // The slices the function sees: the window's layers with their isotropic tensors n^2 I.
    CStateHandler expected = s;
    ApplyMagnetoOpticTensors(expected);
    CVector<Schicht<double>> slices = expected.layers;
    ASSERT_EQ(
        BuildSliceSystem<double>(&slices, &expected.gaussfunctions, 1, 0, 2, 2.0, 3.0, 1.0, false),
        SlicingResult::Sliced);
    const int inner = slices.Count() - 2;
    ASSERT_GT(inner, 10);
    EXPECT_EQ(chart.Title, std::to_string(inner) + " Layers");
    EXPECT_EQ(chart.XLabel, "z");
    EXPECT_EQ(chart.YLabel, "db");
    EXPECT_FALSE(chart.LogY);
    EXPECT_EQ(chart.CurveNames[0], "");
    EXPECT_EQ(chart.CurveNames[1], "");
    // Two calls: curve 4 holds the second call's classes only.
    for (int c = 0; c <= 4; ++c)
        ASSERT_EQ(chart.Curves[c].size(), std::size_t(inner)) << "curve " << c;

    CStateHandler read;
    ASSERT_TRUE(form->ReadStateFromGui(read, 1));
    const double a = CosTheta(0.1, 12398.326 / read.lambda);
    for (int g = 1; g <= inner; ++g) {
        SCOPED_TRACE(g);
        const std::size_t i = std::size_t(g - 1);
        EXPECT_EQ(chart.Curves[0][i].x, slices[g].z);
        ExpectRoots(RootsAt(chart, 0, i), IsotropicRootsImag(slices[g].tensor.e[0][0], a));
        EXPECT_EQ(chart.Curves[4][i].y, 0.0); // isotropic at epsilon 5e-5
    }
}

TEST_F(GuiScriptFunctionsTest, AMagneticFilmIsClassedGeneral)
{
    CStateHandler s = ThreeLayerModel();
    s.layers[1].ddelta = 1e-3;
    s.layers[1].dbeta = 1e-3;
    s.magnetizationmode = 1;
    ShowModel(s, {"ShowMatrixEigenvalues()"}, {});
    ExecuteOnTab(0);
    const auto& classes = Chart->Curves[4];
    ASSERT_FALSE(classes.empty());
    // The slice nearest the film's middle carries the film's magneto-optic tensor.
    const auto middle = std::min_element(classes.begin(), classes.end(), [](auto p, auto q) {
        return std::fabs(p.x - 25.0) < std::fabs(q.x - 25.0);
    });
    EXPECT_EQ(middle->y, 1.0);
}

class EScanEigenvaluesTest : public ScriptWindowFixture
{
protected:
    // Tables of 1 eV to 30 keV for every layer; the film's table differs from the window's
    // hand-entered 1e-5.
    void ShowWithTables(const std::vector<std::string>& script,
                        const std::vector<std::string>& before)
    {
        ShowModel(ThreeLayerModel(), script, before);
        CurrentState.materials.Add(FlatTable("Si", 7.6e-6, 1.7e-7, 1.0));
        CurrentState.materials.Add(FlatTable("Fe", 3e-5, 4e-6, 1.0));
        CurrentState.materials.Add(FlatTable("vacuum", 0.0, 0.0, 1.0));
    }
};

TEST_F(EScanEigenvaluesTest, RootsOfTheLayerAtEveryEnergyOfCurveZero)
{
    ShowWithTables({"ShowEScanEigenvalues(1)"}, {});
    TChart1& chart = *Chart;
    chart.ClearCurve(0);
    // 40 keV lies beyond the tables, -5 eV is no energy: neither adds a point.
    for (double e : {700.0, 40000.0, -5.0, 800.0})
        chart.AddPoint(0, e, 1.0);
    const std::vector<std::string> cells = TableCells();
    ExecuteOnTab(0);
    EXPECT_TRUE(MemoOutput().empty());

    EXPECT_EQ(chart.Curves[0].size(), 4u);
    for (int c = 1; c <= 4; ++c) {
        ASSERT_EQ(chart.Curves[c].size(), 2u) << "curve " << c;
        EXPECT_EQ(chart.Curves[c][0].x, 700.0);
        EXPECT_EQ(chart.Curves[c][1].x, 800.0);
    }
    const Complex n(1.0 - 3e-5, 4e-6); // the table's constants at every energy
    for (std::size_t i = 0; i < 2; ++i)
        ExpectRoots(RootsAt(chart, 1, i),
                    IsotropicRootsImag(n * n, CosTheta(0.1, chart.Curves[1][i].x)));
    // The table's constants stayed in the function's own copy.
    EXPECT_EQ(TableCells(), cells);
    EXPECT_EQ(CurrentState.layers[1].delta, 1e-5);
}

TEST_F(EScanEigenvaluesTest, ANestedMatrixPlotRefillsTheChartUnderTheLoop)
{
    // The script before calculation runs at every energy with the chart and replaces curves 0
    // to 4 by the slices' roots (heights that the tables would also take as energies).
    ShowWithTables({"ShowEScanEigenvalues(1)"}, {"ShowMatrixEigenvalues()"});
    TChart1& chart = *Chart;
    chart.ClearCurve(0);
    for (double e : {700.0, 750.0, 800.0})
        chart.AddPoint(0, e, 1.0);
    const std::vector<std::string> cells = TableCells();
    ExecuteOnTab(0);
    EXPECT_TRUE(MemoOutput().empty());
    const std::size_t slices = chart.Curves[0].size();
    ASSERT_GT(slices, 4u);
    EXPECT_NE(chart.Title.find(" Layers"), std::string::npos);
    // Each root curve: the last energy's slices, then that energy's own point; the loop went
    // over the three energies it started with, not over the heights.
    for (int c = 1; c <= 4; ++c) {
        ASSERT_EQ(chart.Curves[c].size(), slices + 1) << "curve " << c;
        EXPECT_EQ(chart.Curves[c].back().x, 800.0);
    }
    EXPECT_EQ(TableCells(), cells);
}

// An index that names no layer, or an argument that is no number (read as 0 it would plot the
// substrate), stops the script with an error on argument 1 and plots nothing.
TEST_F(EScanEigenvaluesTest, AnIndexThatNamesNoLayerStopsTheScript)
{
    const char* const outOfRange = "index out of range";
    const struct {
        const char* call;
        const char* reason;
    } cases[] = {
        {"ShowEScanEigenvalues(3)", outOfRange},
        {"ShowEScanEigenvalues(-1)", outOfRange},
        {"ShowEScanEigenvalues(0/0)", outOfRange},
        {"ShowEScanEigenvalues(1/0)", outOfRange},
        {"ShowEScanEigenvalues(\"abc\")",
         "bad argument #1 to 'ShowEScanEigenvalues' (number expected, got string)"},
        {"ShowEScanEigenvalues(nil)",
         "bad argument #1 to 'ShowEScanEigenvalues' (number expected, got nil)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        ClearMemo();
        ShowWithTables({c.call, "print(\"not reached\")"}, {});
        Chart->ClearCurve(0);
        Chart->AddPoint(0, 700.0, 1.0);
        for (int curve = 1; curve <= 4; ++curve)
            Chart->ClearCurve(curve);
        ExecuteOnTab(0);
        const std::vector<std::string> output = MemoOutput();
        ASSERT_EQ(output.size(), 1u) << ::testing::PrintToString(output);
        EXPECT_EQ(output[0].rfind("Error: ", 0), 0u);
        EXPECT_NE(output[0].find(c.reason), std::string::npos) << output[0];
        for (int curve = 1; curve <= 4; ++curve)
            EXPECT_TRUE(Chart->Curves[curve].empty()) << "curve " << curve;
    }
}

// A string that converts is read as its number.
TEST_F(EScanEigenvaluesTest, AStringThatConvertsNamesItsLayer)
{
    ShowWithTables({"ShowEScanEigenvalues(\"1\")"}, {});
    Chart->ClearCurve(0);
    Chart->AddPoint(0, 700.0, 1.0);
    ExecuteOnTab(0);
    EXPECT_TRUE(MemoOutput().empty());
    ASSERT_EQ(Chart->Curves[1].size(), 1u);
    const Complex n(1.0 - 3e-5, 4e-6); // the film's table
    ExpectRoots(RootsAt(*Chart, 1, 0), IsotropicRootsImag(n * n, CosTheta(0.1, 700.0)));
}

TEST_F(EScanEigenvaluesTest, MinusAHalfIsTruncatedToTheSubstrate)
{
    ShowWithTables({"ShowEScanEigenvalues(-0.5)"}, {});
    Chart->ClearCurve(0);
    Chart->AddPoint(0, 700.0, 1.0);
    ExecuteOnTab(0);
    EXPECT_TRUE(MemoOutput().empty());
    ASSERT_EQ(Chart->Curves[1].size(), 1u);
    const Complex n(1.0 - 7.6e-6, 1.7e-7);
    ExpectRoots(RootsAt(*Chart, 1, 0), IsotropicRootsImag(n * n, CosTheta(0.1, 700.0)));
}

TEST_F(EScanEigenvaluesTest, AnEmptyCurveZeroClearsTheRootCurvesOnly)
{
    ShowWithTables({"ShowEScanEigenvalues(1)"}, {});
    Chart->ClearCurve(0);
    for (int c = 1; c <= 4; ++c)
        Chart->AddPoint(c, 1.0, 1.0);
    ExecuteOnTab(0);
    for (int c = 0; c <= 4; ++c)
        EXPECT_TRUE(Chart->Curves[c].empty()) << "curve " << c;
}

TEST_F(EScanEigenvaluesTest, WithoutTheDebugWindowNothingHappens)
{
    // The profile command runs the script before calculation with the memo but no chart.
    ShowWithTables({}, {"ShowEScanEigenvalues(1)", "ShowMatrixEigenvalues()"});
    Chart->ClearCurve(0);
    Chart->AddPoint(0, 700.0, 1.0);
    Chart->AddPoint(4, 1.0, 1.0);
    CStateHandler s;
    ASSERT_TRUE(form->ReadStateFromGui(s, 1));
    EXPECT_EQ(RunGuiScript(s, 1, window->Memo1, nullptr), 1);
    EXPECT_EQ(Chart->Curves[0].size(), 1u);
    EXPECT_EQ(Chart->Curves[4].size(), 1u);
    EXPECT_TRUE(MemoOutput().empty());
}

// GetError in a script run by Execute against the Chi² command on the same window: the same
// chi-square, to the 14 digits print writes.
class GetErrorTest : public CalculationTest
{
};

TEST_F(GetErrorTest, PrintsTheValueOfTheChiSquareCommand)
{
    // A flagged set computed from the model with an 80 Angstrom film; the window's film is 90.
    CStateHandler state = WindowState();
    CDataSet set;
    for (int i = 1; i <= 60; ++i)
        set.qz.Add(0.005 * i);
    set.energy = kHc / state.lambda;
    set.polarization = state.polarization;
    state.lambda = kHc / set.energy;
    set.R0.SetSize(set.qz.Count(), 1.0);
    ASSERT_EQ(CalcReflectivityDLL(&set, &state), 1);
    set.active = 1;
    CurrentState.datasets.Add(set);
    CurrentState.layers[1].d = 90.0;
    form->ShowLayerTable(CurrentState.layers);
    ASSERT_NE(form->FitTypeFrame->ErrorfunctionRadioGroup->ItemIndex(), 2);

    form->FitStartStopFrame->Button22->Click();
    const std::vector<std::string> chi = MemoLines();
    ASSERT_FALSE(chi.empty());
    ASSERT_EQ(chi.back().rfind("Error: ", 0), 0u);
    const double expected = std::stod(chi.back().substr(7));
    ASSERT_GT(expected, 1e-3);

    ScriptWindow->DefaultEditor->SetText("print(GetError())");
    driver::ChooseMenuItem(form, "Open Script Window");
    ScriptWindow->PageControl1->SetActivePageIndex(0);
    driver::Click(ScriptWindow->Execute);
    TStrings* memo = ScriptWindow->Memo1->Lines();
    const std::string printed = memo->Strings(memo->Count() - 1);
    // print writes 14 significant digits, Chi² up to 15: they agree within the rounding of both.
    EXPECT_NEAR(std::stod(printed), expected, 1e-13 * expected) << printed;
}

} // namespace
