// The layer table: showing the model (material mode: the layers; element mode: the sub-layers of
// the current element), reading it back, drawing captions, Greek headers and fit flags, editing
// with the slider, adding and removing layers, fitting cells, showing the slices and loading
// optical constants.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/materials/MaterialForm.h"
#include "gui/shell/materials/PeriodicTable.h"
#include "gui/shell/script/GuiScript.h"
#include "gui/shell/script/ScriptWindow.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/model/OpticalConstants.h"
#include "engine/profile/SliceSystem.h"

#include <string>

using namespace tk;

namespace
{

// The header cells of the two modes ("thickness / Å").
const char* const kMaterialHeaders[8] = {
    "layers", "thickness / \xC3\x85", "db", "d ", "b ", "s ", "dm ", "bm "};
const char* const kElementHeaders[6] = {
    "layers", "thickness / \xC3\x85", "density [mol/cm^3]", "f1", "f2", "s"};
// The colour of a fitted cell.
constexpr TColor kFitColour = 4210943; // red 255, green 64, blue 64
// Slider position of the base value: 250 of 0 .. 1000, so the slider reaches 4 times the base.
constexpr int kSliderBase = 250;

std::string G6(double v)
{
    return FloatToStrF(v, ffGeneral, 6, 2);
}

std::string E6(double v)
{
    return FloatToStrF(v, ffExponent, 6, 2);
}

// Material-mode column of a fit-variable kind 0 .. 5 and back (column 2 has none).
int MaterialColumnOfKind(int kind)
{
    static const int columns[6] = {1, 3, 4, 5, 6, 7};
    return kind >= 0 && kind < 6 ? columns[kind] : -1;
}
int MaterialKindOfColumn(int col)
{
    static const int kinds[8] = {-1, 0, -1, 1, 2, 3, 4, 5};
    return col >= 0 && col < 8 ? kinds[col] : -1;
}
// Element mode: thickness (column 1) kind 15, density (2) kind 14, roughness (5) kind 16.
int ElementColumnOfKind(int kind)
{
    return kind == 15 ? 1 : kind == 14 ? 2 : kind == 16 ? 5 : -1;
}
int ElementKindOfColumn(int col)
{
    return col == 1 ? 15 : col == 2 ? 14 : col == 5 ? 16 : -1;
}

} // namespace

ElementLayerSystem* TForm1::CurrentElementSystem() const
{
    const int e = CurrentState.selectedelement;
    if (e < 0 || e >= CurrentState.elementsystems.Count())
        return nullptr;
    return &CurrentState.elementsystems[e];
}

bool TForm1::ElementMode() const
{
    return CurrentState.mode == 1;
}

