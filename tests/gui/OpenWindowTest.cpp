// Start-up and shutdown through the library's entry, as the host runs it.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"
#include "gui/shell/window/SplashForm.h"
#include "tests/gui/TestDriver.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TimeScale.h"

#include "engine/model/StateFile.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

extern "C" void OpenWindow();
extern "C" void _OpenWindow();

using namespace tk;

namespace
{

// Where a save beyond the file-size limit went: what each call returned, the file left over
// and the names in the folder.
struct SaveOverLimit {
    bool stateLongerThanLimit = false;
    bool limitSet = false;
    bool newSaved = true;
    bool existingSaved = true;
    std::string existingAfter;
    std::vector<std::string> names;
};

constexpr rlim_t kFileSizeLimit = 300;
const std::string kExistingText = "a small earlier file\n";

// Saves the window's state, under a file-size limit far below its length, to a new name and over
// an existing file. Only the state writer writes while the limit holds.
SaveOverLimit SaveBeyondTheFileSizeLimit(TForm1* form, const TempFolder& folder)
{
    SaveOverLimit result;
    const std::string existing = folder.Write("keep.all", kExistingText);
    CStateHandler shown;
    result.stateLongerThanLimit =
        form->ReadStateFromGui(shown, 1) && StateFileText(shown).size() > kFileSizeLimit;
    rlimit saved{};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return result;
    rlimit lowered = saved;
    lowered.rlim_cur = kFileSizeLimit;
    result.limitSet = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    if (result.limitSet) {
        result.newSaved = form->SaveStateFile((folder / "new.all").string());
        result.existingSaved = form->SaveStateFile(existing);
        setrlimit(RLIMIT_FSIZE, &saved);
    }
    result.existingAfter = ReadWholeFile(existing);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        result.names.push_back(entry.path().filename().string());
    std::sort(result.names.begin(), result.names.end());
    return result;
}

// The whole life of the window in one scenario: the window system's application exists once per
// process, and a second OpenWindow is refused. A save beyond the file-size limit fails as any
// failed save does, whatever the host did with the signal such a write raises.
TEST(OpenWindowScenario, CreatesTheSevenFormsRunsUntilExitAndReturns)
{
    auto dialogs = std::make_shared<RecordingDialogService>();
    SetDialogService(dialogs);
    SetCommandLineForTesting({"OmbrixGui"});
    // A runner that ignores the signal would hide a window that does not.
    std::signal(SIGXFSZ, SIG_DFL);
    TempFolder folder("ombrix-open-window");
    SaveOverLimit overLimit;

    std::vector<std::string> log;
    std::string title;
    int hintPause = 0;
    bool hookRan = false;
    bool splashShownOverMain = false;
    bool splashClosedByItself = false;
    std::string numberText;
    bool mainVisible = false;

    TApplication::QueueForNextRun([&] {
        log = Application->CreationLog();
        title = Application->Title();
        hintPause = Application->HintHidePause();
        mainVisible = Application->MainForm() && Application->MainForm()->Visible();
        Application->AddShutdownHook([&] { hookRan = true; });
        // Numbers in files stay in the C locale on the window's thread.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.2f", 1.25);
        numberText = buffer;
        auto* splash = driver::FindAs<TSplashForm>("SplashForm");
        auto* main = Application->MainForm();
        if (splash && main) {
            splashShownOverMain = splash->Visible() && splash->Widget()->geometry().center() ==
                                                           main->Widget()->geometry().center();
            driver::SavePng(main, "startup-main.png");
        }
        if (main)
            overLimit = SaveBeyondTheFileSizeLimit(Form1, folder);
        // Wait for the splash to fade out by itself (at most 10 s, scaled to the build: a guard
        // against a splash that never closes, not a measure of its 3.25 s), then leave by File
        // "Exit".
        auto* poll = new QTimer(main->Widget());
        const std::uint32_t start = GetTickCount();
        const auto giveUp = std::uint32_t(ScaledBound(std::chrono::seconds(10)).count());
        QObject::connect(poll, &QTimer::timeout, [=, &splashClosedByItself] {
            if (splash && !splash->Widget()->isVisible())
                splashClosedByItself = true;
            if (splashClosedByItself || GetTickCount() - start > giveUp) {
                poll->stop();
                driver::ChooseMenuItem(main, "Exit");
            }
        });
        poll->start(50);
    });

    OpenWindow();

    EXPECT_EQ(log, (std::vector<std::string>{"TForm1", "TMaterialForm", "TPForm1", "TForm3",
                                             "TAboutBox", "TSplashForm", "TLicenseBox"}));
    EXPECT_EQ(title, "Ombrix");
    EXPECT_EQ(hintPause, 10000);
    EXPECT_TRUE(mainVisible);
    EXPECT_TRUE(splashShownOverMain);
    EXPECT_TRUE(splashClosedByItself);
    EXPECT_TRUE(hookRan);
    EXPECT_EQ(numberText, "1.25");
    EXPECT_TRUE(overLimit.limitSet);
    EXPECT_TRUE(overLimit.stateLongerThanLimit);
    EXPECT_FALSE(overLimit.newSaved);
    EXPECT_FALSE(overLimit.existingSaved);
    // Start-up names the missing start state; each failed save shows its box.
    const auto messages = dialogs->Texts(RecordingDialogService::Kind::Message);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Cannot save file"), 2);
    EXPECT_EQ(overLimit.existingAfter, kExistingText);
    // Neither the new file nor a temporary one: only the earlier file is there.
    EXPECT_EQ(overLimit.names, (std::vector<std::string>{"keep.all"}));
    // The forms and the application are gone; the working model lives until unload.
    EXPECT_EQ(Application, nullptr);
    EXPECT_EQ(Form1, nullptr);
    EXPECT_FALSE(WorkingDirectory.empty());
    CurrentState.activedatasetindex = 0;
    EXPECT_TRUE(dialogs->Texts(RecordingDialogService::Kind::Exception).empty());
    // The start state untouched: "Exit" asked nothing.
    EXPECT_TRUE(dialogs->Texts(RecordingDialogService::Kind::MessageBox).empty());

    testing::internal::CaptureStderr();
    _OpenWindow();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("already been opened"), std::string::npos) << err;
    SetDialogService(nullptr);
}

