#pragma once

// The nine samples of the resolution kernel: sample j of a point at qz lies at
// qz + ResolutionOffsets[j] * resolution and weighs ResolutionWeights[j]. The weights sample a
// Gaussian of standard deviation resolution / 2 and sum to 0.999999; sums over them are never
// renormalised, also where samples below qz = 0 drop out.
inline constexpr int kResolutionSamples = 9;
inline constexpr double ResolutionOffsets[kResolutionSamples] = {1.0,  -1.0, 0.75,  -0.75, 0.5,
                                                                 -0.5, 0.25, -0.25, 0.0};
inline constexpr double ResolutionWeights[kResolutionSamples] = {
    0.027607, 0.027607, 0.066462, 0.066462, 0.123722, 0.123722, 0.179959, 0.179959, 0.204499};

// Below this `resolution` (1/Angstrom) the exact kernel takes one sample, at qz + 1.0 * resolution
// with weight 1.
inline constexpr double kSingleSampleResolution = 1e-10;
