#pragma once
// A data set's own corrections applied to its own curves, shared by the calculation commands and
// the diagram builders.

#include "engine/model/DataSet.h"

// In place: qz[i] += shift; then R0, Rp and Rm, each over its own length, become
// (value + translator) * multiplicator. A and eng are left as they are.
void ApplyMeasurementCorrection(CDataSet& set, double shift, double multiplicator,
                                double translator);
