#pragma once

#include "engine/calc/CalcStack.h"
#include "engine/calc/CalcTraits.h"
#include "engine/calc/Drivers.h"
#include "engine/model/DataSetInterpolation.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/Units.h"

#include <vector>

template <class T>
int DichroicPoint(CStateHandler* state, CVector<Schicht<T>>* layers, const T& k, int i,
                  CDataSet* set, SampleWork<T>* work)
{
    using N = NumberTraits<T>;
    const double resolution = state->resolution;
    const int samples = resolution < kSingleSampleResolution ? 1 : kResolutionSamples;
    const double qz = set->qz[i];
    const T zero = N::FromDouble(0.0);
    const T one = N::FromDouble(1.0);
    const T twok = N::FromDouble(2.0) * k;
    T sump = zero;
    T summ = zero;
    T r1 = zero;
    T r2 = zero;
    for (int j = 0; j < samples; ++j) {
        const T w = N::FromDouble(samples == 1 ? 1.0 : ResolutionWeights[j]);
        // No absolute value: x = 1 is the angle of 90 degrees, x below -1 an undefined angle.
        const T x = SampleSine<T>(qz, ResolutionOffsets[j] * resolution, twok);
        if (x > one)
            return CalcAngleCriterion;
        const T theta = CalcTraits<T>::Angle(x);
        if (!(theta >= zero))
            continue;
        bool computed = false;
        int result;
        try {
            result = EvaluateAngleSample(*state, *layers, k, theta, true, *work, r1, r2, computed);
        } catch (...) {
            return CalcException;
        }
        if (result != CalcSuccess)
            return result;
        if (computed) {
            sump += w * r1;
            summ += w * r2;
            set->Rp[i] = N::ToDouble(sump);
            set->Rm[i] = N::ToDouble(summ);
        }
    }
    return CalcSuccess;
}

template <class T>
int DichroicPoint(CStateHandler* state, CVector<Schicht<T>>* layers, const T& k, int i,
                  CDataSet* set)
{
    SampleWork<T> work;
    return DichroicPoint(state, layers, k, i, set, &work);
}

template <class T>
int DichroicAtAngle(CStateHandler* state, double angle, CVector<Schicht<T>>* layers, const T& k,
                    int i, CDataSet* set, SampleWork<T>* work)
{
    using N = NumberTraits<T>;
    T r1 = N::FromDouble(0.0);
    T r2 = N::FromDouble(0.0);
    bool computed = false;
    int result;
    try {
        result = EvaluateAngleSample(*state, *layers, k, N::FromDouble(angle), true, *work, r1, r2,
                                     computed);
    } catch (...) {
        return CalcException;
    }
    if (result != CalcSuccess)
        return result;
    if (computed) {
        set->Rp[i] = N::ToDouble(r1);
        set->Rm[i] = N::ToDouble(r2);
    }
    return CalcSuccess;
}

template <class T>
int DichroicAtAngle(CStateHandler* state, double angle, CVector<Schicht<T>>* layers, const T& k,
                    int i, CDataSet* set)
{
    SampleWork<T> work;
    return DichroicAtAngle(state, angle, layers, k, i, set, &work);
}

// Sizes R0, Rp, Rm (1.0) and A (0.0) to the qz count, each only when its count differs.
inline void SizeDichroicCurves(CDataSet* set)
{
    const int n = set->qz.Count();
    if (set->R0.Count() != n)
        set->R0.SetSize(n, 1.0);
    if (set->Rp.Count() != n)
        set->Rp.SetSize(n, 1.0);
    if (set->Rm.Count() != n)
        set->Rm.SetSize(n, 1.0);
    if (set->A.Count() != n)
        set->A.SetSize(n, 0.0);
}

// Fast resolution for both rays: Rp and Rm once per point (pass 1), then the nine-sample
// convolution interpolated in an unconvolved copy (pass 2).
template <class T>
int DichroicFastMode(CDataSet* set, CStateHandler* state, CVector<Schicht<T>>* layers, const T& k,
                     SampleWork<T>* work)
{
    using N = NumberTraits<T>;
    const int n = set->qz.Count();
    const T zero = N::FromDouble(0.0);
    const T one = N::FromDouble(1.0);
    const T twok = N::FromDouble(2.0) * k;
    std::vector<double> grid(std::size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const T x = SampleSine<T>(set->qz[i], 0.0, twok);
        if (x >= one)
            return CalcAngleCriterion;
        grid[std::size_t(i)] = set->qz[i];
        const T theta = CalcTraits<T>::Angle(x);
        if (!(theta >= zero))
            continue;
        const int result = DichroicAtAngle(state, N::ToDouble(theta), layers, k, i, set, work);
        if (result != CalcSuccess)
            return result;
    }
    CDataSet unconvolved;
    unconvolved.qz = set->qz;
    unconvolved.Rp = set->Rp;
    unconvolved.Rm = set->Rm;
    const double resolution = state->resolution;
    for (int i = 0; i < n; ++i) {
        T sump = zero;
        T summ = zero;
        for (int j = 0; j < kResolutionSamples; ++j) {
            double q = set->qz[i] + ResolutionOffsets[j] * resolution;
            if (!(q >= 0.0))
                continue;
            q = N::ToDouble(N::FromDouble(q));
            const DataSetPoint p = InterpolateDataSetAtQz(unconvolved, q, unsigned(i), grid.data());
            const T w = N::FromDouble(ResolutionWeights[j]);
            sump += w * N::FromDouble(p.Rp);
            summ += w * N::FromDouble(p.Rm);
        }
        set->Rp[i] = N::ToDouble(sump);
        set->Rm[i] = N::ToDouble(summ);
    }
    return CalcSuccess;
}

template <class T> int AsymmetryDriver(CDataSet* set, CStateHandler* state)
{
    // As in the reflectivity driver: hand-entered constants stay unless `ocautomatic` asks for
    // the tables, and constants that cannot be set end the calculation.
    if (state->ocautomatic != 0 && !SetOpticalConstantsAtEnergy(*state))
        return CalcMissingTables;
    const int script = RunCalculationScript(state);
    if (script != CalcSuccess)
        return script;
    SizeDichroicCurves(set);
    if (!CurvesMatchQz(*set))
        return CalcException; // a curve that disagrees with qz would be read out of bounds
    CVector<Schicht<T>> layers;
    const int stack = BuildCalculationStack<T>(state, &layers, &state->gaussfunctions,
                                               state->gausscoupling);
    if (stack != CalcSuccess)
        return stack;
    if (!ValidWavelength(state->lambda))
        return CalcException;
    const T k = NumberTraits<T>::FromDouble(WaveNumber(&state->lambda));
    SampleWork<T> work;
    const int n = set->qz.Count();
    if (!state->fastresolution) {
        for (int i = 0; i < n; ++i) {
            const int result = DichroicPoint(state, &layers, k, i, set, &work);
            if (result != CalcSuccess)
                return result;
        }
    } else {
        const int result = DichroicFastMode(set, state, &layers, k, &work);
        if (result != CalcSuccess)
            return result;
    }
    PostProcessForState(set, *state);
    return CalcSuccess;
}
