// The checks the calculation, fit and evolution commands share: the optical-constant tables, the
// texts of the engine's result codes, the data sets a fit compares, and the "Chi²" command on the
// GUI's own fit object.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/script/GuiScript.h"
#include "gui/shell/script/ScriptWindow.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/calc/CalcResult.h"
#include "engine/calc/NonFinitePoint.h"
#include "engine/calc/Script.h"
#include "engine/fit/ComparedPoints.h"
#include "engine/fit/FitTypeCalculation.h"
#include "engine/fit/MultiFit.h"
#include "engine/model/CalculationSettings.h"
#include "engine/model/OpticalConstants.h"
#include "engine/model/TableNotices.h"

#include <cmath>

using namespace tk;

// The console shows the same texts for the same codes.
const EngineErrorRow EngineErrorTable[] = {
    {CalcAngleCriterion, "Error: Wrong data points in measurement. Please remove all data points "
                         "that fulfill the condition qz/2/k0 > 1."},
    {CalcScriptCompilation, "Error: Script Compilation"},
    {CalcScriptExecution, "Error: Script Execution"},
    {CalcException, "Error: Unknown Error"},
    // The energy scans: no point lies inside the optical-constant tables.
    {CalcMissingTables, "Error: Check if you chose the right energy!"},
    {0, nullptr},
};

std::string EngineErrorText(int code, const std::string& reason)
{
    const EngineErrorRow* shown = nullptr;
    for (const EngineErrorRow* row = EngineErrorTable; row->code != 0; ++row) {
        if (row->code == code) {
            shown = row;
            break;
        }
        if (row->code == CalcException)
            shown = row;
    }
    std::string text = shown->text;
    if (!reason.empty())
        text += "\n" + reason;
    return text;
}

void ShowEngineError(int code, const std::string& reason)
{
    if (code == CalcSuccess)
        return;
    ShowMessage(EngineErrorText(code, reason));
}

std::string ScriptFailureReason(int code, const CStateHandler& before,
                                const CVector<double>* energies)
{
    if (code != CalcScriptCompilation && code != CalcScriptExecution)
        return {};
    std::string message;
    try {
        message = ScriptFailureMessage(before, energies);
    } catch (...) {
        // Only the explanation is lost; the code's text is shown all the same.
        return {};
    }
    // The lines of settings the script left unreadable carry their "Error: " already.
    if (!message.empty() && ScriptWindow)
        ScriptWindow->Memo1->Lines()->Add(message.rfind("Error: ", 0) == 0 ? message
                                                                           : "Error: " + message);
    return message;
}

std::string FitScriptFailureReason(int code, const CStateHandler& fitState)
{
    const CVector<double> energies = FitScriptEnergies(fitState);
    // Without a point the lookup still runs the script at the state's energy.
    return ScriptFailureReason(code, fitState, energies.IsEmpty() ? nullptr : &energies);
}

std::string CalculationProblem(const CStateHandler& state, const CStateHandler& before,
                               const CDataSet& points, CalculationKind kind, bool dichroic)
{
    std::string problem = CalculationSettingsProblem(state, kind);
    if (problem.empty())
        problem = NonFinitePointProblem(before, points, kind, dichroic);
    return problem;
}

bool CheckMaterialFiles(CStateHandler& state)
{
    const bool loaded = LoadOpticalConstantsForLayers(state);
    // What did load stays cached for the next command, also after a failure.
    CurrentState.materials = state.materials;
    if (!loaded) {
        ShowMessage("Error: You need .db-files or .e-files for all layers\n" +
                    MissingTableText(state));
        return false;
    }
    if (state.mode == 0 && state.magnetizationmode != 0 &&
        !AllMaterialsHaveMTables(state.materials)) {
        ShowMessage("Error: You need .m-files or .e files for all layers");
        return false;
    }
    if (!SetOpticalConstantsAtEnergy(state)) {
        ShowMessage("Error: Check if you chose the right energy!");
        return false;
    }
    return true;
}

void ShowTableUseWarnings(const CStateHandler& state, const std::vector<double>& energies,
                          const char* what)
{
    std::string text;
    for (const std::string& line : TableUseWarnings(state, energies, what))
        text += (text.empty() ? "" : "\n") + line;
    if (!text.empty())
        ShowMessage(text);
}

