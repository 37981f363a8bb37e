// "Open state" while a fit, an evolution or both run: the workers are stopped and their end
// handlers have run before the file is read, so that the window holds the opened state and the
// next fit redraws as before. Closing the window stops them and runs their ends the same way.

#include "tests/gui/shell/AnsweredBoxes.h"
#include "tests/gui/shell/MainWindowFixture.h"
#include "tests/gui/shell/fit/FitRunSupport.h"
#include "tests/support/TempFolder.h"

#include "gui/shell/chart/Chart1.h"
#include "gui/shell/fit/FitThreads.h"

#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/StateFile.h"

#include <QMessageBox>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tk;
using namespace fitrun;

namespace
{

constexpr const char* kOpenQuestion =
    "The state has changed. Save it before opening another state?";
constexpr const char* kClosingQuestion = "The state has changed. Save it before closing?";

// The values of each key of a state file's key lines, in the file's order.
std::map<std::string, std::vector<std::string>> KeyValues(const std::string& text)
{
    std::map<std::string, std::vector<std::string>> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || line.find('#') < equals)
            continue;
        std::string key = line.substr(0, equals);
        key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
        std::string value = line.substr(equals + 1, line.find('#', equals) - equals - 1);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        values[key].push_back(value);
    }
    return values;
}

// Two values alike: as numbers where both are numbers, else as texts.
bool SameValue(const std::string& a, const std::string& b)
{
    double x = 0.0, y = 0.0;
    const auto rx = std::from_chars(a.data(), a.data() + a.size(), x);
    const auto ry = std::from_chars(b.data(), b.data() + b.size(), y);
    if (rx.ec == std::errc() && rx.ptr == a.data() + a.size() && ry.ec == std::errc() &&
        ry.ptr == b.data() + b.size())
        return x == y;
    return a == b;
}

class OpenDuringFit : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        AnswerBoxes();
        // The example with its tables beside it, and a measurement file.
        std::filesystem::copy(OMBRIX_EXAMPLES_DIR "/fe-l3", folder.path() / "fe-l3");
        opened = (folder.path() / "fe-l3" / "fe-l3.all").string();
        meas = (folder.path() / "meas.all").string();
        WriteWholeFile(meas, "0.01 0.98\n0.02 0.5\n0.03 0.01\n");
        evolutionFolder = (folder.path() / "evo").string();
    }

    // The message boxes the window system's, answered from a timer.
    void AnswerBoxes()
    {
        // Installing none installs the window system's service; the next call hands it back.
        SetDialogService(nullptr);
        boxes = std::make_shared<AnsweredBoxes>(SetDialogService(nullptr));
        SetDialogService(boxes);
        dialogs = boxes;
    }
    void Restart()
    {
        TearDownWindows();
        Build();
        AnswerBoxes();
    }

    std::vector<std::string> Memo() const { return Items(form->DebugFrame->Memo1->Lines()); }
    size_t Redraws() const { return LinesStartingWith(Memo(), "iteration: ").size(); }

    // The example fit in the window, with `evolution` an evolution running (first) and with
    // `fit` a fit running, each redrawing the window.
    void StartWorkers(bool fit, bool evolution)
    {
        form->WriteStateToGui(ExampleFilmFit());
        form->EvolutionFrame->Edit32->SetText(evolutionFolder);
        if (evolution) {
            // "Start" of the "Evolution" box shows only with "Evolution" chosen as the
            // algorithm: pressed through its handler.
            form->Button17Click(form->EvolutionFrame->Button17);
            ASSERT_NE(CurrentEvolutionThread, nullptr);
            TDrawThread* draw = CurrentEvolutionThread->DrawThread;
            ASSERT_TRUE(WaitUntil([&] { return draw->Iteration.load() >= 2; }));
        }
        if (!fit)
            return;
        driver::Click(form->FitStartStopFrame->Button4);
        ASSERT_NE(CurrentFitThread, nullptr);
        TDrawThread* draw = CurrentFitThread->DrawThread;
        ASSERT_TRUE(WaitUntil([&] { return draw->Iteration.load() >= 3 && Redraws() >= 1; }));
    }
    // The fit still iterates and redraws the window.
    void ExpectFitRunsOn(TMyThread* fit)
    {
        ASSERT_EQ(CurrentFitThread, fit);
        EXPECT_TRUE(form->FitStartStopFrame->Button11->Enabled());
        const auto iteration = fit->DrawThread->Iteration.load();
        const size_t redraws = Redraws();
        EXPECT_TRUE(WaitUntil([&] {
            return fit->DrawThread->Iteration.load() > iteration + 2 && Redraws() > redraws;
        }));
    }
    void StopFit()
    {
        driver::Click(form->FitStartStopFrame->Button11);
        ASSERT_TRUE(WaitUntil([&] { return CurrentFitThread == nullptr; }));
    }

    TempFolder folder{"ombrix-open-fit"};
    std::string opened, meas, evolutionFolder;
    std::shared_ptr<AnsweredBoxes> boxes;
};

