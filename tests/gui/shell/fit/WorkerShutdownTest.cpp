// Closing the window while a fit and an evolution run, through the library's entry as the host
// runs it (one OpenWindow per process: the only such scenario of this executable): both end as
// after their "Stop", and no thread of theirs outlives the window.

#include "tests/gui/shell/fit/FitRunSupport.h"

#include "tests/support/TempFolder.h"
#include "tests/support/TimeScale.h"

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/fit/FitThreads.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/window/MainForm.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern "C" void OpenWindow();

using namespace tk;
using namespace fitrun;

namespace
{

std::string ReadLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The kernel's ids of this process's threads that carry the program's own name: the threads of
// std::thread, as the workers, their draw threads and the evolution's rating threads are; the
// window system names its own threads (its thread pool's "Thread (pooled)" among them), which may
// start and outlive the window.
std::set<std::string> OwnThreadIds()
{
    const std::string program = ReadLine("/proc/self/comm");
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        if (ReadLine(entry.path() / "comm") == program)
            ids.insert(entry.path().filename().string());
    return ids;
}

TEST(WorkerShutdown, ClosingTheWindowRunsTheEndsOfBothWorkersAndJoinsTheirThreads)
{
    // A runtime may start a helper thread of its own with the process's first thread (the thread
    // sanitizer does) and keep it: it is running before the count, as when an earlier test of
    // this executable started a thread.
    std::thread([] {}).join();
    auto dialogs = std::make_shared<RecordingDialogService>();
    SetDialogService(dialogs);
    SetCommandLineForTesting({"OmbrixGui"});
    TempFolder folder("ombrix-close");

    std::set<std::string> before;
    std::set<std::string> running;
    bool bothRan = false;
    bool exitReturned = false;
    std::vector<std::string> memoAtExit;
    std::string resultFolder;
    size_t startMessages = 0;
    TApplication::QueueForNextRun([&] {
        TForm1* main = Form1;
        // What start-up showed (the start state file, usually missing) is kept apart.
        startMessages = dialogs->Texts(RecordingDialogService::Kind::Message).size();
        before = OwnThreadIds();
        CStateHandler state = FitStartState();
        state.evo_population = 6;
        state.evo_elite = 20;
        state.evo_parents = 50;
        main->WriteStateToGui(state);
        WorkingDirectory = folder.path().string();
        main->EvolutionFrame->Edit32->SetText("saved");
        resultFolder = (folder / "saved").string();
        // The evolution first: at idle priority it gets little of a busy machine while a fit
        // runs. The "Evolution" box shows only with "Evolution" chosen as the algorithm, and the
        // "Start / Stop" box only without it: its Start is pressed through its handler.
        main->Button17Click(main->EvolutionFrame->Button17);
        // Once both iterate and hand over, the window closes through File "Exit".
        auto* poll = new QTimer(main->Widget());
        QObject::connect(poll, &QTimer::timeout, [&, main, poll] {
            if (!CurrentEvolutionThread || CurrentEvolutionThread->DrawThread->Iteration < 2)
                return;
            if (!CurrentFitThread) {
                // Through the handler: a click would leave the button's hint showing, and the
                // window system does not quit while a hint window is open.
                main->StartFitClick(main->FitStartStopFrame->Button4);
                return;
            }
            if (CurrentFitThread->DrawThread->Iteration < 3)
                return;
            poll->stop();
            bothRan = true;
            running = OwnThreadIds();
            // The state shown differs from the start state: "Exit" asks, and "Discard" ends.
            dialogs->QueueAnswer({false, IDNO, "", 0});
            exitReturned =
                ReturnsWithin("\"Exit\"", 60, [&] { return driver::ChooseMenuItem(main, "Exit"); });
            // The window still exists: what the fit's end wrote into its memo.
            TStrings* memo = main->DebugFrame->Memo1->Lines();
            for (int i = 0; i < memo->Count(); ++i)
                memoAtExit.push_back(memo->Strings(i));
        });
        poll->start(5);
        // A safety net: never hang the test run (two minutes, scaled to the build).
        QTimer::singleShot(int(ScaledBound(std::chrono::minutes(2)).count()), [main, dialogs] {
            if (Form1) {
                dialogs->QueueAnswer({false, IDNO, "", 0});
                driver::ChooseMenuItem(main, "Exit");
            }
        });
    });

    OpenWindow();

    ASSERT_TRUE(bothRan);
    EXPECT_TRUE(exitReturned);
    // The workers, their draw threads and the evolution's rating threads are gone.
    std::set<std::string> started;
    for (const std::string& id : running)
        if (!before.count(id))
            started.insert(id);
    EXPECT_GE(started.size(), 4u);
    const std::set<std::string> after = OwnThreadIds();
    for (const std::string& id : started)
        EXPECT_FALSE(after.count(id)) << "thread " << id << " still runs";
    EXPECT_EQ(CurrentFitThread, nullptr);
    EXPECT_EQ(CurrentEvolutionThread, nullptr);
    // Both end handlers ran before the window went: the fit's wrote its standard deviations,
    // the evolution's saved the best states of its last generation.
    EXPECT_EQ(LinesStartingWith(memoAtExit, "standard deviations for the fits").size(), 1u);
    EXPECT_EQ(FileNames(resultFolder), kSixSavedStates);
    EXPECT_EQ(dialogs->Texts(RecordingDialogService::Kind::Message).size(), startMessages);
    EXPECT_EQ(dialogs->Texts(RecordingDialogService::Kind::MessageBox),
              std::vector<std::string>{"The state has changed. Save it before closing?"});
    SetDialogService(nullptr);
}

} // namespace
