#pragma once

#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"

#include <optional>
#include <vector>

// The calculation entry point that computes the energy scan of FitEnergyScan: the fits spread it
// over the parallel scan (CalcEScanParallelDLL); the evolution's rating workers, threads of their
// own already, run it on their thread (CalcEScanDLL).
using FitEScanEntry = int (*)(CDataSet* data, CStateHandler* state);

// What the curves of the calculated set hold before the calculation.
enum class FitCurveStart {
    // The curves the fit type's calculation writes are re-allocated to the set's qz points first,
    // with the start values below; the other curves keep the set's own values.
    Sized,
    // Every curve keeps the values of the set as it was handed in.
    AsGiven,
};

// Calculates `data` (its qz points, on `state`) with the calculation entry point of `fitType`
// (a FitType):
//   FitReflectivity          CalcReflectivityDLL;  sized: R0 and Rp all 1.0
//   FitAsymmetry             CalcAsymmetryDLL;     sized: R0, Rp, Rm and A all 1.0
//   FitDichroicReflectivity  CalcAsymmetryDLL;     sized: R0, Rp, Rm and A all 1.0
//   FitEnergyScan            `escan`;              sized: R0 all 1.0
//   FitDichroicEnergyScan    CalcDicEScanDLL;      sized: R0, Rp and Rm all 1.0, A all 0.0
// `data` comes in as the measured set: with the state's `averaging` above 0, the points of it
// that FitPointsWithoutNumber names lie in no window of the calculation's moving average (they
// keep the values calculated for them), as SmoothMeasuredSet leaves them out of the measured
// one. The energy scans leave `state`'s wavelength and optical constants as they were before the
// call; what else the calculation changes (a script's work) stays. Returns the entry point's result code (CalcResult), or nothing for any other fit type,
// which calculates nothing and leaves `data` as it is.
std::optional<int> CalculateFitType(int fitType, CDataSet& data, CStateHandler& state,
                                    FitCurveStart start, FitEScanEntry escan);

// The points of the measured set `meas` that a fit of type `fitType` cannot compare for want of a
// number (a value a state file could not give is NaN): its qz, its energy in an energy scan, or a
// measured value the type compares (R0 in FitReflectivity and FitEnergyScan, A in FitAsymmetry,
// Rp or Rm in the dichroic types). In index order. A value outside the fit window or not above 0
// is a number and no reason.
std::vector<int> FitPointsWithoutNumber(int fitType, const CDataSet& meas);

// The moving average of half width w of a fit's measured set (SmoothDataSet) over the points of
// `meas` that a fit of type `fitType` can compare: a point FitPointsWithoutNumber names keeps its
// values and lies in no other point's window, so that every other point averages as in the set
// without it, and as the calculation averages it (CalculateFitType).
void SmoothMeasuredSet(CDataSet* meas, int fitType, int w);

// The photon energies (eV) at which a fit of the state calculates its active data sets: each
// set's energy, or for the energy-scan fit types each energy of the set.
std::vector<double> FitEnergies(const CStateHandler& state);

// The energies at which a fit whose calculation failed in the script asks the script again why:
// for the energy-scan fit types every point of the active data sets (their calculations run the
// script at each), for the others none, so that it is asked at the state's energy alone.
CVector<double> FitScriptEnergies(const CStateHandler& state);
