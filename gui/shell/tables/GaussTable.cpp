// The "Magnetization profile" box: the table of the current magnetisation function in its gauss
// or spline form, paging through the functions, building a spline, and the fit boxes.

#include "gui/shell/tables/GaussTable.h"

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/model/FitVariable.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace tk;

namespace
{

std::string General6(double value)
{
    return FloatToStrF(value, ffGeneral, 6, 2);
}

// Gauss form: the labels of column 0, rows 1 to 7.
const char* const kGaussLabels[7] = {
    "delta", "beta", "variance", "z", "amplitude coupling", "variance coupling", "bind to layer"};

// Sets the items of a list and selects `value` + 1; a value the list cannot show selects nothing.
void FillList(TComboBox* list, const std::vector<std::string>& items, int value)
{
    TStrings* strings = list->Items();
    strings->Clear();
    for (const std::string& item : items)
        strings->Add(item);
    const long long selected = static_cast<long long>(value) + 1;
    list->SetItemIndex(selected >= 0 && selected < static_cast<long long>(items.size())
                           ? static_cast<int>(selected)
                           : -1);
}

} // namespace

bool BuildGaussSpline(CGaussFunc& function, int number)
{
    const double s = std::fabs(function.variance);
    if (!(s > 0.0) || !std::isfinite(s) || number < 0)
        return false;
    const int points = number + 5;
    // Evenly over +-6 s, where the shape has fallen to exp(-18).
    const double first = function.z - 6.0 * s;
    const double step = 12.0 * s / (points - 1);
    function.spline.ClearPoints();
    for (int i = 0; i < points; ++i) {
        const double x = first + i * step;
        const double u = (x - function.z) / s;
        function.spline.AddPoint(x, std::exp(-0.5 * u * u));
    }
    function.usespline = true;
    return true;
}

std::vector<std::string> GaussBindingItems(int layerCount)
{
    std::vector<std::string> items{"all"};
    // Binding b counts from the ambient: layer layerCount - 1 - b, captioned as in the layer
    // table ("air" the top row, "bulk" the bottom row, the layer index between).
    for (int b = 0; b < layerCount; ++b) {
        if (b == 0)
            items.push_back("air");
        else if (b == layerCount - 1)
            items.push_back("bulk");
        else
            items.push_back(IntToStr(layerCount - 1 - b));
    }
    items.push_back("none");
    return items;
}

int TForm1::CurrentGaussIndex() const
{
    return std::max(0, static_cast<int>(CurrentState.selectedgauss));
}

void TForm1::EnsureCurrentGaussFunction()
{
    CVector<CGaussFunc>& functions = CurrentState.gaussfunctions;
    if (functions.Count() == 0) {
        functions.Add(CGaussFunc());
        CurrentState.selectedgauss = 0;
    } else if (CurrentState.selectedgauss >= functions.Count()) {
        functions.Add(CGaussFunc());
        CurrentState.selectedgauss = functions.Count() - 1;
    } else if (CurrentState.selectedgauss < 0) {
        CurrentState.selectedgauss = 0;
    }
}

void TForm1::ShowGaussTable()
{
    TFrame8* frame = MagnetizationProfileFrame;
    TStringGrid* g = frame->GaussEingabe;
    const int index = CurrentGaussIndex();
    const CVector<CGaussFunc>& functions = CurrentState.gaussfunctions;
    const CGaussFunc shown = index < functions.Count() ? functions[index] : CGaussFunc();

    // The boxes and lists hold the function's flags, couplings and binding in both forms, so a
    // spline function reads back its own. The boxes show the stored flags, not whether the fit
    // variables exist, so that showing and reading back leaves the flags as they were; both
    // amplitude boxes show the one amplitude flag.
    const bool flags[4] = {shown.fita, shown.fita, shown.fitvar, shown.fitz};
    for (int k = 0; k < 4; ++k)
        GaussFitCheckbox[k]->SetCheckedSilent(flags[k]);
    std::vector<std::string> couplings{"none"};
    for (int i = 1; i <= index; ++i)
        couplings.push_back(IntToStr(i));
    FillList(GaussFitComboBox[0], couplings, shown.acoupling);
    FillList(GaussFitComboBox[1], couplings, shown.varcoupling);
    FillList(GaussFitComboBox[2], GaussBindingItems(CurrentState.layers.Count()),
             shown.bindtolayer);

    if (!shown.usespline) {
        g->SetRowCount(8);
        g->SetFixedRows(1);
        g->SetCells(1, 0, "Gauss");
        for (int r = 1; r <= 7; ++r)
            g->SetCells(0, r, kGaussLabels[r - 1]);
        g->SetCells(1, 1, General6(shown.delta));
        g->SetCells(1, 2, General6(shown.beta));
        g->SetCells(1, 3, General6(shown.variance));
        g->SetCells(1, 4, General6(shown.z));
        for (TCheckBox* box : GaussFitCheckbox)
            box->Show();
        for (TComboBox* list : GaussFitComboBox)
            list->Show();
        m_gaussShowsSpline = false;
    } else {
        for (TCheckBox* box : GaussFitCheckbox)
            box->Hide();
        for (TComboBox* list : GaussFitComboBox)
            list->Hide();
        g->SetCells(1, 0, "Spline");
        // The first two and the last two points only shape the ends: row k + 1 shows point
        // k + 2.
        const TSplineFunc& spline = shown.spline;
        const int n = std::min(spline.x.Count(), spline.y.Count());
        g->SetRowCount(std::max(1, n - 3));
        if (g->RowCount() >= 2)
            g->SetFixedRows(1);
        for (int k = 0; k + 4 < n; ++k) {
            g->SetCells(0, k + 1, "y" + IntToStr(k));
            g->SetCells(1, k + 1, General6(spline.y[k + 2]));
            g->SetCells(2, k + 1, "");
        }
        m_gaussShowsSpline = true;
    }
    frame->CheckBox11->SetCheckedSilent(shown.fit);
    frame->CheckBox13->SetCheckedSilent(shown.usespline);
    frame->Label4->SetCaption(IntToStr(index));
    g->Repaint();
}

