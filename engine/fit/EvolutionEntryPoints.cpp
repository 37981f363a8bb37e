#include "engine/fit/Evolution.h"
#include "engine/fit/OmbrixApi.h"

namespace
{

// The engine's current evolution, none at load. A new evolution replaces and destroys the
// previous one. It is deliberately not destroyed at exit: a worker thread of the host may still
// be reading it then.
CEvolution* CurrentEvolution = nullptr;

} // namespace

OMBRIX_API int EvolutionNewDLL(CStateHandler* state)
{
    if (state == nullptr)
        return 1;
    try {
        CEvolution* fresh = new CEvolution(state);
        delete CurrentEvolution;
        CurrentEvolution = fresh;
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
        EvolutionGeneration(CurrentEvolution);
    } catch (...) {
        // Out of memory part way: the generation is incomplete, the evolution still valid.
    }
    return 1;
}

OMBRIX_API int EvolutionGetEvolutionDLL(CEvolution** evolution)
{
    if (evolution != nullptr)
        *evolution = CurrentEvolution;
    return 1;
}
