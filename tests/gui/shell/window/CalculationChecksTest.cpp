// The checks the calculation, fit and evolution commands share (engine result texts, optical-
// constant tables, the data sets a fit compares) and the "Chi²" command.

#include "tests/gui/shell/CalculationFixture.h"

#include "gui/shell/script/ScriptWindow.h"

#include "engine/fit/api/OmbrixApi.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace tk;

namespace
{

using Texts = std::vector<std::string>;

TEST_F(MainWindowTest, EachEngineResultShowsItsTextAndAnUnknownCodeTheUnknownError)
{
    const std::string angle = "Error: Wrong data points in measurement. Please remove all data "
                              "points that fulfill the condition qz/2/k0 > 1.";
    struct Case {
        int code;
        Texts shown;
    };
    const std::vector<Case> cases = {
        {1, {}},
        {2, {angle}},
        {3, {"Error: Script Compilation"}},
        {4, {"Error: Script Execution"}},
        {5, {"Error: Unknown Error"}},
        {6, {"Error: Check if you chose the right energy!"}},
        {7, {"Error: Unknown Error"}},
        {0, {"Error: Unknown Error"}},
        {-1, {"Error: Unknown Error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        dialogs->entries.clear();
        ShowEngineError(c.code);
        EXPECT_EQ(Messages(), c.shown);
        // A reason follows the code's text on a line of its own.
        dialogs->entries.clear();
        ShowEngineError(c.code, "the reason");
        EXPECT_EQ(Messages(), c.shown.empty() ? Texts{} : Texts{c.shown[0] + "\nthe reason"});
    }
    // A reason follows the code's text on a line of its own; an empty one adds nothing.
    const std::string why = "Error: resolution = nan is not a finite number";
    const std::vector<Case> withReasons = {
        {1, {}},
        {5, {"Error: Unknown Error\n" + why}},
        {7, {"Error: Unknown Error\n" + why}},
        {4, {"Error: Script Execution\n" + why}},
    };
    for (const Case& c : withReasons) {
        SCOPED_TRACE(c.code);
        dialogs->entries.clear();
        ShowEngineError(c.code, why);
        EXPECT_EQ(Messages(), c.shown);
        dialogs->entries.clear();
        ShowEngineError(c.code, "");
        EXPECT_EQ(Messages().size(), c.shown.size());
    }
}

TEST_F(CalculationTest, MaterialFilesAreLoadedCachedAndSetAtTheEnergy)
{
    WriteTables(700.0, 900.0);
    form->EnergyFrame->Edit1->SetText("800");
    CStateHandler state = WindowState();
    SetCurrentDir(WorkingDirectory);
    ASSERT_TRUE(CheckMaterialFiles(state));
    EXPECT_TRUE(Messages().empty());
    // 800 eV is 100 eV into the tables: delta and beta 1.1 times their first value.
    EXPECT_NEAR(state.layers[1].delta, 2.2e-5 * 1.1, 1e-15);
    EXPECT_NEAR(state.layers[1].beta, 3.1e-6 * 1.1, 1e-16);
    EXPECT_NEAR(state.layers[0].delta, 7.6e-6 * 1.1, 1e-16);
    EXPECT_EQ(CurrentState.materials.Count(), 3);
}

TEST_F(CalculationTest, MaterialFileProblemsShowTheirMessageAndKeepWhatLoaded)
{
    struct Case {
        const char* name;
        bool writeFe;  // Fe.db present
        bool magnetic; // magnetisation on (no .m table anywhere)
        const char* energy;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a table missing", false, false, "800",
         "Error: You need .db-files or .e-files for all layers\nNot found: Fe.db or Fe.e in "},
        {"no magnetic tables", true, true, "800",
         "Error: You need .m-files or .e files for all layers"},
        {"energy outside", true, false, "1200", "Error: Check if you chose the right energy!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directory(folder.path());
        WriteTables(700.0, 900.0);
        if (!c.writeFe)
            std::filesystem::remove(folder / "Fe.db");
        CurrentState.materials.Clear();
        form->EnergyFrame->Edit1->SetText(c.energy);
        form->SettingsFrame->MagnetizationRadioGroup->SetItemIndex(c.magnetic ? 1 : 0);
        CStateHandler state = WindowState();
        dialogs->entries.clear();
        SetCurrentDir(WorkingDirectory);
        EXPECT_FALSE(CheckMaterialFiles(state));
        // A missing table is named with the folder it was looked for in.
        const std::string folderPart = c.writeFe ? "" : folder.path().string();
        EXPECT_EQ(Messages(), Texts{c.message + folderPart});
        // The tables that did load stay cached in the window's model.
        EXPECT_EQ(CurrentState.materials.Count(), c.writeFe ? 3 : 2);
    }
}

// The line after the failure names the first table the calculation lacks and the folder it was
// looked for in: a file that is missing, one that is there but refused, an element's table.
TEST_F(CalculationTest, TheMissingTableLineNamesTheFirstTableAndTheFolder)
{
    const std::string in = " in " + folder.path().string();
    struct Case {
        const char* name;
        std::function<void(CStateHandler&)> change;
        std::string detail;
    };
    const Case cases[] = {
        {"the film's table missing",
         [&](CStateHandler&) { std::filesystem::remove(folder / "Fe.db"); },
         "Not found: Fe.db or Fe.e" + in},
        {"the film's energies falling",
         [&](CStateHandler&) {
             WriteDbTable(folder / "Fe.db", {900.0, 800.0}, 2.2e-5, 3.1e-6);
         },
         "Not read: Fe.db or Fe.e" + in},
        {"a line of the film's table short of a number",
         [&](CStateHandler&) {
             WriteWholeFile(folder / "Fe.db", "# E delta beta\n700 2.2e-5 3.1e-6\n800 2.2e-5\n"
                                              "900 2.3e-5 3.2e-6\n");
         },
         "Not read: Fe.db or Fe.e" + in},
        {"an element without its table",
         [](CStateHandler& s) {
             ElementLayerSystem system;
             system.element = CString("Co");
             system.layers.Add(ElementLayer<double>());
             s.elementsystems.Add(system);
             s.selectedelement = 0;
             s.mode = 1;
         },
         "Not found: Co.cff" + in},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directory(folder.path());
        WriteTables(700.0, 900.0);
        CurrentState.materials.Clear();
        form->EnergyFrame->Edit1->SetText("800");
        CStateHandler state = WindowState();
        c.change(state);
        dialogs->entries.clear();
        SetCurrentDir(WorkingDirectory);
        EXPECT_FALSE(CheckMaterialFiles(state));
        EXPECT_EQ(Messages(),
                  Texts{"Error: You need .db-files or .e-files for all layers\n" + c.detail});
    }
}

// A data set as a fit of type `type` would compare it, with the curves of `curves` ("R0",
// "Rp", "Rm", "A", "eng") as long as qz, or one point short when named with a leading '-'.
CDataSet FitSet(const std::vector<std::string>& curves, int points = 4)
{
    CDataSet set;
    set.active = 1;
    set.qz.SetSize(points, 0.1);
    for (std::string name : curves) {
        int n = points;
        if (!name.empty() && name[0] == '-') {
            n = points - 1;
            name.erase(0, 1);
        }
        CVector<double>* curve = name == "R0"   ? &set.R0
                                 : name == "Rp" ? &set.Rp
                                 : name == "Rm" ? &set.Rm
                                 : name == "A"  ? &set.A
                                                : &set.eng;
        curve->SetSize(n, 0.5);
    }
    return set;
}

TEST_F(MainWindowTest, AFitComparesOnlyFlaggedSetsThatHoldEveryCurveOfItsType)
{
    const std::string none = "Error: no dataset is marked for fitting";
    struct Case {
        const char* name;
        int type;
        std::vector<CDataSet> sets;
        const char* message; // "" when the check passes
    };
    CDataSet unflagged = FitSet({"R0"});
    unflagged.active = 0;
    CDataSet flaggedEmpty = FitSet({}, 0);
    const std::vector<Case> cases = {
        {"reflectivity", 0, {FitSet({"R0"})}, ""},
        {"asymmetry", 1, {FitSet({"A"})}, ""},
        {"dichroic", 2, {FitSet({"Rp", "Rm"})}, ""},
        {"energy scan", 3, {FitSet({"R0", "eng"})}, ""},
        {"dichroic scan", 4, {FitSet({"Rp", "Rm", "eng"})}, ""},
        {"nothing flagged", 0, {unflagged}, none.c_str()},
        {"no sets", 0, {}, none.c_str()},
        {"type -1", -1, {FitSet({"R0"})}, "Error: no fit type selected"},
        {"type 5", 5, {FitSet({"R0", "Rp", "Rm", "A", "eng"})}, "Error: no fit type selected"},
        {"no points", 0, {flaggedEmpty}, "Error: dataset contains no data"},
        {"no R0", 0, {FitSet({"A"})}, "Error: dataset contains no reflectivity"},
        {"R0 short", 0, {FitSet({"-R0"})}, "Error: dataset contains no reflectivity"},
        {"no A", 1, {FitSet({"R0"})}, "Error: dataset contains no asymmetry"},
        {"R+ without R-", 2, {FitSet({"Rp"})}, "Error: dataset contains no R+ or R-"},
        {"R- short", 2, {FitSet({"Rp", "-Rm"})}, "Error: dataset contains no R+ or R-"},
        {"scan without energies",
         3,
         {FitSet({"R0"})},
         "Error: dataset contains no reflectivity or energy"},
        {"dichroic scan without R-",
         4,
         {FitSet({"Rp", "eng"})},
         "Error: dataset contains no R+, R- or energy"},
        {"a second flagged set fails",
         0,
         {FitSet({"R0"}), FitSet({"A"})},
         "Error: dataset contains no reflectivity"},
        {"an unflagged set is not looked at",
         0,
         {unflagged, FitSet({}, 0)},
         "Error: dataset contains no data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStateHandler state;
        state.fitasymmetry = c.type;
        for (const CDataSet& set : c.sets)
            state.datasets.Add(set);
        dialogs->entries.clear();
        const bool passes = form->CheckFitDataSets(state);
        EXPECT_EQ(passes, std::string(c.message).empty());
        EXPECT_EQ(Messages(), passes ? Texts{} : Texts{c.message});
    }
}

class ChiSquareTest : public CalculationTest
{
protected:
    // A flagged data set the engine computed from the window's own model at the window's
    // energy, resolution and polarisation: a fit of the model to it has nothing left.
    void AddComputedSet()
    {
        CStateHandler state = WindowState();
        CDataSet set;
        for (int i = 1; i <= 60; ++i)
            set.qz.Add(0.005 * i);
        set.energy = kHc / state.lambda;
        set.resolution = state.resolution;
        set.polarization = state.polarization;
        // The fit computes at the wavelength of the set's energy.
        state.lambda = kHc / set.energy;
        set.R0.SetSize(set.qz.Count(), 1.0);
        ASSERT_EQ(CalcReflectivityDLL(&set, &state), 1);
        set.active = 1;
        CurrentState.datasets.Add(set);
    }
};

TEST_F(ChiSquareTest, AModelFittedToItsOwnCurveGivesZeroEveryTime)
{
    AddComputedSet();
    const std::size_t before = MemoLines().size();
    form->FitStartStopFrame->Button22->Click();
    form->FitStartStopFrame->Button22->Click();
    EXPECT_TRUE(Messages().empty());
    const Texts lines = MemoLines();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines[before], "Error: 0");
    EXPECT_EQ(lines[before + 1], "Error: 0");
}

// Measured reflectivities of 0 give the error functions no point to compare, and their 0 would
// read as a perfect match: Chi² refuses with the reason and GetError gives NaN with it. So does a
// set whose own multiplicator of 0 a fit variable would move to 2: GetError's chi-square applies
// no fit variable.
TEST_F(ChiSquareTest, DataThatCompareNoPointGiveNoChiSquare)
{
    AddComputedSet();
    CDataSet& set = CurrentState.datasets[CurrentState.datasets.Count() - 1];
    const CVector<double> computed = set.R0;
    for (double& r : set.R0)
        r = 0.0;
    const std::string reason = "none of the 60 measured points of the active data sets in the fit "
                               "window fitqzmin = ";
    const std::size_t before = MemoLines().size();
    dialogs->entries.clear();
    form->FitStartStopFrame->Button22->Click();
    const Texts shown = Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Error: " + reason, 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("has a positive measured reflectivity (multiplicator and translator "
                            "applied); no chi-square is computed"),
              std::string::npos)
        << shown[0];
    EXPECT_EQ(MemoLines().size(), before);

    // The lines a script that calls GetError adds to the script window: GetError's and the
    // value the script prints.
    auto getError = [this]() {
        ScriptWindow->DefaultEditor->SetText(
            "x = GetError()\nif x ~= x then print('NaN') else print(x) end");
        driver::ChooseMenuItem(form, "Open Script Window");
        ScriptWindow->PageControl1->SetActivePageIndex(0);
        TStrings* memo = ScriptWindow->Memo1->Lines();
        const int before = memo->Count();
        driver::Click(ScriptWindow->Execute);
        Texts said;
        for (int i = before; i < memo->Count(); ++i)
            said.push_back(memo->Strings(i));
        return said;
    };
    Texts said = getError();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].rfind("GetError: " + reason, 0), 0u) << said[0];
    EXPECT_NE(said[0].find(", no chi-square computed"), std::string::npos) << said[0];
    EXPECT_EQ(said[1], "NaN");

