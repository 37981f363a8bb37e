#pragma once

#include "engine/model/DataSet.h"
#include "engine/model/GaussFunc.h"
#include "engine/model/Schicht.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/NumberTraits.h"

#include <atomic>
#include <vector>

class CScript;

// What every driver shares between its layer stack and its intensities: the layer step (copy of
// the state's layers or the element profile, then the slicing), the evaluation of one angle
// sample by the state's `algorithm`, and the resolution kernel (exact and fast) built on it, for
// one beam or for both dichroic beams. The layer step and the sample evaluation are the only
// places where a driver chooses a service, so further layer models and formalisms slot in here.

// Work arrays of the Parratt recursion, kept for a whole calculation: the kernels resize them
// only when the stack's layer count changes, so the hardware types allocate nothing per sample.
template <class T> struct SampleWork {
    std::vector<ComplexOf<T>> kz;
    std::vector<ComplexOf<T>> rp;
    std::vector<ComplexOf<T>> rs;
};

// SetupScript, then RunScriptStart, on a script the caller keeps (an energy scan keeps one Lua
// state for the whole scan). CalcSuccess, CalcScriptCompilation (3) or CalcScriptExecution (4).
int StartScript(CScript& script);

// The script step of a calculation: a CScript in mode 1 on its own Lua state, SetupScript, then
// RunScriptStart. CalcSuccess, CalcScriptCompilation (3) when the script did not load or
// CalcScriptExecution (4) when Start raised an error.
int RunCalculationScript(CStateHandler* state);

// Sizes R0, Rp, Rm (1.0) and A (0.0) to the qz count, each only when its count differs: a curve
// of the right count keeps the values of the points a calculation does not write.
void SizeDichroicCurves(CDataSet* set);

// The values of point i that has no place among the points (its qz, or an energy scan's energy,
// is NaN: a value a state file could not give): NaN in the curves the calculation writes, R0 or,
// with `dichroic`, Rp and Rm (from which the post-processing forms A). So no output shows such a
// point as calculated, no error function compares it and the moving average passes over it.
void SetPointWithoutValue(CDataSet* set, int i, bool dichroic);

// PostProcessDataSet with the state's `multiplyqz4`, `dividecos2theta` and `averaging` (a
// negative width counts as 0).
void PostProcessForState(CDataSet* set, const CStateHandler& state);

// True when `lambda` (Angstrom) gives a usable wave number: finite and above 0.
bool ValidWavelength(double lambda);

// Whether this build computes with the algorithm: 0 Parratt, 1 the full matrix formalism and 2
// the Zak formalism all are; other values are "available" too and compute nothing. The one place
// that decides it: the layer step refuses an unavailable algorithm before any point, and the
// sample evaluation refuses it again for callers that go there directly.
bool AlgorithmAvailable(int algorithm);

// While one lives, BuildCalculationStack on its thread does not say on standard error why it could
// not build a stack: for calculations run again only to explain a failure, whose first run has
// said so already. Scopes nest.
class QuietStackFailures
{
public:
    QuietStackFailures();
    ~QuietStackFailures();
    QuietStackFailures(const QuietStackFailures&) = delete;
    QuietStackFailures& operator=(const QuietStackFailures&) = delete;

private:
    bool previous;
};

// While one lives on a thread, a stack that cannot be built on that thread is named only if no
// other thread sharing `named` has named one: the points of one parallel energy scan each build
// their own stack, and the first that fails says why for all of them. Scopes nest.
class SharedStackFailureReport
{
public:
    explicit SharedStackFailureReport(std::atomic<bool>& named);
    ~SharedStackFailureReport();
    SharedStackFailureReport(const SharedStackFailureReport&) = delete;
    SharedStackFailureReport& operator=(const SharedStackFailureReport&) = delete;

private:
    std::atomic<bool>* previous;
};

// Whether BuildCalculationStack names a stack that it could not build: false while a
// QuietStackFailures lives on this thread, and false once another thread of the same
// SharedStackFailureReport has named one (the first call that returns true claims the report).
bool ClaimStackFailureReport();

