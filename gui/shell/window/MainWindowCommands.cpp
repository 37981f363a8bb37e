// The main window's own small commands: the "Fit" tab's boxes for the chosen algorithm, the File
// menu's "Exit", the Mode menu and the Help menu.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/ViewHooks.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/AboutBox.h"
#include "gui/shell/window/MainForm.h"

using namespace tk;

namespace
{

// Boxes of the "Fit" tab, in the order they were added.
constexpr int kAlgorithmBox = 3;
constexpr int kStartStopBox = 5;
constexpr int kEvolutionBox = 6;
// Index of "Evolution" in the "Algorithm" group of "What to Fit".
constexpr int kEvolutionAlgorithm = 3;

} // namespace

void TForm1::RadioGroup1Click(TObject*)
{
    if (!FitContainer || !FitTypeFrame)
        return;
    const bool evolution = FitTypeFrame->RadioGroup1->ItemIndex() == kEvolutionAlgorithm;
    auto& shown = FitContainer->Shown;
    if (static_cast<int>(shown.size()) > kEvolutionBox) {
        shown[kEvolutionBox] = evolution;
        shown[kAlgorithmBox] = !evolution;
        shown[kStartStopBox] = !evolution;
    }
    FitContainer->BoxRelayout();
}

void TForm1::Beenden1Click(TObject*)
{
    // The close button does the same (OnClose).
    if (!StateMayBeClosed())
        return;
    // A running fit and evolution end while the window still exists, so that their end
    // handlers show the fit's values and save the evolution's best states.
    StopWorkersAndRunTheirEnds();
    if (Application)
        Application->Terminate();
}

void TForm1::SetModeAndShow(int mode)
{
    CurrentState.mode = mode;
    EasyReflectivity1->SetChecked(mode == 0);
    AdvancedReflectivity1->SetChecked(mode == 1);
    BuildLayerPopupMenu();
    ShowLayerTable(CurrentState.layers);
}

void TForm1::EasyReflectivity1Click(TObject*)
{
    // What was typed into the table is kept in the model before the table is redrawn.
    if (!ReadLayerTable())
        return;
    SetModeAndShow(0);
}

void TForm1::AdvancedReflectivity1Click(TObject*)
{
    // Element mode needs an element-layer system to show.
    const int selected = CurrentState.selectedelement;
    if (selected < 0 || selected >= CurrentState.elementsystems.Count())
        return;
    if (!ReadLayerTable())
        return;
    SetModeAndShow(1);
}

void TForm1::License1Click(TObject*)
{
    if (LicenseBox)
        LicenseBox->Show();
}

void TForm1::About1Click(TObject*)
{
    if (AboutBox)
        AboutBox->Show();
}

void TForm1::Showlayersandelectricfield1Click(TObject*)
{
    // The layers as the state holds them: no optical-constant file is loaded, no script runs.
    SetCurrentDir(WorkingDirectory);
    CStateHandler state;
    if (!ReadStateFromGui(state, 1))
        return;
    if (ViewHooks().showLayersAndField)
        ViewHooks().showLayersAndField(state);
}
