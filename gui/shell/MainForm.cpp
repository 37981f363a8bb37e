/*
 * Builds the main window. At creation it records the current directory as the working directory
 * and publishes itself in the global Form1, which the destructor clears again.
 */
#include "gui/shell/MainForm.h"

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/toolkit/SysUtils.h"

using namespace tk;

TForm1::TForm1(TComponent* owner) : TForm(owner, "TForm1")
{
    SetName("Form1");
    SetCaption("Ombrix");
    TFont font;
    font.Name = "MS Sans Serif";
    font.Height = -14;
    SetFont(font);
    SetClientSize(853, 629);
    Position = poScreenCenter;
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate(TObject*)
{
    WorkingDirectory = GetCurrentDir();
    Form1 = this;
    Show();
}
