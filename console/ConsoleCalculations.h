#pragma once

#include "engine/model/StateHandler.h"

// The texts of the calculation result codes 2 to 5, ended by a row with code 0.
struct EngineErrorRow {
    int code;
    const char* text;
};
extern const EngineErrorRow EngineErrorTable[];

// Writes the text of `code` to standard error, without a line end; codes without a row print
// nothing.
void PrintErrorText(int code);

// The console's calculation actions on the first state. Results go to standard output as "%e"
// columns; a failed calculation prints "#error" there and its text on standard error. Each
// returns false when it printed no result.
bool RunReflectivity(CStateHandler& state);
bool RunDichroicReflectivity(CStateHandler& state);
bool RunEnergyScan(CStateHandler& state);
// Energy-by-qz map of n1 energies times n2 qz values; `parameters` may be narrowed to the
// energy range of the tables.
bool RunReflectivityMap(CStateHandler& state, MapParameters& parameters);
