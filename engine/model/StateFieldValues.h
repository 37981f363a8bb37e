#pragma once

#include <cstdint>

// The named values of CStateHandler's enumerated int fields. The fields stay plain 32-bit ints
// (states are read from files and handed between deliverables as they are), so a field may hold
// a value with no name here; each reader says what such a value does. A header of its own, free
// of project includes, so that the vector kernels, compiled once per instruction set, can name the
// values without pulling in inline code of the state's types.

// `algorithm`: how one angle sample is computed.
enum ReflectivityAlgorithm : int32_t {
    AlgorithmParratt = 0,
    AlgorithmFullMatrix = 1,
    AlgorithmZak = 2,
};

// `fitasymmetry`: what a fit compares.
enum FitType : int32_t {
    FitReflectivity = 0,
    FitAsymmetry = 1,
    FitDichroicReflectivity = 2,
    FitEnergyScan = 3,
    FitDichroicEnergyScan = 4,
};

// `fiterrorfunction`: the error function of reflectivity fits (FitReflectivity only), named after
// the error functions it selects.
enum FitErrorFunction : int32_t {
    ErrorLogChiSquare = 0,
    ErrorLogChiSquareNormed = 1,
    ErrorLogChiSquareWithMultiplicator = 2,
};

// `fitalgorithm`: what one fit step does.
enum FitAlgorithm : int32_t {
    FitSimplex = 0,
    FitLevenbergMarquardt = 1,
    FitAnnealingSimplex = 2,
    FitEvolution = 3,
};