    CStateHandler state = WindowState();
    CDataSet& moved = state.datasets[state.datasets.Count() - 1];
    moved.R0 = computed;
    moved.multiplicator = 0.0;
    TFitVariable multiplicator;
    multiplicator.kind = FitMeasMult;
    multiplicator.value = 2.0;
    multiplicator.delta = 0.1;
    multiplicator.lower = 0.1;
    multiplicator.upper = 10.0;
    state.fitvariables.Add(multiplicator);
    form->WriteStateToGui(state);
    said = getError();
    ASSERT_EQ(said.size(), 2u) << (said.empty() ? "" : said[0]);
    EXPECT_EQ(said[0].rfind("GetError: " + reason, 0), 0u) << said[0];
    EXPECT_NE(said[0].find("has a positive measured reflectivity (multiplicator and translator "
                           "applied), no chi-square computed"),
              std::string::npos)
        << said[0];
    EXPECT_EQ(said[1], "NaN");
}

// A translator that takes the lower measured values to 0 or below leaves them without logarithm,
// and a measured value of +infinity has an infinite one: Chi² and GetError give no number that
// could pass for a chi-square, and name the point.
TEST_F(ChiSquareTest, AMeasuredValueWithoutLogarithmGivesNoChiSquare)
{
    struct Case {
        const char* name;
        std::function<void(CDataSet&)> change;
        std::string why;
    };
    const Case cases[] = {
        {"translated to 0 or below", [](CDataSet& set) { set.translator = -set.R0[30]; },
         "the corrected measured value m (t + R) = 1 * ("},
        // Point 30 lies at qz 0.005 * 31.
        {"infinite", [](CDataSet& set) { set.R0[30] = std::numeric_limits<double>::infinity(); },
         ", point 30 (qz = 0.155): the measured value R = inf is infinite, so its logarithm and "
         "the chi-square are infinite"},
    };
    AddComputedSet();
    const CDataSet computed = CurrentState.datasets[CurrentState.datasets.Count() - 1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataSet& set = CurrentState.datasets[CurrentState.datasets.Count() - 1];
        set = computed;
        c.change(set);
        const std::size_t before = MemoLines().size();
        dialogs->entries.clear();
        form->FitStartStopFrame->Button22->Click();
        EXPECT_TRUE(Messages().empty());
        const Texts lines = MemoLines();
        ASSERT_EQ(lines.size(), before + 2);
        EXPECT_EQ(lines[before].rfind("Error: data set ", 0), 0u) << lines[before];
        EXPECT_NE(lines[before].find(c.why), std::string::npos) << lines[before];
        EXPECT_EQ(lines[before + 1].rfind("Error: ", 0), 0u);
        EXPECT_TRUE(std::isinf(std::stod(lines[before + 1].substr(7)))) << lines[before + 1];

        ScriptWindow->DefaultEditor->SetText(
            "x = GetError()\nif x == math.huge then print('inf') end");
        driver::ChooseMenuItem(form, "Open Script Window");
        ScriptWindow->PageControl1->SetActivePageIndex(0);
        driver::Click(ScriptWindow->Execute);
        TStrings* memo = ScriptWindow->Memo1->Lines();
        ASSERT_GE(memo->Count(), 2);
        const std::string said = memo->Strings(memo->Count() - 2);
        EXPECT_EQ(said.rfind("GetError: data set ", 0), 0u) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        EXPECT_EQ(memo->Strings(memo->Count() - 1), "inf");
    }
}

