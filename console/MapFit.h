#pragma once

#include "console/ConsoleOutput.h"
#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"

// The measurements of "Map.dat" grouped into scans, for the map fit (-fitmap).
struct ReflectivityMapData {
    CVector<CDataSet> qzScans;      // one per energy and polarisation letter
    CVector<CDataSet> energyScans;  // one per qz value and polarisation letter
    CVector<CDataSet> fittedCurves; // one calculated curve per fitted qz scan, in fit order
    CStateHandler* state = nullptr; // the first loaded state; not owned
};

// Adds the point (energy E in eV, qz q in 1/Angstrom, reflectivity R, polarisation letter c) to
// the first qz scan within 0.01 eV of E whose ray-1 polarisation name starts with c ("v" counts as
// "s", "h" as "p"), or starts a new scan.
void AddMapPointToQzScans(ReflectivityMapData& map, double E, double q, double R, char c);
// The same for the energy scans: the first one whose first qz is within 0.001 of q.
void AddMapPointToEnergyScans(ReflectivityMapData& map, double E, double q, double R, char c);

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
