#pragma once

#include "engine/calc/CalcStack.h"
#include "engine/calc/Drivers.h"
#include "engine/calc/FastParratt.h"
#include "engine/calc/Script.h"
#include "engine/model/CalculationSettings.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/Units.h"

#include <cmath>

template <class T>
int ReflectivityPoint(CStateHandler* state, CVector<Schicht<T>>* layers, const T& k, int i,
                      CDataSet* set, SampleWork<T>* work)
{
    set->R0[i] = 0.0;
    return ResolutionKernel(*state, *layers, k, set->qz[i], false, *work, &set->R0[i], nullptr);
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
    return EvaluateAtAngle(*state, theta, *layers, k, false, *work, &set->Rp[i], nullptr);
}

template <class T>
int ReflectivityAtAngle(CStateHandler* state, double theta, CVector<Schicht<T>>* layers, const T& k,
                        int i, CDataSet* set)
{
    SampleWork<T> work;
    return ReflectivityAtAngle(state, theta, layers, k, i, set, &work);
}

// The road of a calculation over the qz points of a set at the state's wavelength, shared by the
// reflectivity driver (R0 of ray 1, no magnetisation profile) and the asymmetry driver (Rp of
// ray 1 and Rm of ray 2, with the state's gauss functions).
template <class T> int AngleScanDriver(CDataSet* set, CStateHandler* state, bool dichroic)
{
    // Hand-entered constants stay unless `ocautomatic` asks for the tables, and constants that
    // cannot be set would leave those of another energy in the layers.
    if (state->ocautomatic != 0 && !SetOpticalConstantsAtEnergy(*state))
        return CalcMissingTables;
    const int script = RunCalculationScript(state);
    if (script != CalcSuccess)
        return script;
    // The entry point checked the settings before the script, which may have changed them
    // (resolution = 0/0): a curve from such settings would look computed.
    if (!ScriptBeforeCalculationIsEmpty(*state) &&
        !CalculationSettingsProblem(*state, CalculationKind::AngleScan).empty())
        return CalcException;
    // The asymmetry driver sizes its curves before the layer step, the reflectivity driver after.
    if (dichroic)
        SizeDichroicCurves(set);
    CVector<Schicht<T>> layers;
    const CVector<CGaussFunc> nogauss;
    const int stack = dichroic ? BuildCalculationStack<T>(state, &layers, &state->gaussfunctions,
                                                          state->gausscoupling)
                               : BuildCalculationStack<T>(state, &layers, &nogauss, false);
    if (stack != CalcSuccess)
        return stack;
    const int n = set->qz.Count();
    if (!dichroic) {
        if (set->R0.Count() != n)
            set->R0.SetSize(n, 1.0);
        if (set->Rp.Count() != n)
            set->Rp.SetSize(n, 1.0);
    }
    if (!CurvesMatchQz(*set))
        return CalcException; // a curve that disagrees with qz would be read out of bounds
    if (!ValidWavelength(state->lambda))
        return CalcException;
    const T k = NumberTraits<T>::FromDouble(WaveNumber(&state->lambda));
    SampleWork<T> work;
    // A point whose qz is NaN (a value a state file could not give) has no angle: its samples add
    // nothing, which would read as a reflectivity of 0 (or leave the dichroic curves as they
    // were). It gets no value instead, and the post-processing passes over it.
    const auto finish = [&] {
        for (int i = 0; i < n; ++i) {
            if (!std::isnan(set->qz[i]))
                continue;
            SetPointWithoutValue(set, i, dichroic);
            // The fast mode's unconvolved curve has no value there either.
            if (!dichroic && state->fastresolution)
                set->Rp[i] = set->R0[i];
        }
        PostProcessForState(set, *state);
        return CalcSuccess;
    };
    if (!state->fastresolution) {
        if constexpr (kFastParrattType<T>) {
            // Float and double take all samples of the curve in one vectorised batch.
            if (UseFastAngleScan<T>(*state)) {
                const int result = FastAngleScan<T>(set, *state, layers, k, dichroic, work);
                if (result != CalcSuccess)
                    return result;
                return finish();
            }
        }
        for (int i = 0; i < n; ++i) {
            const int result = dichroic ? DichroicPoint(state, &layers, k, i, set, &work)
                                        : ReflectivityPoint(state, &layers, k, i, set, &work);
            if (result != CalcSuccess)
                return result;
        }
    } else {
        const int result = FastResolution(set, *state, layers, k, dichroic, work);
        if (result != CalcSuccess)
            return result;
    }
    return finish();
}

template <class T> int ReflectivityDriver(CDataSet* set, CStateHandler* state)
{
    return AngleScanDriver<T>(set, state, false);
}
