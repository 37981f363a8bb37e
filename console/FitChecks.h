#pragma once

#include "engine/model/StateHandler.h"

#include <string>
#include <vector>

// Checks that the console's fits run before they fit, and the texts they print about a fit.

// "fit variable N (delta of layer L)": the variable's number in the state's list and what it moves.
std::string FitVariableDescription(const CStateHandler& state, int i);

// A fit of no data point would report a chi-square of 0 as a perfect fit: refuses it with
// "Error: no data points in the active data sets" on standard error and throws ConsoleExit{1}.
void RefuseFitWithoutDataPoints(const CStateHandler& state);

// A fit that compares no measured point of its active data sets (the fit window, the values the
// fit type takes logarithms of, judged at the start values) would report a chi-square of 0 as a
// perfect fit: refuses it with the reason on standard error and throws ConsoleExit{1}.
void RefuseFitWithoutComparedPoints(const CStateHandler& state);

// Refuses fit variables whose bounds or start value are not finite, or whose lower bound lies
// above the upper one, naming each on standard error; throws ConsoleExit{1} when there is one.
void RefuseInvalidFitVariables(const CStateHandler& state);

// Per fit variable of the state: true when the optical-constant tables overwrite its target
// before every calculation (`ocautomatic` set, a delta, beta, deltam or betam of a layer whose
// material has tables in the state's cache), so that no fit can move it.
std::vector<bool> VariablesTakenFromTables(const CStateHandler& state);
// Names each such variable on standard error; returns VariablesTakenFromTables.
std::vector<bool> ReportVariablesTakenFromTables(const CStateHandler& state);
// The value such a variable has in the model: the number it stands for in the layer.
double LayerValueOfVariable(const CStateHandler& state, int i);

// For a catch block around fit steps: "Error in Fit-routine" on standard output and the text of
// the exception being handled (or "unknown exception") on standard error.
void PrintFitStepFailure();

// The reason a fit's calculation failed with `code` (a CalcResult other than success), as the
// calculation actions print it, on standard error with a line end; `state` is the fit's state as
// it was calculated, for the setting a result 5 stands for and the interpreter's message a
// result 3 or 4 stands for (the script runs again on copies of it: at the state's energy, and for
// an energy-scan fit at each point of its active data sets in turn).
void PrintFitCalculationFailure(int code, const CStateHandler& state);

// Why a chi-square of a fit has no value although every calculation succeeded (a compared
// measured value that the multiplicator and translator make non-positive, no point compared),
// as CMultiFit::lastcomparisonfailure holds it, on standard error with a line end; nothing when
// `reason` is empty.
void PrintFitComparisonFailure(const std::string& reason);
