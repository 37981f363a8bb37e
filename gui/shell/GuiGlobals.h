#pragma once
// The GUI's process-wide working model and the two texts beside it. They live from library load
// to library unload. Beside them, the windows that every part of the GUI reaches.

#include "engine/model/StateHandler.h"

#include <string>

class TForm1;
class TChart1;
class TLayerSystem;
class TScriptWindow;
class TAboutBox;
class TLicenseBox;

// The window's working model: its layers, element-layer systems, fit variables, data sets,
// gauss functions, material cache and script parameters (the scalar settings live in the
// controls).
extern CStateHandler CurrentState;
// The directory that commands make the process's current directory before they compute or read
// files; set when the main window is created.
extern std::string WorkingDirectory;
// The state file "Save state" writes to; empty means untitled.
extern std::string CurrentStateFileName;
// The main window while it exists.
extern TForm1* Form1;
// The main window's chart (9 curves), the layer-and-field window (created through ViewHooks.h)
// and the script window: created by the main window and gone with it.
extern TChart1* Chart;
extern TLayerSystem* LayerSystem;
extern TScriptWindow* ScriptWindow;
// The about box and the legal-notice window while they exist.
extern TAboutBox* AboutBox;
extern TLicenseBox* LicenseBox;
