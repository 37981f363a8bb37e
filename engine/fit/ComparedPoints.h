#pragma once

#include "engine/model/StateHandler.h"

#include <string>

// What a fit can compare, judged before anything is calculated. The error functions skip a point
// outside the fit window [fitqzmin, fitqzmax] (tested on the measured qz) and, where they take
// logarithms, a point whose raw measured value is not positive; they skip a NaN measured value
// or energy (a value a state file could not give) in every fit type; a point they keep whose value
// after the set's multiplicator and translator is not positive has no logarithm. A fit whose
// start compares no point, or none with a positive corrected value, has no chi-square to improve
// (the fit's chi-square is +infinity there): the front ends refuse it with the reason below
// before it starts.

// The points of one measured data set under the state's fit type, as the fit would see them (the
// state's averaging applied, the fit variables at their start values).
struct ComparedPoints {
    int visited = 0;  // points the fit type's error function loops over
    int inwindow = 0; // of those, points inside the fit window
    int compared = 0; // of those, points whose measured values the error function can compare
};

// Counts the points of data set `dataset` of `state` (active or not) under the state's fit type
// (`fitasymmetry`, window `fitqzmin`..`fitqzmax`). A fit type that compares nothing counts none.
// An index outside the data sets counts none.
ComparedPoints CountComparedPoints(const CStateHandler& state, int dataset);

// An empty text when a fit of the state's active data sets compares at least one measured point,
// else one line without a line end that says why none is compared, for example "no measured point
// of the active data sets lies in the fit window fitqzmin = 0 to fitqzmax = 0.01 (their qz run
// from 0.02 to 0.3)".
std::string NoComparedPointReason(const CStateHandler& state);

// The same for data set `dataset` alone, as the evolutionary fit compares it.
std::string NoComparedPointReason(const CStateHandler& state, int dataset);
