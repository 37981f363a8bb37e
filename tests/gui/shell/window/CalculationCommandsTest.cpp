// "Reflectivity", "Energy Scan" (all four modes of "Mode"), the map and its file.

#include "tests/gui/shell/CalculationFixture.h"
#include "tests/gui/views/ViewsTestSupport.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/UnprivilegedFileAccess.h"

#include "gui/shell/script/ScriptWindow.h"

#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/OpticalConstants.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace tk;

namespace
{

using Texts = std::vector<std::string>;
using Complex = std::complex<double>;

const std::string kAngleText = "Error: Wrong data points in measurement. Please remove all data "
                               "points that fulfill the condition qz/2/k0 > 1.";

// Specular reflectivity of one film with sharp interfaces (Airy sum of the two Fresnel
// coefficients): layers[2] the ambient, layers[1] the film of thickness d, layers[0] the
// substrate; n = 1 - delta + i beta, kz_j = sqrt(kz0^2 + k^2 (n_j^2 - 1)).
double FilmReflectivity(const CStateHandler& state, double qz)
{
    const double pi = std::acos(-1.0);
    const double k = 2.0 * pi / state.lambda;
    auto kz = [&](int j) {
        const Complex n(1.0 - state.layers[j].delta, state.layers[j].beta);
        const Complex n0(1.0 - state.layers[2].delta, state.layers[2].beta);
        const double kz0 = qz / 2.0;
        return std::sqrt(Complex(kz0 * kz0) + k * k * (n * n - n0 * n0));
    };
    const Complex k0 = kz(2), k1 = kz(1), k2 = kz(0);
    const Complex r01 = (k0 - k1) / (k0 + k1);
    const Complex r12 = (k1 - k2) / (k1 + k2);
    const Complex phase = std::exp(Complex(0.0, 2.0) * k1 * state.layers[1].d);
    return std::norm((r01 + r12 * phase) / (1.0 + r01 * r12 * phase));
}

bool HasTimeLine(const Texts& lines)
{
    for (const std::string& line : lines)
        if (line.rfind("time: ", 0) == 0)
            return true;
    return false;
}

TEST_F(CalculationTest, ReflectivityDrawsTheFilmOnTheGridOfTheWindow)
{
    form->Button24->SetDefault(true);
    form->SegmentationFrame->ShowProfileButton->SetDefault(true);
    form->Button3->Click();
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(form->Button3->Default());
    EXPECT_FALSE(form->Button24->Default());
    EXPECT_FALSE(form->SegmentationFrame->ShowProfileButton->Default());
    EXPECT_TRUE(HasTimeLine(MemoLines()));

    // 200 points from one step above 0 to one step beyond qzmax = 0.5.
    const std::vector<double> qz = CurveX(0);
    const std::vector<double> r = CurveY(0);
    ASSERT_EQ(qz.size(), 200u);
    ASSERT_EQ(r.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_DOUBLE_EQ(qz[i], (i + 1) * 0.5 / 199.0) << i;
    EXPECT_GT(qz.back(), 0.5);

    const CStateHandler state = WindowState();
    for (int i = 0; i < 200; ++i)
        EXPECT_NEAR(r[i], FilmReflectivity(state, qz[i]), 1e-9 * FilmReflectivity(state, qz[i]))
            << "qz " << qz[i];
}

TEST_F(CalculationTest, AQzBeyondTwiceTheWaveNumberShowsTheAngleTextAndDrawsNothing)
{
    // At 300 eV, 2k = 0.304 1/A: the grid up to 0.5 has points without an angle.
    form->EnergyFrame->Edit1->SetText("300");
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        form->RadioGroup1->SetItemIndex(mode);
        dialogs->entries.clear();
        form->Button3->Click();
        EXPECT_EQ(Messages(), Texts{kAngleText});
        EXPECT_TRUE(Chart->Curves[0].empty());
        EXPECT_FALSE(HasTimeLine(MemoLines()));
    }
}

TEST_F(CalculationTest, OnlyTheEnergyScanNeedsTablesWhenThePresetLoadsNone)
{
    // The substrate's table is the first one missing, looked for in the working directory.
    const Texts noTables = {"Error: You need .db-files or .e-files for all layers\n"
                            "Not found: Si.db or Si.e in " +
                            folder.path().string()};
    struct Case {
        int preset; // 0 "don't load", 1 ".db files"
        TButton* TForm1::*command;
        Texts shown;
    };
    const std::vector<Case> cases = {
        {0, &TForm1::Button3, {}},
        {1, &TForm1::Button3, noTables},
        {0, &TForm1::Button24, noTables},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.preset) + " " + (form->*c.command)->Caption());
        form->OpticalConstantsFrame->RadioGroup1->SetItemIndex(c.preset);
        dialogs->entries.clear();
        for (int curve = 0; curve < 4; ++curve)
            Chart->ClearCurve(curve);
        (form->*c.command)->Click();
        EXPECT_EQ(Messages(), c.shown);
        EXPECT_EQ(Chart->Curves[0].empty(), !c.shown.empty());
    }
}

