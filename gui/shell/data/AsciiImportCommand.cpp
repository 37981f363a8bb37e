// File > "Load Dataset": a text table of measured points becomes a new data set through the
// dialog "ASCII File Properties".

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/chart/Chart1.h"
#include "gui/shell/data/AsciiImportForm.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/window/MainForm.h"

#include "engine/numbers/Units.h"

#include <cmath>

using namespace tk;

void TForm1::LadeASCII1Click(TObject*)
{
    if (Chart) {
        Chart->ClearCurve(0);
        Chart->ClearCurve(1);
        Chart->Title.clear();
        Chart->Redraw();
    }
    TOpenDialog dialog(this);
    dialog.Filter = "All Files (*.*)|*.*";
    if (!dialog.Execute())
        return;

    // Each import has a dialog of its own; the main window owns it.
    auto* form = new TForm3(this);
    form->FileName = dialog.FileName;
    form->DataSets = &CurrentState.datasets;
    form->OnImported = [this] { ShowDatasetList(); };

    CStateHandler state;
    ReadStateFromGui(state, 0);
    // The energy the window shows; when the edit holds no valid energy the state keeps no
    // wavelength, and the active set's energy stands in.
    const bool activeExists = CurrentState.activedatasetindex >= 0 &&
                              CurrentState.activedatasetindex < CurrentState.datasets.Count();
    const double energy = WavelengthToEnergyValue(state.lambda);
    if (std::isfinite(energy) && energy > 0.0)
        form->Energy = energy;
    else if (activeExists)
        form->Energy = CurrentState.datasets[CurrentState.activedatasetindex].energy;
    form->Resolution = state.resolution;
    // The silent read may leave the state without data sets: the working model has them.
    if (activeExists) {
        const CDataSet& active = CurrentState.datasets[CurrentState.activedatasetindex];
        form->Multiplicator = active.multiplicator;
        form->Translator = active.translator;
    }
    form->Show();
}
