#include "console/ConsoleFits.h"

#include "engine/model/FitVariable.h"
#include "engine/model/OpticalConstants.h"
#include "engine/model/StateFile.h"

#include <cstdio>
#include <memory>

// The console's state files have no transmission setting.
static const StateFileOptions kConsoleFileOptions{.scatteringKey = false};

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
    case 0:
        fit.SimplexIteration();
        break;
    case 1:
        fit.LevenbergMarquardtIteration();
        break;
    case 2:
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
    state.fitalgorithm = 1;
    for (int index : {1, 2, 3, 16})
        if (index < state.datasets.Count())
            state.datasets[index].active = 1;
}

namespace
{

// The state file has no key for a standard deviation: the result of a fit is printed with it.
void PrintFitVariables(const CVector<TFitVariable>& variables)
{
    for (int i = 0; i < variables.Count(); ++i)
        std::printf("fit variable %i: value = %e, standard deviation = %e\n", i, variables[i].value,
                    variables[i].stddev);
}

} // namespace

void RunFit(std::vector<CStateHandler>& states, const std::vector<std::string>& names)
{
    CStateHandler& first = states.front();
    if (first.ocautomatic != 0)
        CheckOpticalConstants(first);
    auto fit = std::make_unique<CMultiFit>(&first);
    fit->ResetParameters();
    for (long long j = 0;; ++j) {
        try {
            ConsoleFitStep(*fit);
        } catch (...) {
            std::printf("Error in Fit-routine\n");
            std::fflush(stdout);
            return;
        }
        std::printf("iteration=%lld: error=%e\n", j, fit->lasterror);
        if (j % 10 == 0) {
            first = fit->fitstate;
            for (std::size_t i = 0; i < states.size() && i < names.size(); ++i) {
                const std::string name = names[i] + ".new";
                std::printf(" Saving state %s\n", name.c_str());
                if (!WriteStateFile(states[i], name.c_str(), kConsoleFileOptions))
                    std::fprintf(stderr, "Error: could not write %s\n", name.c_str());
            }
            PrintFitVariables(fit->fitstate.fitvariables);
        }
        // The fit runs until the user stops it: every line is out before the next step.
        std::fflush(stdout);
    }
}

void RunBruteForceFit(std::vector<CStateHandler>& states)
{
    CStateHandler& first = states.front();
    const int count = first.fitvariables.Count();
    if (count < 4) {
        std::fprintf(stderr,
                     "Error: -bruteforcefit needs at least 4 fit variables (the grid runs over "
                     "variables 0, 1 and 3); the state has %i\n",
                     count);
        return;
    }
    CStateHandler work = first;
    auto fit = std::make_unique<CMultiFit>(&first);
    CVector<TFitVariable> best = work.fitvariables;
    double bestError = 1e99;
    std::fprintf(stderr, "number of fit parameters = %i\n", count);
    std::fprintf(stderr, "current error %e\n", bestError);
    // Step s of 20 between the bounds: s = 0 the lower bound, s = 20 the upper one.
    auto setGridValue = [&work](int variable, int step) {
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
                // Equal and NaN values never replace the best: the first point to reach it keeps
                // it.
                if (chi < bestError) {
                    bestError = chi;
                    best = work.fitvariables;
                    std::fprintf(stderr, "current error %e\n", bestError);
                }
            }
        }
    }
    std::printf("best error = %e\n", bestError);
    PrintFitVariables(best);
}
