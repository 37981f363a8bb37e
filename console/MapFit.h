#pragma once

#include "console/ConsoleOutput.h"
#include "console/MapScans.h"
#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"

// Reads the "%lf %lf %lf %c" lines of the file into scans, orders them, drops scans of fewer than
// 16 points and sorts the points of each scan. Throws ConsoleExit{1} when the file cannot be read:
// it is missing, no regular file, holds a line longer than kMaxTextLineLength or a read fails.
void LoadMapFile(ReflectivityMapData& map, const char* fileName);

// 500 steps of the state's fit algorithm, then the fitted variables (with their standard
// deviations) go into the state and its model, and its script runs once. False when a step threw;
// the state then keeps its variables.
bool FitFixedSteps(CStateHandler& state);

// Fits the state to every qz scan in turn, prints one line of fitted values per scan on standard
// output, writes "test.all" with the energy scans and the summary for gnuplot. Refused before
// fitting (ConsoleExit{1}): a fit variable with non-finite or crossed bounds or start value, an
// output that is one of `inputs` (the files read; the tables are added). With `ocautomatic` set,
// fit variables that the tables set at every step are named.
void FitReflectivityMap(ReflectivityMapData& map, ConsoleInputs& inputs);

// "summary/plot.gp" and "summary/refl.txt": every data set as a block of refl.txt and a picture
// that overlays all data sets of its energy, each file replaced whole. Throws ConsoleExit{1} when
// a file cannot be written.
void WriteFitSummary(const CVector<CDataSet>& sets);
