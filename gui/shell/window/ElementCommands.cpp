// The commands of the "Optical Constants Database" box that act on the element-layer systems
// ("Material to Elements", "<<", ">>", "Delete optical constants cache") and the layer popup's
// "Properties", which opens the materials window.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/materials/MaterialForm.h"
#include "gui/shell/materials/MaterialFormulas.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/window/MainForm.h"

using namespace tk;

void TForm1::MaterialToElementsClick(TObject*)
{
    CStateHandler local;
    if (!ReadStateFromGui(local, 1))
        return;
    // The parser shows its own message and leaves `local` as it was; the working model, its mode
    // and its current element then stay untouched.
    if (!ParseMaterialFormulas(local))
        return;
    if (local.elementsystems.Count() == 0) {
        ShowMessage("No layer has a chemical formula and a density other than 0; the element "
                    "systems are left as they were");
        return;
    }
    // Element fit variables name their system by index; they follow their element's symbol.
    const bool variablesChanged = FollowElementFitVariables(
        CurrentState.fitvariables, CurrentState.elementsystems, local.elementsystems);
    CurrentState.elementsystems = local.elementsystems;
    CurrentState.selectedelement = 0;
    if (variablesChanged)
        ShowFitVariableTable();
    // The mode routine that reads nothing: the "Element Mode" command would first read the table
    // (still showing the layers or the old systems) into the new systems.
    SetModeAndShow(1);
}

void TForm1::PageElement(int step)
{
    const int count = CurrentState.elementsystems.Count();
    const int current = CurrentState.selectedelement;
    if (current < 0 || count == 0)
        return;
    // What was typed into the table stays with the element shown; when a cell does not read,
    // the element stays too, so the redisplay does not throw the typed rows away.
    if (!ReadLayerTable())
        return;
    CurrentState.selectedelement = ((current + step) % count + count) % count;
    ShowLayerTable(CurrentState.layers);
}

void TForm1::NextElementClick(TObject*)
{
    PageElement(+1);
}

void TForm1::PreviousElementClick(TObject*)
{
    PageElement(-1);
}

void TForm1::DeleteOpticalConstantsCacheClick(TObject*)
{
    // The next calculation or "Get delta/beta from databse" loads the tables from their files.
    CurrentState.materials = CVector<CMaterialConstants>();
}

void TForm1::LayerPropertiesClick(TObject*)
{
    if (!MaterialForm)
        return;
    CStateHandler local;
    if (!ReadStateFromGui(local, 1))
        return;
    // Row r of a table of layers + 1 rows shows layer (layers - r): "bulk", the last row, is
    // layer 0 and "air", row 1, the ambient. A row without a layer opens nothing.
    const int index = LayerOfRow(SchichtEingabe->Row());
    if (index < 0 || index >= local.layers.Count())
        return;
    MaterialForm->OkButton->OnClick = [](TObject* sender) {
        if (MaterialForm)
            MaterialForm->MaterialFormOkClick(sender);
    };
    MaterialForm->State = std::move(local);
    MaterialForm->ShowLayer(index);
    MaterialForm->Show();
}
