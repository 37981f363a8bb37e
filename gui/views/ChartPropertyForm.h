#pragma once
// The chart properties dialog, created hidden at start-up.

#include "gui/shell/toolkit/Forms.h"

class TPForm1 : public tk::TForm
{
public:
    explicit TPForm1(tk::TComponent* owner);
};
