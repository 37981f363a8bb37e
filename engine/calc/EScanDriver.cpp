/*
 * Compiles the energy scans of EScanDriverImpl.h once per number type, giving the definitions that
 * the extern template declarations of Drivers.h leave to this file.
 */
#include "engine/calc/EScanDriverImpl.h"

// The extern declarations keep other files from instantiating these, so each one here must match
// its declaration there, or callers find no definition at link time.
#define OMBRIX_ESCAN_INSTANTIATE(T)                                                                \
    template int EScanDriver<T>(CDataSet*, CStateHandler*);                                        \
    template int DicEScanDriver<T>(CDataSet*, CStateHandler*);                                     \
    template void EnergyGroupScan<T>(CDataSet*, CStateHandler*, EnergyGroupWork<T>*, int*);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_ESCAN_INSTANTIATE)
#undef OMBRIX_ESCAN_INSTANTIATE
