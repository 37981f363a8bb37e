#include "console/ConsoleFits.h"

#include "console/ConsoleCalculations.h"
#include "console/ConsoleOutput.h"
#include "console/FitChecks.h"
#include "console/FitStop.h"
#include "engine/calc/CalcResult.h"
#include "engine/fit/FitTypeCalculation.h"
#include "engine/model/FitVariable.h"
#include "engine/model/OpticalConstants.h"
#include "engine/model/StateFile.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

void CheckOpticalConstants(CStateHandler& state)
{
    if (state.materials.Count() == 0 && !LoadOpticalConstantsForLayers(state)) {
        std::fflush(stdout);
        std::fputs("Error: You need .db-files and/or .e-files for all layers\n", stderr);
        throw ConsoleExit{1};
    }
    if (state.magnetizationmode != 0 && !AllMaterialsHaveMTables(state.materials)) {
        std::fflush(stdout);
        std::fputs("Error: You need .m-files and/or .e files for all layers\n", stderr);
        throw ConsoleExit{1};
    }
    if (!SetOpticalConstantsAtEnergy(state))
        std::fputs("Error: Check if you chose the right energy!\n", stderr);
}

void ConsoleFitStep(CMultiFit& fit)
{
    switch (fit.fitstate.fitalgorithm) {
    case FitSimplex:
        fit.SimplexIteration();
        break;
    case FitLevenbergMarquardt:
        fit.LevenbergMarquardtIteration();
        break;
    case FitAnnealingSimplex:
        fit.AnnealingSimplexIteration();
        break;
    default:
        break;
    }
}

void PrepareConsoleFit(CStateHandler& state)
{
    std::printf("size datasets = %i\n", state.datasets.Count());
    std::printf("activedatasetindex = %i\n", int(state.activedatasetindex));
    for (int i = 0; i < state.datasets.Count(); ++i)
        std::printf("title[%i] = %s\n", i, state.datasets[i].title.CStr());
    std::printf("size fitvariables = %i\n", state.fitvariables.Count());
    for (int i = 0; i < state.fitvariables.Count(); ++i)
        std::printf("%i: %i\n", i, int(state.fitvariables[i].kind));
    state.ocautomatic = 1;
    state.fitalgorithm = FitLevenbergMarquardt;
    for (int index : {1, 2, 3, 16})
        if (index < state.datasets.Count())
            state.datasets[index].active = 1;
}