void TForm1::ShowLayerTable(const CVector<Schicht<double>>& layers)
{
    TStringGrid* t = SchichtEingabe;
    ScrollBar2->SetEnabled(false);
    m_showingSlices = false;
    m_reportedUnreadableCell = {};
    auto setRows = [t](int rows) {
        t->SetRowCount(rows);
        if (rows >= 2)
            t->SetFixedRows(1);
        t->SetFixedCols(1);
    };
    if (ElementMode()) {
        t->SetColCount(6);
        for (int c = 0; c < 6; ++c)
            t->SetCells(c, 0, kElementHeaders[c]);
        const ElementLayerSystem* system = CurrentElementSystem();
        if (!system) {
            // No element to show: the header alone.
            setRows(1);
            t->Repaint();
            return;
        }
        TLabel* label = OpticalConstantsFrame->ElementLabel;
        label->SetCaption(system->element.Str());
        label->SetHint("");
        CElementInfo info;
        if (FindElement(system->element.Str(), info))
            label->SetHint(info.name + "\nZ: " + FloatToStr(info.number) +
                           "\nA: " + FloatToStr(info.mass));
        const int n = system->layers.Count();
        setRows(n + 1);
        for (int i = 0; i < n; ++i) {
            const int row = n - i;
            const ElementLayer<double>& s = system->layers[i];
            t->SetCells(1, row, G6(s.el_d));
            t->SetCells(2, row, G6(s.el_density));
            t->SetCells(3, row, G6(system->el_f1));
            t->SetCells(4, row, G6(system->el_f2));
            t->SetCells(5, row, G6(s.el_sigma));
            for (int c = 1; c <= 5; ++c)
                t->SetCellTag(c, row, 0);
        }
        for (int k = 0; k < CurrentState.fitvariables.Count(); ++k) {
            const TFitVariable& v = CurrentState.fitvariables[k];
            const int col = ElementColumnOfKind(v.kind);
            if (col < 0 || v.elementindex != CurrentState.selectedelement || v.index < 0 ||
                v.index >= n)
                continue;
            t->SetCellTag(col, n - v.index, 1);
        }
    } else {
        const int n = layers.Count();
        t->SetColCount(8);
        for (int c = 0; c < 8; ++c)
            t->SetCells(c, 0, kMaterialHeaders[c]);
        setRows(n + 1);
        for (int j = 0; j < n; ++j) {
            const int row = n - j;
            const Schicht<double>& l = layers[j];
            t->SetCells(1, row, G6(l.d));
            t->SetCells(2, row, l.layer_db.Str());
            t->SetCells(3, row, E6(l.delta));
            t->SetCells(4, row, E6(l.beta));
            t->SetCells(5, row, G6(l.sigma));
            t->SetCells(6, row, E6(l.ddelta));
            t->SetCells(7, row, E6(l.dbeta));
            for (int c = 1; c <= 7; ++c)
                t->SetCellTag(c, row, 0);
        }
        for (int k = 0; k < CurrentState.fitvariables.Count(); ++k) {
            const TFitVariable& v = CurrentState.fitvariables[k];
            const int col = MaterialColumnOfKind(v.kind);
            // A flag that names no row is ignored.
            if (col < 0 || v.index < 0 || v.index >= n)
                continue;
            t->SetCellTag(col, n - v.index, 1);
        }
    }
    // The ambient and the substrate have no thickness.
    if (t->RowCount() >= 2) {
        t->SetCells(1, 1, "--");
        t->SetCells(1, t->RowCount() - 1, "--");
    }
    FitLayerTableColumns();
    t->Repaint();
}

bool TForm1::ReadLayerTable()
{
    return ReadLayerTable(LayerTableReport::Always);
}

