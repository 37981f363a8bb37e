// Routines and handlers of the main window whose commands are built in their own files later
// (layer table, data-set list, state files, calculations, fits, tables, views). Until then each
// does nothing.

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
void TForm1::StartFitClick(TObject*) {}
void TForm1::Button11Click(TObject*) {}
void TForm1::ShowDeltaBetaSpectrumClick(TObject*) {}
void TForm1::ShowDeltamBetamSpectrumClick(TObject*) {}
