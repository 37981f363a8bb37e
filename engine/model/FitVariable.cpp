#include "engine/model/FitVariable.h"

const char* FitVariableKindName(int kind)
{
    // Indexed by FitVariableKind; the texts are those the front ends show and the state-file
    // writer puts in its comment lines.
    static const char* const kNames[kFitVariableKindCount] = {
        "thickness",  "delta",       "beta",        "sigma",       "deltam",     "betam",
        "resolution", "meas. mult.", "qz movement", "gauss delta", "gauss beta", "gauss var.",
        "gauss z",    "script",      "el density",  "el th.",      "el sigma"};
    if (kind < 0 || kind >= kFitVariableKindCount)
        return nullptr;
    return kNames[kind];
}
