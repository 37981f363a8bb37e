#include "gui/views/MainWindowViews.h"

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/MainForm.h"
#include "gui/shell/ViewHooks.h"
#include "gui/views/LayerSystemForm.h"

void InstallMainWindowViews()
{
    MainWindowViewHooks& hooks = ViewHooks();
    // The layer-and-field window: one instance, hidden, owned by the main window.
    hooks.createWindows = [](TForm1& window) { LayerSystem = new TLayerSystem(&window); };
    hooks.showLayersAndField = [](const CStateHandler& state) {
        if (!LayerSystem)
            return;
        DrawLayerSystem(LayerSystem, state);
        LayerSystem->Show();
    };
}
