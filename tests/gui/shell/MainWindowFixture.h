#pragma once
// A main window built as the application builds it, with its about box and legal-notice window,
// a recording dialog service and a fresh working model; one application object per test.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/AboutBox.h"
#include "gui/shell/window/MainForm.h"
#include "gui/views/MainWindowViews.h"
#include "tests/gui/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The texts of a list of items.
inline std::vector<std::string> Items(tk::TStrings* items)
{
    std::vector<std::string> texts;
    for (int i = 0; i < items->Count(); ++i)
        texts.push_back(items->Strings(i));
    return texts;
}

class MainWindowFixture
{
protected:
    // Builds the windows with the given command line and decimal separator.
    void Build(std::vector<std::string> commandLine = {"OmbrixGui"}, char separator = '.')
    {
        dialogs = std::make_shared<tk::RecordingDialogService>();
        previous = tk::SetDialogService(dialogs);
        tk::SetCommandLineForTesting(std::move(commandLine));
        CurrentState = CStateHandler();
        CurrentStateFileName.clear();
        app = std::make_unique<tk::TApplication>(argc, argv);
        app->Initialize();
        InstallMainWindowViews();
        tk::SetDecimalSeparator(separator);
        form = app->CreateForm<TForm1>();
        about = app->CreateForm<TAboutBox>();
        license = app->CreateForm<TLicenseBox>();
        tk::driver::ProcessEvents();
        // What start-up showed (the start state file, usually missing) is kept apart.
        startMessages = Messages();
        dialogs->entries.clear();
    }
    void TearDownWindows()
    {
        if (app) {
            app->Shutdown();
            app.reset();
        }
        tk::SetDialogService(previous);
        tk::SetCommandLineForTesting({"OmbrixGui"});
        tk::SetDecimalSeparator('.');
        CurrentState = CStateHandler();
        CurrentStateFileName.clear();
    }

    // The box of this title on the "Experiment" tab shown open, for a picture of its fields.
    void OpenExperimentBox(const char* title)
    {
        form->Ref->SetActivePageIndex(0);
        tk::driver::ProcessEvents();
        TFrame4* box = form->ExperimentContainer;
        const int index = box->IndexOf(title);
        if (!box->Expanded[index])
            tk::driver::Click(box->Headers[index]);
        tk::driver::ProcessEvents();
    }

    std::vector<std::string> Messages() const
    {
        return dialogs->Texts(tk::RecordingDialogService::Kind::Message);
    }

    std::shared_ptr<tk::RecordingDialogService> dialogs;
    std::vector<std::string> startMessages;
    std::shared_ptr<tk::DialogService> previous;
    std::unique_ptr<tk::TApplication> app;
    TForm1* form = nullptr;
    TAboutBox* about = nullptr;
    TLicenseBox* license = nullptr;

private:
    int argc = 1;
    char name[16] = "test_shell";
    char* argv[2] = {name, nullptr};
};

class MainWindowTest : public MainWindowFixture, public ::testing::Test
{
protected:
    void SetUp() override { Build(); }
    void TearDown() override { TearDownWindows(); }
};
