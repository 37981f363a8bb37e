#pragma once

#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"

#include <cstdio>
#include <functional>

// The parallel energy scan that computes a map; the caller hands it in, since it lives above the
// model (the engine passes CalcEScanParallelDLL).
using EScanFunction = std::function<int(CDataSet* set, CStateHandler* state)>;

// Whether a request describes a grid: both ends of both ranges are grid points, so each axis
// needs at least 2 points (one would divide 0 by 0), and the grid must fit the 32-bit point
// count of a curve. The one check of the map size, for the engine and the console alike.
enum class MapGridSize { Fits, TooFewPoints, TooManyPoints };
MapGridSize CheckMapGridSize(const MapParameters& parameters);

// Fills `set` with the n1 x n2 grid of energies (eng) and qz values of the request.
void BuildEScanMapGrid(const MapParameters& parameters, CDataSet& set);
// Why RunEScanMap returned 6 without scanning: a table is missing, or the request gives no grid
// (too few points, or too many to allocate). Its message, without a line end, is on standard
// error.
enum class EScanMapRefusal { None, MissingTables, Grid };

// Builds the grid and runs the scan on it: 6 when optical-constant tables are missing or the grid
// cannot be built (the reason in *refusal when it is given), else the scan's result. The table
// loaders print their progress to `progress`.
int RunEScanMap(CStateHandler& state, MapParameters& parameters, CDataSet& set,
                const EScanFunction& scan, std::FILE* progress = stdout,
                EScanMapRefusal* refusal = nullptr);