// Result 5 for settings that cannot give a curve: the box names the setting at fault on the line
// after the code's text, as the console does, in every mode of "Reflectivity" and "Energy Scan".
TEST_F(CalculationTest, SettingsTheEngineRefusesAreNamedAfterTheUnknownError)
{
    WriteTables(690.0, 730.0);
    form->EnergyFrame->Edit1->SetText("700");
    form->OpticalConstantsFrame->RadioGroup1->SetItemIndex(0); // constants as entered
    const std::string unknown = "Error: Unknown Error\n";
    const std::string noAlgorithm = "Error: algorithm = -1 is not 0, 1 or 2";
    const std::string oneLayer =
        "Error: the state has 1 layer; a calculation needs at least a substrate and the ambient";
    struct Case {
        TButton* TForm1::*command;
        int mode;
    };
    const std::vector<Case> cases = {
        {&TForm1::Button3, 0},  {&TForm1::Button3, 1},  {&TForm1::Button3, 2},
        {&TForm1::Button24, 0}, {&TForm1::Button24, 2}, {&TForm1::Button24, 3},
    };
    // A sensitivity needs a fit variable with a step: the substrate's roughness, which stays.
    TFitVariable roughness;
    roughness.kind = 3;
    roughness.index = 0;
    roughness.delta = 1.0;
    CurrentState.fitvariables.Add(roughness);
    form->ShowFitVariableTable();
    const auto runAll = [&](const std::string& why) {
        for (const Case& c : cases) {
            SCOPED_TRACE((form->*c.command)->Caption() + " in mode " + std::to_string(c.mode));
            form->RadioGroup1->SetItemIndex(c.mode);
            dialogs->entries.clear();
            (form->*c.command)->Click();
            EXPECT_EQ(Messages(), Texts{unknown + why});
        }
    };
    {
        SCOPED_TRACE("no algorithm chosen");
        form->SettingsFrame->RadioGroup6->SetItemIndex(-1);
        runAll(noAlgorithm);
        form->SettingsFrame->RadioGroup6->SetItemIndex(0);
    }
    {
        SCOPED_TRACE("one layer left");
        for (int removed = 0; removed < 2; ++removed) {
            form->SchichtEingabe->SetRow(1);
            form->RemoveLayer1Click(nullptr);
        }
        ASSERT_EQ(CurrentState.layers.Count(), 1);
        runAll(oneLayer);
    }
}

