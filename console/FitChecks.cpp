/*
 * Holds the checks that the console's fits run before fitting and the messages they print when a
 * fit fails. Each Refuse function flushes standard output, names the problem on standard error and
 * throws ConsoleExit{1}. VariablesTakenFromTables finds the variables that table lookups
 * overwrite, and LayerValueOfVariable reads the value such a variable has in its layer. The
 * failure printers add a reason to the calculation's error text: the setting behind an exception
 * result, or the interpreter's message for a script result.
 */
#include "console/FitChecks.h"

#include "console/ConsoleCalculations.h"
#include "console/ConsoleFits.h"
#include "engine/calc/CalcResult.h"
#include "engine/fit/ComparedPoints.h"
#include "engine/fit/FitTypeCalculation.h"
#include "engine/model/CalculationSettings.h"
#include "engine/model/FitVariable.h"
#include "engine/model/OpticalConstants.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace
{

// These are the four kinds whose target is one of a layer's optical fields: delta, beta, ddelta or
// dbeta.
bool IsOpticalLayerKind(int kind)
{
    return kind == FitDelta || kind == FitBeta || kind == FitDeltaM || kind == FitBetaM;
}

CalculationKind FitCalculationKind(const CStateHandler& state)
{
    // Plain and dichroic energy-scan fits calculate energy scans. Every other fitasymmetry value
    // is taken as an angle scan.
    return state.fitasymmetry == FitEnergyScan || state.fitasymmetry == FitDichroicEnergyScan
               ? CalculationKind::EnergyScan
               : CalculationKind::AngleScan;
}

// The interpreter's message of the script the fit's calculations ran, or the setting it left that
// gives no curve, asked at the energies the fit's calculations ran the script at.
std::string FitScriptFailureReason(const CStateHandler& state)
{
    const CVector<double> energies = FitScriptEnergies(state);
    // Without a point the lookup still runs the script at the state's energy.
    return ScriptFailureReason(state, FitCalculationKind(state),
                               energies.IsEmpty() ? nullptr : &energies);
}

// Why the variable cannot be fitted, or an empty text.
std::string VariableProblem(const TFitVariable& v)
{
    std::string why;
    // Reasons are joined with ", ", so a variable with an infinite lower bound and a non-finite
    // start value gets both reasons in one text.
    auto add = [&why](const std::string& text) { why += (why.empty() ? "" : ", ") + text; };
    if (!std::isfinite(v.lower))
        add("its lower bound is " + SettingText(v.lower));
    if (!std::isfinite(v.upper))
        add("its upper bound is " + SettingText(v.upper));
    // The order of the bounds is compared only when both are finite, so that a non-finite bound is
    // not named a second time.
    if (std::isfinite(v.lower) && std::isfinite(v.upper) && v.lower > v.upper)
        add("its lower bound " + SettingText(v.lower) + " lies above its upper bound " +
            SettingText(v.upper));
    if (!std::isfinite(v.value))
        add("its start value is " + SettingText(v.value));
    return why;
}

} // namespace

std::string FitVariableDescription(const CStateHandler& state, int i)
{
    const TFitVariable& v = state.fitvariables[i];
    const char* name = FitVariableKindName(v.kind);
    std::string what;
    // The branches rely on the order of the kind values: kinds up to FitBetaM name a layer, and
    // the range FitGaussDelta..FitGaussZ names a gauss function. FitScript is tested before the
    // ">= FitElDensity" branch.
    if (name == nullptr)
        what = "kind " + std::to_string(v.kind);
    else if (v.kind <= FitBetaM)
        what = std::string(name) + " of layer " + std::to_string(v.index);
    else if (v.kind >= FitGaussDelta && v.kind <= FitGaussZ)
        what = std::string(name) + " of gauss function " + std::to_string(v.index);
    else if (v.kind == FitScript)
        what = "script parameter " + std::to_string(v.index);
    else if (v.kind >= FitElDensity)
        what = std::string(name) + " of layer " + std::to_string(v.index) + " of element system " +
               std::to_string(v.elementindex);
    else
        what = name;
    return "fit variable " + std::to_string(i) + " (" + what + ")";
}

void RefuseFitWithoutDataPoints(const CStateHandler& state)
{
    // Only sets with a non-zero active flag count. Their qz counts are summed in a long long.
    long long points = 0;
    for (const CDataSet& set : state.datasets)
        if (set.active != 0)
            points += set.qz.Count();
    if (points > 0)
        return;
    // Pending standard output goes out first, so that it stands before the error when both streams
    // reach one terminal.
    std::fflush(stdout);
    std::fputs("Error: no data points in the active data sets\n", stderr);
    throw ConsoleExit{1};
}

