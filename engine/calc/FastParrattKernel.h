#pragma once

// The vectorised Parratt kernel for float and double: the recursion of Parratt.h evaluated on
// many angle samples at once, lanes across samples, one pass from the substrate upwards per
// block of samples. It is compiled once per instruction set (SSE2, which every x86-64 runs; AVX2
// with FMA; AVX-512F) and chosen at run time, so this header holds plain data and declarations
// only: no inline code that could be emitted with a wider instruction set than the caller's CPU
// supports.
//
// The formulas are those of the scalar recursion, with changes that keep results within a few
// units in the last place of it: complex quotients are formed as u conj(v) / |v|^2; the principal
// square root by the half-angle formulas; exp by SLEEF's vector function (1 ulp), sin and cos by
// its 3.5-ulp ones; and the Fresnel coefficient of an interface and the recursion's quotient
// above it are one quotient (numerator and denominator multiplied by the Fresnel denominator),
// so each chain divides once per layer instead of twice. The order of the work differs too: the
// wave vectors, roughness factors and phases of a tile of layers are formed before the recursion
// runs through it, so the vector library's calls do not interrupt the recursion. A lane whose
// radicand or denominators (the Fresnel denominator included) leave the range where these forms
// are exact, or whose intensity is not finite, is flagged for the scalar path, which also decides
// on NaN and infinity.

template <class R> struct FastParrattBatch {
    // The stack, one entry per layer (0 the substrate, the last the ambient), at least two layers.
    int layers = 0;
    const R* d = nullptr;
    const R* delta = nullptr;
    const R* beta = nullptr;
    const R* ddelta = nullptr;
    const R* dbeta = nullptr;
    const R* sigma = nullptr;
    // Per-layer terms formed once per stack, as the scalar path forms them: 2 d and
    // -2 sigma^2 always; without magnetism (magnetic 0) also (n - 1)(n + 1) and n^2, which then do
    // not depend on the angle (null otherwise: the kernel forms them per sample).
    const R* twoD = nullptr;
    const R* minusTwoSigma2 = nullptr;
    const R* n2m1re = nullptr;
    const R* n2m1im = nullptr;
    const R* n2re = nullptr;
    const R* n2im = nullptr;
    R k = R(0);        // wave number, 1/Angstrom
    R magnetic = R(0); // the magnetic factor m of the ray (0, +1 or -1)
    R pi2 = R(0);      // squared norms of the ray's pi and sigma amplitudes
    R sigma2 = R(0);
    // Samples: cos(theta) and sin^2(theta) of each glancing angle, as the scalar path forms them.
    int count = 0;
    const R* cosTheta = nullptr;
    const R* sinTheta2 = nullptr;
    // Results: the intensity of each sample, and 1 where the lane must be taken by the scalar
    // path (its intensity is then undefined).
    R* intensity = nullptr;
    unsigned char* scalar = nullptr;
};

void FastParrattSse2(const FastParrattBatch<double>& batch);
void FastParrattSse2(const FastParrattBatch<float>& batch);
void FastParrattAvx2(const FastParrattBatch<double>& batch);
void FastParrattAvx2(const FastParrattBatch<float>& batch);
void FastParrattAvx512(const FastParrattBatch<double>& batch);
void FastParrattAvx512(const FastParrattBatch<float>& batch);
