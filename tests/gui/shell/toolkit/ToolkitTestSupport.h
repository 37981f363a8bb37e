/*
 * Gives each toolkit test a fresh form owned by the application, and swaps in a
 * RecordingDialogService as the dialog service. SetUp saves the previous service and the decimal
 * separator, and TearDown deletes the form and restores both, so a test that changes them leaves
 * the next test unaffected.
 */
#pragma once
// A recording dialog service installed for one test, and a form to put controls on.

#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/SysUtils.h"

#include <gtest/gtest.h>

#include <memory>

class ToolkitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialogs = std::make_shared<tk::RecordingDialogService>();
        // SetDialogService returns the service it replaces, and TearDown reinstalls it.
        previous = tk::SetDialogService(dialogs);
        separator = tk::DecimalSeparator();
        form = new tk::TForm(tk::Application);
        form->SetName("TestForm");
        form->SetClientSize(400, 300);
    }
    void TearDown() override
    {
        delete form;
        tk::SetDecimalSeparator(separator);
        tk::SetDialogService(previous);
    }

    std::shared_ptr<tk::RecordingDialogService> dialogs;
    std::shared_ptr<tk::DialogService> previous;
    char separator = '.';
    tk::TForm* form = nullptr;
};