// Result 5 from a point that gives no finite reflectivity: an absorbing layer above the vacuum
// layer, which is then buried 0 Angstrom deep, at qz = 0. The box names the first such point and
// its energy after the code's text, as the console does, for "Reflectivity" (on measured qz, in
// both modes that compute the curve of the model), "Energy Scan" and the map.
TEST_F(CalculationTest, APointWithoutAFiniteReflectivityIsNamedAfterTheUnknownError)
{
    CStateHandler state = FilmState();
    state.lambda = kHc / 700.0;
    state.layers.Clear();
    const struct {
        double d, delta, beta, sigma;
        const char* db;
    } layers[] = {{0.0, 2e-3, 3e-4, 3.0, "sub"},
                  {60.0, 3e-3, 1e-3, 4.0, "film"},
                  {0.0, 0.0, 0.0, 0.0, "vacuum"},
                  {0.0, 3e-3, 1e-3, 4.0, "film"}};
    for (const auto& l : layers) {
        Schicht<double> layer;
        layer.d = l.d;
        layer.delta = l.delta;
        layer.beta = l.beta;
        layer.sigma = l.sigma;
        layer.layer_db = CString(l.db);
        state.layers.Add(layer);
    }
    state.engscanqz = 0.0;
    state.mapparameters.min1 = 710.0;
    state.mapparameters.max1 = 720.0;
    state.mapparameters.min2 = 0.0;
    state.mapparameters.max2 = 0.1;
    CDataSet measured;
    for (double q : {0.05, 0.1, 0.0, 0.15}) {
        measured.qz.Add(q);
        measured.R0.Add(1e-3);
    }
    state.datasets.Add(measured);
    state.activedatasetindex = 1;
    form->WriteStateToGui(state);
    form->OpticalConstantsFrame->RadioGroup1->SetItemIndex(0); // constants as entered
    form->DatasetFrame->CheckBox5->SetChecked(true);
    std::vector<double> energies;
    for (double e = 690.0; e <= 730.0; e += 1.0)
        energies.push_back(e);
    WriteDbTable(folder / "sub.db", energies, 2e-3, 3e-4);
    WriteDbTable(folder / "film.db", energies, 3e-3, 1e-3);
    WriteDbTable(folder / "vacuum.db", energies, 0.0, 0.0);

    const auto named = [](const char* energy) {
        return Texts{
            std::string("Error: Unknown Error\nError: the reflectivity at qz = 0, energy = ") +
            energy + " eV is not a finite number"};
    };
    for (int mode : {0, 1}) {
        SCOPED_TRACE("Reflectivity in mode " + std::to_string(mode));
        form->RadioGroup1->SetItemIndex(mode);
        dialogs->entries.clear();
        form->Button3->Click();
        EXPECT_EQ(Messages(), named("700"));
    }
    {
        SCOPED_TRACE("Energy Scan");
        form->RadioGroup1->SetItemIndex(0);
        form->DatasetFrame->CheckBox5->SetChecked(false);
        dialogs->entries.clear();
        form->Button24->Click();
        EXPECT_EQ(Messages(), named("700"));
    }
    {
        SCOPED_TRACE("map");
        dialogs->entries.clear();
        testing::internal::CaptureStdout();
        form->MapFrame->Button1->Click();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "#error\n");
        EXPECT_EQ(Messages(), named("710"));
        EXPECT_FALSE(std::filesystem::exists(folder / "map.txt"));
    }
}

TEST_F(CalculationTest, TheMeasurementRangeComputesAtTheCorrectedPointsOfTheActiveSet)
{
    CDataSet measured;
    for (double q : {0.10, 0.20, 0.30}) {
        measured.qz.Add(q);
        measured.R0.Add(1e-3);
    }
    measured.qztranslation = 0.01;
    CurrentState.datasets.Add(measured);
    CurrentState.activedatasetindex = 1;
    form->DatasetFrame->CheckBox5->SetChecked(true);
    form->Button3->Click();
    EXPECT_TRUE(Messages().empty());
    const std::vector<double> qz = CurveX(0);
    ASSERT_EQ(qz.size(), 3u);
    EXPECT_DOUBLE_EQ(qz[0], 0.11);
    EXPECT_DOUBLE_EQ(qz[1], 0.21);
    EXPECT_DOUBLE_EQ(qz[2], 0.31);
    // The window's model is not changed by the command.
    EXPECT_EQ(CurrentState.datasets[1].qz[0], 0.10);

    // An energy scan needs an energy for every point of the set.
    WriteTables(650.0, 750.0);
    form->EnergyFrame->Edit1->SetText("710");
    form->Button24->Click();
    EXPECT_EQ(Messages(), Texts{"Error: No energy values loaded. Either load dataset with energy "
                                "values or use no dataset."});
}

