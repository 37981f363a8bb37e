#pragma once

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

// -fit: a fit of the first state without end; every tenth iteration the first state takes the
// fitted state and every state is written to "<its file name>.new". Returns when a step throws.
void RunFit(std::vector<CStateHandler>& states, const std::vector<std::string>& names);

// -bruteforcefit: the chi-square over a grid of 21 values between the bounds of fit variables 0,
// 1 and 3 of the first state; prints the falling best values and at the end the best variables.
// Changes no state.
void RunBruteForceFit(std::vector<CStateHandler>& states);
