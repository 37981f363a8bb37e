#include "engine/calc/CalcResult.h"
#include "engine/calc/Drivers.h"
#include "engine/calc/Script.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/CalculationSettings.h"
#include "engine/numbers/Precision.h"

namespace
{

// Runs one driver in the number type of the state's `precision` after checking the arguments
// (the data-set contract and the settings, before the script or the constants touch the
// caller's state); nothing thrown inside gets past this frame, since the callers may be C code
// or other threads.
template <class Run>
int GuardedCalculation(CDataSet* data, CStateHandler* state, CalculationKind kind,
                       unsigned sizedByDriver, unsigned required, Run run) noexcept
{
    if (data == nullptr || state == nullptr)
        return CalcException;
    try {
        if (!CurvesFitCalculation(*data, sizedByDriver, required))
            return CalcException;
        if (!CalculationSettingsProblem(*state, kind).empty())
            return CalcException;
        return DispatchPrecision(state->precision, run);
    } catch (...) {
        return CalcException;
    }
}

} // namespace

OMBRIX_API int CalcReflectivityDLL(CDataSet* data, CStateHandler* state)
{
    return GuardedCalculation(
        data, state, CalculationKind::AngleScan, CurveR0 | CurveRp, 0u,
        [&](auto tag) { return ReflectivityDriver<typename decltype(tag)::Type>(data, state); });
}

OMBRIX_API int CalcAsymmetryDLL(CDataSet* data, CStateHandler* state)
{
    return GuardedCalculation(
        data, state, CalculationKind::AngleScan, CurveR0 | CurveRp | CurveRm | CurveA, 0u,
        [&](auto tag) { return AsymmetryDriver<typename decltype(tag)::Type>(data, state); });
}

OMBRIX_API int CalcEScanDLL(CDataSet* data, CStateHandler* state)
{
    // Every point carries its own energy, so `eng` is read at every qz point.
    return GuardedCalculation(
        data, state, CalculationKind::EnergyScan, CurveR0, CurveEng,
        [&](auto tag) { return EScanDriver<typename decltype(tag)::Type>(data, state); });
}

OMBRIX_API int CalcDicEScanDLL(CDataSet* data, CStateHandler* state)
{
    // The post-processing forms A from Rp and Rm and sizes it itself.
    const unsigned sized = CurveR0 | CurveRp | CurveRm | CurveA;
    return GuardedCalculation(
        data, state, CalculationKind::EnergyScan, sized, CurveEng,
        [&](auto tag) { return DicEScanDriver<typename decltype(tag)::Type>(data, state); });
}

OMBRIX_API int StartScriptDLL(CStateHandler* state)
{
    if (state == nullptr)
        return CalcException;
    try {
        // Mode 1: the script before calculation. A script that fails to compile or to run is not
        // reported; the state keeps what the script did before it failed.
        CScript script(state, 1);
        if (script.SetupScript() == CalcSuccess)
            script.RunScriptStart();
    } catch (...) {
        return CalcException;
    }
    return CalcSuccess;
}