TEST_F(CalculationTest, EnergyScanRunsFromTheMinimumInEqualStepsAtTheScansQz)
{
    WriteTables(650.0, 750.0);
    form->EnergyFrame->Edit1->SetText("710");
    form->SimulationFrame->EditNumberOfPoints->SetText("4");
    struct Case {
        const char* emin;
        const char* emax;
        std::vector<double> energies;
    };
    const std::vector<Case> cases = {
        {"700", "720", {700.0, 705.0, 710.0, 715.0, 720.0}},
        {"710", "710", {710.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.emin) + " .. " + c.emax);
        form->EScanFrame->Edit15->SetText(c.emin);
        form->EScanFrame->Edit16->SetText(c.emax);
        dialogs->entries.clear();
        form->Button3->SetDefault(true);
        form->Button24->Click();
        EXPECT_TRUE(Messages().empty());
        EXPECT_TRUE(form->Button24->Default());
        EXPECT_FALSE(form->Button3->Default());
        EXPECT_EQ(CurveX(0), c.energies);

        // Each point is the reflectivity at qz 0.1 and its energy.
        CStateHandler state = WindowState();
        SetCurrentDir(WorkingDirectory);
        ASSERT_TRUE(CheckMaterialFiles(state));
        const std::vector<double> r = CurveY(0);
        ASSERT_EQ(r.size(), c.energies.size());
        for (std::size_t i = 0; i < r.size(); ++i) {
            CStateHandler at = state;
            at.lambda = kHc / c.energies[i];
            ASSERT_TRUE(SetOpticalConstantsAtEnergy(at));
            const double expected = FilmReflectivity(at, 0.1);
            EXPECT_NEAR(r[i], expected, 1e-9 * expected) << c.energies[i];
        }
    }
    EXPECT_TRUE(HasTimeLine(MemoLines()));
}

TEST_F(CalculationTest, PointsOutsideTheTablesAreGapsAndTheOthersArePointScans)
{
    WriteTables(705.0, 720.0);
    form->EnergyFrame->Edit1->SetText("710");
    form->SimulationFrame->EditNumberOfPoints->SetText("4");
    form->Button24->Click();
    EXPECT_TRUE(Messages().empty());
    const std::vector<double> energies = CurveX(0);
    const std::vector<double> r = CurveY(0);
    ASSERT_EQ(energies, (std::vector<double>{700.0, 705.0, 710.0, 715.0, 720.0}));
    EXPECT_TRUE(std::isnan(r[0]));

    CStateHandler state = WindowState();
    SetCurrentDir(WorkingDirectory);
    ASSERT_TRUE(CheckMaterialFiles(state));
    for (std::size_t i = 1; i < r.size(); ++i) {
        CStateHandler copy = state;
        CDataSet point;
        point.qz.Add(0.1);
        point.eng.Add(energies[i]);
        point.R0.Add(-1.0);
        ASSERT_EQ(CalcEScanDLL(&point, &copy), 1);
        EXPECT_EQ(r[i], point.R0[0]) << energies[i];
    }

    // No point inside the tables: the engine's code 6 and its text.
    form->EScanFrame->Edit15->SetText("600");
    form->EScanFrame->Edit16->SetText("650");
    const std::size_t lines = MemoLines().size();
    form->Button24->Click();
    EXPECT_EQ(Messages(), Texts{"Error: Check if you chose the right energy!"});
    EXPECT_EQ(MemoLines().size(), lines);
}

class SensitivityTest : public CalculationTest
{
protected:
    // A thickness variable on the film with the given step.
    void SetThicknessVariable(double step)
    {
        TFitVariable v;
        v.kind = 0;
        v.index = 1;
        v.value = 80.0;
        v.delta = step;
        v.lower = 0.0;
        v.upper = 1000.0;
        CurrentState.fitvariables.Clear();
        CurrentState.fitvariables.Add(v);
        form->ShowFitVariableTable();
    }
};

TEST_F(SensitivityTest, ReflectivityGivesTheChangePerThicknessOfATenthStep)
{
    SetThicknessVariable(2.0);
    form->RadioGroup1->SetItemIndex(3);
    form->Button3->Click();
    EXPECT_TRUE(Messages().empty());
    const std::vector<double> qz = CurveX(0);
    const std::vector<double> a = CurveY(0);
    ASSERT_EQ(qz.size(), 200u);

    // Two engine calls of their own: the film as the window has it and 0.2 A thicker.
    CStateHandler state = WindowState();
    CStateHandler thicker = state;
    thicker.layers[1].d += 0.2;
    CDataSet r;
    CDataSet rMoved;
    for (int i = 1; i <= 200; ++i) {
        r.qz.Add(i * 0.5 / 199.0);
        rMoved.qz.Add(i * 0.5 / 199.0);
    }
    ASSERT_EQ(CalcReflectivityDLL(&r, &state), 1);
    ASSERT_EQ(CalcReflectivityDLL(&rMoved, &thicker), 1);
    for (int i = 0; i < 200; ++i) {
        const double expected = std::fabs(rMoved.R0[i] - r.R0[i]) / 0.2;
        EXPECT_NEAR(a[i], expected, 1e-9 * expected + 1e-15) << "qz " << qz[i];
    }
    // The window's model is not moved.
    EXPECT_EQ(CurrentState.layers[1].d, 80.0);
}

