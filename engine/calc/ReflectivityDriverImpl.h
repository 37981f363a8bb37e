#pragma once

#include "engine/calc/CalcStack.h"
#include "engine/calc/CalcTraits.h"
#include "engine/calc/Drivers.h"
#include "engine/model/DataSetInterpolation.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/Units.h"

#include <vector>

template <class T>
int ReflectivityPoint(CStateHandler* state, CVector<Schicht<T>>* layers, const T& k, int i,
                      CDataSet* set, SampleWork<T>* work)
{
    using std::abs;
    using N = NumberTraits<T>;
    set->R0[i] = 0.0;
    const double resolution = state->resolution;
    // One sample below the threshold; a NaN resolution takes all nine.
    const int samples = resolution < kSingleSampleResolution ? 1 : kResolutionSamples;
    const double qz = set->qz[i];
    const T zero = N::FromDouble(0.0);
    const T one = N::FromDouble(1.0);
    const T twok = N::FromDouble(2.0) * k;
    T sum = zero;
    T r1 = zero;
    T r2 = zero;
    for (int j = 0; j < samples; ++j) {
        // The single sample keeps offset 1.0: it lies at qz + resolution, not at qz.
        const T w = N::FromDouble(samples == 1 ? 1.0 : ResolutionWeights[j]);
        const T x = SampleSine<T>(qz, ResolutionOffsets[j] * resolution, twok);
        if (abs(x) >= one)
            return CalcAngleCriterion;
        const T theta = CalcTraits<T>::Angle(x);
        if (!(theta >= zero))
            continue; // negative or undefined angle: the sample adds nothing, no renormalisation
        bool computed = false;
        int result;
        try {
            result = EvaluateAngleSample(*state, *layers, k, theta, false, *work, r1, r2, computed);
        } catch (...) {
            return CalcException;
        }
        if (result != CalcSuccess)
            return result;
        if (computed) {
            sum += w * r1;
            set->R0[i] = N::ToDouble(sum);
        }
    }
    return CalcSuccess;
}

template <class T>
int ReflectivityPoint(CStateHandler* state, CVector<Schicht<T>>* layers, const T& k, int i,
                      CDataSet* set)
{
    SampleWork<T> work;
    return ReflectivityPoint(state, layers, k, i, set, &work);
}

template <class T>
int ReflectivityAtAngle(CStateHandler* state, double theta, CVector<Schicht<T>>* layers, const T& k,
                        int i, CDataSet* set, SampleWork<T>* work)
{
    using N = NumberTraits<T>;
    T r1 = N::FromDouble(0.0);
    T r2 = N::FromDouble(0.0);
    bool computed = false;
    int result;
    try {
        result = EvaluateAngleSample(*state, *layers, k, N::FromDouble(theta), false, *work, r1, r2,
                                     computed);
    } catch (...) {
        return CalcException;
    }
    if (result != CalcSuccess)
        return result;
    if (computed)
        set->Rp[i] = N::ToDouble(r1);
    return CalcSuccess;
}

template <class T>
int ReflectivityAtAngle(CStateHandler* state, double theta, CVector<Schicht<T>>* layers, const T& k,
                        int i, CDataSet* set)
{
    SampleWork<T> work;
    return ReflectivityAtAngle(state, theta, layers, k, i, set, &work);
}

// Fast resolution: one evaluation per point into Rp (pass 1), then R0 as the nine-sample
// convolution of Rp by linear interpolation (pass 2). Only the points themselves are tested
// against the angle criterion.
template <class T>
int ReflectivityFastMode(CDataSet* set, CStateHandler* state, CVector<Schicht<T>>* layers,
                         const T& k, SampleWork<T>* work)
{
    using std::abs;
    using N = NumberTraits<T>;
    const int n = set->qz.Count();
    const T zero = N::FromDouble(0.0);
    const T one = N::FromDouble(1.0);
    const T twok = N::FromDouble(2.0) * k;
    std::vector<double> grid(std::size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const T x = SampleSine<T>(set->qz[i], 0.0, twok);
        if (abs(x) >= one)
            return CalcAngleCriterion;
        const T theta = CalcTraits<T>::Angle(x);
        grid[std::size_t(i)] = set->qz[i];
        if (theta >= zero) {
            const int result =
                ReflectivityAtAngle(state, N::ToDouble(theta), layers, k, i, set, work);
            if (result != CalcSuccess)
                return result;
        }
    }
    const double resolution = state->resolution;
    for (int i = 0; i < n; ++i) {
        T sum = zero;
        for (int j = 0; j < kResolutionSamples; ++j) {
            double q = ResolutionOffsets[j] * resolution + set->qz[i];
            if (!(q >= 0.0))
                continue;
            q = N::ToDouble(N::FromDouble(q)); // the sample position in T (float rounds it)
            const DataSetPoint p = InterpolateDataSetAtQz(*set, q, unsigned(i), grid.data());
            sum += N::FromDouble(ResolutionWeights[j]) * N::FromDouble(p.Rp);
        }
        set->R0[i] = N::ToDouble(sum);
    }
    return CalcSuccess;
}

template <class T> int ReflectivityDriver(CDataSet* set, CStateHandler* state)
{
    // Constants that cannot be set would leave those of another energy in the layers.
    if (state->ocautomatic != 0 && !SetOpticalConstantsAtEnergy(*state))
        return CalcMissingTables;
    const int script = RunCalculationScript(state);
    if (script != CalcSuccess)
        return script;
    CVector<Schicht<T>> layers;
    const CVector<CGaussFunc> nogauss; // the plain reflectivity applies no magnetisation profile
    const int stack = BuildCalculationStack<T>(state, &layers, &nogauss, false);
    if (stack != CalcSuccess)
        return stack;
    const int n = set->qz.Count();
    if (set->R0.Count() != n)
        set->R0.SetSize(n, 1.0);
    if (set->Rp.Count() != n)
        set->Rp.SetSize(n, 1.0);
    if (!CurvesMatchQz(*set))
        return CalcException; // a curve that disagrees with qz would be read out of bounds
    if (!ValidWavelength(state->lambda))
        return CalcException;
    const T k = NumberTraits<T>::FromDouble(WaveNumber(&state->lambda));
    SampleWork<T> work;
    if (!state->fastresolution) {
        for (int i = 0; i < n; ++i) {
            const int result = ReflectivityPoint(state, &layers, k, i, set, &work);
            if (result != CalcSuccess)
                return result;
        }
    } else {
        const int result = ReflectivityFastMode(set, state, &layers, k, &work);
        if (result != CalcSuccess)
            return result;
    }
    PostProcessForState(set, *state);
    return CalcSuccess;
}
