// The fit-variable table of the "Parameters" box, its popup, and the "Additional Fit Parameters"
// box with its three check boxes and the script parameters.

#include "gui/shell/tables/FitVariableTable.h"

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/model/FitVariableApplication.h"

#include <algorithm>
#include <string>

using namespace tk;

namespace
{

std::string General(double value, int digits)
{
    return FloatToStrF(value, ffGeneral, digits, 2);
}

} // namespace

int TForm1::FindFitVariable(int kind, int index) const
{
    const CVector<TFitVariable>& variables = CurrentState.fitvariables;
    for (int k = 0; k < variables.Count(); ++k)
        if (IsFitVariable(variables[k], kind, index, CurrentState.selectedelement))
            return k;
    return -1;
}

void TForm1::ShowFitVariableTable()
{
    TStringGrid* t = FitVariablesFrame->FitVariablesInput;
    const CVector<TFitVariable>& variables = CurrentState.fitvariables;
    const int n = variables.Count();
    t->SetRowCount(n + 1);
    if (n > 0)
        t->SetFixedRows(1);
    for (int k = 0; k < n; ++k) {
        const TFitVariable& v = variables[k];
        t->SetCells(0, k + 1, FitVariableCaption(v, CurrentState.elementsystems));
        t->SetCells(1, k + 1, General(v.value, 6));
        t->SetCells(2, k + 1, General(v.lower, 4));
        t->SetCells(3, k + 1, General(v.upper, 4));
    }
    // The frame's column widths, widened where a column's texts need more (a value with its
    // exponent, a long name); the table then scrolls sideways.
    const int widths[4] = {85, 70, 70, 70};
    for (int c = 0; c < 4; ++c)
        t->SetColWidths(c, std::max(widths[c], t->ColumnTextWidth(c)));
    t->Repaint();
}

void TForm1::ReadFitVariableTable()
{
    TStringGrid* t = FitVariablesFrame->FitVariablesInput;
    CVector<TFitVariable>& variables = CurrentState.fitvariables;
    // Rows the table does not show (variables added since it was last shown) keep their values.
    const int rows = std::min(variables.Count(), t->RowCount() - 1);
    for (int k = 0; k < rows; ++k) {
        TFitVariable& v = variables[k];
        double* const fields[3] = {&v.value, &v.lower, &v.upper};
        const int digits[3] = {6, 4, 4};
        for (int c = 1; c <= 3; ++c) {
            // The table shows 6 or 4 digits: a cell nobody edited keeps the full number (a
            // fitted value, a bound of 148.08), so showing and reading back changes nothing.
            const std::string text = t->Cells(c, k + 1);
            if (text == General(*fields[c - 1], digits[c - 1]))
                continue;
            double read = 0.0;
            if (!TryStrToFloat(text, read)) {
                ShowMessage("Error: Cannot read parameters in Fit variable table.");
                break;
            }
            *fields[c - 1] = read;
        }
    }
}

void TForm1::AddFitVariable(int kind, int index)
{
    // Reading the window also reads the table, so values typed into it are kept.
    CStateHandler local;
    if (!ReadStateFromGui(local, 1))
        return;
    if (FindFitVariable(kind, index) >= 0)
        return;
    TFitVariable v;
    if (!NewFitVariable(local, kind, index, CurrentState.selectedelement, v))
        return;
    CurrentState.fitvariables.Add(v);
    ShowFitVariableTable();
    if (v.value == 0.0) {
        // The simplex starts from value + step: a variable at 0 does not move, and no column of
        // the table edits the step.
        std::string line = "Warning: " + FitVariableCaption(v, CurrentState.elementsystems) +
                           " starts at 0, so its step is 0";
        if (HasMultipliedBounds(kind))
            line += " and both bounds are 0";
        DebugFrame->Memo1->Lines()->Add(line);
    }
}

void TForm1::RemoveFitVariable(int kind, int index)
{
    ReadFitVariableTable();
    const int k = FindFitVariable(kind, index);
    if (k < 0)
        return;
    CurrentState.fitvariables.Delete(k);
    ShowFitVariableTable();
}

void TForm1::ShowScriptParameters()
{
    std::string text;
    const CVector<double>& parameters = CurrentState.scriptparameters;
    for (int i = 0; i < parameters.Count(); ++i)
        text += "par[" + IntToStr(i) + "] = " + FloatToStr(parameters[i]) + "\n";
    FitParametersFrame->ScriptParameterList->SetCaption(text);
}

void TForm1::TransferValuesToLayerTableClick(TObject*)
{
    CStateHandler local;
    if (!ReadStateFromGui(local, 1))
        return;
    ApplyFitVariables(local);
    WriteStateToGui(local);
}

void TForm1::TransferValuesFromLayerTableClick(TObject*)
{
    CStateHandler local;
    if (!ReadStateFromGui(local, 1))
        return;
    ReadBackFitVariables(local, false);
    CurrentState.fitvariables = local.fitvariables;
    ShowFitVariableTable();
}

void TForm1::AddScriptParameterClick(TObject*)
{
    CurrentState.scriptparameters.Add(1.0);
    ShowScriptParameters();
    AddFitVariable(FitScript, CurrentState.scriptparameters.Count() - 1);
}

void TForm1::DeleteScriptParameterClick(TObject*)
{
    CVector<double>& parameters = CurrentState.scriptparameters;
    if (parameters.Count() == 0)
        return;
    const int last = parameters.Count() - 1;
    parameters.Delete(last);
    ShowScriptParameters();
    RemoveFitVariable(FitScript, last);
}

// A box of "Additional Fit Parameters" stands for the variable of its kind: ticking adds it,
// unticking removes it. A tick whose variable could not be added goes again.
void TForm1::FollowFitCheckBox(TCheckBox* box, int kind)
{
    if (!box->Checked()) {
        RemoveFitVariable(kind, -1);
        return;
    }
    AddFitVariable(kind, -1);
    if (FindFitVariable(kind, -1) < 0)
        box->SetCheckedSilent(false);
}

void TForm1::FitResolutionCheckClick(TObject*)
{
    FollowFitCheckBox(FitParametersFrame->CheckBox8, FitResolution);
}

void TForm1::FitMultiplicatorCheckClick(TObject*)
{
    FollowFitCheckBox(FitParametersFrame->CheckBox4, FitMeasMult);
}

void TForm1::FitQzMovementCheckClick(TObject*)
{
    FollowFitCheckBox(FitParametersFrame->CheckBox14, FitQzMovement);
}