TEST_F(SensitivityTest, EnergyScanGivesTheRelativeChangePerThickness)
{
    WriteTables(650.0, 750.0);
    form->EnergyFrame->Edit1->SetText("710");
    form->SimulationFrame->EditNumberOfPoints->SetText("4");
    SetThicknessVariable(2.0);
    form->RadioGroup1->SetItemIndex(3);
    form->Button24->Click();
    EXPECT_TRUE(Messages().empty());
    const std::vector<double> energies = CurveX(0);
    const std::vector<double> a = CurveY(0);
    ASSERT_EQ(energies, (std::vector<double>{700.0, 705.0, 710.0, 715.0, 720.0}));

    CStateHandler state = WindowState();
    SetCurrentDir(WorkingDirectory);
    ASSERT_TRUE(CheckMaterialFiles(state));
    for (std::size_t i = 0; i < energies.size(); ++i) {
        double r[2] = {};
        for (int moved = 0; moved < 2; ++moved) {
            CStateHandler copy = state;
            copy.layers[1].d += 0.2 * moved;
            CDataSet point;
            point.qz.Add(0.1);
            point.eng.Add(energies[i]);
            point.R0.Add(-1.0);
            ASSERT_EQ(CalcEScanDLL(&point, &copy), 1);
            r[moved] = point.R0[0];
        }
        const double expected = std::fabs(r[1] - r[0]) / 0.2 / r[0];
        EXPECT_NEAR(a[i], expected, 1e-9 * expected) << energies[i];
    }
}

TEST_F(SensitivityTest, EachModeDrawsItsQuantity)
{
    WriteTables(650.0, 750.0);
    form->EnergyFrame->Edit1->SetText("710");
    form->SimulationFrame->EditNumberOfPoints->SetText("4");
    SetThicknessVariable(2.0);
    struct Case {
        int mode;
        Texts names; // the calculated curves 0, 1 of the diagram
    };
    const std::vector<Case> cases = {
        {0, {"simul. R", "meas. R"}},
        {1, {"simul. R+", "simul. R-"}},
        {2, {"simul. A", "meas. A"}},
        {3, {"simul. A", "meas. A"}},
    };
    for (TButton* command : {form->Button3, form->Button24}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(command->Caption() + " mode " + std::to_string(c.mode));
            form->RadioGroup1->SetItemIndex(c.mode);
            for (int curve = 0; curve < 4; ++curve)
                Chart->ClearCurve(curve);
            command->Click();
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ((Texts{Chart->CurveNames[0], Chart->CurveNames[1]}), c.names);
            // 4 qz points, or 5 energies; both beams for the dichroic mode.
            const std::size_t points = command == form->Button3 ? 4u : 5u;
            EXPECT_EQ(Chart->Curves[0].size(), points);
            EXPECT_EQ(Chart->Curves[1].size(), c.mode == 1 ? points : 0u);
            for (const TVector2& p : Chart->Curves[0])
                EXPECT_TRUE(std::isfinite(p.y)) << p.x;
        }
    }
}

TEST_F(SensitivityTest, WithoutAVariableOrWithStepZeroTheMessageShows)
{
    struct Case {
        bool variable;
        double step;
        const char* message;
    };
    const std::vector<Case> cases = {
        {false, 0.0, "Error: At least one element must be marked for fitting"},
        {true, 0.0, "Error: The step of the first fit variable must not be 0"},
    };
    WriteTables(650.0, 750.0);
    form->EnergyFrame->Edit1->SetText("710");
    form->RadioGroup1->SetItemIndex(3);
    for (const Case& c : cases) {
        if (c.variable)
            SetThicknessVariable(c.step);
        for (TButton* command : {form->Button3, form->Button24}) {
            SCOPED_TRACE(command->Caption() + ": " + c.message);
            dialogs->entries.clear();
            command->Click();
            EXPECT_EQ(Messages(), Texts{c.message});
            EXPECT_TRUE(Chart->Curves[0].empty());
        }
    }
}

// The fields of one line of map.txt, read in the C locale.
std::vector<double> Fields(const std::string& line)
{
    std::vector<double> fields;
    const char* p = line.c_str();
    char* end = nullptr;
    for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
        fields.push_back(v);
        p = end;
    }
    return fields;
}

