// The main window's script commands: "Open Script Window", "Execute Script" (also the script
// window's Execute button) and the script window's code generator.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/chart/Chart1.h"
#include "gui/shell/script/GuiScript.h"
#include "gui/shell/script/ScriptCodeGenerator.h"
#include "gui/shell/script/ScriptWindow.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

using namespace tk;

void TForm1::OpenScriptWindow1Click(TObject*)
{
    if (ScriptWindow)
        ScriptWindow->Show();
}

void TForm1::Button28Click(TObject*)
{
    if (!ScriptWindow)
        return;
    SetCurrentDir(WorkingDirectory);
    CStateHandler local;
    if (!ReadStateFromGui(local, 1))
        return;
    // Tab 0 runs the "Default" script, tab 1 the script before calculation.
    const int mode = ScriptWindow->PageControl1->ActivePageIndex() == 0 ? 0 : 1;
    RunGuiScript(local, mode, ScriptWindow->Memo1, Chart);
    // Also after an error: what the script changed before it shows in the window.
    WriteStateToGui(local);
}

void TForm1::ComboBox1Change(TObject*)
{
    if (!ScriptWindow)
        return;
    SetCurrentDir(WorkingDirectory);
    CStateHandler local;
    if (!ReadStateFromGui(local, 1))
        return;
    // Appended to the script before calculation, whichever tab is shown; the model is unchanged.
    TStrings* lines = ScriptWindow->BeforeCalculationEditor->Lines();
    for (const std::string& line :
         GeneratedScriptLines(local, ScriptWindow->ComboBox1->ItemIndex()))
        lines->Add(line);
}
