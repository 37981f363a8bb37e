#pragma once

#include "engine/model/CalculationSettings.h"
#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"

#include <string>

// Why a calculation of `points` (qz, and eng for an energy scan) returned result 5 when no
// setting is at fault: the first point whose reflectivity is not a finite number, as one line
// without a line end, "Error: the reflectivity at qz = 0, energy = 8048.05 eV is not a finite
// number" (the energy at which the point was computed; an energy scan's point carries its own).
// For a front end whose calculation failed: the calculation runs again on copies of `state` (the
// state before the calculation) over halves of the points, keeping the first half that fails,
// so the run costs about one more calculation of the points. The point found must fail alone,
// and the same state with the point's wavelength must give a curve without points (the layer
// stack and the script are not at fault). Empty when no point is at fault that way (a point's
// energy without a wavelength, a layer stack that cannot be built, settings checked by
// CalculationSettingsProblem) or when the search itself fails. Its runs do not report again on
// standard error a layer stack that cannot be built.
std::string NonFinitePointProblem(const CStateHandler& state, const CDataSet& points,
                                  CalculationKind kind, bool dichroic);
