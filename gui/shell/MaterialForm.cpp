/*
 * Gives the materials window its name, caption and client size, with no controls.
 */
#include "gui/shell/MaterialForm.h"

using namespace tk;

TMaterialForm::TMaterialForm(TComponent* owner) : TForm(owner, "TMaterialForm")
{
    SetName("MaterialForm");
    SetCaption("Material Settings");
    SetClientSize(560, 420);
}