void RefuseFitWithoutComparedPoints(const CStateHandler& state)
{
    const std::string reason = NoComparedPointReason(state);
    if (reason.empty())
        return;
    std::fflush(stdout);
    std::fprintf(stderr, "Error: the fit compares no measured point: %s; the fit does not start\n",
                 reason.c_str());
    throw ConsoleExit{1};
}

void RefuseInvalidFitVariables(const CStateHandler& state)
{
    bool refused = false;
    // Every invalid variable is named before the throw, not just the first one.
    for (int i = 0; i < state.fitvariables.Count(); ++i) {
        const std::string why = VariableProblem(state.fitvariables[i]);
        if (why.empty())
            continue;
        // Standard output is flushed once, before the first error only.
        if (!refused)
            std::fflush(stdout);
        std::fprintf(stderr, "Error: %s cannot be fitted: %s\n",
                     FitVariableDescription(state, i).c_str(), why.c_str());
        refused = true;
    }
    if (refused)
        throw ConsoleExit{1};
}

std::vector<bool> VariablesTakenFromTables(const CStateHandler& state)
{
    // The vector has one entry per variable and starts all false. With ocautomatic at 0, no
    // variable is taken.
    std::vector<bool> taken(std::size_t(state.fitvariables.Count()), false);
    if (state.ocautomatic == 0)
        return taken;
    for (int i = 0; i < state.fitvariables.Count(); ++i) {
        const TFitVariable& v = state.fitvariables[i];
        // A variable of another kind, or with a layer index outside the state's layers, stays
        // false.
        if (!IsOpticalLayerKind(v.kind) || v.index < 0 || v.index >= state.layers.Count())
            continue;
        // SetOpticalConstantsAtEnergy gives every layer whose material has a table in the cache
        // the table's constants.
        taken[std::size_t(i)] =
            FindMaterialConstants(state.layers[v.index].layer_db, state.materials, 0) >= 0;
    }
    return taken;
}

std::vector<bool> ReportVariablesTakenFromTables(const CStateHandler& state)
{
    const std::vector<bool> taken = VariablesTakenFromTables(state);
    for (std::size_t i = 0; i < taken.size(); ++i)
        if (taken[i])
            std::fprintf(stderr,
                         "%s is taken from the optical-constant tables at every step and cannot "
                         "be fitted\n",
                         FitVariableDescription(state, int(i)).c_str());
    return taken;
}

double LayerValueOfVariable(const CStateHandler& state, int i)
{
    const TFitVariable& v = state.fitvariables[i];
    // A variable of another kind, or with an out-of-range layer index, gives its own stored value.
    if (!IsOpticalLayerKind(v.kind) || v.index < 0 || v.index >= state.layers.Count())
        return v.value;
    const Schicht<double>& layer = state.layers[v.index];
    switch (v.kind) {
    case FitDelta:
        return layer.delta;
    case FitBeta:
        return layer.beta;
    case FitDeltaM:
        return layer.ddelta;
    // After the check above, FitBetaM is the only kind left here.
    default:
        return layer.dbeta;
    }
}

void PrintFitStepFailure()
{
    std::printf("Error in Fit-routine\n");
    std::fflush(stdout);
    // Rethrowing the active exception lets its type be caught. The function must therefore be
    // called inside a catch block; with no exception being handled, throw calls std::terminate.
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: the fit step failed: %s\n", e.what());
    } catch (...) {
        std::fputs("Error: the fit step failed: unknown exception\n", stderr);
    }
}

void PrintFitComparisonFailure(const std::string& reason)
{
    // An empty reason means the chi-square had a value, so nothing is printed.
    if (reason.empty())
        return;
    std::fflush(stdout);
    std::fprintf(stderr, "The chi-square has no value: %s\n", reason.c_str());
}

void PrintFitCalculationFailure(int code, const CStateHandler& state)
{
    std::fflush(stdout);
    PrintErrorText(code);
    std::string why;
    // Only an exception result and the two script results get a reason. Every other code prints
    // PrintErrorText alone.
    if (code == CalcException)
        why = CalculationSettingsProblem(state, FitCalculationKind(state));
    else if (code == CalcScriptCompilation || code == CalcScriptExecution)
        why = FitScriptFailureReason(state);
    // The leading line end puts the reason on its own line after the error text. The final line
    // end closes the message whether or not a reason was added.
    if (!why.empty())
        std::fprintf(stderr, "\n%s", why.c_str());
    std::fputs("\n", stderr);
}
