#pragma once
// Hands the views' part of the main window to the shell (see gui/shell/ViewHooks.h).

// Installs the hooks; call once before the main window is created.
void InstallMainWindowViews();
