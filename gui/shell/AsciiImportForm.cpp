/*
 * Gives the ASCII import form its name, caption and client size.
 */
#include "gui/shell/AsciiImportForm.h"

using namespace tk;

TForm3::TForm3(TComponent* owner) : TForm(owner, "TForm3")
{
    SetName("Form3");
    SetCaption("ASCII File Properties");
    SetClientSize(520, 420);
}
