/*
 * Builds the "Material Settings" dialog in code: group boxes of labelled edit boxes for one
 * layer's structural, optical and magneto-optical values and its 3 x 3 complex tensor, plus two
 * editable boxes for the formula and the density, and then widens the number boxes to fit the
 * font. ShowLayer fills every box from the copy `State` and records `LayerIndex`; "Ok" writes only
 * the formula and the density, and it writes them into `CurrentState` at that same index. The
 * global `MaterialForm` points at the instance from the end of its constructor until its
 * destructor.
 */
#include "gui/shell/materials/MaterialForm.h"

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/toolkit/SysUtils.h"

#include <QPalette>

#include <algorithm>
#include <array>

using namespace tk;

// Set as the last step of the constructor; the destructor clears it only while it still points at
// the instance being destroyed.
TMaterialForm* MaterialForm = nullptr;

namespace
{

// Layout in pixels. Each label sits 4 pixels below its edit box (28 against 24) so the label's
// text lines up with the box's text, and kRow is the vertical step from one row to the next.
constexpr int kLabelColumn = 12;
constexpr int kEditColumn = 112;
constexpr int kEditWidth = 140;
constexpr int kTensorEditWidth = 92;
constexpr int kRow = 28;

} // namespace

TMaterialForm::TMaterialForm(TComponent* owner) : TForm(owner, "TMaterialForm")
{
    SetName("MaterialForm");
    SetCaption("Material Settings");
    SetBorderStyle(bsDialog);
    Position = poMainFormCenter;
    TFont font;
    font.Name = "MS Sans Serif";
    font.Height = -12;
    SetFont(font);
    // Only the first size: WidenNumberBoxes sets the final width once every control exists.
    SetClientSize(588, 392);

    StructuralGroup = AddGroup("GroupBox1", "Structural Parameters", 8, 8, 268, 120);
    AddLabel(StructuralGroup, "Name", kLabelColumn, 28);
    NameEdit = AddEdit(StructuralGroup, "NameEdit", kEditColumn, 24, kEditWidth, true);
    AddLabel(StructuralGroup, "Thickness", kLabelColumn, 28 + kRow);
    ThicknessEdit =
        AddEdit(StructuralGroup, "ThicknessEdit", kEditColumn, 24 + kRow, kEditWidth, true);
    AddLabel(StructuralGroup, "Roughness", kLabelColumn, 28 + 2 * kRow);
    RoughnessEdit =
        AddEdit(StructuralGroup, "RoughnessEdit", kEditColumn, 24 + 2 * kRow, kEditWidth, true);

    OpticalGroup = AddGroup("GroupBox2", "Optical Constants", 8, 136, 268, 92);
    AddLabel(OpticalGroup, "delta", kLabelColumn, 28);
    DeltaEdit = AddEdit(OpticalGroup, "DeltaEdit", kEditColumn, 24, kEditWidth, true);
    AddLabel(OpticalGroup, "beta", kLabelColumn, 28 + kRow);
    BetaEdit = AddEdit(OpticalGroup, "BetaEdit", kEditColumn, 24 + kRow, kEditWidth, true);

    MagnetoOpticalGroup = AddGroup("GroupBox3", "Magneto Optical constants", 8, 236, 268, 92);
    AddLabel(MagnetoOpticalGroup, "deltam", kLabelColumn, 28);
    DeltamEdit = AddEdit(MagnetoOpticalGroup, "DeltamEdit", kEditColumn, 24, kEditWidth, true);
    AddLabel(MagnetoOpticalGroup, "betam", kLabelColumn, 28 + kRow);
    BetamEdit = AddEdit(MagnetoOpticalGroup, "BetamEdit", kEditColumn, 24 + kRow, kEditWidth, true);

    // The upper-left 3 x 3 part of the layer's tensor, rows x, y, z and columns x, y, z; shown
    // only, the optical-constant step and the script write it.
    TensorGroup = AddGroup("GroupBox4", "Dielectric Tensor", 284, 8, 296, 224);
    // Row-major order, so the name at index k is for row k / 3 and column k % 3, the same indexing
    // that ShowLayer uses on the tensor.
    const char* realNames[9] = {"ExxEdit", "ExyEdit", "ExzEdit", "EyxEdit", "EyyEdit",
                                "EyzEdit", "EzxEdit", "EzyEdit", "EzzEdit"};
    const char* imaginaryNames[9] = {"ExxiEdit", "ExyiEdit", "ExziEdit", "EyxiEdit", "EyyiEdit",
                                     "EyziEdit", "EzxiEdit", "EzyiEdit", "EzziEdit"};
    TEdit* real[9];
    TEdit* imaginary[9];
    AddLabel(TensorGroup, "real part:", kLabelColumn, 22);
    AddLabel(TensorGroup, "imagninary part:", kLabelColumn, 122);
    // Example: k = 5 is row 1 (y), column 2 (z), so EyzEdit goes at left 12 + 2 * 96 = 204 and top
    // 40 + 26 = 66; its imaginary box sits 100 pixels lower.
    for (int k = 0; k < 9; ++k) {
        const int left = kLabelColumn + (k % 3) * (kTensorEditWidth + 4);
        real[k] =
            AddEdit(TensorGroup, realNames[k], left, 40 + (k / 3) * 26, kTensorEditWidth, true);
        imaginary[k] = AddEdit(TensorGroup, imaginaryNames[k], left, 140 + (k / 3) * 26,
                               kTensorEditWidth, true);
    }
    // Copied into the named fields, which RealParts and ImaginaryParts return again in the same
    // order.
    ExxEdit = real[0], ExyEdit = real[1], ExzEdit = real[2];
    EyxEdit = real[3], EyyEdit = real[4], EyzEdit = real[5];
    EzxEdit = real[6], EzyEdit = real[7], EzzEdit = real[8];
    ExxiEdit = imaginary[0], ExyiEdit = imaginary[1], ExziEdit = imaginary[2];
    EyxiEdit = imaginary[3], EyyiEdit = imaginary[4], EyziEdit = imaginary[5];
    EzxiEdit = imaginary[6], EzyiEdit = imaginary[7], EzziEdit = imaginary[8];

    // The only boxes "Ok" reads.
    BuildMaterialGroup = AddGroup("GroupBox5", "Build Material", 284, 236, 296, 92);
    AddLabel(BuildMaterialGroup, "Chemical Formula", kLabelColumn, 28);
    // Editable (readOnly false), and placed at column 136 rather than kEditColumn because this
    // label is longer.
    ChemicalFormulaEdit = AddEdit(BuildMaterialGroup, "ChemicalFormulaEdit", 136, 24, 148, false);
    AddLabel(BuildMaterialGroup, "Density  (g/cm^3)", kLabelColumn, 28 + kRow);
    DensityEdit = AddEdit(BuildMaterialGroup, "DensityEdit", 136, 24 + kRow, 148, false);

    OkButton = new TButton(this);
    OkButton->SetName("OkButton");
    OkButton->SetParent(this);
    OkButton->SetCaption("Ok");
    OkButton->SetDefault(true);
    OkButton->SetBounds(404, 348, 84, 28);
    // Both handlers capture `this`; the buttons are created with the form as owner and parent.
    OkButton->OnClick = [this](TObject* sender) { MaterialFormOkClick(sender); };

    CancelButton = new TButton(this);
    CancelButton->SetName("CancelButton");
    CancelButton->SetParent(this);
    CancelButton->SetCaption("Cancel");
    CancelButton->SetBounds(496, 348, 84, 28);
    CancelButton->OnClick = [this](TObject* sender) { CancelButtonClick(sender); };

    // Must run after every box exists, because it measures with ExxEdit's font and repositions all
    // the groups and boxes.
    WidenNumberBoxes();
    MaterialForm = this;
}

