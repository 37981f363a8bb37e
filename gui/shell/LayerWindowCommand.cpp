// The Layer menu's "Show layers and electric field".

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/MainForm.h"
#include "gui/shell/ViewHooks.h"
#include "gui/shell/toolkit/SysUtils.h"

using namespace tk;

void TForm1::Showlayersandelectricfield1Click(TObject*)
{
    SetCurrentDir(WorkingDirectory);
    // The layers are drawn with the delta, beta, thickness and roughness the window holds: no
    // optical-constant file is loaded and no script runs.
    CStateHandler state;
    if (!ReadStateFromGui(state, 1))
        return; // the reading has shown its message
    if (ViewHooks().showLayerSystem)
        ViewHooks().showLayerSystem(state);
}
