/*
 * Emits the three profile models and LayerOccupancy once for each of the four number types,
 * matching the header's extern declarations so other units link against these instances.
 */
#include "engine/profile/ProfileModelsImpl.h"

#define OMBRIX_PROFILEMODELS_INSTANTIATE(T)                                                        \
    template void ProfileModelProduct<T>(const CVector<Schicht<T>>&, Schicht<T>&, const T&);       \
    template void ProfileModelOccupancy<T>(const CVector<Schicht<T>>&, Schicht<T>&, const T&);     \
    template void ProfileModelStepSum<T>(const CVector<Schicht<T>>&, Schicht<T>&, const T&);       \
    template T LayerOccupancy<T>(const CVector<Schicht<T>>&, int, const T&);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_PROFILEMODELS_INSTANTIATE)
#undef OMBRIX_PROFILEMODELS_INSTANTIATE
