/*
 * Sets up the properties window's name, caption and 420 by 360 client area.
 */
#include "gui/views/ChartPropertyForm.h"

using namespace tk;

TPForm1::TPForm1(TComponent* owner) : TForm(owner, "TPForm1")
{
    SetName("PForm1");
    SetCaption("Properties");
    SetClientSize(420, 360);
}
