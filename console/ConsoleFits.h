#pragma once

#include "console/ConsoleOutput.h"
#include "engine/fit/MultiFit.h"
#include "engine/model/StateHandler.h"

#include <string>
#include <vector>

// Ends the console program with `code` once it reaches main; thrown after the reason has been
// printed, so that everything on the way is unwound.
struct ConsoleExit {
    int code;
};

// Makes the state's optical constants those of its energy: loads the tables of all layers when
// the material cache is empty, and throws ConsoleExit{1} when a table (or, with a magnetisation
// mode, a magnetic table) is missing. An energy outside a table is reported and the caller goes on.
void CheckOpticalConstants(CStateHandler& state);

// One step of the fit by its state's `fitalgorithm`: 0 simplex, 1 Levenberg-Marquardt,
// 2 annealing simplex, any other value no step.
void ConsoleFitStep(CMultiFit& fit);

// The part of -fit that precedes the fit: lists the data sets and fit variables of the state on
// standard output, forces `ocautomatic` and Levenberg-Marquardt, and activates the data sets 1, 2,
// 3 and 16 that the state has.
void PrepareConsoleFit(CStateHandler& state);

// The files -fit writes, in the order of `names`: "<name>.new" for every state file named.
std::vector<std::string> FitOutputs(const std::vector<std::string>& names);

// -fit: a fit of the first state without end; every tenth iteration the first state takes the
// fitted state and every state whose text changed since its last write is written to "<its file
// name>.new". Refused before fitting (ConsoleExit{1}): no data point in the active data sets, a
// fit variable with non-finite or crossed bounds or start value, no measured point the fit would
// compare, an output that is one of `inputs` (the state files read; the tables are added). Fit
// variables that the tables set at every step are named and left out of the solver; the state
// keeps them, with their layers' values. The reason of a failed calculation is printed once.
// SIGINT or SIGTERM ends the fit after its running step: the states are saved, the variables
// printed, and ConsoleExit{0} is thrown. Returns false when a step throws, with the exception's
// text on standard error.
bool RunFit(std::vector<CStateHandler>& states, const std::vector<std::string>& names,
            ConsoleInputs& inputs);

// -bruteforcefit: the chi-square over a grid of 21 values between the bounds of fit variables 0,
// 1 and 3 of the first state (loading its tables first when `ocautomatic` is set); prints the
// falling best values and at the end the best variables. A variable that the tables set keeps its
// layer's value. Throws ConsoleExit{1} when the active data sets hold no point or none the fit
// would compare, or when no grid point gives a finite chi-square. Changes no state but the first
// state's table cache.
void RunBruteForceFit(std::vector<CStateHandler>& states);
