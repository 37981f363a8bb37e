// Routines and handlers of the main window whose commands are built in their own files later
// (layer table, data-set list, state files, calculations, fits, tables, views). Until then each
// does nothing.

#include "gui/shell/MainForm.h"

using namespace tk;

void TForm1::Button17Click(TObject*) {}
void TForm1::Button26Click(TObject*) {}
void TForm1::StartFitClick(TObject*) {}
void TForm1::Button11Click(TObject*) {}
