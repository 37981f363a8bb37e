// "Reflectivity" and "Energy Scan": the window's model computed by the engine library in one of
// the four modes of the "Mode" group and drawn into the chart.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/ViewHooks.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/calc/CalcResult.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/CalculationSettings.h"
#include "engine/model/FitVariableApplication.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/Units.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

using namespace tk;

namespace
{

// The fit variable 0 moves by this fraction of its step.
constexpr double kSensitivityFraction = 0.1;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

enum CalculationMode { Monochromatic = 0, Dichroic = 1, Asymmetry = 2, Sensitivity = 3 };

using Calculation = std::function<int(CDataSet& set, CStateHandler& state)>;

// The data set of the window's data-set list at `index`, or an empty one where there is none.
const CDataSet& DataSetOrEmpty(int index)
{
    static const CDataSet empty;
    if (index < 0 || index >= CurrentState.datasets.Count())
        return empty;
    return CurrentState.datasets[index];
}

const CDataSet& ActiveDataSet()
{
    return DataSetOrEmpty(CurrentState.activedatasetindex);
}

// The active measured set with its own corrections applied, as the points to compute.
CDataSet CorrectedActiveDataSet()
{
    CDataSet set = ActiveDataSet();
    if (ViewHooks().applyMeasurementCorrection)
        ViewHooks().applyMeasurementCorrection(set, set.qztranslation, set.multiplicator,
                                               set.translator);
    return set;
}

// qz = i / (N - 1) * qzmax for i = 1 .. N: one step above 0 up to one step beyond qzmax. The
// window refuses N below 2.
void FillQzGrid(CDataSet& set, const CStateHandler& state)
{
    const int n = state.numberofpoints;
    for (int i = 1; i <= n; ++i)
        set.qz.Add(double(i) / double(n - 1) * state.qzmax);
}

// Energies from emin in steps of (emax - emin) / N, added to a running value, at the qz of the
// energy scan. At most N + 1 points; a step that no longer moves the running value (emin = emax,
// or a step below the spacing of doubles there) ends the grid after its first point.
void FillEnergyGrid(CDataSet& set, const CStateHandler& state, double emin, double emax)
{
    const int n = state.numberofpoints;
    const double step = (emax - emin) / double(n);
    double e = emin;
    while (e <= emax && set.qz.Count() <= n) {
        set.qz.Add(state.engscanqz);
        set.eng.Add(e);
        const double next = e + step;
        if (!(next > e))
            break;
        e = next;
    }
}

// The sensitivity of the curve to fit variable 0: R0 is computed with the variable at its
// present value and moved by a tenth of its step, and A becomes |R(moved) - R| / (0.1 step),
// divided by R for the energy scan (the relative change). Returns the calculation's result, or 0
// after a message of its own.
int RunSensitivity(CDataSet& set, CStateHandler& state, const Calculation& calculate, bool relative)
{
    if (state.fitvariables.Count() == 0) {
        ShowMessage("Error: At least one element must be marked for fitting");
        return 0;
    }
    const double step = state.fitvariables[0].delta;
    if (step == 0.0) {
        ShowMessage("Error: The step of the first fit variable must not be 0");
        return 0;
    }
    // The engine may change the state it is given (wavelength, what the script writes back):
    // the second run starts again from the window's state.
    const CStateHandler unmoved = state;
    ReadBackFitVariables(state, false);
    const int first = calculate(set, state);
    if (first != CalcSuccess)
        return first;
    state = unmoved;
    ReadBackFitVariables(state, false);
    state.fitvariables[0].value += kSensitivityFraction * step;
    ApplyFitVariables(state);
    set.A = set.R0;
    const int result = calculate(set, state);
    const double moved = kSensitivityFraction * step;
    const int n = std::min(set.R0.Count(), set.A.Count());
    for (int i = 0; i < n; ++i) {
        const double change = std::fabs(set.A[i] - set.R0[i]) / moved;
        set.A[i] = relative ? change / set.A[i] : change;
    }
    return result;
}

// The "time: " line of the debug memo: seconds since `start` (a tick count in ms).
void WriteElapsedTime(TForm1& window, std::uint32_t start)
{
    const double seconds = double(GetTickCount() - start) * 0.001;
    window.DebugFrame->Memo1->Lines()->Add("time: " + FloatToStr(seconds));
}

} // namespace

