// Routines and handlers of the main window whose commands are built in their own files later
// (layer table, data-set list, state files, calculations, fits, tables, views). Until then each
// does nothing.

#include "gui/shell/MainForm.h"

using namespace tk;

