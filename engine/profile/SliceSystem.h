#pragma once

#include "engine/model/GaussFunc.h"
#include "engine/model/Schicht.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/NumberTraits.h"
#include "engine/profile/Segmentation.h"

// Prepares the layer vector of one calculation. `layers`: the state's order (0 substrate, last
// ambient), z the height of each layer's upper interface (Angstrom).
//
// `layersegmentationmode` 0: returns at once, the vector untouched. Otherwise the heights are
// cumulated (z_i = z_(i-1) + d_i) and the vector is replaced by the slice system of
// SegmentLayers (`segmentationmodel`, the three thickness settings), each slice with its
// thickness d_i = z_i - z_(i-1) (slice 0 keeps d = 0) and sigma 0. With `magnetizationmode` 2 and
// more than one slice, the magnetisation profile of `gauss` is then added to ddelta and dbeta of
// every slice but the first, at the slice centre Y: a function whose amplitudes are both 0 is
// passed over; its weight K is 1 for `bindtolayer` -1 and the occupancy of layer N-1-b for b in
// 0 .. N-1 (b counts from the ambient); b = N and any b outside -1 .. N name no layer and pass the
// function over. `gausscoupling` true adds K M(Y) (sum), false adds K M(Y) times the slice's own
// value (product, so a slice whose ddelta is 0 stays 0).
//
// Fewer than two input layers: only the cumulation. Returns SegmentLayers' refusal when the
// segmentation would need more slices than the cap or cannot advance (see SegmentLayers);
// `layers` is then empty. Returns SlicingResult::Sliced otherwise.
template <class T>
SlicingResult BuildSliceSystem(CVector<Schicht<T>>* layers, const CVector<CGaussFunc>* gauss,
                               int layersegmentationmode, int magnetizationmode,
                               int segmentationmodel, const T& minlayerthickness,
                               const T& maxlayerthickness, const T& gradientscale,
                               bool gausscoupling);

// z_i := z_(i-1) + d_i for i = 1 .. N-1, in this order; z_0 unchanged.
template <class T> void CumulateLayerDepths(CVector<Schicht<T>>* layers);

// d_i := z_i - z_(i-1) for i = 1 .. N-1; d_0 unchanged.
template <class T> void LayerThicknessesFromDepths(CVector<Schicht<T>>* layers);

#define OMBRIX_SLICESYSTEM_EXTERN(T)                                                               \
    extern template SlicingResult BuildSliceSystem<T>(CVector<Schicht<T>>*,                        \
                                                      const CVector<CGaussFunc>*, int, int, int,   \
                                                      const T&, const T&, const T&, bool);         \
    extern template void CumulateLayerDepths<T>(CVector<Schicht<T>>*);                             \
    extern template void LayerThicknessesFromDepths<T>(CVector<Schicht<T>>*);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_SLICESYSTEM_EXTERN)
#undef OMBRIX_SLICESYSTEM_EXTERN