void TForm1::Button3Click(TObject*)
{
    SegmentationFrame->ShowProfileButton->SetDefault(false);
    SegmentationFrame->Button10->SetDefault(false);
    Button24->SetDefault(false);
    Button3->SetDefault(true);
    SetCurrentDir(WorkingDirectory);

    CStateHandler state;
    if (!ReadStateFromGui(state, 1))
        return;
    if (state.ocautomatic != 0 && !CheckMaterialFiles(state))
        return;

    CDataSet set;
    if (DatasetFrame->CheckBox5->Checked())
        set = CorrectedActiveDataSet();
    else
        FillQzGrid(set, state);
    set.polarization = state.polarization;
    set.energy = kHc / state.lambda;
    const std::uint32_t start = GetTickCount();

    // The engine changes the state it is given; a script failure is explained from this copy.
    const CStateHandler before = state;
    const int n = set.qz.Count();
    const MainWindowViewHooks::QzDiagram* diagram = nullptr;
    const CDataSet* measured = &ActiveDataSet();
    int result = 0;
    switch (RadioGroup1->ItemIndex()) {
    case Monochromatic:
        set.R0.SetSize(n, 1.0);
        set.Rp.SetSize(n, 1.0);
        result = CalcReflectivityDLL(&set, &state);
        diagram = &ViewHooks().plotReflectivity;
        break;
    case Dichroic:
    case Asymmetry:
        set.R0.SetSize(n, 1.0);
        set.Rp.SetSize(n, 1.0);
        set.Rm.SetSize(n, 1.0);
        set.A.SetSize(n, 1.0);
        result = CalcAsymmetryDLL(&set, &state);
        diagram = RadioGroup1->ItemIndex() == Dichroic ? &ViewHooks().plotDichroic
                                                       : &ViewHooks().plotAsymmetry;
        break;
    case Sensitivity:
        set.R0.SetSize(n, 1.0);
        set.Rp.SetSize(n, 1.0);
        set.A.SetSize(n, 1.0);
        result = RunSensitivity(
            set, state, [](CDataSet& s, CStateHandler& st) { return CalcReflectivityDLL(&s, &st); },
            false);
        if (result == 0)
            return;
        diagram = &ViewHooks().plotAsymmetry;
        measured = &DataSetOrEmpty(0);
        break;
    default:
        ShowMessage("Error: mode not implemented");
        return;
    }
    if (result != CalcSuccess) {
        // Result 5 also stands for settings that cannot give a curve, or a point that gives no
        // finite reflectivity: the engine names them, as the console does; a script failure is
        // explained by the interpreter's message. The sensitivity's calculations run on changed
        // states and name only the settings.
        const bool sensitivity = RadioGroup1->ItemIndex() == Sensitivity;
        ShowEngineError(result,
                        result != CalcException ? ScriptFailureReason(result, before)
                        : sensitivity
                            ? CalculationSettingsProblem(state, CalculationKind::AngleScan)
                            : CalculationProblem(state, before, set, CalculationKind::AngleScan,
                                                 RadioGroup1->ItemIndex() != Monochromatic));
        return;
    }
    WriteElapsedTime(*this, start);
    if (*diagram)
        (*diagram)(set, *measured, state.lambda);
    // The curve takes its constants from the tables only when they follow the energy.
    if (before.ocautomatic != 0)
        ShowTableUseWarnings(before, {WavelengthToEnergyValue(before.lambda)});
}

void TForm1::Button24Click(TObject*)
{
    Button3->SetDefault(false);
    SegmentationFrame->ShowProfileButton->SetDefault(false);
    SegmentationFrame->Button10->SetDefault(false);
    Button24->SetDefault(true);
    SetCurrentDir(WorkingDirectory);

    CStateHandler state;
    if (!ReadStateFromGui(state, 1))
        return;
    double emin = -1e100;
    double emax = 1e100;
    // The scan always needs the tables, whatever the optical-constant preset says.
    if (!CheckMaterialFiles(state))
        return;
    CommonEnergyRange(state, emin, emax);
    emin = std::max(emin, state.engscanmin);
    emax = std::min(emax, state.engscanmax);

    CDataSet set;
    if (DatasetFrame->CheckBox5->Checked()) {
        set = CorrectedActiveDataSet();
        if (set.qz.Count() != set.eng.Count()) {
            ShowMessage("Error: No energy values loaded. Either load dataset with energy values "
                        "or use no dataset.");
            return;
        }
    } else {
        FillEnergyGrid(set, state, emin, emax);
    }
    set.polarization = state.polarization;
    set.energy = kHc / state.lambda;
    const std::uint32_t start = GetTickCount();

    // A point outside the tables is skipped by the engine and keeps what is put here: NaN, a
    // gap in the diagram, never a value that looks computed.
    // The engine changes the state it is given; a script failure is explained from this copy.
    const CStateHandler before = state;
    const int n = set.qz.Count();
    const MainWindowViewHooks::EnergyDiagram* diagram = nullptr;
    const CDataSet* measured = &ActiveDataSet();
    int result = 0;
    switch (RadioGroup1->ItemIndex()) {
    case Monochromatic:
        set.R0.SetSize(n, kNaN);
        result = CalcEScanParallelDLL(&set, &state);
        diagram = &ViewHooks().plotEnergyScan;
        break;
    case Dichroic:
    case Asymmetry:
        set.R0.SetSize(n, 1.0);
        set.Rp.SetSize(n, kNaN);
        set.Rm.SetSize(n, kNaN);
        set.A.SetSize(n, 0.0);
        result = CalcDicEScanDLL(&set, &state);
        diagram = RadioGroup1->ItemIndex() == Dichroic ? &ViewHooks().plotEnergyScanDichroic
                                                       : &ViewHooks().plotEnergyScanAsymmetry;
        break;
    case Sensitivity:
        set.R0.SetSize(n, kNaN);
        set.A.SetSize(n, 1.0);
        result = RunSensitivity(
            set, state,
            [](CDataSet& s, CStateHandler& st) { return CalcEScanParallelDLL(&s, &st); }, true);
        if (result == 0)
            return;
        diagram = &ViewHooks().plotEnergyScanAsymmetry;
        measured = &DataSetOrEmpty(0);
        break;
    default:
        ShowMessage("Error: mode not implemented");
        return;
    }
    if (result != CalcSuccess) {
        // Result 5 also stands for settings that cannot give a curve, or a point that gives no
        // finite reflectivity: the engine names them, as the console does; a script failure is
        // explained by the interpreter's message.
        const bool sensitivity = RadioGroup1->ItemIndex() == Sensitivity;
        ShowEngineError(result,
                        result != CalcException ? ScriptFailureReason(result, before, &set.eng)
                        : sensitivity
                            ? CalculationSettingsProblem(state, CalculationKind::EnergyScan)
                            : CalculationProblem(state, before, set, CalculationKind::EnergyScan,
                                                 RadioGroup1->ItemIndex() != Monochromatic));
        return;
    }
    if (*diagram)
        (*diagram)(set, *measured);
    WriteElapsedTime(*this, start);
    ShowTableUseWarnings(before, std::vector<double>(set.eng.begin(), set.eng.end()));
}
