// Routines and handlers of the main window whose commands are built in their own files later
// (layer table, data-set list, state files, calculations, fits, tables, views). Until then each
// does nothing; ReadGaussTable reports success, so callers go on as with an unchanged model.

#include "gui/shell/MainForm.h"

using namespace tk;

void TForm1::OpenScriptWindow1Click(TObject*) {}
void TForm1::Button28Click(TObject*) {}
void TForm1::ComboBox1Change(TObject*) {}
void TForm1::ShowDensityProfilesClick(TObject*) {}
void TForm1::ShowScatteringFactorsClick(TObject*) {}
void TForm1::ShowProfileClick(TObject*) {}
void TForm1::Button10Click(TObject*) {}
void TForm1::Button17Click(TObject*) {}
void TForm1::Button26Click(TObject*) {}
void TForm1::Button7Click(TObject*) {}
void TForm1::Button8Click(TObject*) {}
void TForm1::Button9Click(TObject*) {}
void TForm1::StartFitClick(TObject*) {}
void TForm1::Button11Click(TObject*) {}
void TForm1::AddScriptParameterClick(TObject*) {}
void TForm1::DeleteScriptParameterClick(TObject*) {}
void TForm1::FitResolutionCheckClick(TObject*) {}
void TForm1::FitMultiplicatorCheckClick(TObject*) {}
void TForm1::FitQzMovementCheckClick(TObject*) {}
void TForm1::TransferValuesToLayerTableClick(TObject*) {}
void TForm1::TransferValuesFromLayerTableClick(TObject*) {}
void TForm1::GaussFitCheckboxMouseDown(int, TObject*, TMouseButton, TShiftState, int, int) {}
void TForm1::ReadFitVariableTable() {}
void TForm1::ShowFitVariableTable() {}
void TForm1::AddFitVariable(int, int) {}
void TForm1::RemoveFitVariable(int, int) {}
void TForm1::ShowScriptParameters() {}
void TForm1::ShowGaussTable() {}
bool TForm1::ReadGaussTable()
{
    return true;
}
void TForm1::ShowDeltaBetaSpectrumClick(TObject*) {}
void TForm1::ShowDeltamBetamSpectrumClick(TObject*) {}
