#pragma once
// The about box and the legal-notice window, created hidden at start-up.

#include "gui/shell/toolkit/Forms.h"

class TAboutBox : public tk::TForm
{
public:
    explicit TAboutBox(tk::TComponent* owner);
};

class TLicenseBox : public tk::TForm
{
public:
    explicit TLicenseBox(tk::TComponent* owner);
};
