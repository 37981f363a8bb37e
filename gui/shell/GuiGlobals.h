#pragma once
// The GUI's process-wide working model and the two texts beside it. They live from library load
// to library unload.

#include "engine/model/StateHandler.h"

#include <string>

class TForm1;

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
