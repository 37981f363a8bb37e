#include "engine/profile/SegmentationImpl.h"

#define OMBRIX_SEGMENTATION_INSTANTIATE(T)                                                         \
    template bool SegmentLayers<T>(CVector<Schicht<T>>&, int, const T&, const T&, const T&,        \
                                   CVector<Schicht<T>>&);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_SEGMENTATION_INSTANTIATE)
#undef OMBRIX_SEGMENTATION_INSTANTIATE
