#pragma once

#include "engine/model/GaussFunc.h"
#include "engine/model/Schicht.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/NumberTraits.h"

#include <vector>

// What every driver shares between its layer stack and its intensities: the layer step (copy of
// the state's layers or the element profile, then the slicing) and the evaluation of one angle
// sample by the state's `algorithm`. These two are the only places where a driver chooses a
// service, so further layer models and formalisms slot in here.

// Work arrays of the Parratt recursion, kept for a whole calculation: the kernels resize them
// only when the stack's layer count changes, so the hardware types allocate nothing per sample.
template <class T> struct SampleWork {
    std::vector<ComplexOf<T>> kz;
    std::vector<ComplexOf<T>> rp;
    std::vector<ComplexOf<T>> rs;
};

// The script step of a calculation: a CScript in mode 1 on its own Lua state, SetupScript, then
// RunScriptStart. CalcSuccess, CalcScriptCompilation (3) when the script did not load or
// CalcScriptExecution (4) when Start raised an error.
int RunCalculationScript(CStateHandler* state);

// PostProcessDataSet with the state's `multiplyqz4`, `dividecos2theta` and `averaging` (a
// negative width counts as 0).
void PostProcessForState(CDataSet* set, const CStateHandler& state);

// True when `lambda` (Angstrom) gives a usable wave number: finite and above 0.
bool ValidWavelength(double lambda);

// Whether this build computes with the algorithm: 0 Parratt; 1 and 2 (the matrix formalisms) are
// not available yet. Values other than 0, 1 and 2 are "available" and compute nothing.
bool AlgorithmAvailable(int algorithm);

// Replaces `layers` by the stack the algorithms work on. In element mode (`mode` 1) that is the
// element profile, for every driver: no calculation silently falls back to the material layers;
// otherwise the state's layers are copied into T with their depths
// z_i = z_(i-1) + d_i and sliced with `gauss` and `gausscoupling`. Returns CalcSuccess, or
// CalcException when a needed service is not available (element profile, slicing, matrix
// formalism) or the stack has fewer than two layers (no substrate and ambient).
template <class T>
int BuildCalculationStack(CStateHandler* state, CVector<Schicht<T>>* layers,
                          const CVector<CGaussFunc>* gauss, bool gausscoupling);

// One angle sample (theta in radians) with the state's algorithm: r1 for ray 1 (magnetic factor
// +1) and, when bothrays is set, r2 for ray 2 (factor -1). `computed` is false when the
// algorithm computes nothing. Returns CalcSuccess, or CalcException for an unavailable algorithm
// or a non-finite intensity. Exceptions pass to the caller.
template <class T>
int EvaluateAngleSample(const CStateHandler& state, CVector<Schicht<T>>& layers, const T& k,
                        const T& theta, bool bothrays, SampleWork<T>& work, T& r1, T& r2,
                        bool& computed);

#define OMBRIX_CALCSTACK_EXTERN(T)                                                                 \
    extern template int BuildCalculationStack<T>(CStateHandler*, CVector<Schicht<T>>*,             \
                                                 const CVector<CGaussFunc>*, bool);                \
    extern template int EvaluateAngleSample<T>(const CStateHandler&, CVector<Schicht<T>>&,         \
                                               const T&, const T&, bool, SampleWork<T>&, T&, T&,   \
                                               bool&);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_CALCSTACK_EXTERN)
#undef OMBRIX_CALCSTACK_EXTERN