void TMaterialForm::WidenNumberBoxes()
{
    // The widest texts a number box shows: 15 significant digits with a sign and a three-digit
    // exponent, and the fixed form of a small number. Boxes narrower than that would show only
    // the tail of such a number (or cut its exponent off).
    const int needed = std::max(ExxEdit->WidthForText("-8.88888888888888E-888"),
                                ExxEdit->WidthForText("-0.000888888888888888"));
    // A box never becomes narrower than its designed width. Example: if `needed` is 130, boxWidth
    // stays 140, while tensorWidth grows from 92 to 130.
    const int boxWidth = std::max(kEditWidth, needed);
    const int tensorWidth = std::max(kTensorEditWidth, needed);
    const int buildWidth = std::max(148, needed);

    // With the designed widths this gives 112 + 140 + 16 = 268, the width the constructor gave the
    // left groups.
    const int leftGroupWidth = kEditColumn + boxWidth + 16;
    for (TGroupBox* group : {StructuralGroup, OpticalGroup, MagnetoOpticalGroup})
        group->SetWidth(leftGroupWidth);
    for (TEdit* box :
         {NameEdit, ThicknessEdit, RoughnessEdit, DeltaEdit, BetaEdit, DeltamEdit, BetamEdit})
        box->SetWidth(boxWidth);

    // The right column starts 8 pixels after the left groups: 8 + 268 + 8 = 284 with the designed
    // widths.
    const int rightLeft = 8 + leftGroupWidth + 8;
    // The tensor row needs a label margin on each side, three boxes and two 4-pixel gaps: 12 + 3 *
    // 92 + 8 + 12 = 308. The build row needs 136 + 148 + 12 = 296. With the designed widths the
    // tensor row is the wider one.
    const int rightWidth =
        std::max(kLabelColumn + 3 * tensorWidth + 2 * 4 + kLabelColumn, 136 + buildWidth + 12);
    TensorGroup->SetBounds(rightLeft, 8, rightWidth, 224);
    BuildMaterialGroup->SetBounds(rightLeft, 236, rightWidth, 92);
    const std::array<TEdit*, 9> real = RealParts(), imaginary = ImaginaryParts();
    // Same placement as in the constructor, recomputed with the new tensorWidth; the height of 22
    // matches the one AddEdit uses.
    for (int k = 0; k < 9; ++k) {
        const int left = kLabelColumn + (k % 3) * (tensorWidth + 4);
        real[k]->SetBounds(left, 40 + (k / 3) * 26, tensorWidth, 22);
        imaginary[k]->SetBounds(left, 140 + (k / 3) * 26, tensorWidth, 22);
    }
    ChemicalFormulaEdit->SetWidth(buildWidth);
    DensityEdit->SetWidth(buildWidth);

    // With the designed widths this is 284 + 308 + 8 = 600.
    const int width = rightLeft + rightWidth + 8;
    SetClientSize(width, 392);
    // Each button is 84 wide; Cancel keeps an 8-pixel margin on the right and "Ok" sits 92 further
    // left. Against the designed 588 these give 404 and 496, the constructor's positions.
    OkButton->SetLeft(width - 184);
    CancelButton->SetLeft(width - 92);
}