bool TForm1::ReadGaussTable()
{
    EnsureCurrentGaussFunction();
    const int index = CurrentState.selectedgauss;
    TFrame8* frame = MagnetizationProfileFrame;
    TStringGrid* g = frame->GaussEingabe;
    CGaussFunc f = CurrentState.gaussfunctions[index];

    // The first cell that is no number ends the reading: what came before it is taken, the
    // rest keeps its value. A cell that still shows its number's 6 digits keeps the full number,
    // so showing and reading back changes nothing.
    bool ok = true;
    auto number = [&ok, g](int row, double& field) {
        if (!ok)
            return;
        const std::string text = g->Cells(1, row);
        double v = 0.0;
        if (text == General6(field))
            return;
        if (TryStrToFloat(text, v))
            field = v;
        else
            ok = false;
    };
    if (m_gaussShowsSpline) {
        const int n = std::min(f.spline.x.Count(), f.spline.y.Count());
        for (int k = 0; k + 4 < n && k + 1 < g->RowCount(); ++k)
            number(k + 1, f.spline.y[k + 2]);
    } else {
        number(1, f.delta);
        number(2, f.beta);
        number(3, f.variance);
        number(4, f.z);
    }
    if (ok) {
        f.fit = frame->CheckBox11->Checked();
        f.usespline = frame->CheckBox13->Checked();
        // Box 2 is no flag of its own: the amplitudes share fita, read from box 1.
        f.fita = GaussFitCheckbox[0]->Checked();
        f.fitvar = GaussFitCheckbox[2]->Checked();
        f.fitz = GaussFitCheckbox[3]->Checked();
        // A list without a selection could not show the stored value (a file's coupling to a
        // later function, a binding beyond the layers): that value stays.
        int32_t* const fields[3] = {&f.acoupling, &f.varcoupling, &f.bindtolayer};
        for (int i = 0; i < 3; ++i) {
            const int selected = GaussFitComboBox[i]->ItemIndex();
            if (selected >= 0)
                *fields[i] = selected - 1;
        }
    }
    CurrentState.gaussfunctions[index] = f;
    frame->Label4->SetCaption(IntToStr(index));
    if (!ok) {
        ShowMessage("Error: Cannot read parameters in Gauss table.");
        return false;
    }
    return true;
}

void TForm1::Button8Click(TObject*)
{
    ReadGaussTable();
    if (CurrentState.selectedgauss > 0)
        --CurrentState.selectedgauss;
    ShowGaussTable();
}

void TForm1::Button9Click(TObject*)
{
    ReadGaussTable();
    CVector<CGaussFunc>& functions = CurrentState.gaussfunctions;
    const int index = CurrentState.selectedgauss;
    if (index < functions.Count() - 1) {
        ++CurrentState.selectedgauss;
    } else if (functions[index].delta != 0.0 || functions[index].beta != 0.0) {
        // Only a function that does something earns a successor.
        functions.Add(CGaussFunc());
        ++CurrentState.selectedgauss;
    }
    ShowGaussTable();
}

void TForm1::Button7Click(TObject*)
{
    ReadGaussTable();
    BuildGaussSpline(CurrentState.gaussfunctions[CurrentState.selectedgauss], 4);
    ShowGaussTable();
}

void TForm1::CheckBox13Click(TObject*)
{
    // The read stores the box's new state; showing switches the table's form.
    ReadGaussTable();
    ShowGaussTable();
}

void TForm1::GaussFitCheckboxMouseDown(int box, TObject*, TMouseButton, TShiftState, int, int)
{
    if (box < 1 || box > 4)
        return;
    TCheckBox* check = GaussFitCheckbox[box - 1];
    check->SetCheckedSilent(!check->Checked());
    // The variable names a function that exists, also when the index stood past the list.
    EnsureCurrentGaussFunction();
    const int kind = FitGaussDelta + box - 1;
    const int index = CurrentState.selectedgauss;
    if (check->Checked())
        AddFitVariable(kind, index);
    else
        RemoveFitVariable(kind, index);
    check->SetCheckedSilent(FindFitVariable(kind, index) >= 0);
}

void TForm1::GaussFitCheckbox1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift,
                                        int X, int Y)
{
    GaussFitCheckboxMouseDown(1, Sender, Button, Shift, X, Y);
}

void TForm1::GaussFitCheckbox2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift,
                                        int X, int Y)
{
    GaussFitCheckboxMouseDown(2, Sender, Button, Shift, X, Y);
}

void TForm1::GaussFitCheckbox3MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift,
                                        int X, int Y)
{
    GaussFitCheckboxMouseDown(3, Sender, Button, Shift, X, Y);
}

void TForm1::GaussFitCheckbox4MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift,
                                        int X, int Y)
{
    GaussFitCheckboxMouseDown(4, Sender, Button, Shift, X, Y);
}
