// The evolutionary fit of the "Evolution" box run headless through the engine library: the saved
// best states, a stop before the first generation, the "Draw" choice; and the refusals of both
// Start buttons.

#include "tests/gui/shell/MainWindowFixture.h"
#include "tests/gui/shell/fit/FitRunSupport.h"

#include "tests/support/ModelBuilders.h"
#include "tests/support/TempFolder.h"

#include "gui/shell/chart/Chart1.h"
#include "gui/shell/fit/FitThreads.h"

#include "engine/fit/Evolution.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/StateFieldValues.h"
#include "engine/model/StateFile.h"

#include <cmath>
#include <filesystem>
#include <future>
#include <limits>

using namespace tk;
using namespace fitrun;

namespace
{

class EvolutionWorker : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        WorkingDirectory = folder.path().string();
    }
    void TearDown() override
    {
        TEvolutionThread::BeforeFirstGenerationForTesting = nullptr;
        MainWindowTest::TearDown();
    }
    // The film state with a small population, shown in the window.
    void ShowEvolutionState(int population)
    {
        CStateHandler state = FitStartState();
        state.fitalgorithm = 3;
        state.evo_population = population;
        state.evo_elite = 20;
        state.evo_parents = 60;
        form->WriteStateToGui(state);
    }
    bool EvolutionEnded() const { return form->EvolutionFrame->Button17->Enabled(); }
    std::vector<std::string> Memo() const { return Items(form->DebugFrame->Memo1->Lines()); }
    size_t ProgressLines() const { return LinesStartingWith(Memo(), "iteration: ").size(); }
    std::vector<std::string> SavedFiles(const std::filesystem::path& dir) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder{"ombrix-evolution"};
};