TEST_F(OpenDuringFit, OpenStopsTheWorkersRunsTheirEndsAndShowsTheOpenedStateAlone)
{
    struct Case {
        const char* name;
        bool fit;
        bool evolution;
    };
    const Case cases[] = {
        {"no worker (guard)", false, false},
        {"simplex fit", true, false},
        {"evolution alone", false, true},
        {"fit and evolution", true, true},
    };
    const auto fileValues = KeyValues(ReadWholeFile(opened));
    ASSERT_GT(fileValues.size(), 50u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        std::filesystem::remove_all(evolutionFolder);
        StartWorkers(c.fit, c.evolution);
        if (HasFatalFailure())
            return;
        TMyThread* fit = CurrentFitThread;
        boxes->buttons = {QMessageBox::Discard};
        dialogs->QueueFile(opened);
        ASSERT_TRUE(ReturnsWithin("\"Open state\" (" + std::string(c.name) + ")", 30,
                                  [&] { return driver::ChooseMenuItem(form, "Open state"); }));
        // A fit that still ran would go on redrawing the window: its next redraws are waited
        // for.
        const size_t redrawsAtOpen = Redraws();
        EXPECT_TRUE(
            WaitUntil([&] { return !fit || fit->Finished() || Redraws() > redrawsAtOpen + 1; }));
        EXPECT_EQ(boxes->shown, std::vector<std::string>{kOpenQuestion});
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(CurrentStateFileName, opened);

        // Both workers ended, their end handlers ran before the file was read, and both
        // "Start"s can be pressed again.
        EXPECT_EQ(CurrentFitThread, nullptr);
        EXPECT_TRUE(form->FitStartStopFrame->Button4->Enabled());
        EXPECT_FALSE(form->FitStartStopFrame->Button11->Enabled());
        EXPECT_TRUE(form->EvolutionFrame->Button17->Enabled());
        const std::vector<std::string> memo = Memo();
        const auto results =
            std::find(memo.begin(), memo.end(), "standard deviations for the fits");
        EXPECT_EQ(results != memo.end(), c.fit);
        ASSERT_FALSE(memo.empty());
        EXPECT_EQ(memo.back(), "current directory: " + (folder.path() / "fe-l3").string() + "/");
        if (c.evolution) {
            ASSERT_NE(CurrentEvolutionThread, nullptr);
            EXPECT_TRUE(CurrentEvolutionThread->Finished());
            EXPECT_EQ(FileNames(evolutionFolder), kSixSavedStates);
        }

        // No curve of the fit remains.
        for (int i = 0; i < Chart->CurveCount; ++i)
            EXPECT_TRUE(Chart->Curves[i].empty()) << "curve " << i;

        // A save gives every key of the opened file with the file's value.
        const std::string saved = (folder.path() / "saved.all").string();
        dialogs->QueueFile(saved);
        ASSERT_TRUE(driver::ChooseMenuItem(form, "Save state As"));
        const auto savedValues = KeyValues(ReadWholeFile(saved));
        for (const auto& [key, values] : fileValues) {
            const auto found = savedValues.find(key);
            ASSERT_NE(found, savedValues.end()) << key;
            ASSERT_EQ(found->second.size(), values.size()) << key;
            for (size_t i = 0; i < values.size(); ++i)
                EXPECT_TRUE(SameValue(found->second[i], values[i]))
                    << key << " #" << i << ": saved " << found->second[i] << ", file " << values[i];
        }

        // The next fit redraws the window.
        form->WriteStateToGui(ExampleFilmFit());
        const size_t redraws = Redraws();
        driver::Click(form->FitStartStopFrame->Button4);
        ASSERT_NE(CurrentFitThread, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return Redraws() > redraws; }));
        StopFit();
    }
}

// A file refused after the fit was stopped leaves the fit's result in the window.
TEST_F(OpenDuringFit, AFileRefusedAfterTheStopLeavesTheFittedValues)
{
    StartWorkers(true, false);
    boxes->buttons = {QMessageBox::Discard};
    dialogs->QueueFile(meas);
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Open state"));
    EXPECT_EQ(boxes->shown, std::vector<std::string>{kOpenQuestion});
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error: no key was read from " + meas +
                                                   "; it is no state file"});
    EXPECT_EQ(CurrentFitThread, nullptr);
    EXPECT_TRUE(form->FitStartStopFrame->Button4->Enabled());
    EXPECT_EQ(CurrentStateFileName, "");
    CStateHandler* fitted = nullptr;
    FitGetFitStateDLL(&fitted);
    ASSERT_NE(fitted, nullptr);
    ASSERT_EQ(fitted->fitvariables.Count(), 1);
    ASSERT_EQ(CurrentState.fitvariables.Count(), 1);
    EXPECT_EQ(CurrentState.fitvariables[0].value, fitted->fitvariables[0].value);
    EXPECT_EQ(CurrentState.fitvariables[0].stddev, fitted->fitvariables[0].stddev);
    EXPECT_EQ(CurrentState.layers[1].d, fitted->layers[1].d);
    // Row 3 of the layer table is the iron layer (the ambient is row 1).
    EXPECT_NEAR(StrToFloat(form->SchichtEingabe->Cells(1, 3)), fitted->layers[1].d, 1e-3);
    CStateHandler again;
    ASSERT_TRUE(form->ReadStateFromGui(again, 1));
    ASSERT_EQ(again.fitvariables.Count(), 1);
    EXPECT_NEAR(again.fitvariables[0].value, fitted->fitvariables[0].value,
                1e-9 * fitted->fitvariables[0].value);
}

