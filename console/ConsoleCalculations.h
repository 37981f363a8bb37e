#pragma once

#include "engine/model/CalculationSettings.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"

#include <string>
#include <vector>

// The texts of the calculation result codes 2 to 5, ended by a row with code 0.
struct EngineErrorRow {
    int code;
    const char* text;
};
extern const EngineErrorRow EngineErrorTable[];

// Writes the text of `code` to standard error, without a line end; codes without a row print
// nothing.
void PrintErrorText(int code);

// Why the state's script made a calculation fail: the interpreter's message (result 3 or 4), or
// the setting the script left that cannot give a curve (result 5); empty when the script passes
// or has no lines. The state the calculation ran on may be gone (the parallel scan works on
// copies), so the script runs again on a copy of `state`, once for a curve at the state's
// wavelength, and for a scan (`energies` not null) point by point in point order (each point on a
// fresh copy, as the parallel scan computes it) up to the first point that fails.
std::string ScriptFailureReason(const CStateHandler& state, CalculationKind kind,
                                const CVector<double>* energies = nullptr);

// Writes to standard error what the state's tables leave out of a calculation at `energies`
// without failing it (TableUseWarnings: `what` counts the energies), once for the action.
void ReportTableUse(const CStateHandler& state, const std::vector<double>& energies,
                    const char* what = "points");

// The console's calculation actions on the first state. Results go to standard output as "%e"
// columns; a failed calculation prints "#error" there and its text on standard error. Each
// returns false when it printed no result.
bool RunReflectivity(CStateHandler& state);
bool RunDichroicReflectivity(CStateHandler& state);
bool RunEnergyScan(CStateHandler& state);
// Energy-by-qz map of n1 energies times n2 qz values; `parameters` may be narrowed to the
// energy range of the tables.
bool RunReflectivityMap(CStateHandler& state, MapParameters& parameters);
