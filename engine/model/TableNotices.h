#pragma once

#include "engine/model/StateHandler.h"

#include <string>
#include <vector>

// What a calculation leaves out of the optical-constant tables it takes its constants from,
// without failing: the magnetic part of a material at energies its .m table does not reach, and
// the magnetic part of a .e tensor under an algorithm that takes only delta and beta from it.
// Computed once from the energies a whole action calculates at (a curve, every point of a scan,
// every data set of a fit), so that each is told once for the action and not once per point or
// fit step.
//
// `energies` (eV) are those of the calculation; only energies that every layer's .db table covers
// count, since the calculation computes no other. Looks at the layers' materials in the state's
// cache (material mode) and returns one line per table, each beginning "Warning: ":
// - with `magnetizationmode` not 0, each .m table that holds a magnetic constant other than 0 and
//   leaves out some of the energies: the table, its energy range and the energy that lies below
//   or above it (one energy), or how many of the energies, named `what` ("points", "data sets"),
//   lie below and above it with the farthest of each;
// - under `algorithm` 0 or 2, each .e table whose tensor has an element off its diagonal other
//   than 0 and that covers one of the energies.
std::vector<std::string> TableUseWarnings(const CStateHandler& state,
                                          const std::vector<double>& energies,
                                          const char* what = "points");
