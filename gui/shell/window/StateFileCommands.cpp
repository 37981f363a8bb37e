// The state-file commands: loading a file into the window, saving the window, and the three
// File menu items.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/model/StateFile.h"

using namespace tk;

bool TForm1::LoadStateFile(const std::string& fileName)
{
    // The window is the base: a file overwrites only the keys it holds.
    CStateHandler base;
    ReadStateFromGui(base, 0);
    base.defaultscriptline.Clear();
    if (!ReadStateFile(base, fileName.c_str())) {
        ShowMessage("Cannot open file " + fileName + " or file version is not supported");
        return false;
    }
    CurrentStateFileName = fileName;
    WriteStateToGui(base);
    return true;
}

bool TForm1::SaveStateFile(const std::string& fileName)
{
    CStateHandler state;
    if (!ReadStateFromGui(state, 1))
        return false;
    // The writer replaces the file only once the new text is complete, so a failed save keeps
    // the old file.
    if (!WriteStateFile(state, fileName.c_str())) {
        ShowMessage("Cannot save file");
        return false;
    }
    return true;
}

void TForm1::NameStateFile(const std::string& fileName)
{
    SetCaption("Ombrix - " + fileName);
    CurrentStateFileName = fileName;
    WorkingDirectory = ExtractFilePath(fileName);
    DebugFrame->Memo1->Lines()->Add("current directory: " + WorkingDirectory);
}

void TForm1::LadeProgrammzustand1Click(TObject*)
{
    TOpenDialog dialog(this);
    dialog.DefaultExt = "all";
    dialog.Filter = "proram state (*.all)|*.all|All files (*.*)|*.*";
    if (!dialog.Execute())
        return;
    // A file that did not load leaves the window's file and directory as they were.
    if (LoadStateFile(dialog.FileName))
        NameStateFile(dialog.FileName);
}

void TForm1::SpeicherProgrammzustand1Click(TObject*)
{
    TSaveDialog dialog(this);
    dialog.DefaultExt = "all";
    dialog.Filter = "program state|*.all";
    if (!dialog.Execute())
        return;
    if (SaveStateFile(dialog.FileName))
        NameStateFile(dialog.FileName);
}

void TForm1::Savestate1Click(TObject* Sender)
{
    if (CurrentStateFileName.empty())
        SpeicherProgrammzustand1Click(Sender);
    else
        SaveStateFile(CurrentStateFileName);
}