bool TForm1::ReadLayerTable(LayerTableReport report)
{
    // The slices shown by "To layer list" are not the model: nothing to read.
    if (m_showingSlices)
        return true;
    TStringGrid* t = SchichtEingabe;
    const int rows = t->RowCount();
    // A header alone shows nothing to read.
    if (rows < 2)
        return true;
    // The first cell that is no number ends the reading.
    UnreadableCell failed;
    auto fail = [&](const std::string& message) {
        const bool repeated = failed == m_reportedUnreadableCell;
        if (report == LayerTableReport::Always || !repeated)
            ShowMessage(message);
        m_reportedUnreadableCell = failed;
        return false;
    };
    auto cannotRead = [&](int row) {
        return fail("Error: Cannot read number in layer input table in line " + IntToStr(row));
    };
    // The table shows 6 digits: a cell nobody edited keeps the model's full number, so that
    // showing a state and reading it back (every command does) changes nothing.
    auto cell = [t, &failed](int col, int row, std::string (*format)(double), double& value) {
        const std::string text = t->Cells(col, row);
        if (text == format(value) || TryStrToFloat(text, value))
            return true;
        failed = {col, row, text};
        return false;
    };
    auto thickness = [rows, &cell](int row, double& value) {
        if (row == 1 || row == rows - 1) {
            value = 0.0;
            return true;
        }
        return cell(1, row, G6, value);
    };
    if (ElementMode()) {
        ElementLayerSystem* system = CurrentElementSystem();
        // Nothing shown, or a table that does not show this model: nothing to read.
        if (!system || rows - 1 != system->layers.Count() || t->ColCount() != 6)
            return true;
        double f1 = system->el_f1, f2 = system->el_f2;
        if (!cell(3, 1, G6, f1) || !cell(4, 1, G6, f2))
            return fail("Error: Cannot read f1, f2 in layer input table in line 1");
        system->el_f1 = f1;
        system->el_f2 = f2;
        for (int row = rows - 1, k = 0; row >= 1; --row, ++k) {
            ElementLayer<double> s = system->layers[k];
            if (!thickness(row, s.el_d) || !cell(2, row, G6, s.el_density) ||
                !cell(5, row, G6, s.el_sigma))
                return cannotRead(row);
            system->layers[k] = s;
        }
        m_reportedUnreadableCell = {};
        return true;
    }
    CVector<Schicht<double>>& layers = CurrentState.layers;
    if (rows - 1 != layers.Count() || t->ColCount() != 8)
        return true;
    for (int row = rows - 1, k = 0; row >= 1; --row, ++k) {
        // A row is written only when all its cells read.
        Schicht<double> l = layers[k];
        if (!thickness(row, l.d))
            return cannotRead(row);
        l.layer_db = CString(t->Cells(2, row));
        double* const fields[5] = {&l.delta, &l.beta, &l.sigma, &l.ddelta, &l.dbeta};
        for (int c = 3; c <= 7; ++c)
            if (!cell(c, row, c == 5 ? G6 : E6, *fields[c - 3]))
                return cannotRead(row);
        layers[k] = l;
    }
    m_reportedUnreadableCell = {};
    return true;
}

void TForm1::SchichtEingabeDrawCell(TObject*, int ACol, int ARow, TRect Rect, TGridDrawState)
{
    TStringGrid* t = SchichtEingabe;
    TCanvas* c = t->Canvas();
    const int rows = t->RowCount();
    if (ACol == 0 && ARow >= 1) {
        const std::string caption = ARow == 1          ? std::string("air")
                                    : ARow == rows - 1 ? std::string("bulk")
                                                       : IntToStr(rows - ARow - 1);
        c->TextOut(Rect.Left + 3, Rect.Top + 2, caption);
        return;
    }
    // delta, beta, sigma, delta-m and beta-m: the first letter in the "Symbol" face.
    if (ARow == 0 && ACol >= 3 && ACol <= 7 && !ElementMode()) {
        const std::string header = t->Cells(ACol, 0);
        if (header.size() >= 2) {
            const TFont gridFont = c->Font;
            TFont symbol = gridFont;
            symbol.Name = "Symbol";
            c->Font = symbol;
            c->TextOut(Rect.Left + 3, Rect.Top + 2, header.substr(0, 1));
            c->Font = gridFont;
            c->TextOut(Rect.Left + 11, Rect.Top + 2, header.substr(1, 1));
        }
        return;
    }
    if (ARow >= 1 && ACol >= 1 && ACol <= 7 && t->CellTag(ACol, ARow) == 1) {
        c->Brush.Color = kFitColour;
        c->Brush.Style = bsSolid;
        c->FillRect(Rect);
        c->TextOut(Rect.Left + 2, Rect.Top + 2, t->Cells(ACol, ARow));
        c->FrameRect(Rect);
    }
}

// The command Enter and the slider re-run: the button that is the window's default.
void TForm1::RunDefaultCommand(bool energyScanToo)
{
    if (Button3->Default())
        Button3->Click();
    else if (SegmentationFrame->ShowProfileButton->Default())
        SegmentationFrame->ShowProfileButton->Click();
    else if (SegmentationFrame->Button10->Default())
        SegmentationFrame->Button10->Click();
    else if (energyScanToo && Button24->Default())
        Button24->Click();
}