// The splash's fade, tick by tick: 3000 ms, then 25 ticks of 10 ms from 255 down to 5.
TEST(SplashForm, FadesOutInTwentyFiveTicksAfterThreeSeconds)
{
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    TApplication application(argc, argv);
    application.Initialize();
    auto* splash = application.CreateForm<TSplashForm>();
    EXPECT_TRUE(splash->Visible());
    EXPECT_EQ(splash->Timer1->Interval(), 3000);
    EXPECT_TRUE(splash->Timer1->Enabled());
    EXPECT_EQ(splash->Timer2->Interval(), 10);
    EXPECT_FALSE(splash->Timer2->Enabled());
    EXPECT_EQ(splash->ClientWidth(), TSplashForm::PictureWidth);
    EXPECT_EQ(splash->ClientHeight(), TSplashForm::PictureHeight);
    EXPECT_TRUE(splash->FormStyle() == fsStayOnTop);
    EXPECT_TRUE(splash->BorderStyle() == bsNone);

    // The ticks are given by hand and no events are processed meanwhile, so the real clock of
    // the two timers cannot add ticks of its own.
    splash->Timer1->Tick();
    EXPECT_FALSE(splash->Timer1->Enabled());
    EXPECT_TRUE(splash->Timer2->Enabled());
    int ticks = 0;
    while (splash->Visible() && ticks < 100) {
        splash->Timer2->Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 25);
    EXPECT_EQ(splash->AlphaBlendValue(), 5);
    EXPECT_FALSE(splash->Timer2->Enabled());
    // About 3.25 s after creation: within the 3.5 s a user waits.
    EXPECT_LE(splash->Timer1->Interval() + ticks * splash->Timer2->Interval(), 3500);

    // The picture's corners are the transparent colour.
    const QImage picture = TSplashForm::Picture();
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(255, 0, 255));
    EXPECT_NE(picture.pixelColor(TSplashForm::PictureWidth / 2, TSplashForm::PictureHeight / 2),
              QColor(255, 0, 255));
    picture.save("splash.png", "PNG");
}

TEST(GuiLibrary, ExportsOnlyOpenWindowUnderItsTwoNames)
{
    const std::string command = std::string("nm -D --defined-only '") + OMBRIX_GUI_LIBRARY + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const auto space = text.rfind(' ');
        names.insert(space == std::string::npos ? text : text.substr(space + 1));
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(names, (std::set<std::string>{"OpenWindow", "_OpenWindow"}));
}

} // namespace
