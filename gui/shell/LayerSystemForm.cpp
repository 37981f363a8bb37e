/*
 * Sets the layer-system window's name, caption, Tahoma font and client size; it gets no controls.
 */
#include "gui/shell/LayerSystemForm.h"

using namespace tk;

TLayerSystem::TLayerSystem(TComponent* owner) : TForm(owner, "TLayerSystem")
{
    SetName("LayerSystem");
    SetCaption("LayerSystem");
    TFont font;
    font.Name = "Tahoma";
    font.Height = -11;
    SetFont(font);
    SetClientSize(615, 680);
}
