#pragma once

#include "engine/model/StateHandler.h"

// Writes the value of every fit variable, in list order, into the number it stands for; returns
// the number of fit variables. A variable whose kind, index, element index or (measurement
// multiplicator, qz movement) active data set names nothing is passed over but still counted.
int ApplyFitVariables(CStateHandler& state);
// Sets each fit variable's `value` from the number it stands for; with opticalOnly only the layer
// delta, beta, ddelta and dbeta variables. A delta or beta variable whose data-set ties leave it
// without effect on the active set keeps its own value, as it was not written either.
void ReadBackFitVariables(CStateHandler& state, bool opticalOnly);
