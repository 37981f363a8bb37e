#pragma once

#include "engine/calc/CalcStack.h"
#include "engine/calc/Drivers.h"
#include "engine/calc/FastParratt.h"
#include "engine/calc/Script.h"
#include "engine/model/CalculationSettings.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/Units.h"

#include <cmath>
#include <optional>

// Whether the points of an energy scan go through the vectorised path (FastAngleScan) rather than
// ReflectivityPoint: the same choice as the reflectivity driver's, for the types that have it.
template <class T> bool UsesFastEnergyPoints(const CStateHandler& state)
{
    if constexpr (kFastParrattType<T>)
        return UseFastAngleScan<T>(state);
    else
        return false;
}

// The two energy scans differ only in what they size, which layers and magnetisation profile
// they compute on, whether `staticenergy` applies and which point routine runs.
enum class EnergyScanKind { Reflectivity, Dichroic };

template <class T> int EnergyScan(CDataSet* set, CStateHandler* state, EnergyScanKind kind)
{
    const bool dichroic = kind == EnergyScanKind::Dichroic;
    const int n = set->qz.Count();
    if (set->eng.Count() < n)
        return CalcException; // every point needs its own energy
    if (dichroic) {
        SizeDichroicCurves(set);
    } else if (set->R0.Count() != n) {
        set->R0.SetSize(n, 1.0);
    }
    // The plain scan applies no magnetisation profile; the dichroic scan applies the state's.
    const CVector<CGaussFunc> nogauss;
    const CVector<CGaussFunc>* gauss = dichroic ? &state->gaussfunctions : &nogauss;
    const bool coupling = dichroic && state->gausscoupling;
    const double startlambda = state->lambda;

    // One interpreter for the whole scan: Start runs once here and again at every point whose
    // constants could be set, so its changes to the state add up from point to point. A state
    // without script lines gets no interpreter, only the settings' round trip through one.
    const bool scripted = !ScriptBeforeCalculationIsEmpty(*state);
    std::optional<CScript> script;
    if (scripted) {
        script.emplace(state, 1);
        const int started = StartScript(*script);
        if (started != CalcSuccess)
            return started;
    } else {
        PassSettingsThroughEmptyScript(state);
    }

    CVector<Schicht<T>> layers;
    SampleWork<T> work;
    int computed = 0;
    int withoutTables = 0;
    for (int i = 0; i < n; ++i) {
        // An energy that is no number (a value a state file could not give) has no wavelength,
        // and a qz that is none no angle: the point gets no value, which no error function
        // compares, and the scan goes on as without it (its script does not run for it).
        if (std::isnan(set->eng[i]) || std::isnan(set->qz[i])) {
            SetPointWithoutValue(set, i, dichroic);
            continue;
        }
        state->lambda = EnergyToWavelength(set->eng[i]);
        if (!ValidWavelength(state->lambda))
            return CalcException;
        double k = WaveNumber(&state->lambda);
        if (!SetOpticalConstantsAtEnergy(*state)) {
            ++withoutTables;
            continue; // no constants at this energy: the point keeps its values
        }
        if (!scripted)
            PassSettingsThroughEmptyScript(state);
        else if (script->RunScriptStart() == CalcScriptExecution)
            return CalcScriptExecution;
        // What the script left must pass the check the entry point made before it.
        if (scripted && !CalculationSettingsProblem(*state, CalculationKind::EnergyScan).empty())
            return CalcException;
        // k stays that of the point's energy whatever the script wrote to energy, unless every
        // angle is to be taken at the wavelength the scan started from.
        if (!dichroic && state->mapparameters.staticenergy != 0) {
            state->lambda = startlambda;
            if (!ValidWavelength(startlambda))
                return CalcException;
            k = WaveNumber(&state->lambda);
        }
        const int stack = BuildCalculationStack<T>(state, &layers, gauss, coupling);
        if (stack != CalcSuccess)
            return stack;
        const T kt = NumberTraits<T>::FromDouble(k);
        int result;
        if (dichroic) {
            result = DichroicPoint(state, &layers, kt, i, set, &work);
        } else if (UsesFastEnergyPoints<T>(*state)) {
            // The fast path for one point alone: every lane computes its own sample, so the
            // point's value is the one it gets among the other points of its energy
            // (EnergyGroupScan), whatever stands beside it. Only float and double have it (the
            // condition is false for the other types, whose code must not name it).
            if constexpr (kFastParrattType<T>) {
                int stopped = i;
                result = FastAngleScan<T>(set, *state, layers, kt, false, work, i, i + 1, &stopped);
            } else {
                result = ReflectivityPoint(state, &layers, kt, i, set, &work);
            }
        } else {
            result = ReflectivityPoint(state, &layers, kt, i, set, &work);
        }
        if (result != CalcSuccess)
            return result;
        ++computed;
    }
    if (computed == 0 && withoutTables > 0)
        return CalcMissingTables; // no energy of the scan was covered by the tables
    PostProcessForState(set, *state);
    return CalcSuccess;
}