// Replaces `layers` by the stack the algorithms work on. In element mode (`mode` 1) that is the
// element profile, for every driver: no calculation silently falls back to the material layers;
// otherwise the state's layers are copied into T with their depths z_i = z_(i-1) + d_i and
// sliced (BuildSliceSystem) with `gauss` and `gausscoupling`. Returns CalcSuccess, or
// CalcException when a needed service is not available (matrix formalism), the stack has fewer
// than two layers (no substrate and ambient), or the slicing or the element profile would exceed
// its slice cap or the slicing cannot advance (the reason that applies reported on standard
// error, one line).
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

// One point through the resolution kernel at qz: nine samples at qz + ResolutionOffsets[j] *
// `resolution` weighted by ResolutionWeights[j], or one sample at qz + 1.0 * `resolution` with
// weight 1 when `resolution` lies below kSingleSampleResolution. The running sum of ray 1 (and,
// with `dichroic`, of ray 2) is stored into *out1 (*out2) after every sample that added
// something, so a failing sample leaves the sum of the samples before it. A sample with a
// negative or undefined angle adds nothing and the weights are not renormalised. The
// single-beam kernel refuses |q / 2k| >= 1 with CalcAngleCriterion; the dichroic kernel accepts
// q / 2k = 1 (90 degrees) and refuses only values above 1. CalcException when a sample failed.
template <class T>
int ResolutionKernel(const CStateHandler& state, CVector<Schicht<T>>& layers, const T& k, double qz,
                     bool dichroic, SampleWork<T>& work, double* out1, double* out2);

// One evaluation at the glancing angle theta (radians) without resolution: ray 1 into *out1 and,
// with `dichroic`, ray 2 into *out2; an algorithm that computes nothing writes nothing.
// CalcSuccess or CalcException.
template <class T>
int EvaluateAtAngle(const CStateHandler& state, double theta, CVector<Schicht<T>>& layers,
                    const T& k, bool dichroic, SampleWork<T>& work, double* out1, double* out2);

// The fast resolution mode. Pass 1 evaluates every point once at its own qz into Rp (and Rm with
// `dichroic`); a point with a negative or undefined angle keeps its values. Only the points are
// tested against the angle criterion: |x| >= 1 for the single beam, x >= 1 for the dichroic
// beams. Pass 2 convolves the unconvolved curves with all nine samples (also below
// kSingleSampleResolution), skipping samples at q < 0, by linear interpolation in a copy of the
// first-pass curves: into R0 for the single beam, into Rp and Rm for the dichroic beams.
template <class T>
int FastResolution(CDataSet* set, const CStateHandler& state, CVector<Schicht<T>>& layers,
                   const T& k, bool dichroic, SampleWork<T>& work);

#define OMBRIX_CALCSTACK_EXTERN(T)                                                                 \
    extern template int BuildCalculationStack<T>(CStateHandler*, CVector<Schicht<T>>*,             \
                                                 const CVector<CGaussFunc>*, bool);                \
    extern template int EvaluateAngleSample<T>(const CStateHandler&, CVector<Schicht<T>>&,         \
                                               const T&, const T&, bool, SampleWork<T>&, T&, T&,   \
                                               bool&);                                             \
    extern template int ResolutionKernel<T>(const CStateHandler&, CVector<Schicht<T>>&, const T&,  \
                                            double, bool, SampleWork<T>&, double*, double*);       \
    extern template int EvaluateAtAngle<T>(const CStateHandler&, double, CVector<Schicht<T>>&,     \
                                           const T&, bool, SampleWork<T>&, double*, double*);      \
    extern template int FastResolution<T>(CDataSet*, const CStateHandler&, CVector<Schicht<T>>&,   \
                                          const T&, bool, SampleWork<T>&);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_CALCSTACK_EXTERN)
#undef OMBRIX_CALCSTACK_EXTERN