// Guards: "Cancel" to the question, or the open dialog cancelled: the fit runs on.
TEST_F(OpenDuringFit, OpenCancelledLeavesTheFitRunning)
{
    struct Case {
        const char* name;
        bool dialogCancelled;
    };
    const Case cases[] = {{"question cancelled", false}, {"open dialog cancelled", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartWorkers(true, false);
        if (HasFatalFailure())
            return;
        TMyThread* fit = CurrentFitThread;
        boxes->shown.clear();
        if (c.dialogCancelled) {
            dialogs->QueueCancel();
        } else {
            boxes->buttons = {QMessageBox::Cancel};
            dialogs->QueueFile(opened);
        }
        ASSERT_TRUE(driver::ChooseMenuItem(form, "Open state"));
        EXPECT_EQ(boxes->shown, c.dialogCancelled ? std::vector<std::string>{}
                                                  : std::vector<std::string>{kOpenQuestion});
        EXPECT_EQ(CurrentStateFileName, "");
        ExpectFitRunsOn(fit);
        StopFit();
    }
}

class CloseDuringFit : public OpenDuringFit
{
};

// Exit and the close button while an evolution, alone or with a fit, runs: once the question lets
// the window go, the workers are stopped and their end handlers run while the window still
// exists, so the evolution's best states are saved; "Cancel" leaves both running (guard).
TEST_F(CloseDuringFit, TheWorkersStopAndTheirEndsRunOnceTheQuestionLetsTheWindowGo)
{
    enum class Way { Exit, CloseButton };
    struct Case {
        const char* name;
        bool fit;
        Way way;
        QMessageBox::StandardButton answer;
    };
    const Case cases[] = {
        {"evolution alone, Exit, discard", false, Way::Exit, QMessageBox::Discard},
        {"evolution alone, close button, discard", false, Way::CloseButton, QMessageBox::Discard},
        {"fit and evolution, close button, save", true, Way::CloseButton, QMessageBox::Save},
        {"fit and evolution, Exit, cancel (guard)", true, Way::Exit, QMessageBox::Cancel},
        {"fit and evolution, close button, cancel (guard)", true, Way::CloseButton,
         QMessageBox::Cancel},
    };
    const std::string saved = (folder.path() / "saved.all").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        std::filesystem::remove_all(evolutionFolder);
        std::filesystem::remove(saved);
        StartWorkers(c.fit, true);
        if (HasFatalFailure())
            return;
        TMyThread* fit = CurrentFitThread;
        TEvolutionThread* evolution = CurrentEvolutionThread;
        boxes->buttons = {c.answer};
        if (c.answer == QMessageBox::Save)
            dialogs->QueueFile(saved);
        const std::string way = c.way == Way::Exit ? "\"Exit\"" : "The close button";
        ASSERT_TRUE(ReturnsWithin(way + " (" + c.name + ")", 30, [&] {
            if (c.way == Way::Exit)
                return driver::ChooseMenuItem(form, "Exit");
            static_cast<QWidget*>(form)->close();
            return true;
        }));
        EXPECT_EQ(boxes->shown, std::vector<std::string>{kClosingQuestion});
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(std::filesystem::exists(saved), c.answer == QMessageBox::Save);
        const bool closes = c.answer != QMessageBox::Cancel;
        EXPECT_EQ(app->Terminated(), closes);
        if (!closes) {
            // Both go on; the application's end releases them.
            ExpectFitRunsOn(fit);
            const auto generation = evolution->DrawThread->Iteration.load();
            EXPECT_TRUE(
                WaitUntil([&] { return evolution->DrawThread->Iteration.load() > generation; }));
            EXPECT_EQ(FileNames(evolutionFolder), std::vector<std::string>{});
            continue;
        }
        // The window is not yet destroyed: what the end handlers did is in it.
        EXPECT_EQ(CurrentFitThread, nullptr);
        EXPECT_TRUE(evolution->Finished());
        EXPECT_TRUE(form->EvolutionFrame->Button17->Enabled());
        EXPECT_EQ(FileNames(evolutionFolder), kSixSavedStates);
        EXPECT_EQ(LinesStartingWith(Memo(), "standard deviations for the fits").size(),
                  c.fit ? 1u : 0u);
    }
}

} // namespace