TEST_F(CalculationTest, TheMapIsWrittenAsATableOfEnergiesQzAndReflectivities)
{
    WriteTables(700.0, 1000.0);
    form->EnergyFrame->Edit1->SetText("850");
    {
        // The file's numbers keep the decimal point under a comma-decimal process locale.
        viewstest::ProcessLocaleOnThisThread processLocale;
        CommaDecimalLocale comma;
        form->MapFrame->Button1->Click();
    }
    EXPECT_TRUE(Messages().empty());
    const std::string text = ReadWholeFile(folder / "map.txt");
    std::istringstream in(text);
    Texts lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(lines[0], "   0.             8.000000e+02    8.500000e+02    9.000000e+02 ");
    EXPECT_EQ(lines[1].rfind("   1.000000e-02 ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("   3.000000e-01 ", 0), 0u);

    CStateHandler state = WindowState();
    SetCurrentDir(WorkingDirectory);
    ASSERT_TRUE(CheckMaterialFiles(state));
    const double qz[2] = {0.01, 0.3};
    const double energies[3] = {800.0, 850.0, 900.0};
    for (int i = 0; i < 2; ++i) {
        const std::vector<double> fields = Fields(lines[1 + i]);
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(lines[1 + i].size(), 4u * 16u);
        for (int j = 0; j < 3; ++j) {
            CStateHandler at = state;
            at.lambda = kHc / energies[j];
            ASSERT_TRUE(SetOpticalConstantsAtEnergy(at));
            const double expected = FilmReflectivity(at, qz[i]);
            // Six decimals of the exponent form.
            EXPECT_NEAR(fields[1 + j], expected, 1e-6 * expected) << i << " " << j;
        }
    }
}

TEST_F(CalculationTest, AMapThatCannotBeWrittenKeepsTheOldFile)
{
    WriteTables(700.0, 1000.0);
    form->EnergyFrame->Edit1->SetText("850");
    WriteWholeFile(folder / "map.txt", "old map\n");
    // Readable and searchable by everyone (the tables are read as "nobody" too), writable by
    // no one.
    using std::filesystem::perms;
    std::filesystem::permissions(folder.path(), perms::owner_read | perms::owner_exec |
                                                    perms::group_read | perms::group_exec |
                                                    perms::others_read | perms::others_exec);
    {
        UnprivilegedFileAccess unprivileged;
        ASSERT_TRUE(unprivileged.Bound());
        form->MapFrame->Button1->Click();
    }
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(Messages(), Texts{"Error: Could not write to file map.txt\n"});
    EXPECT_EQ(ReadWholeFile(folder / "map.txt"), "old map\n");
}

TEST_F(CalculationTest, AMapWithoutTablesATooLargeGridOrAFailedCalculationWritesNothing)
{
    form->EnergyFrame->Edit1->SetText("850");
    form->MapFrame->Button1->Click();
    EXPECT_EQ(Messages(), Texts{"Error: You need .db-files or .e-files for all layers\n"
                                "Not found: Si.db or Si.e in " +
                                folder.path().string()});

    WriteTables(700.0, 1000.0);
    // The window reads one energy (as a new state holds), but a map needs two per axis.
    form->MapFrame->Edit5->SetText("1");
    dialogs->entries.clear();
    form->MapFrame->Button1->Click();
    EXPECT_EQ(Messages(), Texts{"Error: Map parameters incorrect"});
    EXPECT_FALSE(std::filesystem::exists(folder / "map.txt"));

    // 65536 x 65536 points do not fit one curve.
    form->MapFrame->Edit5->SetText("65536");
    form->MapFrame->Edit6->SetText("65536");
    dialogs->entries.clear();
    form->MapFrame->Button1->Click();
    EXPECT_EQ(Messages(), Texts{"Error: Map parameters incorrect"});
    EXPECT_FALSE(std::filesystem::exists(folder / "map.txt"));

    // Settings the engine refuses are named after the code's text.
    form->SettingsFrame->RadioGroup6->SetItemIndex(-1);
    form->MapFrame->Edit5->SetText("3");
    form->MapFrame->Edit6->SetText("2");
    dialogs->entries.clear();
    testing::internal::CaptureStdout();
    form->MapFrame->Button1->Click();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "#error\n");
    EXPECT_EQ(Messages(), Texts{"Error: Unknown Error\nError: algorithm = -1 is not 0, 1 or 2"});
    EXPECT_FALSE(std::filesystem::exists(folder / "map.txt"));
    form->SettingsFrame->RadioGroup6->SetItemIndex(0);

    // A failed calculation: qz up to 2 1/A has no angle at 800 eV (2k = 0.81 1/A).
    form->MapFrame->Edit5->SetText("3");
    form->MapFrame->Edit6->SetText("2");
    form->MapFrame->Edit4->SetText("2");
    dialogs->entries.clear();
    testing::internal::CaptureStdout();
    form->MapFrame->Button1->Click();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "#error\n");
    EXPECT_EQ(Messages(), Texts{kAngleText});
    EXPECT_FALSE(std::filesystem::exists(folder / "map.txt"));
}

