#pragma once

#include <cstdint>

// Which quantity of the model a fit variable stands for (state-file key "fit_id").
enum FitVariableKind : int32_t {
    FitThickness = 0,
    FitDelta = 1,
    FitBeta = 2,
    FitSigma = 3,
    FitDeltaM = 4,
    FitBetaM = 5,
    FitResolution = 6,
    FitMeasMult = 7,
    FitQzMovement = 8,
    FitGaussDelta = 9,
    FitGaussBeta = 10,
    FitGaussVariance = 11,
    FitGaussZ = 12,
    FitScript = 13,
    FitElDensity = 14,
    FitElThickness = 15,
    FitElSigma = 16,
};
constexpr int kFitVariableKindCount = 17;

// The name the front ends show for a kind ("thickness", "delta", ... "el sigma"); nullptr for a
// number that names no kind.
const char* FitVariableKindName(int kind);

// One fitted quantity. `kind` starts at -1 (no kind) until its creator sets it.
struct TFitVariable {
    double value = 0.0;
    double delta = 0.0; // initial simplex step
    double upper = 1e10;
    double lower = -1e10;
    int32_t kind = -1;
    int32_t index = -1;        // layer, gauss function, script parameter or element layer
    int32_t elementindex = -1; // element-layer system of kinds 14 to 16
    int32_t dataset1 = -1;     // data sets a delta or beta variable is tied to; -1 none
    int32_t dataset2 = -1;
    double stddev = 0.0;

    bool operator==(const TFitVariable&) const = default;
};
