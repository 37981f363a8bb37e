/*
 * Turns a refused segmentation into its error line and compiles SegmentLayers once for each number
 * type that the header declares extern. Callers use the header's extern declarations and link
 * against these instantiations.
 */
#include "engine/profile/SegmentationImpl.h"

std::string SlicingFailureText(SlicingResult result, int maxSlices)
{
    // Only the two refusals produce text; Sliced and any other value give an empty string.
    switch (result) {
    case SlicingResult::TooManySlices:
        // maxSlices is printed as the caller passes it, so it should be the cap that was actually
        // applied.
        return "Error: the layer segmentation would need more than " + std::to_string(maxSlices) +
               " slices; raise minlayerthickness or maxlayerthickness, or lower gradientscale";
    case SlicingResult::WalkCannotAdvance:
        return "Error: the layer segmentation cannot advance: its slices would be too thin to "
               "change the heights they start from; lower the roughnesses or thicknesses that "
               "reach so far";
    default:
        return {};
    }
}

#define OMBRIX_SEGMENTATION_INSTANTIATE(T)                                                         \
    template SlicingResult SegmentLayers<T>(CVector<Schicht<T>>&, int, const T&, const T&,         \
                                            const T&, CVector<Schicht<T>>&);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_SEGMENTATION_INSTANTIATE)
#undef OMBRIX_SEGMENTATION_INSTANTIATE