TEST_F(ChiSquareTest, AChangedModelGivesItsMisfitAndRefusalsWriteNoLine)
{
    AddComputedSet();
    // The film 10 A thicker than the model the set was computed from.
    CurrentState.layers[1].d = 90.0;
    form->ShowLayerTable(CurrentState.layers);
    const std::size_t before = MemoLines().size();
    form->FitStartStopFrame->Button22->Click();
    Texts lines = MemoLines();
    ASSERT_EQ(lines.size(), before + 1);
    ASSERT_EQ(lines.back().rfind("Error: ", 0), 0u);
    EXPECT_GT(std::stod(lines.back().substr(7)), 1e-3);

    struct Case {
        const char* name;
        int type;
        int flag;
        const char* message;
    };
    const std::vector<Case> refusals = {
        {"no flagged set", 0, 0, "Error: no dataset is marked for fitting"},
        {"no fit type", -1, 1, "Error: no fit type selected"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        CurrentState.datasets[1].active = c.flag;
        form->FitTypeFrame->RadioGroup5->SetItemIndex(c.type);
        dialogs->entries.clear();
        form->FitStartStopFrame->Button22->Click();
        EXPECT_EQ(Messages(), Texts{c.message});
        EXPECT_EQ(MemoLines().size(), before + 1);
    }
}

} // namespace