// A script that does not compile or fails makes every command that computes through the engine
// library show the code's text and, on the next line, the interpreter's message at the script's
// own line; the script window's memo receives "Error: " and the message. The message is the one of
// the state the command started from, and of an energy at which the script fails: a script that
// fails only at some of the scans' energies lets the curve at the state's own energy compute.
TEST_F(CalculationTest, AFailingScriptShowsTheInterpretersMessageInTheBoxAndTheScriptMemo)
{
    WriteTables(690.0, 1000.0);
    struct Script {
        std::vector<const char*> lines;
        std::string code;
        std::string message;
        bool failsAtTheStatesEnergy = true; // else the curves of "Reflectivity" compute
    };
    const Script scripts[] = {
        {{"error('boom: the reason')"},
         "Error: Script Execution",
         "[string \"line\"]:1: boom: the reason"},
        {{"x = = 1"},
         "Error: Script Compilation",
         "[string \"line\"]:1: unexpected symbol near '='"},
        {{"local a = 1", "a = a + 1", "", "-- five", "", "error('sixth ' .. a)"},
         "Error: Script Execution",
         "[string \"line\"]:6: sixth 2"},
        {{"if energy > 0 then", "  os.exit(0)", "end"},
         "Error: Script Execution",
         "the script called os.exit"},
        // The film is 80 A thick when the command starts.
        {{"thickness[1] = thickness[1] + 10", "error('d = ' .. thickness[1])"},
         "Error: Script Execution",
         "[string \"line\"]:2: d = 90"},
        // The state is at 850 eV, where the script runs; the energy scan and the map start at
        // 700 eV.
        {{"if energy < 710 then error('low') end"},
         "Error: Script Execution",
         "[string \"line\"]:1: low",
         false},
    };
    struct Command {
        const char* name;
        int mode; // "Mode" of the calculation
        std::function<void()> click;
    };
    const Command commands[] = {
        {"Reflectivity", 0, [this] { form->Button3->Click(); }},
        {"Reflectivity, dichroic", 1, [this] { form->Button3->Click(); }},
        {"Energy Scan", 0, [this] { form->Button24->Click(); }},
        {"Energy Scan, dichroic", 1, [this] { form->Button24->Click(); }},
        {"Calculate && Save", 0, [this] { form->MapFrame->Button1->Click(); }},
    };
    for (const Script& script : scripts) {
        CStateHandler state = FilmState();
        state.lambda = kHc / 850.0;       // inside the tables, as the scans need
        state.mapparameters.min1 = 700.0; // as the energy scan
        for (const char* line : script.lines)
            state.scriptline.Add(CString(line));
        form->WriteStateToGui(state);
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(command.name) + ": " + script.message);
            form->RadioGroup1->SetItemIndex(command.mode);
            dialogs->entries.clear();
            ScriptWindow->Memo1->Lines()->Clear();
            testing::internal::CaptureStdout(); // the map's "#error"
            command.click();
            testing::internal::GetCapturedStdout();
            const bool reflectivity = std::string(command.name).rfind("Reflectivity", 0) == 0;
            if (!script.failsAtTheStatesEnergy && reflectivity) {
                EXPECT_TRUE(Messages().empty());
                EXPECT_EQ(ScriptWindow->Memo1->Lines()->Count(), 0);
                continue;
            }
            EXPECT_EQ(Messages(), Texts{script.code + "\n" + script.message});
            EXPECT_EQ(Items(ScriptWindow->Memo1->Lines()), Texts{"Error: " + script.message});
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "map.txt"));
}