void TForm1::SchichtEingabeKeyUp(TObject*, WORD& Key, TShiftState)
{
    if (Key != VK_RETURN)
        return;
    if (ReadLayerTable())
        RunDefaultCommand(false);
}

bool TForm1::IsThicknessOfAmbientOrSubstrate(int col, int row) const
{
    return col == 1 && (row == 1 || row == SchichtEingabe->RowCount() - 1);
}

void TForm1::SchichtEingabeSelectCell(TObject*, int ACol, int ARow, bool& CanSelect)
{
    ScrollBar2->SetEnabled(false);
    if (m_showingSlices)
        return;
    // f1 and f2 belong to the element, not to a sub-layer: they are read from row 1 only.
    if (ElementMode() && (ACol == 3 || ACol == 4) && ARow != 1) {
        CanSelect = false;
        return;
    }
    if (ACol == 2 || IsThicknessOfAmbientOrSubstrate(ACol, ARow))
        return;
    // The slider stays disabled while the table does not read; the message of a cell already
    // named is not shown again, so the user can go to that cell and correct it.
    if (!ReadLayerTable(LayerTableReport::OncePerCell))
        return;
    double base = 0.0;
    if (!TryStrToFloat(SchichtEingabe->Cells(ACol, ARow), base))
        return;
    SliderBaseValue = base;
    ScrollBar2->SetPositionSilent(kSliderBase);
    ScrollBar2->SetEnabled(true);
}

void TForm1::SchichtEingabeDblClick(TObject*)
{
    if (m_showingSlices)
        return;
    SchichtEingabe->SetOptions((SchichtEingabe->Options() | goEditing) & ~goRangeSelect);
}

void TForm1::SchichtEingabeExit(TObject*)
{
    SchichtEingabe->SetOptions((SchichtEingabe->Options() & ~goEditing) | goRangeSelect);
}

void TForm1::ScrollBar2Change(TObject*)
{
    const int col = SchichtEingabe->Col();
    if (col == 2 || m_showingSlices)
        return;
    SchichtEingabe->SetCells(col, SchichtEingabe->Row(),
                             E6(SliderBaseValue * ScrollBar2->Position() / kSliderBase));
    RunDefaultCommand(true);
}

void TForm1::BuildLayerPopupMenu()
{
    // A new menu for the mode in place of the old one.
    SchichtEingabe->SetPopupMenu(nullptr);
    delete LayerPopupMenu;
    LayerPopupMenu = new TPopupMenu(this);
    LayerPopupMenu->SetName("LayerPopupMenu");
    auto item = [this](const char* caption, void (TForm1::*handler)(TObject*)) {
        auto* i = new TMenuItem(LayerPopupMenu);
        i->SetCaption(caption);
        if (handler)
            i->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
        LayerPopupMenu->Items()->Add(i);
    };
    item("Fit", &TForm1::FitSelectedCellsClick);
    item("UnFit", &TForm1::UnfitSelectedCellsClick);
    item("Show Delta and Beta spectrum", &TForm1::ShowDeltaBetaSpectrumClick);
    if (ElementMode()) {
        item("Get f1/f2 from databse", &TForm1::GetOpticalConstantsFromDatabaseClick);
    } else {
        item("Show Deltam and Betam spectrum", &TForm1::ShowDeltamBetamSpectrumClick);
        item("Get delta/beta from databse", &TForm1::GetOpticalConstantsFromDatabaseClick);
        item("Properties", &TForm1::LayerPropertiesClick);
    }
    SchichtEingabe->SetPopupMenu(LayerPopupMenu);
}

// The layer index of a table row, -1 for a row that shows no layer of the model.
int TForm1::LayerOfRow(int row) const
{
    const int n = CurrentState.layers.Count();
    const int index = n - row;
    return row >= 1 && index >= 0 && index < n ? index : -1;
}

