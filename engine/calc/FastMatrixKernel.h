#pragma once

#include "engine/model/StateFieldValues.h"

// The vectorised kernel of the full-matrix and the Zak formalisms for float and double: the
// shared stack loop of engine/matrix/MatrixStack.h evaluated on many angle samples at once, lanes
// across samples. Compiled once per instruction set like the Parratt kernel (see
// FastParrattKernel.h), so this header holds plain data and declarations only.
//
// The arithmetic mirrors the scalar formalisms operation for operation (products, sums, Smith's
// reciprocal); the square root takes the half-angle formulas and exp, sin and cos come from SLEEF
// (1 ulp). Films whose tensor takes the general modes get them in the lanes too, in the scalar
// layer modes' operations (the quartic, its start values, Newton steps, sort and fields; the
// start values of lanes the vector forms do not cover come from the scalar solver, lane by lane).
// Other tensor entries (the tetragonal class, and general tensors of the half-spaces) get their
// boundary matrix, propagation and kz from the scalar layer modes, lane by lane, through
// `modes`; so do the lanes of a general entry near a degenerate pair of modes. A lane whose
// radicand leaves the exact range of the half-angle root, or whose intensity is not finite, is
// flagged for the scalar path.

enum class FastMatrixEntry : unsigned char {
    Isotropic = 0, // closed-form isotropic modes of n (full matrix)
    Scalar = 1,    // modes from the scalar layer modes (full matrix)
    General = 2,   // a film's general-class tensor: the quartic's modes in the lanes
};

// Per General entry, the tensor's elements its wave matrix needs, as complex (re, im) pairs.
enum FastGeneralConstant : int {
    kGenE00m1, // e00 - 1
    kGenE22m1, // e22 - 1
    kGenE01,
    kGenE02,
    kGenE10,
    kGenE11,
    kGenE12,
    kGenE20,
    kGenE21,
    kGenE22, // the quartic's leading coefficient
    kGenCount
};
constexpr int kFastGeneralStride = 2 * kGenCount;

template <class R> struct FastMatrixBatch {
    int algorithm = AlgorithmFullMatrix; // or AlgorithmZak
    // The stack, one entry per layer (0 the substrate, the last the ambient), at least two.
    int layers = 0;
    const R* d = nullptr;     // thickness, Angstrom
    const R* sigma = nullptr; // roughness of the interface towards the ambient
    // Per entry, as the scalar entries form them: n, 1/n (Smith's reciprocal), the radicand's
    // constant part (n - 1)(n + 1) (n - 1 from -delta + i beta) and, for Zak, the constants of the
    // magneto-optic terms: (n k d / 2) Q, n Q i/2, i Q.
    const R* nRe = nullptr;
    const R* nIm = nullptr;
    const R* invnRe = nullptr;
    const R* invnIm = nullptr;
    const R* radRe = nullptr;
    const R* radIm = nullptr;
    const R* qRe = nullptr; // Zak: Q
    const R* qIm = nullptr;
    const R* wRe = nullptr; // Zak: (n (k d / 2)) Q
    const R* wIm = nullptr;
    const R* hnqRe = nullptr; // Zak: (i/2) (n Q)
    const R* hnqIm = nullptr;
    const R* iqRe = nullptr; // Zak: i Q
    const R* iqIm = nullptr;
    const FastMatrixEntry* kind = nullptr; // full matrix
    const R* general = nullptr;            // kFastGeneralStride per entry (General entries)
    R k = R(0);                            // wave number, 1/Angstrom
    R mx = R(0), my = R(0), mz = R(0);     // Zak: unit magnetisation
    bool transmission = false;
    // The sigma and pi amplitudes of beam 1 and beam 2.
    R s1Re = R(0), s1Im = R(0), p1Re = R(0), p1Im = R(0);
    R s2Re = R(0), s2Im = R(0), p2Re = R(0), p2Im = R(0);
    // Samples: the index each lane passes to `modes`, and cos(theta) and sin^2(theta) of the
    // glancing angle raised to the mode floor (as ModeAngle forms them).
    int count = 0;
    const R* cosTheta = nullptr;
    const R* sinTheta2 = nullptr;
    // Scalar modes of entry `layer` at sample `sample`: F row by row (16 complex values as
    // re, im pairs), the diagonal of P (4 complex values) and kz (4 complex values).
    void (*modes)(const void* context, int layer, int sample, R* F, R* P, R* kz) = nullptr;
    // The start of a General entry's modes at sample `sample` by the scalar solver, for the lanes
    // the vector forms leave to it: the monic coefficients b, c, d, e (4 complex values) and the
    // start values (4 complex values) of QuarticStartValues.
    void (*generalStart)(const void* context, int layer, int sample, R* monic, R* roots) = nullptr;
    const void* context = nullptr;
    // Results: the intensity of beam 1 and of beam 2 of each sample, and 1 where the lane must be
    // taken by the scalar path (its intensities are then undefined).
    R* intensity1 = nullptr;
    R* intensity2 = nullptr;
    unsigned char* scalar = nullptr;
};

// The principal cube roots of `count` complex values (re, im) as the scalar quartic solver takes
// them (RealPower(z, 1/3) through the library's logarithm, arc tangent, exponential, sine and
// cosine). Defined in a translation unit of the baseline instruction set, so that the kernels
// share no inline code built for theirs with the scalar solver.
void FastQuarticCubeRoots(const double* re, const double* im, int count, double* rootRe,
                          double* rootIm);
void FastQuarticCubeRoots(const float* re, const float* im, int count, float* rootRe,
                          float* rootIm);

void FastMatrixSse2(const FastMatrixBatch<double>& batch);
void FastMatrixSse2(const FastMatrixBatch<float>& batch);
void FastMatrixAvx2(const FastMatrixBatch<double>& batch);
void FastMatrixAvx2(const FastMatrixBatch<float>& batch);
void FastMatrixAvx512(const FastMatrixBatch<double>& batch);
void FastMatrixAvx512(const FastMatrixBatch<float>& batch);
