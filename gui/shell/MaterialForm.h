#pragma once
// The materials window "Material Settings", created hidden at start-up.

#include "gui/shell/toolkit/Forms.h"

class TMaterialForm : public tk::TForm
{
public:
    explicit TMaterialForm(tk::TComponent* owner);
};