TMaterialForm::~TMaterialForm()
{
    // Another instance may already have replaced the global; that newer pointer is left alone.
    if (MaterialForm == this)
        MaterialForm = nullptr;
}

TGroupBox* TMaterialForm::AddGroup(const char* name, const char* caption, int left, int top,
                                   int width, int height)
{
    // Created with the form as owner and parent; the caller keeps the returned pointer.
    auto* group = new TGroupBox(this);
    group->SetName(name);
    group->SetParent(this);
    group->SetCaption(caption);
    group->SetBounds(left, top, width, height);
    return group;
}

TLabel* TMaterialForm::AddLabel(TControl* parent, const char* caption, int left, int top)
{
    auto* label = new TLabel(this);
    // The owner is the form but the parent is the group, so `left` and `top` are relative to the
    // group. Labels are not kept in any field.
    label->SetParent(parent);
    label->SetCaption(caption);
    label->SetLeft(left);
    label->SetTop(top);
    return label;
}

TEdit* TMaterialForm::AddEdit(TControl* parent, const char* name, int left, int top, int width,
                              bool readOnly)
{
    auto* edit = new TEdit(this);
    edit->SetName(name);
    edit->SetParent(parent);
    edit->SetBounds(left, top, width, 22);
    edit->SetReadOnly(readOnly);
    // Only read-only boxes get the window colour and click-only focus; the formula and density
    // boxes keep their default look and tab stops.
    if (readOnly) {
        // Shown on the window colour and left out of the tab order, so the eye and the Tab key
        // go to the two boxes that "Ok" reads; the text can still be selected and copied.
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        edit->setPalette(palette);
        edit->setFocusPolicy(Qt::ClickFocus);
    }
    return edit;
}

