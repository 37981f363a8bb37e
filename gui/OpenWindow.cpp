// The GUI library's one entry: the host calls OpenWindow, which runs the windows until the main
// window closes.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/chart/ChartPropertyForm.h"
#include "gui/shell/data/AsciiImportForm.h"
#include "gui/shell/materials/MaterialForm.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/AboutBox.h"
#include "gui/shell/window/MainForm.h"
#include "gui/shell/window/SplashForm.h"
#include "gui/views/MainWindowViews.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#define OMBRIX_GUI_EXPORT extern "C" __attribute__((visibility("default")))

OMBRIX_GUI_EXPORT void OpenWindow();

namespace
{

std::atomic<bool> gOpened{false};

// The window system keeps argc and argv for the application's whole life.
int gArgc = 0;
std::vector<std::string> gArguments;
std::vector<char*> gArgv;

void RunWindows()
{
    gArguments.clear();
    for (int i = 0; i <= tk::ParamCount(); ++i)
        gArguments.push_back(tk::ParamStr(i));
    if (gArguments.empty())
        gArguments.push_back("Ombrix");
    gArgv.clear();
    for (auto& a : gArguments)
        gArgv.push_back(a.data());
    gArgv.push_back(nullptr);
    gArgc = static_cast<int>(gArguments.size());

    tk::TApplication application(gArgc, gArgv.data());
    try {
        application.Initialize();
        application.SetTitle("Ombrix");
        application.MainFormOnTaskBar = true;
        InstallMainWindowViews();
        application.CreateForm<TForm1>();
        application.CreateForm<TMaterialForm>();
        application.CreateForm<TPForm1>();
        application.CreateForm<TForm3>();
        application.CreateForm<TAboutBox>();
        application.CreateForm<TSplashForm>();
        application.CreateForm<TLicenseBox>();
        application.SetHintHidePause(10000);
        application.Run();
    } catch (...) {
        application.HandleCurrentException();
    }
    // Threads stop and the forms go before the window system's application does.
    application.Shutdown();
}

} // namespace

OMBRIX_GUI_EXPORT void OpenWindow()
{
    // A write beyond the file-size limit (ulimit -f) would end the process by SIGXFSZ, losing
    // the window's unsaved work and leaving the output's temporary file behind. Ignored, the
    // write fails with EFBIG, which every writer reports as a failed write, leaving the earlier
    // file as it was.
    ::signal(SIGXFSZ, SIG_IGN);
    // One window per process: the window system's application cannot be made twice over.
    if (gOpened.exchange(true)) {
        std::fputs("OpenWindow: the window has already been opened in this process\n", stderr);
        return;
    }
    try {
        RunWindows();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "OpenWindow: %s\n", e.what());
    } catch (...) {
        std::fputs("OpenWindow: unknown exception\n", stderr);
    }
}

// The name under which hosts look the entry up.
OMBRIX_GUI_EXPORT void _OpenWindow() __attribute__((alias("OpenWindow")));
