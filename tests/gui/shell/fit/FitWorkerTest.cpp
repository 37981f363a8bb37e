// The fit of the "Start / Stop" box run headless through the engine library: live progress,
// Stop, and the fitted values in the model and the tables.

#include "tests/gui/shell/MainWindowFixture.h"
#include "tests/gui/shell/fit/FitRunSupport.h"
#include "tests/support/TableText.h"
#include "tests/support/TempFolder.h"

#include "gui/shell/chart/Chart1.h"
#include "gui/shell/fit/FitThreads.h"
#include "gui/shell/script/ScriptWindow.h"

#include "engine/fit/MultiFit.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <system_error>

using namespace tk;
using namespace fitrun;

namespace
{

class FitWorker : public MainWindowTest
{
protected:
    std::vector<std::string> Memo() const { return Items(form->DebugFrame->Memo1->Lines()); }
    bool FitEnded() const
    {
        return CurrentFitThread == nullptr && form->FitStartStopFrame->Button4->Enabled();
    }
};

TEST_F(FitWorker, SimplexRecoversTheFilmThicknessAndStopShowsTheResult)
{
    CStateHandler start = FitStartState();
    start.fitqzmin = 0.04;
    start.fitqzmax = 0.13;
    form->WriteStateToGui(start);
    // The "Fit" tab with the fitting window, the parameters and the buttons open, as a user
    // watches a fit.
    form->Ref->SetActivePageIndex(2);
    for (const char* box : {"Fitting window", "Parameters", "Start / Stop"})
        driver::Click(form->FitContainer->Headers[form->FitContainer->IndexOf(box)]);
    driver::Click(form->FitStartStopFrame->Button4);
    ASSERT_NE(CurrentFitThread, nullptr);
    EXPECT_FALSE(form->FitStartStopFrame->Button4->Enabled());
    EXPECT_TRUE(form->FitStartStopFrame->Button11->Enabled());
    EXPECT_EQ(CurrentFitThread->Priority(), tpLower);

    // Progress shows while the fit runs: lines in the memo, the film's row in the layer table.
    TDrawThread* draw = CurrentFitThread->DrawThread;
    ASSERT_TRUE(WaitUntil([&] { return LinesStartingWith(Memo(), "iteration: ").size() >= 3; }));
    driver::SavePng(form, "fit-running.png");
    // Enough simplex steps for one variable to settle.
    ASSERT_TRUE(WaitUntil([&] { return draw->Iteration.load() >= 300; }));
    driver::Click(form->FitStartStopFrame->Button11);
    EXPECT_FALSE(form->FitStartStopFrame->Button11->Enabled());
    ASSERT_TRUE(WaitUntil([&] { return FitEnded(); }));
    EXPECT_FALSE(form->FitStartStopFrame->Button11->Enabled());

    const std::vector<std::string> memo = Memo();
    const auto progress = LinesStartingWith(memo, "iteration: ");
    ASSERT_GE(progress.size(), 3u);
    EXPECT_NE(progress.front().find(" error: "), std::string::npos) << progress.front();
    auto results = std::find(memo.begin(), memo.end(), "standard deviations for the fits");
    ASSERT_NE(results, memo.end());
    ASSERT_NE(results + 1, memo.end());
    EXPECT_EQ((results + 1)->rfind("id 0: +-", 0), 0u) << *(results + 1);
    // Nothing of the run comes after its results.
    EXPECT_EQ(results + 2, memo.end());

    // The engine's final state, on the window thread once the worker has ended.
    CStateHandler* fitted = nullptr;
    FitGetFitStateDLL(&fitted);
    ASSERT_NE(fitted, nullptr);
    const double d = fitted->fitvariables[0].value;
    EXPECT_NEAR(d, kFilmThickness, 0.5);
    EXPECT_EQ(CurrentState.fitvariables[0].value, d);
    EXPECT_EQ(CurrentState.fitvariables[0].stddev, fitted->fitvariables[0].stddev);
    EXPECT_EQ(CurrentState.layers[1].d, fitted->layers[1].d);
    // Row 2 of the layer table is layer 1 (the ambient is row 1).
    EXPECT_NEAR(StrToFloat(form->SchichtEingabe->Cells(1, 2)), fitted->layers[1].d, 1e-3);
    // The next read of the window keeps the fitted value.
    CStateHandler again;
    ASSERT_TRUE(form->ReadStateFromGui(again, 1));
    ASSERT_EQ(again.fitvariables.Count(), 1);
    EXPECT_NEAR(again.fitvariables[0].value, d, 1e-9 * d);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(FitWorker, StartWhileAFitRunsStartsNothingAndStopTwiceIsHarmless)
{
    form->WriteStateToGui(FitStartState());
    driver::Click(form->FitStartStopFrame->Button4);
    TMyThread* first = CurrentFitThread;
    ASSERT_NE(first, nullptr);
    CMultiFit* fit = nullptr;
    FitGetFitDLL(&fit);
    // Called directly (the button is disabled): the running fit stays the engine's fit.
    form->StartFitClick(form->FitStartStopFrame->Button4);
    CMultiFit* after = nullptr;
    FitGetFitDLL(&after);
    EXPECT_EQ(after, fit);
    EXPECT_EQ(CurrentFitThread, first);

    form->Button11Click(form->FitStartStopFrame->Button11);
    form->Button11Click(form->FitStartStopFrame->Button11);
    ASSERT_TRUE(WaitUntil([&] { return FitEnded(); }));
    const auto memo = Memo();
    EXPECT_EQ(std::count(memo.begin(), memo.end(), "standard deviations for the fits"), 1);

    // Start, Stop, Start: a new worker and draw thread, from the model the first run left.
    driver::Click(form->FitStartStopFrame->Button4);
    ASSERT_NE(CurrentFitThread, nullptr);
    driver::Click(form->FitStartStopFrame->Button11);
    ASSERT_TRUE(WaitUntil([&] { return FitEnded(); }));
    const auto twice = Memo();
    EXPECT_EQ(std::count(twice.begin(), twice.end(), "standard deviations for the fits"), 2);
}

// A fit calculates at the same energies in every step: a .e tensor whose magnetic part the
// Parratt recursion leaves out is shown once, when the fit starts, not once a step.
TEST_F(FitWorker, AMagneticETensorUnderParrattIsShownOnceForTheFit)
{
    TempFolder folder{"ombrix-fit-tables"};
    // The tests of this program share one process, and an earlier one may have left it in a
    // folder that has since been removed: then there is no folder to go back to but a lasting one.
    const std::string previousDirectory = [] {
        std::error_code error;
        const std::filesystem::path path = std::filesystem::current_path(error);
        return (error ? std::filesystem::temp_directory_path() : path).string();
    }();
    const std::string previousWorkingDirectory = WorkingDirectory;
    WorkingDirectory = folder.path().string();
    const std::vector<double> energies = {7000.0, 8000.0, 9000.0};
    WriteWholeFile(folder / "film.e",
                   EpsilonTableText(energies, 2.4e-5, 2.0e-6, std::complex<double>(1e-6, -2e-6)));
    WriteWholeFile(folder / "substrate.e",
                   EpsilonTableText(energies, 7.6e-6, 1.8e-7, std::complex<double>(0.0, 0.0)));
    WriteWholeFile(folder / "vacuum.db", "# vacuum\n7000 0 0\n9000 0 0\n");
    CStateHandler start = FitStartState();
    start.ocautomatic = 1;
    start.algorithm = 0;
    form->WriteStateToGui(start);
    driver::Click(form->FitStartStopFrame->Button4);
    ASSERT_NE(CurrentFitThread, nullptr);
    TDrawThread* draw = CurrentFitThread->DrawThread;
    ASSERT_TRUE(WaitUntil([&] { return draw->Iteration.load() >= 20; }));
    driver::Click(form->FitStartStopFrame->Button11);
    ASSERT_TRUE(WaitUntil([&] { return FitEnded(); }));
    tk::SetCurrentDir(previousDirectory);
    WorkingDirectory = previousWorkingDirectory;
    EXPECT_EQ(Messages(),
              std::vector<std::string>{
                  "Warning: the dielectric tensor of film.e has elements off its diagonal, which "
                  "algorithm = 0 does not use: it takes delta and beta of film from the tensor's "
                  "xx element alone, so the magnetic part of the tensor is left out (algorithm = "
                  "1 uses the whole tensor)"});
}

// The fit writes the measurement's multiplicator into the "Dataset" box's editor while the "Fit"
// tab shows; with the editor open on that row, the user comes back to the "Sample" tab and types
// a character and takes it back: the fitted value stays in the model.
TEST_F(FitWorker, AMultiplicatorMovedBehindTheFitTabIsWhatTheOpenEditorShowsAndKeeps)
{
    CStateHandler start = FitStartState();
    start.datasets[1].multiplicator = 0.5;
    TFitVariable multiplicator;
    multiplicator.kind = FitMeasMult;
    multiplicator.value = 0.5;
    multiplicator.delta = 0.1;
    multiplicator.lower = 0.1;
    multiplicator.upper = 5.0;
    start.fitvariables.Add(multiplicator);
    form->WriteStateToGui(start);

    form->Ref->SetActivePageIndex(1);
    driver::ProcessEvents();
    driver::Click(form->SampleContainer->Headers[form->SampleContainer->IndexOf("Dataset")]);
    driver::ChooseListItem(form->DatasetFrame->DataList, 1);
    form->DataListClick(form->DatasetFrame->DataList);
    TValueListEditor* editor = form->DatasetFrame->DataListEditor;
    ASSERT_TRUE(driver::ClickCell(editor, 1, editor->FindRow(" Multiplicator")));
    ASSERT_EQ(editor->Editor()->text().toStdString(), "0.5");

    form->Ref->SetActivePageIndex(2);
    driver::Click(form->FitContainer->Headers[form->FitContainer->IndexOf("Start / Stop")]);
    driver::Click(form->FitStartStopFrame->Button4);
    ASSERT_NE(CurrentFitThread, nullptr);
    TDrawThread* draw = CurrentFitThread->DrawThread;
    const auto moved = [&] {
        return draw->Iteration.load() >= 50 && CurrentState.datasets[1].multiplicator != 0.5;
    };
    ASSERT_TRUE(WaitUntil(moved, 300.0));
    driver::Click(form->FitStartStopFrame->Button11);
    ASSERT_TRUE(WaitUntil([&] { return FitEnded(); }));
    const double fitted = CurrentState.datasets[1].multiplicator;
    ASSERT_NE(fitted, 0.5);

    form->Ref->SetActivePageIndex(1);
    driver::ProcessEvents();
    ASSERT_TRUE(editor->EditorMode());
    EXPECT_EQ(editor->Editor()->text().toStdString(), FloatToStr(fitted));
    QTest::keyClick(editor->Editor(), Qt::Key_7);
    QTest::keyClick(editor->Editor(), Qt::Key_Backspace);
    QTest::keyClick(editor->Editor(), Qt::Key_Return);
    driver::ProcessEvents();
    // The edit commits the text the editor shows, the fitted value in the table's 15 digits.
    EXPECT_EQ(CurrentState.datasets[1].multiplicator, StrToFloat(FloatToStr(fitted)));
    EXPECT_EQ(editor->Values(" Multiplicator"), FloatToStr(fitted));
}

// A fit whose calculations start to fail in the script once it runs says why when it ends: the
// code's text and the interpreter's message at the script's own line in the debug memo, before
// the results, and "Error: " and the message in the script window's memo. An energy-scan fit
// names what the failing points' run names. (A script that fails at the start values keeps the
// fit from starting.)
TEST_F(FitWorker, AScriptThatStartsFailingWhileTheFitRunsIsNamedWithItsMessageWhenTheFitEnds)
{
    struct Case {
        const char* name;
        bool energyScan;          // fit type 3, the scan from 7500 to 8500 eV
        const char* failure;      // the script's line once the flag file exists
        const char* named;        // the line after the code's text in the debug memo
        const char* scriptWindow; // the script window's memo
    };
    const Case cases[] = {
        {"at the state's energy", false, "if f then error('fit stop') end",
         "[string \"line\"]:3: fit stop", "Error: [string \"line\"]:3: fit stop"},
        // Not at the state's own energy: the message the failing points' run gives.
        {"below 7600 eV of an energy scan only", true,
         "if f and energy < 7600 then resolution = nil end",
         "Error: variable resolution cannot be read", "Error: variable resolution cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("ombrix-fit-script");
        const std::filesystem::path flag = folder.path() / "fail-now";
        CStateHandler start = FitStartState();
        if (c.energyScan)
            MakeEnergyScanFit(start, FitEnergyScan, folder.path());
        start.scriptline.Add(CString("local f = io.open('" + flag.string() + "', 'r')"));
        start.scriptline.Add(CString("if f then f:close() end"));
        start.scriptline.Add(CString(c.failure));
        form->WriteStateToGui(start);
        form->DebugFrame->Memo1->Lines()->Clear();
        ScriptWindow->Memo1->Lines()->Clear();
        driver::Click(form->FitStartStopFrame->Button4);
        ASSERT_NE(CurrentFitThread, nullptr) << (Messages().empty() ? "" : Messages().front());
        // From here on every calculation of the script fails (of the scan: below 7600 eV).
        WriteWholeFile(flag, "");
        TDrawThread* draw = CurrentFitThread->DrawThread;
        const auto failingFrom = draw->Iteration.load() + 1;
        ASSERT_TRUE(WaitUntil([&] { return draw->Iteration.load() >= failingFrom + 2; }));
        driver::Click(form->FitStartStopFrame->Button11);
        ASSERT_TRUE(WaitUntil([&] { return FitEnded(); }));
        const std::vector<std::string> memo = Memo();
        const auto results =
            std::find(memo.begin(), memo.end(), "standard deviations for the fits");
        ASSERT_NE(results, memo.end());
        ASSERT_GE(results - memo.begin(), 2);
        EXPECT_EQ(*(results - 2), "Error: Script Execution");
        EXPECT_EQ(*(results - 1), c.named);
        EXPECT_EQ(Items(ScriptWindow->Memo1->Lines()), std::vector<std::string>{c.scriptWindow});
        EXPECT_TRUE(Messages().empty());
    }
}

// The system's message boxes, each read and then closed by Enter from a timer as a user closes
// it.
class SeenBoxes : public DialogService
{
public:
    explicit SeenBoxes(std::shared_ptr<DialogService> system) : m_system(std::move(system))
    {
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown.push_back(box->text().toStdString());
            QTest::keyClick(box, Qt::Key_Return);
        });
        m_closer.start(5);
    }
    void Message(const std::string& text) override { m_system->Message(text); }
    int MessageBox(const std::string& text, const std::string& caption, int flags) override
    {
        return m_system->MessageBox(text, caption, flags);
    }
    void ExceptionBox(const std::string& text) override { m_system->ExceptionBox(text); }
    bool FileDialog(const FileDialogRequest&, std::string&) override { return false; }
    bool ColorDialog(TColor&) override { return false; }

    std::vector<std::string> shown;

private:
    std::shared_ptr<DialogService> m_system;
    QTimer m_closer;
};

// "Start" with a script that fails at the start values: a real box with the code's text, the
// interpreter's message and the chi-square; once it is closed no worker runs and "Start" can be
// pressed again.
TEST_F(FitWorker, AStartThatCannotComputeShowsABoxAndStartsNoWorker)
{
    CStateHandler start = FitStartState();
    start.scriptline.Add(CString("error('boom: the reason')"));
    form->WriteStateToGui(start);
    form->Show();
    driver::Activate(form);
    const std::shared_ptr<DialogService> recorder = SetDialogService(nullptr);
    auto boxes = std::make_shared<SeenBoxes>(SetDialogService(recorder));
    SetDialogService(boxes);
    driver::Click(form->FitStartStopFrame->Button4);
    SetDialogService(recorder);
    EXPECT_EQ(boxes->shown,
              std::vector<std::string>{"Error: Script Execution\n[string \"line\"]:1: boom: the "
                                       "reason\nError: the chi-square at the start values is INF; "
                                       "the fit does not start"});
    EXPECT_EQ(CurrentFitThread, nullptr);
    EXPECT_TRUE(form->FitStartStopFrame->Button4->Enabled());
    EXPECT_FALSE(form->FitStartStopFrame->Button11->Enabled());
    EXPECT_TRUE(LinesStartingWith(Memo(), "iteration: ").empty());
}

// The fitting window is hatched in the picture a redraw paints, and only there: the next repaint
// of the chart no longer shows it.
TEST_F(FitWorker, FittingWindowIsHatchedInTheRedrawnPictureOnly)
{
    struct Case {
        int fitType;
        double qzMin, qzMax;
        bool hatched;
    };
    const Case cases[] = {
        {0, 0.05, 0.12, true},
        {0, 0.0, 0.12, true},
        {0, 0.05, 999.0, true},
        {0, 0.0, 999.0, false},
        {0, 0.0, 5000.0, false},
        // An energy scan has no qz axis to hatch.
        {3, 0.05, 0.12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fitType) + " " + std::to_string(c.qzMin) + " " +
                     std::to_string(c.qzMax));
        CStateHandler state = FitStartState();
        state.fitasymmetry = c.fitType;
        state.fitqzmin = c.qzMin;
        state.fitqzmax = c.qzMax;
        // A hand-over of the fit's own state, redrawn as the draw thread has it redrawn.
        TDrawThread draw(std::make_unique<TAutoResetEvent>(), nullptr);
        draw.StateCopy = state;
        draw.DataCopy = state.datasets[1];
        draw.HandOver = hoDrawing;
        form->RedrawProgress(draw);
        draw.HandOver = hoIdle;
        draw.Finish();
        const QImage redrawn = driver::Grab(Chart);
        EXPECT_EQ(Chart->MarkedAreaCount, 0);
        EXPECT_FALSE(Chart->Marking);
        Chart->Redraw();
        const QImage repainted = driver::Grab(Chart);
        EXPECT_EQ(redrawn != repainted, c.hatched);
    }
}

} // namespace
