// Routines and handlers of the main window whose commands are built in their own files later
// (layer table, data-set list, state files, calculations, fits, tables, views). Until then each
// does nothing.

#include "gui/shell/MainForm.h"

using namespace tk;

void TForm1::ShowDatasetList() {}
void TForm1::DataListClick(TObject*) {}
void TForm1::Button20Click(TObject*) {}
void TForm1::Button21Click(TObject*) {}
void TForm1::ToggleDataSetFitClick(TObject*) {}
void TForm1::UseMeasurementRangeClick(TObject*) {}
void TForm1::DataListEditorValidate(TObject*, int, int, const std::string&, const std::string&) {}
void TForm1::LadeASCII1Click(TObject*) {}
