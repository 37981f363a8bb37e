#pragma once
// The script window's code generator: ready-made Lua lines for the script before calculation,
// built from a state's layers (index 0 the substrate, the last index the ambient).

#include "engine/model/StateHandler.h"

#include <string>
#include <vector>

// Items of the generator's list, in list order.
enum ScriptGeneratorItem : int {
    GenerateNothing = 0,
    GenerateDeltaBetaRatio = 1,
    GenerateDeltamBetamRatio = 2,
    GenerateLayerCoupling = 3,
    GenerateSigmaBoundaryCheck = 4,
};

// The lines of one item; no lines for item 0 and for an index outside the list.
//   1: "beta[j] = t * delta[j]" for every layer j but the ambient whose delta is not 0, t the
//      ratio beta_j / delta_j as the shortest C-locale text that reads back to the same double;
//   2: the same with betam, deltam (ddelta, dbeta);
//   3: six fixed lines that make layer 1 a copy of layer 2;
//   4: a loop over the layers with a thickness (1 .. N-2) that caps each roughness at its
//      layer's thickness.
std::vector<std::string> GeneratedScriptLines(const CStateHandler& state, int item);