// A running fit or evolution redraws its own layer list into the model at its next hand-over,
// while the fit variables would keep the indexes of the changed list: the command waits for
// Stop.
bool TForm1::RefuseLayerChangeWhileFitting()
{
    if (!FitOrEvolutionRunning())
        return false;
    ShowMessage("Error: Stop the running fit or evolution first");
    return true;
}

void TForm1::AddLayer1Click(TObject*)
{
    if (RefuseLayerChangeWhileFitting())
        return;
    if (ElementMode() || m_showingSlices || !ReadLayerTable())
        return;
    const int copied = LayerOfRow(SchichtEingabe->Row());
    if (copied < 0)
        return;
    // The materials window's layer index would name another layer from here on.
    if (MaterialForm)
        MaterialForm->Hide();
    CVector<Schicht<double>>& layers = CurrentState.layers;
    const int n = layers.Count();
    CVector<Schicht<double>> grown;
    for (int i = 0; i < n; ++i) {
        grown.Add(layers[i]);
        if (i == copied)
            grown.Add(layers[i]);
    }
    // Fit variables and magnetisation bindings keep addressing the layers they addressed: the
    // layers above the copied one move up by one index. A binding b counts from the ambient
    // (layer n - 1 - b), so bindings to the copied layer and below it, and "none" (b = n), go
    // up by one.
    for (int k = 0; k < CurrentState.fitvariables.Count(); ++k) {
        TFitVariable& v = CurrentState.fitvariables[k];
        if (v.kind >= 0 && v.kind <= 5 && v.index > copied)
            ++v.index;
    }
    for (int g = 0; g < CurrentState.gaussfunctions.Count(); ++g) {
        int32_t& b = CurrentState.gaussfunctions[g].bindtolayer;
        if (b >= 0 && b <= n && n - 1 - b <= copied)
            ++b;
    }
    layers = grown;
    ShowLayerTable(layers);
    ShowFitVariableTable();
    ShowGaussTable();
}

void TForm1::RemoveLayer1Click(TObject*)
{
    if (RefuseLayerChangeWhileFitting())
        return;
    if (ElementMode() || m_showingSlices || !ReadLayerTable())
        return;
    CVector<Schicht<double>>& layers = CurrentState.layers;
    const int n = layers.Count();
    if (n == 1)
        return;
    const int removed = LayerOfRow(SchichtEingabe->Row());
    if (removed < 0)
        return;
    if (MaterialForm)
        MaterialForm->Hide();
    // The layers above close the gap: their heights drop by the removed layer's thickness.
    const double dz = removed == 0 ? 0.0 : layers[removed].z - layers[removed - 1].z;
    CVector<Schicht<double>> shrunk;
    for (int i = 0; i < n; ++i) {
        if (i == removed)
            continue;
        Schicht<double> l = layers[i];
        if (i > removed)
            l.z -= dz;
        shrunk.Add(l);
    }
    // The removed layer's fit variables go; those above it move down one index. Bindings below
    // it and "none" come down by one (n becomes n - 1); a binding to it becomes "none".
    CVector<TFitVariable> kept;
    for (int k = 0; k < CurrentState.fitvariables.Count(); ++k) {
        TFitVariable v = CurrentState.fitvariables[k];
        const bool layerKind = v.kind >= 0 && v.kind <= 5;
        if (layerKind && v.index == removed)
            continue;
        if (layerKind && v.index > removed)
            --v.index;
        kept.Add(v);
    }
    CurrentState.fitvariables = kept;
    for (int g = 0; g < CurrentState.gaussfunctions.Count(); ++g) {
        int32_t& b = CurrentState.gaussfunctions[g].bindtolayer;
        if (b < 0 || b > n)
            continue;
        const int layer = n - 1 - b;
        if (layer == removed)
            b = n - 1;
        else if (layer < removed)
            --b;
    }
    layers = shrunk;
    ShowLayerTable(layers);
    ShowFitVariableTable();
    ShowGaussTable();
}

