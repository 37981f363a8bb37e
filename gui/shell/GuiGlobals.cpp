#include "gui/shell/GuiGlobals.h"

// Constructed once when the library is loaded and destroyed when it is unloaded.
CStateHandler CurrentState;
std::string WorkingDirectory;
std::string CurrentStateFileName;
TForm1* Form1 = nullptr;
TChart1* Chart = nullptr;
TLayerSystem* LayerSystem = nullptr;
TScriptWindow* ScriptWindow = nullptr;
TAboutBox* AboutBox = nullptr;
TLicenseBox* LicenseBox = nullptr;
