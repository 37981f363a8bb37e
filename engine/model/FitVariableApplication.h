#pragma once

#include "engine/model/StateHandler.h"

// Writes the value of every fit variable into the model; returns the number of fit variables.
int ApplyFitVariables(CStateHandler& state);
// Reads the model's current values back into the fit variables' `value`.
void ReadBackFitVariables(CStateHandler& state, bool opticalOnly);
