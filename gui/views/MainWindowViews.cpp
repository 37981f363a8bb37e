/*
 * Fills the shell's view hooks with the views' functions. They create the hidden layer window
 * owned by the main window, redraw and show it for a state, forward the six data plots and the
 * fitness plot to the main-window builders, and apply the measurement correction.
 */
#include "gui/views/MainWindowViews.h"

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/ViewHooks.h"
#include "gui/shell/window/MainForm.h"
#include "gui/views/DiagramBuilders.h"
#include "gui/views/LayerSystemForm.h"
#include "gui/views/MeasurementCorrection.h"

void InstallMainWindowViews()
{
    MainWindowViewHooks& hooks = ViewHooks();
    // The layer-and-field window: one instance, hidden, owned by the main window.
    hooks.createWindows = [](TForm1& window) { LayerSystem = new TLayerSystem(&window); };
    hooks.showLayersAndField = [](const CStateHandler& state) {
        // Before createWindows has run there is no window, and the state is not kept.
        if (!LayerSystem)
            return;
        // The window is drawn before Show, so it first appears with this state.
        DrawLayerSystem(LayerSystem, state);
        LayerSystem->Show();
    };
    // The builders' main-window forms (without a chart argument) are overloads, so each is
    // named through a lambda.
    hooks.plotReflectivity = [](const CDataSet& c, const CDataSet& m, double lambda) {
        PlotReflectivity(c, m, lambda);
    };
    hooks.plotDichroic = [](const CDataSet& c, const CDataSet& m, double lambda) {
        PlotDichroic(c, m, lambda);
    };
    hooks.plotAsymmetry = [](const CDataSet& c, const CDataSet& m, double lambda) {
        PlotAsymmetry(c, m, lambda);
    };
    hooks.plotEnergyScan = [](const CDataSet& c, const CDataSet& m) { PlotEnergyScan(c, m); };
    hooks.plotEnergyScanDichroic = [](const CDataSet& c, const CDataSet& m) {
        PlotEnergyScanDichroic(c, m);
    };
    hooks.plotEnergyScanAsymmetry = [](const CDataSet& c, const CDataSet& m) {
        PlotEnergyScanAsymmetry(c, m);
    };
    hooks.applyMeasurementCorrection = ApplyMeasurementCorrection;
    // The histories pass on by position: the first becomes "max E.", the second "min E." and the
    // third "avg E.".
    hooks.plotFitness = [](const CVector<double>& worst, const CVector<double>& best,
                           const CVector<double>& mean) { PlotFitness(worst, best, mean); };
}