bool TForm1::CheckFitDataSets(const CStateHandler& state)
{
    const int type = state.fitasymmetry;
    if (type < FitReflectivity || type > FitDichroicEnergyScan) {
        ShowMessage("Error: no fit type selected");
        return false;
    }
    bool anyFlagged = false;
    for (const CDataSet& set : state.datasets) {
        if (!set.active)
            continue;
        anyFlagged = true;
        const int n = set.qz.Count();
        if (n == 0) {
            ShowMessage("Error: dataset contains no data");
            return false;
        }
        // A curve counts only when it has a value at every qz point: the calculation and the
        // error functions index it by the qz point.
        auto has = [n](const CVector<double>& curve) { return curve.Count() == n; };
        const char* missing = nullptr;
        switch (type) {
        case FitReflectivity:
            if (!has(set.R0))
                missing = "Error: dataset contains no reflectivity";
            break;
        case FitAsymmetry:
            if (!has(set.A))
                missing = "Error: dataset contains no asymmetry";
            break;
        case FitDichroicReflectivity:
            if (!has(set.Rp) || !has(set.Rm))
                missing = "Error: dataset contains no R+ or R-";
            break;
        case FitEnergyScan:
            if (!has(set.eng) || !has(set.R0))
                missing = "Error: dataset contains no reflectivity or energy";
            break;
        default: // FitDichroicEnergyScan
            if (!has(set.Rp) || !has(set.Rm) || !has(set.eng))
                missing = "Error: dataset contains no R+, R- or energy";
            break;
        }
        if (missing) {
            ShowMessage(missing);
            return false;
        }
    }
    if (!anyFlagged) {
        ShowMessage("Error: no dataset is marked for fitting");
        return false;
    }
    return true;
}

bool CheckFitStart(const CStateHandler& state, int dataset, const std::string& fitName)
{
    // A fit that compares no point at its start has no chi-square to improve.
    const std::string nothing =
        dataset < 0 ? NoComparedPointReason(state) : NoComparedPointReason(state, dataset);
    if (!nothing.empty()) {
        ShowMessage("Error: " + nothing + "; the " + fitName + " does not start");
        return false;
    }
    CStateHandler probe = state;
    if (dataset >= 0)
        for (int i = 0; i < probe.datasets.Count(); ++i)
            probe.datasets[i].active = i == dataset ? 1 : 0;
    CMultiFit fit(&probe);
    fit.ResetParameters();
    // A copy: the chi-square clamps and writes back the variables it is given.
    CVector<TFitVariable> start = fit.variables;
    const double chi = fit.ChiSquare(&start);
    if (std::isfinite(chi))
        return true;
    // A chi-square that is not finite stays so at every step that fails the same way: the fit
    // would run on without moving. The failed calculation says why.
    std::string text;
    if (const int code = fit.lastcalcresult; code != CalcSuccess) {
        const bool scan =
            probe.fitasymmetry == FitEnergyScan || probe.fitasymmetry == FitDichroicEnergyScan;
        const std::string reason =
            code == CalcException
                ? CalculationSettingsProblem(fit.fitstate, scan ? CalculationKind::EnergyScan
                                                                : CalculationKind::AngleScan)
                : FitScriptFailureReason(code, fit.fitstate);
        text = EngineErrorText(code, reason) + "\n";
    }
    if (!fit.lastcomparisonfailure.empty())
        text += "Error: " + fit.lastcomparisonfailure + "\n";
    ShowMessage(text + "Error: the chi-square at the start values is " + FloatToStr(chi) +
                "; the " + fitName + " does not start");
    return false;
}

void TForm1::Button22Click(TObject*)
{
    SetCurrentDir(WorkingDirectory);
    CStateHandler state;
    if (!ReadStateFromGui(state, 1))
        return;
    if (!CheckFitDataSets(state))
        return;
    // The script before calculation once, with the GUI's script functions; its output and
    // errors go to the script window's memo and the command goes on with the state as the
    // script left it.
    RunGuiScript(state, 1, ScriptWindow ? ScriptWindow->Memo1 : nullptr, nullptr);
    // A state that compares no point has no chi-square.
    if (const std::string nothing = NoComparedPointReason(state); !nothing.empty()) {
        ShowMessage("Error: " + nothing + "; no chi-square is computed");
        return;
    }
    CMultiFit fit(&state);
    fit.ResetParameters();
    // A short simplex fit, whatever algorithm the window names.
    for (int step = 0; step < 1000; ++step)
        fit.SimplexIteration();
    // No variable is applied: the chi-square of the model as the last evaluation left it.
    CVector<TFitVariable> none;
    const double chi = fit.ChiSquare(&none);
    // A model that leaves a compared measured value without logarithm has no chi-square.
    if (!fit.lastcomparisonfailure.empty())
        DebugFrame->Memo1->Lines()->Add("Error: " + fit.lastcomparisonfailure);
    DebugFrame->Memo1->Lines()->Add("Error: " + FloatToStr(chi));
}
