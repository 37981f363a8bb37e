// Routines and handlers of the main window whose commands are built in their own files later
// (layer table, data-set list, state files, calculations, fits, tables, views). Until then each
// does nothing; ReadLayerTable reports success and LoadStateFile failure, so callers go on as
// with an unchanged model.

#include "gui/shell/MainForm.h"

using namespace tk;

bool TForm1::LoadStateFile(const std::string&)
{
    return false;
}
void TForm1::ShowDatasetList() {}
void TForm1::DataListClick(TObject*) {}
void TForm1::Button20Click(TObject*) {}
void TForm1::Button21Click(TObject*) {}
void TForm1::ToggleDataSetFitClick(TObject*) {}
void TForm1::UseMeasurementRangeClick(TObject*) {}
void TForm1::DataListEditorValidate(TObject*, int, int, const std::string&, const std::string&) {}
void TForm1::BuildLayerPopupMenu() {}
void TForm1::ShowLayerTable(const CVector<Schicht<double>>&) {}
bool TForm1::ReadLayerTable()
{
    return true;
}
void TForm1::SchichtEingabeDrawCell(TObject*, int, int, TRect, TGridDrawState) {}
void TForm1::SchichtEingabeKeyUp(TObject*, WORD&, TShiftState) {}
void TForm1::SchichtEingabeSelectCell(TObject*, int, int, bool&) {}
void TForm1::SchichtEingabeDblClick(TObject*) {}
void TForm1::SchichtEingabeExit(TObject*) {}
void TForm1::ScrollBar2Change(TObject*) {}
void TForm1::AddLayer1Click(TObject*) {}
void TForm1::RemoveLayer1Click(TObject*) {}
void TForm1::Button13Click(TObject*) {}
void TForm1::LadeProgrammzustand1Click(TObject*) {}
void TForm1::SpeicherProgrammzustand1Click(TObject*) {}
void TForm1::Savestate1Click(TObject*) {}
void TForm1::LadeASCII1Click(TObject*) {}
void TForm1::SpeichereDiagramm1Click(TObject*) {}
void TForm1::Button14Click(TObject*) {}
void TForm1::Button15Click(TObject*) {}
void TForm1::Button27Click(TObject*) {}
void TForm1::Button3Click(TObject*) {}
void TForm1::Button24Click(TObject*) {}
void TForm1::OpenScriptWindow1Click(TObject*) {}
void TForm1::Button28Click(TObject*) {}
void TForm1::ComboBox1Change(TObject*) {}
void TForm1::Showlayersandelectricfield1Click(TObject*) {}
void TForm1::StartWebserverClick(TObject*) {}
void TForm1::CalculateMapClick(TObject*) {}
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
void TForm1::Button22Click(TObject*) {}
void TForm1::AddScriptParameterClick(TObject*) {}
void TForm1::DeleteScriptParameterClick(TObject*) {}
void TForm1::FitResolutionCheckClick(TObject*) {}
void TForm1::FitMultiplicatorCheckClick(TObject*) {}
void TForm1::FitQzMovementCheckClick(TObject*) {}
void TForm1::TransferValuesToLayerTableClick(TObject*) {}
void TForm1::TransferValuesFromLayerTableClick(TObject*) {}
void TForm1::GaussFitCheckboxMouseDown(int, TObject*, TMouseButton, TShiftState, int, int) {}
