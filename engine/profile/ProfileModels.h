#pragma once

#include "engine/model/Schicht.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/NumberTraits.h"

// Interface profile models: the optical constants of a rough stack at one height x. Layers in
// the state's order (0 the substrate, last the ambient); layer i's `z` is the height of its upper
// interface (Angstrom, growing towards the ambient) and its `sigma` that interface's gaussian
// roughness. Interface i lies between layers i and i+1; a roughness of exactly 0 counts as 1e-10.
//
// Blended are delta, beta, ddelta, dbeta and the real and imaginary parts of the tensor's 3x3
// block. A model writes z := x, `layer_db` := "0", sigma := 0 and the blended values into
// `result`, and leaves its other fields (d, tensor flag, row and column 3, n, density, material)
// as they were; it resets what it writes first, so a reused record gives the values of a fresh
// one. erf comes from the shared table, through double.

// segmentationmodel 0: normalised mean whose layer weights are products of one smoothed step per
// interface ((1 + erf) / 2 above the interface, (1 - erf) / 2 below). No layers: all values 0.
template <class T>
void ProfileModelProduct(const CVector<Schicht<T>>& layers, Schicht<T>& result, const T& x);

// segmentationmodel 1 ("global"): normalised mean weighted by LayerOccupancy. No layers, or a
// weight sum of 0: all values 0.
template <class T>
void ProfileModelOccupancy(const CVector<Schicht<T>>& layers, Schicht<T>& result, const T& x);

// Any other segmentationmodel ("local", 2 the default): the ambient's values plus one erf step
// per interface between the values on its two sides, without normalisation. No layers: all 0.
template <class T>
void ProfileModelStepSum(const CVector<Schicht<T>>& layers, Schicht<T>& result, const T& x);

// The share of layer j at height z, between 0 and 1, when every interface is displaced by a
// gaussian of its roughness; the substrate's lower and the ambient's upper side are sharp
// interfaces at -1e10 and +1e10. 0 for a j outside 0 .. N-1 (it names no layer).
template <class T> T LayerOccupancy(const CVector<Schicht<T>>& layers, int j, const T& z);

#define OMBRIX_PROFILEMODELS_EXTERN(T)                                                             \
    extern template void ProfileModelProduct<T>(const CVector<Schicht<T>>&, Schicht<T>&,           \
                                                const T&);                                         \
    extern template void ProfileModelOccupancy<T>(const CVector<Schicht<T>>&, Schicht<T>&,         \
                                                  const T&);                                       \
    extern template void ProfileModelStepSum<T>(const CVector<Schicht<T>>&, Schicht<T>&,           \
                                                const T&);                                         \
    extern template T LayerOccupancy<T>(const CVector<Schicht<T>>&, int, const T&);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_PROFILEMODELS_EXTERN)
#undef OMBRIX_PROFILEMODELS_EXTERN