// A setting the script leaves as no number fails the calculation as a script error: the box
// names the setting, the script memo receives its line once, and the chart keeps the curves of
// the last calculation (read as 0, the resolution would have drawn the curve of resolution 0).
TEST_F(CalculationTest, ASettingTheScriptLeavesNoNumberShowsItsLineAndKeepsTheChart)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        CStateHandler state = FilmState();
        state.resolution = 0.01;
        form->WriteStateToGui(state);
        form->RadioGroup1->SetItemIndex(mode);
        dialogs->entries.clear();
        form->Button3->Click();
        ASSERT_TRUE(Messages().empty());
        const std::vector<std::vector<TVector2>> drawn = Chart->Curves;
        ASSERT_EQ(drawn[0].size(), 200u);

        state.scriptline.Add(CString("resolution = \"0.02x\""));
        form->WriteStateToGui(state);
        ScriptWindow->Memo1->Lines()->Clear();
        form->Button3->Click();
        EXPECT_EQ(Messages(),
                  Texts{"Error: Script Execution\nError: variable resolution cannot be read"});
        EXPECT_EQ(Items(ScriptWindow->Memo1->Lines()),
                  Texts{"Error: variable resolution cannot be read"});
        ASSERT_EQ(Chart->Curves.size(), drawn.size());
        for (std::size_t c = 0; c < drawn.size(); ++c) {
            ASSERT_EQ(Chart->Curves[c].size(), drawn[c].size()) << "curve " << c;
            for (std::size_t i = 0; i < drawn[c].size(); ++i) {
                EXPECT_EQ(Chart->Curves[c][i].x, drawn[c][i].x) << "curve " << c << " " << i;
                EXPECT_EQ(Chart->Curves[c][i].y, drawn[c][i].y) << "curve " << c << " " << i;
            }
        }
        EXPECT_EQ(form->SimulationFrame->Edit2->Text(), "0.01");
    }
    // For inspection: the window after the refused calculation, beside the test program.
    OpenExperimentBox("Simulation Parameters");
    EXPECT_TRUE(driver::SavePng(form, previousDirectory + "/script-setting-refused.png"));
}

TEST_F(CalculationTest, ADichroicEnergyScanDrawsBothHelicitiesWithTheirDichroism)
{
    // The iron example: 80 A Fe under Al2O3 on Si, magnetised, left and right circular light,
    // scan 690-740 eV at qz 0.1 1/A with an illustrative L3 line at 708 eV in Fe.m.
    const std::filesystem::path example = OMBRIX_EXAMPLES_DIR "/fe-l3";
    for (const char* name : {"fe-l3.all", "Fe.db", "Fe.m", "Al2O3.db", "Al2O3.m", "Si.db", "Si.m",
                             "vacuum.db", "vacuum.m"})
        std::filesystem::copy_file(example / name, folder / name);
    ASSERT_TRUE(form->LoadStateFile((folder / "fe-l3.all").string()));
    form->RadioGroup1->SetItemIndex(1);
    dialogs->entries.clear();
    form->Button24->Click();
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(HasTimeLine(MemoLines()));
    EXPECT_EQ(Chart->CurveNames[0], "simul. R+");
    EXPECT_EQ(Chart->CurveNames[1], "simul. R-");
    const std::vector<double> energies = CurveX(0);
    const std::vector<double> rp = CurveY(0);
    const std::vector<double> rm = CurveY(1);
    ASSERT_GE(energies.size(), 250u);
    ASSERT_EQ(rm.size(), rp.size());
    EXPECT_EQ(energies.front(), 690.0);
    EXPECT_LE(energies.back(), 740.0);
    // Away from the lines both helicities see the same film; at L3 they differ.
    double atL3 = 0.0;
    double at690 = 0.0;
    for (std::size_t i = 0; i < rp.size(); ++i) {
        ASSERT_TRUE(std::isfinite(rp[i]) && std::isfinite(rm[i])) << energies[i];
        const double asymmetry = std::fabs(rp[i] - rm[i]) / (rp[i] + rm[i]);
        if (energies[i] >= 706.0 && energies[i] <= 710.0)
            atL3 = std::max(atL3, asymmetry);
        if (energies[i] <= 691.0)
            at690 = std::max(at690, asymmetry);
    }
    EXPECT_GT(atL3, 0.05);
    EXPECT_LT(at690, 0.03);
    // For inspection: the window after the scan, beside the test program (the command made the
    // working directory current).
    EXPECT_TRUE(driver::SavePng(form, previousDirectory + "/energy-scan-dichroic.png"));
}

} // namespace
