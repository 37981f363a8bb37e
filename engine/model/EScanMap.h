#pragma once

#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"

#include <functional>

// The parallel energy scan that computes a map; the caller hands it in, since it lives above the
// model (the engine passes CalcEScanParallelDLL).
using EScanFunction = std::function<int(CDataSet* set, CStateHandler* state)>;

// Fills `set` with the n1 x n2 grid of energies (eng) and qz values of the request.
void BuildEScanMapGrid(const MapParameters& parameters, CDataSet& set);
// Builds the grid and runs the scan on it: 6 when optical-constant tables are missing, else the
// scan's result.
int RunEScanMap(CStateHandler& state, MapParameters& parameters, CDataSet& set,
                const EScanFunction& scan);