void TForm1::Button13Click(TObject*)
{
    SetCurrentDir(WorkingDirectory);
    SegmentationFrame->ShowProfileButton->SetDefault(true);
    Button3->SetDefault(false);
    SegmentationFrame->Button10->SetDefault(false);
    CStateHandler local;
    if (!ReadStateFromGui(local, 1))
        return;
    RunGuiScript(local, 1, ScriptWindow ? ScriptWindow->Memo1 : nullptr, nullptr);
    if (!ReadGaussTable())
        return;
    const bool withMagnetisation = SegmentationFrame->CheckBox2->Checked();
    BuildSliceSystem<double>(&local.layers, &local.gaussfunctions, 1, withMagnetisation ? 2 : 0,
                             local.segmentationmodel, local.minlayerthickness,
                             local.maxlayerthickness, local.gradientscale, local.gausscoupling);
    ShowLayerTable(local.layers);
    // Only the slices of a copy: the table shows them and reads and edits nothing until the
    // model is shown again.
    m_showingSlices = !ElementMode();
}

// The cells of the selected rectangle with their layer (or sub-layer) and fit-variable kind.
template <class Visit> void TForm1::ForEachFitCell(Visit visit)
{
    const TGridRect sel = SchichtEingabe->Selection();
    const int rows = SchichtEingabe->RowCount();
    const ElementLayerSystem* system = CurrentElementSystem();
    for (int row = sel.Top; row <= sel.Bottom; ++row) {
        const int index = rows - row - 1;
        const int count =
            ElementMode() ? (system ? system->layers.Count() : 0) : CurrentState.layers.Count();
        if (index < 0 || index >= count)
            continue;
        for (int col = sel.Left; col <= sel.Right; ++col) {
            // "--" has no value to fit.
            if (IsThicknessOfAmbientOrSubstrate(col, row))
                continue;
            const int kind = ElementMode() ? ElementKindOfColumn(col) : MaterialKindOfColumn(col);
            if (kind >= 0)
                visit(kind, index);
        }
    }
}

void TForm1::FitSelectedCellsClick(TObject*)
{
    if (m_showingSlices)
        return;
    ReadFitVariableTable();
    ForEachFitCell([this](int kind, int index) { AddFitVariable(kind, index); });
    if (ReadLayerTable())
        ShowLayerTable(CurrentState.layers);
}

void TForm1::UnfitSelectedCellsClick(TObject*)
{
    if (m_showingSlices)
        return;
    ReadFitVariableTable();
    ForEachFitCell([this](int kind, int index) { RemoveFitVariable(kind, index); });
    if (ReadLayerTable())
        ShowLayerTable(CurrentState.layers);
}

void TForm1::GetOpticalConstantsFromDatabaseClick(TObject*)
{
    SetCurrentDir(WorkingDirectory);
    CStateHandler local;
    if (!ReadStateFromGui(local, 1))
        return;
    // What loads stays; a missing table or an energy outside a table is reported.
    if (!LoadOpticalConstantsForLayers(local))
        ShowMessage("Error: You need .db-files or .e-files for all layers\n" +
                    MissingTableText(local));
    CurrentState.materials = local.materials;
    if (!SetOpticalConstantsAtEnergy(local))
        ShowMessage("Error: Check if you chose the right energy!");
    CurrentState.layers = local.layers;
    CurrentState.elementsystems = local.elementsystems;
    ShowLayerTable(CurrentState.layers);
    std::string hint;
    for (int i = 0; i < CurrentState.materials.Count(); ++i) {
        const CMaterialConstants& m = CurrentState.materials[i];
        hint += m.name.Str();
        if (m.db.Count() > 0)
            hint += " db";
        if (m.m.Count() > 0)
            hint += " m";
        if (m.e.Count() > 0)
            hint += " e";
        if (m.cff.Count() > 0)
            hint += " ff";
        hint += "\n";
    }
    OpticalConstantsFrame->RadioGroup1->SetHint(hint);
}
