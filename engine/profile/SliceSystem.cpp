/*
 * Compiles BuildSliceSystem, CumulateLayerDepths and LayerThicknessesFromDepths once for every
 * number type, matching the header's extern declarations so that other translation units only link
 * against them.
 */
#include "engine/profile/SliceSystemImpl.h"

#define OMBRIX_SLICESYSTEM_INSTANTIATE(T)                                                          \
    template SlicingResult BuildSliceSystem<T>(CVector<Schicht<T>>*, const CVector<CGaussFunc>*,   \
                                               int, int, int, const T&, const T&, const T&, bool); \
    template void CumulateLayerDepths<T>(CVector<Schicht<T>>*);                                    \
    template void LayerThicknessesFromDepths<T>(CVector<Schicht<T>>*);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_SLICESYSTEM_INSTANTIATE)
#undef OMBRIX_SLICESYSTEM_INSTANTIATE