namespace
{

// What the tables leave out of the fit's calculations, told once before its first step: every
// step calculates at the same energies.
void ReportFitTableUse(const CStateHandler& state)
{
    const bool scan =
        state.fitasymmetry == FitEnergyScan || state.fitasymmetry == FitDichroicEnergyScan;
    ReportTableUse(state, FitEnergies(state), scan ? "points" : "data sets");
}

// The fit variables of a fit in the state's numbering: those the solver moves take its values and
// standard deviations, those the tables set take the value their layer holds (and no deviation).
CVector<TFitVariable> AllFitVariables(const CStateHandler& fitted,
                                      const CVector<TFitVariable>& original,
                                      const std::vector<bool>& fromTables)
{
    CStateHandler merged;
    merged.layers = fitted.layers;
    merged.fitvariables = original;
    int solved = 0;
    for (int i = 0; i < original.Count(); ++i) {
        TFitVariable& v = merged.fitvariables[i];
        if (fromTables[std::size_t(i)]) {
            v.value = LayerValueOfVariable(merged, i);
            v.stddev = 0.0;
        } else if (solved < fitted.fitvariables.Count()) {
            v = fitted.fitvariables[solved++];
        }
    }
    return merged.fitvariables;
}

// The state file has no key for a standard deviation: the result of a fit is printed with it.
void PrintFitVariables(const CVector<TFitVariable>& variables)
{
    for (int i = 0; i < variables.Count(); ++i)
        std::printf("fit variable %i: value = %e, standard deviation = %e\n", i, variables[i].value,
                    variables[i].stddev);
}

// Writes "<name>.new" of every state whose text changed since its last write; `written` holds
// those texts (empty before the first write), `failed` whether the last write of each failed. A
// write that fails goes on failing every tenth iteration of an endless fit: it is told when it
// begins to fail, not at every attempt.
void SaveChangedStates(const std::vector<CStateHandler>& states,
                       const std::vector<std::string>& names, std::vector<std::string>& written,
                       std::vector<bool>& failed)
{
    for (std::size_t i = 0; i < states.size() && i < names.size(); ++i) {
        std::string text = StateFileText(states[i], kConsoleFileOptions);
        if (!written[i].empty() && text == written[i])
            continue;
        const std::string name = names[i] + ".new";
        std::printf(" Saving state %s\n", name.c_str());
        if (WriteConsoleOutput(name, text)) {
            written[i] = std::move(text);
            failed[i] = false;
        } else {
            if (!failed[i]) {
                std::fflush(stdout);
                std::fprintf(stderr, "Error: could not write %s\n",
                             NameWithOutputFailure(name).c_str());
            }
            failed[i] = true;
        }
    }
}

// The end of a stopped fit: exit code 1 when a state's last save failed, so that the run does not
// end as a success with its result missing from the disk.
int StoppedFitExitCode(const std::vector<std::string>& names, const std::vector<bool>& failed)
{
    int code = 0;
    for (std::size_t i = 0; i < names.size() && i < failed.size(); ++i) {
        if (!failed[i])
            continue;
        std::fflush(stdout);
        std::fprintf(stderr, "Error: the fit ends with its last save of %s.new failed\n",
                     names[i].c_str());
        code = 1;
    }
    return code;
}

// A fit whose start values give no finite chi-square has nothing to improve: every step would
// report an infinite error. Refused before anything is written, with the calculation's reason.
void RefuseFitWithoutFiniteStart(CMultiFit& fit)
{
    CVector<TFitVariable> start = fit.variables;
    const double error = fit.ChiSquare(&start);
    if (std::isfinite(error))
        return;
    const int code = fit.lastcalcresult;
    if (code != CalcSuccess)
        PrintFitCalculationFailure(code, fit.fitstate);
    PrintFitComparisonFailure(fit.lastcomparisonfailure);
    std::fflush(stdout);
    std::fprintf(
        stderr, "Error: the chi-square at the start values is %e; the fit does not start\n", error);
    throw ConsoleExit{1};
}

} // namespace

std::vector<std::string> FitOutputs(const std::vector<std::string>& names)
{
    std::vector<std::string> outputs;
    for (const std::string& name : names)
        outputs.push_back(name + ".new");
    return outputs;
}

bool RunFit(std::vector<CStateHandler>& states, const std::vector<std::string>& names,
            ConsoleInputs& inputs)
{
    CStateHandler& first = states.front();
    RefuseFitWithoutDataPoints(first);
    RefuseInvalidFitVariables(first);
    RefuseFitWithoutComparedPoints(first);
    if (first.ocautomatic != 0) {
        CheckOpticalConstants(first);
        ReportFitTableUse(first);
    }
    inputs.AddTables(first);
    RefuseOutputsThatAreInputs(FitOutputs(names), inputs);

    // The solver moves only what the tables leave alone; the state keeps its numbering.
    const CVector<TFitVariable> original = first.fitvariables;
    const std::vector<bool> fromTables = ReportVariablesTakenFromTables(first);
    CStateHandler solved = first;
    solved.fitvariables.Clear();
    for (int i = 0; i < original.Count(); ++i)
        if (!fromTables[std::size_t(i)])
            solved.fitvariables.Add(original[i]);
    auto fit = std::make_unique<CMultiFit>(&solved);
    fit->ResetParameters();
    RefuseFitWithoutFiniteStart(*fit);

    const FitStopRequest stop;
    std::vector<std::string> written(states.size());
    std::vector<bool> failed(states.size(), false);
    bool failureReported[CalcMissingTables + 1] = {};
    bool comparisonReported = false;
    for (long long j = 0;; ++j) {
        try {
            ConsoleFitStep(*fit);
        } catch (...) {
            PrintFitStepFailure();
            return false;
        }
        std::printf("iteration=%lld: error=%e\n", j, fit->lasterror);
        const int code = fit->lastcalcresult;
        if (code != CalcSuccess && code >= 0 && code <= CalcMissingTables &&
            !failureReported[code]) {
            // Every step may fail the same way: the reason is told once.
            PrintFitCalculationFailure(code, fit->fitstate);
            failureReported[code] = true;
        }
        if (!comparisonReported && !fit->lastcomparisonfailure.empty()) {
            PrintFitComparisonFailure(fit->lastcomparisonfailure);
            comparisonReported = true;
        }
        const bool last = stop.Requested();
        if (j % 10 == 0 || last) {
            first = fit->fitstate;
            first.fitvariables = AllFitVariables(fit->fitstate, original, fromTables);
            SaveChangedStates(states, names, written, failed);
            PrintFitVariables(first.fitvariables);
        }
        // The fit runs until the user stops it: every line is out before the next step.
        std::fflush(stdout);
        if (last)
            throw ConsoleExit{StoppedFitExitCode(names, failed)};
    }
}