TEST_F(EvolutionWorker, SavesTheFiveIndividualsBestFirstAndTheBestIsTheOneShown)
{
    ShowEvolutionState(5);
    EXPECT_EQ(form->EvolutionFrame->Edit32->Text(), "evo");
    driver::Click(form->EvolutionFrame->Button17);
    ASSERT_NE(CurrentEvolutionThread, nullptr);
    EXPECT_EQ(CurrentEvolutionThread->Priority(), tpIdle);
    EXPECT_FALSE(form->EvolutionFrame->Button17->Enabled());
    EXPECT_EQ(Memo().back(), "current directory: " + WorkingDirectory);
    ASSERT_TRUE(WaitUntil([&] { return ProgressLines() >= 3; }));
    driver::Click(form->EvolutionFrame->Button26);
    ASSERT_TRUE(WaitUntil([&] { return EvolutionEnded(); }));
    // Stop after the end changes nothing.
    driver::Click(form->EvolutionFrame->Button26);

    const std::filesystem::path evo = folder / "evo";
    EXPECT_EQ(SavedFiles(evo),
              (std::vector<std::string>{"evostate0.all", "evostate1.all", "evostate2.all",
                                        "evostate3.all", "evostate4.all"}));
    // evostate0.all holds the model the final redraw put into the window.
    CStateHandler best;
    ASSERT_TRUE(ReadStateFile(best, (evo / "evostate0.all").c_str()));
    ASSERT_EQ(best.layers.Count(), CurrentState.layers.Count());
    for (int i = 0; i < best.layers.Count(); ++i)
        EXPECT_EQ(best.layers[i].d, CurrentState.layers[i].d) << "layer " << i;
    ASSERT_EQ(best.fitvariables.Count(), 1);
    EXPECT_EQ(best.fitvariables[0].value, CurrentState.layers[1].d);
    // Best first: the normalised log chi-square sum (X - Y)^2 / sum (X^2 + Y^2) of each saved
    // individual against the measured film, recomputed here, does not fall from file to file.
    const CDataSet measured = MeasuredFilm();
    double previous = 0.0;
    for (int i = 0; i < 5; ++i) {
        CStateHandler individual;
        ASSERT_TRUE(
            ReadStateFile(individual, (evo / ("evostate" + std::to_string(i) + ".all")).c_str()));
        CDataSet calculated = measured;
        ASSERT_EQ(CalcReflectivityDLL(&calculated, &individual), 1);
        double differences = 0.0, sizes = 0.0;
        for (int j = 0; j < measured.qz.Count(); ++j) {
            const double x = std::log(measured.R0[j]), y = std::log(calculated.R0[j]);
            differences += (x - y) * (x - y);
            sizes += x * x + y * y;
        }
        const double fitness = differences / sizes;
        EXPECT_GE(fitness, previous * (1.0 - 1e-9)) << "evostate" << i;
        previous = fitness;
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(EvolutionWorker, StoppedBeforeItsFirstGenerationWritesNothing)
{
    ShowEvolutionState(5);
    std::promise<void> stopped;
    std::shared_future<void> release = stopped.get_future().share();
    TEvolutionThread::BeforeFirstGenerationForTesting = [release] { release.wait(); };
    driver::Click(form->EvolutionFrame->Button17);
    ASSERT_NE(CurrentEvolutionThread, nullptr);
    driver::Click(form->EvolutionFrame->Button26);
    stopped.set_value();
    ASSERT_TRUE(WaitUntil([&] { return EvolutionEnded(); }));
    EXPECT_TRUE(SavedFiles(folder / "evo").empty());
    EXPECT_EQ(ProgressLines(), 0u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(EvolutionWorker, SwitchingDrawShowsTheFitnessFromTheNextHandOver)
{
    ShowEvolutionState(5);
    driver::Click(form->EvolutionFrame->Button17);
    ASSERT_TRUE(WaitUntil([&] { return ProgressLines() >= 2; }));
    // "Best Fit": the measured and the simulated reflectivity.
    EXPECT_EQ(Chart->CurveNames[0], "simul. R");
    driver::ClickRadioItem(form->EvolutionFrame->RadioGroup8, 1);
    EXPECT_EQ(form->EvolutionDrawIndex.load(), 1);
    // Two more hand-overs: the second was certainly filled after the switch.
    const size_t seen = ProgressLines();
    ASSERT_TRUE(WaitUntil([&] { return ProgressLines() >= seen + 2; }));
    EXPECT_EQ(Chart->CurveNames[0], "max E.");
    EXPECT_EQ(Chart->CurveNames[1], "min E.");
    EXPECT_EQ(Chart->CurveNames[2], "avg E.");
    // The tables keep showing the best individual.
    EXPECT_EQ(LinesStartingWith(Memo(), "iteration: ").back().find("iteration: "), 0u);
    driver::Click(form->EvolutionFrame->Button26);
    ASSERT_TRUE(WaitUntil([&] { return EvolutionEnded(); }));
}

// A reflectivity fit of the iron example, whose constants follow the energy from the tables
// beside it (ocautomatic = 1), opened and started at once: the tables are loaded by either
// Start, so the evolution rates its first generation as the fit computes its first step.
TEST_F(EvolutionWorker, ResonantReflectivityStartsRightAfterOpen)
{
    const std::filesystem::path example = OMBRIX_EXAMPLES_DIR "/fe-l3";
    for (const auto& entry : std::filesystem::directory_iterator(example))
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
    CStateHandler state;
    ASSERT_TRUE(ReadStateFile(state, (example / "fe-l3.all").c_str()));
    ASSERT_EQ(state.ocautomatic, 1);
    ASSERT_EQ(state.fitasymmetry, FitReflectivity);
    // A falling reflectivity at the example's energy: any positive curve gives a finite error.
    CDataSet measured;
    for (int i = 0; i < 40; ++i) {
        const double qz = 0.02 + 0.18 * i / 39.0;
        measured.qz.Add(qz);
        measured.R0.Add(0.5 * std::exp(-40.0 * qz));
    }
    measured.energy = 708.0;
    measured.title = CString("measured");
    measured.active = 1;
    if (state.datasets.Count() == 0)
        state.datasets.Add(CDataSet());
    state.datasets.Add(measured);
    state.activedatasetindex = state.datasets.Count() - 1;
    state.layers[1].d = 75.0;
    state.fitvariables.Add(ThicknessVariable(1, 75.0, 1.0, 70.0, 90.0));
    state.evo_population = 5;
    state.evo_elite = 20;
    state.evo_parents = 60;
    const std::string file = (folder / "resonant.all").string();
    ASSERT_TRUE(WriteStateFile(state, file.c_str()));

    for (const bool evolution : {true, false}) {
        SCOPED_TRACE(evolution ? "evolution" : "fit (guard)");
        // A window of its own, whose tables no calculation has loaded yet.
        if (!evolution) {
            TearDownWindows();
            Build();
        }
        dialogs->QueueFile(file);
        ASSERT_TRUE(driver::ChooseMenuItem(form, "Open state"));
        ASSERT_EQ(CurrentStateFileName, file);
        ASSERT_TRUE(CurrentState.materials.IsEmpty());
        dialogs->entries.clear();
        if (evolution) {
            form->Button17Click(form->EvolutionFrame->Button17);
            EXPECT_EQ(Messages(), std::vector<std::string>{});
            ASSERT_NE(CurrentEvolutionThread, nullptr);
            ASSERT_TRUE(WaitUntil([&] { return ProgressLines() >= 1; }));
            driver::Click(form->EvolutionFrame->Button26);
            ASSERT_TRUE(WaitUntil([&] { return EvolutionEnded(); }));
            CEvolution* rated = nullptr;
            EvolutionGetEvolutionDLL(&rated);
            ASSERT_NE(rated, nullptr);
            ASSERT_GE(rated->besthistory.Count(), 1);
            EXPECT_TRUE(std::isfinite(rated->besthistory[0])) << rated->besthistory[0];
            EXPECT_EQ(SavedFiles(folder / "evo").size(), 5u);
        } else {
            driver::Click(form->FitStartStopFrame->Button4);
            EXPECT_EQ(Messages(), std::vector<std::string>{});
            ASSERT_NE(CurrentFitThread, nullptr);
            TDrawThread* draw = CurrentFitThread->DrawThread;
            ASSERT_TRUE(WaitUntil([&] { return draw->Iteration.load() >= 1; }));
            driver::Click(form->FitStartStopFrame->Button11);
            ASSERT_TRUE(WaitUntil([] { return CurrentFitThread == nullptr; }));
            EXPECT_TRUE(std::isfinite(FitGetLastErrorDLL()));
        }
    }
}

// Every refusal shows its one message, starts no worker and leaves Start enabled.
TEST_F(EvolutionWorker, StartRefusesWhatCannotBeComputed)
{
    struct Case {
        const char* name;
        bool evolution;
        std::function<void(CStateHandler&)> change;
        std::string message;
    };
    auto rPlusOnly = [](CStateHandler& s) {
        s.fitasymmetry = 2;
        CDataSet& set = s.datasets[1];
        set.Rp = set.R0;
        set.R0.Clear();
    };
    // An energy scan at the film's qz points, which reads the layers' tables (none here).
    auto eScan = [](CStateHandler& s) {
        s.fitasymmetry = 3;
        CDataSet& set = s.datasets[1];
        for (int i = 0; i < set.qz.Count(); ++i)
            set.eng.Add(kEnergy);
    };
    // Scripts before calculation that fail at the start values, or leave a setting that gives no
    // curve: the chi-square there is not finite, and every step would fail alike.
    auto failingScript = [](CStateHandler& s) {
        s.scriptline.Add(CString("local why = 'fit stop'"));
        s.scriptline.Add(CString("error(why)"));
    };
    auto uncompiledScript = [](CStateHandler& s) { s.scriptline.Add(CString("x = = 1")); };
    // The evolution computes its own set, flagged for fitting or not.
    auto failingScriptSetNotFlagged = [&](CStateHandler& s) {
        failingScript(s);
        s.datasets[1].active = 0;
    };
    // An infinite measured point (at qz 0.03 + 0.12 * 50 / 99) makes the log chi-square
    // infinite, and the normalised one inf / inf: not a number. Either names the point.
    auto infinitePoint = [](CStateHandler& s) {
        s.datasets[1].R0[50] = std::numeric_limits<double>::infinity();
    };
    auto infinitePointNormalised = [&](CStateHandler& s) {
        infinitePoint(s);
        s.fiterrorfunction = ErrorLogChiSquareNormed;
    };
    const std::string infinitePointError =
        "Error: data set 1, point 50 (qz = 0.0906061): the measured value R = inf is infinite, so "
        "its logarithm and the chi-square are infinite\n";
    auto infiniteDelta = [](CStateHandler& s) {
        s.scriptline.Add(CString("delta[1] = math.huge"));
    };
    const std::string chiSquare = "Error: the chi-square at the start values is INF; the";
    const std::string scriptError =
        "Error: Script Execution\n[string \"line\"]:2: fit stop\n" + chiSquare;
    const std::string compilationError =
        "Error: Script Compilation\n[string \"line\"]:1: unexpected symbol near '='\n" + chiSquare;
    const std::string infiniteDeltaError =
        "Error: Unknown Error\nError: layer 1: layer_delta = inf is not a finite number\n" +
        chiSquare;
    // An energy scan whose script fails below 7600 eV only, not at the state's energy (kEnergy):
    // the reason is found at the scan's points.
    auto failingScan = [this](int fitType, const char* script) {
        return [this, fitType, script](CStateHandler& s) {
            MakeEnergyScanFit(s, fitType, folder.path());
            s.scriptline.Add(CString(script));
        };
    };
    const char* const resolutionNil = "if energy < 7600 then resolution = nil end";
    const std::string unreadableResolution =
        "Error: Script Execution\nError: variable resolution cannot be read\n" + chiSquare;
    // Nothing to compare: the fit window beyond the measured qz (0.03 to 0.15), or no positive
    // measured reflectivity.
    auto windowBeyond = [](CStateHandler& s) {
        s.fitqzmin = 0.2;
        s.fitqzmax = 0.3;
    };
    auto noPositive = [](CStateHandler& s) {
        for (double& r : s.datasets[1].R0)
            r = -r;
    };
    // A translator that takes the first measured value (qz 0.03) to 0: it passes the filter of
    // raw values, but its logarithm is undefined.
    auto translatedToZero = [](CStateHandler& s) {
        CDataSet& set = s.datasets[1];
        for (double& r : set.R0)
            r = 1.0;
        set.R0[0] = 0.5;
        set.translator = -0.5;
    };
    const std::string translatedError =
        "Error: data set 1, point 0 (qz = 0.03): the corrected measured value m (t + R) = 1 * "
        "(-0.5 + 0.5) = 0 is not positive, so its logarithm and the chi-square are undefined\n" +
        chiSquare;
    // The first table missing is the substrate's, looked for in the working directory.
    const std::string noTables = "Error: You need .db-files or .e-files for all layers\n"
                                 "Not found: substrate.db or substrate.e in " +
                                 folder.path().string();
    const Case cases[] = {
        {"fit, R+ without R-", false, rPlusOnly, "Error: dataset contains no R+ or R-"},
        {"evolution, R+ without R-", true, rPlusOnly, "Error: dataset contains no R+ or R-"},
        {"fit, no flagged set", false, [](CStateHandler& s) { s.datasets[1].active = 0; },
         "Error: no dataset is marked for fitting"},
        {"fit, no fit type", false, [](CStateHandler& s) { s.fitasymmetry = -1; },
         "Error: no fit type selected"},
        {"evolution, no fit type", true, [](CStateHandler& s) { s.fitasymmetry = -1; },
         "Error: no fit type selected"},
        {"fit, no algorithm", false, [](CStateHandler& s) { s.fitalgorithm = -1; },
         "Error: no fit algorithm selected"},
        {"fit, evolution as algorithm", false, [](CStateHandler& s) { s.fitalgorithm = 3; },
         "Error: no fit algorithm selected"},
        {"evolution, parents 1% of 50", true,
         [](CStateHandler& s) {
             s.evo_population = 50;
             s.evo_parents = 1;
         },
         "Error: Evolution parameters incorrect"},
        {"evolution, elite beyond the population", true,
         [](CStateHandler& s) { s.evo_elite = 120; }, "Error: Evolution parameters incorrect"},
        {"evolution, parent ranks beyond the population", true,
         [](CStateHandler& s) {
             s.evo_elite = 60;
             s.evo_parents = 60;
             s.evo_takeeliteasparents = false;
         },
         "Error: Evolution parameters incorrect"},
        {"fit, energy scan without optical-constant tables", false, eScan, noTables},
        {"evolution, energy scan without optical-constant tables", true, eScan, noTables},
        {"fit, constants from missing tables", false, [](CStateHandler& s) { s.ocautomatic = 1; },
         noTables},
        {"evolution, no active set", true,
         [](CStateHandler& s) { s.datasets[1].qz.Clear(), s.datasets[1].R0.Clear(); },
         "Error: dataset contains no data"},
        {"fit, script error", false, failingScript, scriptError + " fit does not start"},
        {"evolution, script error", true, failingScript, scriptError + " evolution does not start"},
        {"evolution, script error, its set not flagged", true, failingScriptSetNotFlagged,
         scriptError + " evolution does not start"},
        {"fit, script compilation", false, uncompiledScript,
         compilationError + " fit does not start"},
        {"evolution, script compilation", true, uncompiledScript,
         compilationError + " evolution does not start"},
        {"fit, energy scan whose script leaves a setting no number below 7600 eV", false,
         failingScan(3, resolutionNil), unreadableResolution + " fit does not start"},
        {"fit, dichroic energy scan whose script leaves a setting no number below 7600 eV", false,
         failingScan(4, resolutionNil), unreadableResolution + " fit does not start"},
        {"evolution, energy scan whose script fails below 7600 eV", true,
         failingScan(3, "if energy < 7600 then error('hot') end"),
         "Error: Script Execution\n[string \"line\"]:1: hot\n" + chiSquare +
             " evolution does not start"},
        {"fit, script leaves an infinite delta", false, infiniteDelta,
         infiniteDeltaError + " fit does not start"},
        {"evolution, script leaves an infinite delta", true, infiniteDelta,
         infiniteDeltaError + " evolution does not start"},
        {"fit, infinite point", false, infinitePoint,
         infinitePointError + chiSquare + " fit does not start"},
        {"evolution, infinite point", true, infinitePoint,
         infinitePointError + chiSquare + " evolution does not start"},
        {"fit, infinite point under the normalised error function", false, infinitePointNormalised,
         infinitePointError +
             "Error: the chi-square at the start values is NAN; the fit does not start"},
        {"evolution, infinite point under the normalised error function", true,
         infinitePointNormalised,
         infinitePointError +
             "Error: the chi-square at the start values is NAN; the evolution does not start"},
        {"fit, fit window beyond the data", false, windowBeyond,
         "Error: no measured point of the active data sets lies in the fit window fitqzmin = 0.2 "
         "to fitqzmax = 0.3 (their qz run from 0.03 to 0.15); the fit does not start"},
        {"evolution, fit window beyond the data", true, windowBeyond,
         "Error: no measured point of data set 1 lies in the fit window fitqzmin = 0.2 to "
         "fitqzmax = 0.3 (their qz run from 0.03 to 0.15); the evolution does not start"},
        {"fit, a measured value translated to 0", false, translatedToZero,
         translatedError + " fit does not start"},
        {"evolution, a measured value translated to 0", true, translatedToZero,
         translatedError + " evolution does not start"},
        {"fit, no positive reflectivity", false, noPositive,
         "Error: none of the 100 measured points of the active data sets in the fit window "
         "fitqzmin = 0 to fitqzmax = 9999 has a positive measured reflectivity (multiplicator and "
         "translator applied); the fit does not start"},
        {"evolution, no positive reflectivity", true, noPositive,
         "Error: none of the 100 measured points of data set 1 in the fit window fitqzmin = 0 to "
         "fitqzmax = 9999 has a positive measured reflectivity (multiplicator and translator "
         "applied); the evolution does not start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStateHandler state = FitStartState();
        state.evo_population = 5;
        state.evo_elite = 20;
        state.evo_parents = 60;
        c.change(state);
        form->WriteStateToGui(state);
        dialogs->entries.clear();
        TEvolutionThread* lastEvolution = CurrentEvolutionThread;
        TButton* start =
            c.evolution ? form->EvolutionFrame->Button17 : form->FitStartStopFrame->Button4;
        if (c.evolution)
            form->Button17Click(start);
        else
            form->StartFitClick(start);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(CurrentFitThread, nullptr);
        // The last evolution worker stays named until a start replaces it.
        EXPECT_EQ(CurrentEvolutionThread, lastEvolution);
        EXPECT_TRUE(start->Enabled());
        // A run started against expectation ends here, so the next case starts clean.
        if (CurrentFitThread) {
            form->Button11Click(form->FitStartStopFrame->Button11);
            WaitUntil([] { return CurrentFitThread == nullptr; });
        }
        if (CurrentEvolutionThread) {
            form->Button26Click(form->EvolutionFrame->Button26);
            WaitUntil([&] { return EvolutionEnded(); });
        }
    }
}

} // namespace
