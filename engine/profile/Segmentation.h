#pragma once

#include "engine/model/Schicht.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/NumberTraits.h"

#include <string>

// How the slicing of a stack ended: sliced, or refused because the walk would need more slices
// than the cap, or because it cannot advance (a step below the resolution of the heights).
enum class SlicingResult { Sliced, TooManySlices, WalkCannotAdvance };

// Why a refused slicing gave no slices, as one line without its end: the cap `maxSlices` for too
// many slices. Empty for SlicingResult::Sliced.
std::string SlicingFailureText(SlicingResult result, int maxSlices);

// Adaptive segmentation: replaces the rough interfaces of a stack by thin homogeneous slices that
// follow the profile model `model` (0 product, 1 occupancy, other values step sum), each slice as
// thin as the profile's steepest optical constant asks: a step s spans a change of about
// 1e-5 / `gradientscale` of delta, beta, ddelta or dbeta, clamped to
// [`minlayerthickness`, `maxlayerthickness`] (the minimum wins when the two cross). Lengths in
// Angstrom.
//
// `layers`: the state's order (0 substrate, last ambient) with cumulated heights z. The ambient
// entry is set to z = 1e100 (+infinity in float) and sigma = 1e-10 and stays so. The walk runs
// from -30 (or -3 sigma_0 when sigma_0 > 10) to z_(N-2) + 30 (or + 3 sigma_(N-2) when
// sigma_(N-2) > 10). `slices` is emptied and receives the slices bottom up: z the slice's top
// boundary, d 0, sigma 0, `layer_db` "0", the tensor flag set when a layer below the ambient has
// one (never on the first and last slice).
//
// Where the step rule gives no positive step (minimum, maximum or gradient scale at 0 or below,
// as in a new state) the step is kStepFloor. Fewer than two layers: no slices. Refuses, with
// `slices` empty, when the walk would need more than ProfileTraits<T>::MaxSlices() slices
// (TooManySlices) or cannot advance (WalkCannotAdvance); else Sliced.
template <class T>
SlicingResult SegmentLayers(CVector<Schicht<T>>& layers, int model, const T& minlayerthickness,
                            const T& maxlayerthickness, const T& gradientscale,
                            CVector<Schicht<T>>& slices);

// Step used where the step rule gives none above 0, Angstrom: well below any roughness worth
// resolving, and it keeps a 100 Angstrom stack at about 1000 slices.
constexpr double kStepFloor = 0.1;

#define OMBRIX_SEGMENTATION_EXTERN(T)                                                              \
    extern template SlicingResult SegmentLayers<T>(CVector<Schicht<T>>&, int, const T&, const T&,  \
                                                   const T&, CVector<Schicht<T>>&);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_SEGMENTATION_EXTERN)
#undef OMBRIX_SEGMENTATION_EXTERN