template <class T> int EScanDriver(CDataSet* set, CStateHandler* state)
{
    return EnergyScan<T>(set, state, EnergyScanKind::Reflectivity);
}

template <class T> int DicEScanDriver(CDataSet* set, CStateHandler* state)
{
    return EnergyScan<T>(set, state, EnergyScanKind::Dichroic);
}

// EnergyGroupScan before the points whose qz is NaN are given their values.
template <class T>
void ScanEnergyGroup(CDataSet* set, CStateHandler* state, EnergyGroupWork<T>* work, int* results)
{
    const int n = set->qz.Count();
    // The steps of a one-point scan before its point: each depends only on the state and the
    // energy, which all points of the group share.
    const double startlambda = state->lambda;
    const auto fail = [&](int result) {
        for (int i = 0; i < n; ++i)
            results[i] = result;
    };
    if (n == 0)
        return;
    // The group's energy is NaN: its points get no value, as in a scan of their own.
    if (std::isnan(set->eng[0])) {
        for (int i = 0; i < n; ++i) {
            SetPointWithoutValue(set, i, false);
            results[i] = CalcSuccess;
        }
        return;
    }
    PassSettingsThroughEmptyScript(state);
    state->lambda = EnergyToWavelength(set->eng[0]);
    if (!ValidWavelength(state->lambda))
        return fail(CalcException);
    double k = WaveNumber(&state->lambda);
    if (!SetOpticalConstantsAtEnergy(*state))
        return fail(CalcMissingTables); // the points keep their values
    PassSettingsThroughEmptyScript(state);
    if (state->mapparameters.staticenergy != 0) {
        state->lambda = startlambda;
        if (!ValidWavelength(startlambda))
            return fail(CalcException);
        k = WaveNumber(&state->lambda);
    }
    const CVector<CGaussFunc> nogauss;
    const int stack = BuildCalculationStack<T>(state, &work->layers, &nogauss, false);
    if (stack != CalcSuccess)
        return fail(stack);
    const T kt = NumberTraits<T>::FromDouble(k);
    for (int i = 0; i < n; ++i)
        results[i] = CalcSuccess;

    if (UsesFastEnergyPoints<T>(*state)) {
        if constexpr (kFastParrattType<T>) {
            // A point that fails ends the batch; the points after it start a new one, as each
            // is a scan of its own.
            for (int begin = 0; begin < n;) {
                int stopped = n;
                const int result = FastAngleScan<T>(set, *state, work->layers, kt, false,
                                                    work->work, begin, n, &stopped);
                if (result == CalcSuccess)
                    break;
                results[stopped] = result;
                begin = stopped + 1;
            }
        }
    } else {
        for (int i = 0; i < n; ++i)
            results[i] = ReflectivityPoint(state, &work->layers, kt, i, set, &work->work);
    }

    // The post-processing of each computed point as its one-point set has it: point by point,
    // and a moving average over one point leaves its value (the window's sum turns -0 into +0).
    const int multiplyqz4 = state->multiplyqz4;
    const int dividecos2theta = state->dividecos2theta;
    const bool averaged = state->averaging > 0;
    CDataSet& one = work->point;
    for (int i = 0; i < n; ++i) {
        if (results[i] != CalcSuccess)
            continue;
        if (one.qz.Count() != 1) {
            one.qz.SetSize(1, 0.0);
            one.R0.SetSize(1, 0.0);
            one.eng.SetSize(1, 0.0);
        }
        one.polarization = set->polarization;
        one.qz[0] = set->qz[i];
        one.R0[0] = set->R0[i];
        one.eng[0] = set->eng[i];
        PostProcessDataSet(&one, multiplyqz4, dividecos2theta, 0);
        set->R0[i] = averaged ? one.R0[0] + 0.0 : one.R0[0];
    }
}

template <class T>
void EnergyGroupScan(CDataSet* set, CStateHandler* state, EnergyGroupWork<T>* work, int* results)
{
    ScanEnergyGroup(set, state, work, results);
    // A point whose qz is NaN has no angle: the scan of that point alone gives it no value and
    // succeeds, whatever became of the group's other points.
    for (int i = 0; i < set->qz.Count(); ++i) {
        if (std::isnan(set->qz[i])) {
            SetPointWithoutValue(set, i, false);
            results[i] = CalcSuccess;
        }
    }
}
