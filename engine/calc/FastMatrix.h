#pragma once

#include "engine/calc/FastMatrixKernel.h"
#include "engine/calc/FastParratt.h"
#include "engine/matrix/LayerModes.h"
#include "engine/model/Schicht.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"

#include <vector>

// The vectorised path of the full-matrix (algorithm 1) and Zak (algorithm 2) formalisms for float
// and double: FastAngleScan hands it all angle samples of a curve at once. Long double and the
// 200-bit type stay on the scalar path.

// The per-entry constants of one stack as the scalar formalism forms them (see FastMatrixBatch),
// and what the scalar layer modes of a tensor entry need.
template <class R> struct FastMatrixStack {
    int algorithm = AlgorithmFullMatrix;
    std::vector<R> d, sigma, nRe, nIm, invnRe, invnIm, radRe, radIm;
    std::vector<R> qRe, qIm, wRe, wIm, hnqRe, hnqIm, iqRe, iqIm;
    std::vector<FastMatrixEntry> kind;
    std::vector<TensorClass> tensorClass; // of the entries with their own tensor (full matrix)
    std::vector<R> general; // the quartic's constants of General entries (FastGeneralConstant)
    R k = R(0);
    R epsilon = R(0);
    R mx = R(0), my = R(0), mz = R(0);
    bool transmission = false;
    R s1Re = R(0), s1Im = R(0), p1Re = R(0), p1Im = R(0);
    R s2Re = R(0), s2Im = R(0), p2Re = R(0), p2Im = R(0);
    const CVector<Schicht<R>>* layers = nullptr; // read only, not owned

    void Assign(const CStateHandler& state, const CVector<Schicht<R>>& stack, const R& wavenumber);

private:
    void AssignGeneral(std::size_t j, const ComplexMatrix4<R>& tensor);
};

// Intensities of beam 1 and beam 2 at the samples of glancing angle theta (radians), with
// cosTheta and sinTheta2 those of ModeAngle(theta). scalar[i] is 1 where the sample must be
// computed by the scalar path; its intensities are then undefined. The output vectors are resized
// to the sample count. With `scalarGeneralModes`, it receives the number of (entry, sample) pairs
// of general-class films whose modes came from the scalar layer modes instead of the lanes, and
// with `scalarStartValues` the number of those whose quartic's start values came from the scalar
// solver.
template <class R>
void FastMatrixIntensities(const FastMatrixStack<R>& stack, const std::vector<R>& theta,
                           const std::vector<R>& cosTheta, const std::vector<R>& sinTheta2,
                           std::vector<R>* intensity1, std::vector<R>* intensity2,
                           std::vector<unsigned char>* scalar, FastParrattIsa isa,
                           long* scalarGeneralModes = nullptr, long* scalarStartValues = nullptr);

extern template struct FastMatrixStack<float>;
extern template struct FastMatrixStack<double>;
extern template void FastMatrixIntensities<float>(const FastMatrixStack<float>&,
                                                  const std::vector<float>&,
                                                  const std::vector<float>&,
                                                  const std::vector<float>&, std::vector<float>*,
                                                  std::vector<float>*, std::vector<unsigned char>*,
                                                  FastParrattIsa, long*, long*);
extern template void
FastMatrixIntensities<double>(const FastMatrixStack<double>&, const std::vector<double>&,
                              const std::vector<double>&, const std::vector<double>&,
                              std::vector<double>*, std::vector<double>*,
                              std::vector<unsigned char>*, FastParrattIsa, long*, long*);
