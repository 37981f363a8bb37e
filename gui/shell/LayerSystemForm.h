#pragma once
// The "LayerSystem" window, created hidden by the main window. Its drawing of the layer stack
// and the field is not built yet: the window is empty.

#include "gui/shell/toolkit/Forms.h"

class TLayerSystem : public tk::TForm
{
public:
    explicit TLayerSystem(tk::TComponent* owner);
};