// Row-major, matching the constructor's indices, so entry k is row k / 3 and column k % 3.
std::array<TEdit*, 9> TMaterialForm::RealParts() const
{
    return {ExxEdit, ExyEdit, ExzEdit, EyxEdit, EyyEdit, EyzEdit, EzxEdit, EzyEdit, EzzEdit};
}

std::array<TEdit*, 9> TMaterialForm::ImaginaryParts() const
{
    return {ExxiEdit, ExyiEdit, ExziEdit, EyxiEdit, EyyiEdit,
            EyziEdit, EzxiEdit, EzyiEdit, EzziEdit};
}

void TMaterialForm::ShowLayer(int index)
{
    // Stored even when out of range, so a later "Ok" then finds no layer and stores nothing.
    LayerIndex = index;
    const auto real = RealParts();
    const auto imaginary = ImaginaryParts();
    TEdit* boxes[] = {NameEdit,   ThicknessEdit, RoughnessEdit, DeltaEdit,          BetaEdit,
                      DeltamEdit, BetamEdit,     DensityEdit,   ChemicalFormulaEdit};
    // Covers the -1 that LayerIndex starts with, and any index beyond `State`'s layers: every box,
    // tensor boxes included, is emptied.
    if (index < 0 || index >= State.layers.Count()) {
        for (TEdit* box : boxes)
            box->SetTextSilent("");
        for (int k = 0; k < 9; ++k) {
            real[k]->SetTextSilent("");
            imaginary[k]->SetTextSilent("");
        }
        return;
    }
    // Read from the copy `State`, while "Ok" writes into `CurrentState`; the two hold the same
    // layer only as long as `CurrentState` keeps its layers unchanged.
    const Schicht<double>& layer = State.layers[index];
    NameEdit->SetTextSilent(layer.layer_db.Str());
    ThicknessEdit->SetTextSilent(FloatToStr(layer.d));
    RoughnessEdit->SetTextSilent(FloatToStr(layer.sigma));
    DeltaEdit->SetTextSilent(FloatToStr(layer.delta));
    BetaEdit->SetTextSilent(FloatToStr(layer.beta));
    DeltamEdit->SetTextSilent(FloatToStr(layer.ddelta));
    BetamEdit->SetTextSilent(FloatToStr(layer.dbeta));
    for (int k = 0; k < 9; ++k) {
        // Maps k to row k / 3 and column k % 3, the order of RealParts and ImaginaryParts.
        const std::complex<double>& e = layer.tensor.e[k / 3][k % 3];
        real[k]->SetTextSilent(FloatToStr(e.real()));
        imaginary[k]->SetTextSilent(FloatToStr(e.imag()));
    }
    ChemicalFormulaEdit->SetTextSilent(layer.layer_material.Str());
    DensityEdit->SetTextSilent(FloatToStr(layer.layer_density));
}

void TMaterialForm::MaterialFormOkClick(TObject*)
{
    // The density first: a text that is no number stops here with the conversion's message,
    // before the formula is stored, so "Cancel" can still leave the layer as it was.
    const double density = StrToFloat(DensityEdit->Text());
    // The index came from `State`, so it is checked again against `CurrentState`, whose layer
    // count may differ.
    if (LayerIndex >= 0 && LayerIndex < CurrentState.layers.Count()) {
        Schicht<double>& layer = CurrentState.layers[LayerIndex];
        layer.layer_material = CString(ChemicalFormulaEdit->Text());
        layer.layer_density = density;
    }
    // Reached only when StrToFloat did not throw; after a conversion error the dialog stays
    // visible.
    Hide();
}

void TMaterialForm::CancelButtonClick(TObject*)
{
    Hide();
}
