/*
 * Declares the main window, whose constructor routes its OnCreate event to FormCreate.
 */
#pragma once
// The main window TForm1.

#include "gui/shell/toolkit/Forms.h"

class TForm1 : public tk::TForm
{
public:
    explicit TForm1(tk::TComponent* owner);
    ~TForm1() override;

    void FormCreate(tk::TObject* Sender);
};
