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
// deviations) go into the state and its model, and its script runs once. False when a step threw,
// with the exception's text on standard error; the state then keeps its variables.
bool FitFixedSteps(CStateHandler& state);

// Fits the state to every qz scan in turn, prints one line of fitted values per fitted scan on
// standard output, writes "test.all" with the energy scans and the summary for gnuplot. Refused
// before anything is written (ConsoleExit{1}): no qz scan (none kept 16 points), a fit variable
// with non-finite or crossed bounds or start value, a table that cannot be loaded, no qz scan
// whose energy lies inside the tables, an output that is one of `inputs` (the files read; the
// tables are added), an existing summary folder whose files could not be replaced, a test.all
// that cannot be written. With `ocautomatic` set, fit variables that the tables set at every step
// are named. A scan of which the fit compares no measured point is named and not fitted; a scan
// whose fit threw, gave a chi-square that is not finite or had no finite point is named; when no
// scan was compared or none gave a finite fit the summary is not written and ConsoleExit{1} is
// thrown. A summary folder that the run made goes again when the run ends without filling it.
void FitReflectivityMap(ReflectivityMapData& map, ConsoleInputs& inputs);

// "summary/plot.gp" and "summary/refl.txt": every data set as a block of refl.txt and a picture
// that overlays all data sets of its energy; neither file is replaced unless both were written.
// Throws ConsoleExit{1} when a file cannot be written.
void WriteFitSummary(const CVector<CDataSet>& sets);