void RunBruteForceFit(std::vector<CStateHandler>& states)
{
    CStateHandler& first = states.front();
    const int count = first.fitvariables.Count();
    if (count < 4) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "Error: -bruteforcefit needs at least 4 fit variables (the grid runs over "
                     "variables 0, 1 and 3); the state has %i\n",
                     count);
        throw ConsoleExit{1};
    }
    RefuseFitWithoutDataPoints(first);
    RefuseFitWithoutComparedPoints(first);
    if (first.ocautomatic != 0) {
        CheckOpticalConstants(first);
        ReportFitTableUse(first);
    }
    const std::vector<bool> fromTables = ReportVariablesTakenFromTables(first);
    CStateHandler work = first;
    for (int i = 0; i < count; ++i) {
        if (!fromTables[std::size_t(i)])
            continue;
        work.fitvariables[i].value = LayerValueOfVariable(first, i);
        std::fprintf(stderr, "-bruteforcefit keeps fit variable %i fixed at %e\n", i,
                     work.fitvariables[i].value);
    }
    auto fit = std::make_unique<CMultiFit>(&first);
    CVector<TFitVariable> best = work.fitvariables;
    double bestError = 1e99;
    bool anyFinite = false;
    int failure = CalcSuccess;
    std::string uncompared; // the first grid point's that compares no value
    std::fprintf(stderr, "number of fit parameters = %i\n", count);
    std::fprintf(stderr, "current error %e\n", bestError);
    // Step s of 20 between the bounds: s = 0 the lower bound, s = 20 the upper one. A variable
    // the tables set keeps its value: the grid over 0, 1 and 3 stays, whatever it holds.
    auto setGridValue = [&work, &fromTables](int variable, int step) {
        if (fromTables[std::size_t(variable)])
            return;
        TFitVariable& v = work.fitvariables[variable];
        v.value = v.lower + (v.upper - v.lower) * step / 20.0;
    };
    for (int k = 0; k <= 20; ++k) {
        std::fprintf(stderr, "%i\n", k);
        for (int j = 0; j <= 20; ++j) {
            for (int i = 0; i <= 20; ++i) {
                setGridValue(0, i);
                setGridValue(1, j);
                setGridValue(3, k);
                fit->SetFitVariables(&work.fitvariables);
                const double chi = fit->ChiSquare(&work.fitvariables);
                anyFinite = anyFinite || std::isfinite(chi);
                if (failure == CalcSuccess && fit->lastcalcresult != CalcSuccess)
                    failure = fit->lastcalcresult;
                if (uncompared.empty())
                    uncompared = fit->lastcomparisonfailure;
                // Equal and NaN values never replace the best: the first point to reach it keeps
                // it. Nor does a point whose chi-square has no value (+infinity).
                if (chi < bestError) {
                    bestError = chi;
                    best = work.fitvariables;
                    std::fprintf(stderr, "current error %e\n", bestError);
                }
            }
        }
    }
    if (!anyFinite) {
        // No model of the grid can be compared with the data: "best error = 1e99" and the start
        // values would look like a result.
        std::fflush(stdout);
        std::fputs("Error: no point of the grid gives a finite chi-square\n", stderr);
        if (failure != CalcSuccess)
            PrintFitCalculationFailure(failure, fit->fitstate);
        PrintFitComparisonFailure(uncompared);
        throw ConsoleExit{1};
    }
    std::printf("best error = %e\n", bestError);
    PrintFitVariables(best);
}
