#pragma once

#include "engine/calc/CalcStack.h"
#include "engine/calc/Drivers.h"
#include "engine/calc/Script.h"
#include "engine/model/CalculationSettings.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/Units.h"

#include <optional>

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
    for (int i = 0; i < n; ++i) {
        state->lambda = EnergyToWavelength(set->eng[i]);
        if (!ValidWavelength(state->lambda))
            return CalcException;
        double k = WaveNumber(&state->lambda);
        if (!SetOpticalConstantsAtEnergy(*state))
            continue; // no constants at this energy: the point keeps its values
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
        const int result = dichroic ? DichroicPoint(state, &layers, kt, i, set, &work)
                                    : ReflectivityPoint(state, &layers, kt, i, set, &work);
        if (result != CalcSuccess)
            return result;
        ++computed;
    }
    if (n > 0 && computed == 0)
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
