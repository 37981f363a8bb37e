#pragma once
// The materials window "Material Settings": everything the model knows about one layer, and the
// layer's chemical formula and mass density, the inputs of the conversion to element mode.
// Modeless; created hidden at start-up and reused for every layer shown.

#include "engine/model/StateHandler.h"
#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/StdCtrls.h"

#include <array>

class TMaterialForm : public tk::TForm
{
public:
    explicit TMaterialForm(tk::TComponent* owner);
    ~TMaterialForm() override;

    // Fills the boxes from layer `index` of `State`; the boxes are emptied when it names no layer.
    void ShowLayer(int index);
    // "Ok": stores the formula and the density (g/cm^3) in the layer of `CurrentState` with the
    // dialog's index and hides the dialog. A density that is no number raises the conversion
    // error before anything is stored, and the dialog stays open; an index that no longer names
    // a layer stores nothing.
    void MaterialFormOkClick(tk::TObject* Sender);
    // "Cancel": hides the dialog; nothing is stored.
    void CancelButtonClick(tk::TObject* Sender);

    // The state the window was read into when the dialog was opened, and the layer shown.
    CStateHandler State;
    int LayerIndex = -1;

    tk::TGroupBox* StructuralGroup;
    tk::TEdit* NameEdit;
    tk::TEdit* ThicknessEdit;
    tk::TEdit* RoughnessEdit;
    tk::TGroupBox* OpticalGroup;
    tk::TEdit* DeltaEdit;
    tk::TEdit* BetaEdit;
    tk::TGroupBox* MagnetoOpticalGroup;
    tk::TEdit* DeltamEdit;
    tk::TEdit* BetamEdit;
    tk::TGroupBox* TensorGroup;
    // Rows x, y, z by columns x, y, z: ExxEdit, ExyEdit, ... EzzEdit and ExxiEdit ... EzziEdit.
    tk::TEdit* ExxEdit;
    tk::TEdit* ExyEdit;
    tk::TEdit* ExzEdit;
    tk::TEdit* EyxEdit;
    tk::TEdit* EyyEdit;
    tk::TEdit* EyzEdit;
    tk::TEdit* EzxEdit;
    tk::TEdit* EzyEdit;
    tk::TEdit* EzzEdit;
    tk::TEdit* ExxiEdit;
    tk::TEdit* ExyiEdit;
    tk::TEdit* ExziEdit;
    tk::TEdit* EyxiEdit;
    tk::TEdit* EyyiEdit;
    tk::TEdit* EyziEdit;
    tk::TEdit* EzxiEdit;
    tk::TEdit* EzyiEdit;
    tk::TEdit* EzziEdit;
    tk::TGroupBox* BuildMaterialGroup;
    tk::TEdit* ChemicalFormulaEdit;
    tk::TEdit* DensityEdit;
    tk::TButton* OkButton;
    tk::TButton* CancelButton;

private:
    tk::TGroupBox* AddGroup(const char* name, const char* caption, int left, int top, int width,
                            int height);
    tk::TLabel* AddLabel(tk::TControl* parent, const char* caption, int left, int top);
    tk::TEdit* AddEdit(tk::TControl* parent, const char* name, int left, int top, int width,
                       bool readOnly);
    // The tensor's real parts, then its imaginary parts, row by row.
    std::array<tk::TEdit*, 9> RealParts() const;
    std::array<tk::TEdit*, 9> ImaginaryParts() const;
    // Widens the number boxes (and their groups and the window) to the widest number text, in
    // the window's font.
    void WidenNumberBoxes();
};

// The one materials window while it exists.
extern TMaterialForm* MaterialForm;
