#pragma once
// What the main window needs of the views (gui/views), which the shell may not include: the
// library's entry hands these functions in before it creates the main window.

#include <functional>

struct CStateHandler;

class TForm1;

struct MainWindowViewHooks {
    // Creates the views' windows that belong to the main window (hidden, owned by it) and sets
    // their globals; run by the main window's creation.
    std::function<void(TForm1& window)> createWindows;
    // The Layer menu's "Show layers and electric field": draws the state in the layer-and-field
    // window and shows it.
    std::function<void(const CStateHandler& state)> showLayersAndField;
};

// The one set of hooks of the library.
MainWindowViewHooks& ViewHooks();
