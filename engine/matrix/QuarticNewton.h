#pragma once

// The stopping rules of Newton's polishing of the quartic's roots, shared by SolveQuartic and by
// the vectorised full-matrix kernel, which repeats its steps lane by lane and must stop where it
// stops. A header without includes, so that the kernel's translation units (one per instruction
// set) can take it.

// A root whose derivative p' has a squared modulus below this (|p'| below 1e-13: a root of a
// double pair) is left as it is.
inline constexpr double kQuarticFlatDerivative2 = 1e-26;

// At most this many steps per root.
inline constexpr int kQuarticNewtonSteps = 64;
