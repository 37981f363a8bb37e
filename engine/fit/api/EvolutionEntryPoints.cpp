#include "engine/fit/Evolution.h"
#include "engine/fit/api/OmbrixApi.h"

#include <memory>

namespace
{

// The engine's current evolution, none at load. A new evolution replaces and destroys the
// previous one; the last is destroyed when the library is unloaded, so a host stops its
// evolution worker before that.
std::unique_ptr<CEvolution> CurrentEvolution;

} // namespace

OMBRIX_API int EvolutionNewDLL(CStateHandler* state)
{
    if (state == nullptr)
        return 1;
    try {
        CurrentEvolution = std::make_unique<CEvolution>(state);
    } catch (...) {
        // Out of memory: the previous evolution stays current.
    }
    return 1;
}

OMBRIX_API int EvolutionIterateDLL()
{
    if (CurrentEvolution == nullptr)
        return 1;
    try {
        EvolutionGeneration(CurrentEvolution.get());
    } catch (...) {
        // Out of memory part way: the generation is incomplete, the evolution still valid.
    }
    return 1;
}

OMBRIX_API int EvolutionGetEvolutionDLL(CEvolution** evolution)
{
    if (evolution != nullptr)
        *evolution = CurrentEvolution.get();
    return 1;
}
