/*
 * Defines the non-template helpers of the calculation stack and instantiates its templates for
 * every number type. Two thread-local values decide whether a failed stack build may print its
 * reason. The scope guards set and restore them, and ClaimStackFailureReport reads them. The
 * drivers call the script, curve-sizing, NaN-point and post-processing helpers around the
 * per-point templates.
 */
#include "engine/calc/CalcStackImpl.h"

#include "engine/calc/Drivers.h"
#include "engine/calc/Script.h"

#include <cmath>
#include <limits>

namespace
{

// Cleared while a QuietStackFailures lives on this thread.
thread_local bool reportStackFailures = true;
// Set while a SharedStackFailureReport lives on this thread: whether one of its threads has named
// a stack failure.
thread_local std::atomic<bool>* sharedReport = nullptr;

} // namespace

// The current flag is saved and then cleared. The destructor restores it, so an inner guard ending
// leaves an outer one still quiet.
QuietStackFailures::QuietStackFailures() : previous(reportStackFailures)
{
    reportStackFailures = false;
}

QuietStackFailures::~QuietStackFailures()
{
    reportStackFailures = previous;
}

// The previous pointer is kept so that the destructor reinstates an outer report, or null, when
// this scope ends.
SharedStackFailureReport::SharedStackFailureReport(std::atomic<bool>& named)
    : previous(sharedReport)
{
    sharedReport = &named;
}

SharedStackFailureReport::~SharedStackFailureReport()
{
    sharedReport = previous;
}

bool ClaimStackFailureReport()
{
    if (!reportStackFailures)
        return false;
    // With no shared report, every non-quiet call may print. Otherwise exchange returns the old
    // value, so only the first caller on that flag sees false and claims it. The flag is never
    // cleared here, so later callers on every sharing thread get false.
    return sharedReport == nullptr || !sharedReport->exchange(true);
}

int StartScript(CScript& script)
{
    // Only these two error codes stop the sequence; any other SetupScript result goes on to
    // RunScriptStart.
    if (script.SetupScript() == CalcScriptCompilation)
        return CalcScriptCompilation;
    if (script.RunScriptStart() == CalcScriptExecution)
        return CalcScriptExecution;
    return CalcSuccess;
}

int RunCalculationScript(CStateHandler* state)
{
    if (ScriptBeforeCalculationIsEmpty(*state)) {
        // No lines, nothing to run: an interpreter would only hand the settings back.
        PassSettingsThroughEmptyScript(state);
        return CalcSuccess;
    }
    // The script object is local, so it lives only for this call.
    CScript script(state, 1);
    return StartScript(script);
}

void SizeDichroicCurves(CDataSet* set)
{
    const int n = set->qz.Count();
    // Each curve is resized only on a count mismatch. With 200 qz values, a 200-point Rp is left
    // untouched, while a 150-point one is set to 200 points of 1.0.
    if (set->R0.Count() != n)
        set->R0.SetSize(n, 1.0);
    if (set->Rp.Count() != n)
        set->Rp.SetSize(n, 1.0);
    if (set->Rm.Count() != n)
        set->Rm.SetSize(n, 1.0);
    if (set->A.Count() != n)
        set->A.SetSize(n, 0.0);
}

void SetPointWithoutValue(CDataSet* set, int i, bool dichroic)
{
    constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
    // The dichroic case leaves R0 untouched and the single-beam case leaves Rp and Rm untouched.
    if (dichroic) {
        set->Rp[i] = kNoValue;
        set->Rm[i] = kNoValue;
    } else {
        set->R0[i] = kNoValue;
    }
}

void PostProcessForState(CDataSet* set, const CStateHandler& state)
{
    // An averaging of -3 or 0 gives width 0; 5 gives width 5.
    const unsigned width = state.averaging > 0 ? unsigned(state.averaging) : 0u;
    PostProcessDataSet(set, state.multiplyqz4, state.dividecos2theta, width);
}

bool ValidWavelength(double lambda)
{
    // A lambda of 0, -1, NaN or infinity fails.
    return std::isfinite(lambda) && lambda > 0.0;
}

bool AlgorithmAvailable(int algorithm)
{
    (void)algorithm;
    return true;
}

#define OMBRIX_CALCSTACK_INSTANTIATE(T)                                                            \
    template int BuildCalculationStack<T>(CStateHandler*, CVector<Schicht<T>>*,                    \
                                          const CVector<CGaussFunc>*, bool);                       \
    template int EvaluateAngleSample<T>(const CStateHandler&, CVector<Schicht<T>>&, const T&,      \
                                        const T&, bool, SampleWork<T>&, T&, T&, bool&);            \
    template int ResolutionKernel<T>(const CStateHandler&, CVector<Schicht<T>>&, const T&, double, \
                                     bool, SampleWork<T>&, double*, double*);                      \
    template int EvaluateAtAngle<T>(const CStateHandler&, double, CVector<Schicht<T>>&, const T&,  \
                                    bool, SampleWork<T>&, double*, double*);                       \
    template int FastResolution<T>(CDataSet*, const CStateHandler&, CVector<Schicht<T>>&,          \
                                   const T&, bool, SampleWork<T>&);
// These definitions match the extern template declarations in the header, which keep other files
// from instantiating the templates themselves.
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_CALCSTACK_INSTANTIATE)
#undef OMBRIX_CALCSTACK_INSTANTIATE
