#include "engine/fit/MultiFit.h"
#include "engine/fit/OmbrixApi.h"

#include <limits>
#include <memory>

namespace
{

// The engine's current fit, none at load. A new fit replaces and destroys the previous one; the
// last is destroyed when the library is unloaded, so a host stops its fit worker before that.
std::unique_ptr<CMultiFit> CurrentFit;

} // namespace

OMBRIX_API int FitNewDLL(CStateHandler* state)
{
    if (state == nullptr)
        return 0;
    try {
        auto fresh = std::make_unique<CMultiFit>(state);
        fresh->ResetParameters();
        CurrentFit = std::move(fresh);
    } catch (...) {
        // Out of memory: the previous fit stays current.
    }
    return 0;
}

OMBRIX_API int FitIterateDLL()
{
    if (CurrentFit == nullptr)
        return 0;
    try {
        switch (CurrentFit->fitstate.fitalgorithm) {
        case FitSimplex:
            CurrentFit->SimplexIteration();
            break;
        case FitLevenbergMarquardt:
            CurrentFit->LevenbergMarquardtIteration();
            break;
        case FitAnnealingSimplex:
            CurrentFit->AnnealingSimplexIteration();
            break;
        default:
            break; // FitEvolution has entry points of its own
        }
    } catch (...) {
        // Out of memory part way through a step: the fit keeps its last evaluated point.
    }
    return 0;
}

OMBRIX_API int FitGetFitStateDLL(CStateHandler** state)
{
    if (state != nullptr)
        *state = CurrentFit != nullptr ? &CurrentFit->fitstate : nullptr;
    return 0;
}

OMBRIX_API int FitGetFitDataDLL(CDataSet** data)
{
    if (data != nullptr)
        *data = CurrentFit != nullptr ? &CurrentFit->fitdata : nullptr;
    return 0;
}

OMBRIX_API int FitGetFitDLL(CMultiFit** fit)
{
    if (fit != nullptr)
        *fit = CurrentFit.get();
    return 0;
}

OMBRIX_API double FitGetLastErrorDLL()
{
    return CurrentFit != nullptr ? CurrentFit->lasterror : std::numeric_limits<double>::quiet_NaN();
}
