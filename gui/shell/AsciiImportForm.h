#pragma once
// The ASCII import dialog, created hidden at start-up.

#include "gui/shell/toolkit/Forms.h"

class TForm3 : public tk::TForm
{
public:
    explicit TForm3(tk::TComponent* owner);
};
