#pragma once

#include "engine/calc/CalcStack.h"
#include "engine/model/DataSet.h"
#include "engine/model/Schicht.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"

#include <type_traits>
#include <vector>

// The vectorised Parratt path of float and double: the reflectivity and asymmetry drivers hand it
// all angle samples of a curve at once. Long double and the 200-bit type stay on the scalar path.

// The instruction sets the kernel is built for; Baseline (SSE2) runs on every x86-64.
enum class FastParrattIsa { Baseline, Avx2, Avx512 };

// The widest instruction set this processor and system support, determined once.
FastParrattIsa DetectedFastParrattIsa();
// Every instruction set of FastParrattIsa this processor supports, narrowest first.
std::vector<FastParrattIsa> SupportedFastParrattIsas();

template <class T>
inline constexpr bool kFastParrattType = std::is_same_v<T, float> || std::is_same_v<T, double>;

// True when the fast path computes the state's samples: a hardware type and Parratt's algorithm,
// the full matrix or Zak (the vectorised matrix kernel of FastMatrix.h).
template <class T> bool UseFastAngleScan(const CStateHandler& state)
{
    return kFastParrattType<T> && state.algorithm >= AlgorithmParratt &&
           state.algorithm <= AlgorithmZak;
}

// The stack of a calculation, one array per layer quantity.
template <class R> struct FastParrattStack {
    std::vector<R> d, delta, beta, ddelta, dbeta, sigma;
    void Assign(const CVector<Schicht<R>>& layers);
};

// Intensities of one ray at the samples given by cos(theta) and sin^2(theta) (as the scalar path
// forms them from theta): `magnetic` +1 for ray 1 and -1 for ray 2 when the state is magnetic,
// else 0; pi2 and sigma2 the squared norms of the ray's amplitudes. scalar[i] is 1 where the
// sample must be computed by the scalar path (see FastParrattKernel.h); intensity[i] is then
// undefined. The output vectors are resized to the sample count.
template <class R>
void FastParrattIntensities(const FastParrattStack<R>& stack, R k, R magnetic, R pi2, R sigma2,
                            const std::vector<R>& cosTheta, const std::vector<R>& sinTheta2,
                            std::vector<R>* intensity, std::vector<unsigned char>* scalar,
                            FastParrattIsa isa);

// The qz loop of the reflectivity driver (R0, one beam) or of the asymmetry driver (Rp and Rm,
// both beams) without the fast resolution mode, with every result, partial result and code the
// per-point loop over ReflectivityPoint / DichroicPoint gives: the samples are planned point by
// point up to the first one beyond the angle criterion, computed in one batch per beam (Parratt)
// or in one batch for both beams (the matrix formalisms), and summed in the scalar kernel's
// order; a sample the kernel flags is computed by EvaluateAngleSample.
template <class T>
int FastAngleScan(CDataSet* set, const CStateHandler& state, CVector<Schicht<T>>& layers,
                  const T& k, bool dichroic, SampleWork<T>& work);

// The same over the points begin .. end - 1 of the set only; when it returns anything but
// CalcSuccess, *stopped is the point it stopped at (the points before it are complete).
template <class T>
int FastAngleScan(CDataSet* set, const CStateHandler& state, CVector<Schicht<T>>& layers,
                  const T& k, bool dichroic, SampleWork<T>& work, int begin, int end, int* stopped);

extern template struct FastParrattStack<float>;
extern template struct FastParrattStack<double>;
extern template int FastAngleScan<float>(CDataSet*, const CStateHandler&, CVector<Schicht<float>>&,
                                         const float&, bool, SampleWork<float>&);
extern template int FastAngleScan<double>(CDataSet*, const CStateHandler&,
                                          CVector<Schicht<double>>&, const double&, bool,
                                          SampleWork<double>&);
extern template int FastAngleScan<float>(CDataSet*, const CStateHandler&, CVector<Schicht<float>>&,
                                         const float&, bool, SampleWork<float>&, int, int, int*);
extern template int FastAngleScan<double>(CDataSet*, const CStateHandler&,
                                          CVector<Schicht<double>>&, const double&, bool,
                                          SampleWork<double>&, int, int, int*);
