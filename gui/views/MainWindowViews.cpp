#include "gui/views/MainWindowViews.h"

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/MainForm.h"
#include "gui/shell/ViewHooks.h"
#include "gui/views/DiagramBuilders.h"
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
    hooks.plotFitStep = [](int fitType, const CDataSet& calculated, const CDataSet& measured,
                           double lambda) {
        switch (fitType) {
        case 0:
            PlotReflectivity(calculated, measured, lambda);
            break;
        case 1:
            PlotAsymmetry(calculated, measured, lambda);
            break;
        case 2:
            PlotDichroic(calculated, measured, lambda);
            break;
        case 3:
            PlotEnergyScan(calculated, measured);
            break;
        case 4:
            PlotEnergyScanDichroic(calculated, measured);
            break;
        default:
            break;
        }
    };
    hooks.plotFitness = [](const CVector<double>& worst, const CVector<double>& best,
                           const CVector<double>& mean) { PlotFitness(worst, best, mean); };
}
