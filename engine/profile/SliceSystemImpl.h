/*
 * Builds the layer vector a calculation runs on. BuildSliceSystem cumulates thicknesses into
 * heights, has SegmentLayers cut the stack into slices, and turns the slice heights back into
 * thicknesses. For magnetisation mode 2 it then adds the gaussian profile, weighted by occupancies
 * read from the input stack, and only after that do the slices replace the input.
 */
#pragma once

#include "engine/profile/SegmentationImpl.h"
#include "engine/profile/SliceSystem.h"

#include <utility>

// Runs in place bottom up, so each z_i adds to the already cumulated z_(i-1): z_0 = 0 with d = 20
// and 5 above gives z = 20 and 25.
template <class T> void CumulateLayerDepths(CVector<Schicht<T>>* layers)
{
    CVector<Schicht<T>>& l = *layers;
    for (int i = 1; i < l.Count(); ++i)
        l[i].z = l[i - 1].z + l[i].d;
}

template <class T> void LayerThicknessesFromDepths(CVector<Schicht<T>>* layers)
{
    CVector<Schicht<T>>& l = *layers;
    for (int i = 1; i < l.Count(); ++i)
        l[i].d = l[i].z - l[i - 1].z;
}

namespace profile_detail
{

// Adds the magnetisation profile to slices 1 .. M-1. `input` is the stack the slices were cut
// from, as the segmentation left it (ambient above everything), for the occupancy weights.
template <class T>
void AddMagnetisationProfile(const CVector<Schicht<T>>& input, const CVector<CGaussFunc>& gauss,
                             bool gausscoupling, CVector<Schicht<T>>& slices)
{
    using N = NumberTraits<T>;
    const int n = input.Count();
    ProfileStack<T> st(input);
    const T half = N::FromDouble(0.5);
    for (int i = 1; i < slices.Count(); ++i) {
        Schicht<T>& slice = slices[i];
        // Slice i spans from the top of slice i-1 to its own top; tops 10 and 10.5 give y = 10.25.
        const T y = (slice.z + slices[i - 1].z) * half;
        const double yd = N::ToDouble(y);
        for (const CGaussFunc& g : gauss) {
            if (g.delta == 0.0 && g.beta == 0.0)
                continue;
            const int b = g.bindtolayer;
            // b = N is "none"; values below -1 or above N (a binding left over after layers were
            // removed) name no layer either.
            if (b < -1 || b >= n)
                continue;
            // b counts from the ambient: b = 0 weights by the ambient's occupancy, b = n-1 by the
            // substrate's.
            const T k = b == -1 ? st.one : Occupancy(st, n - 1 - b, y);
            const T md = N::FromDouble(g.DeltaAt(yd));
            const T mb = N::FromDouble(g.BetaAt(yd));
            if (gausscoupling) {
                slice.ddelta = slice.ddelta + k * md;
                slice.dbeta = slice.dbeta + k * mb;
            } else {
                // The increment uses the slice value already raised by earlier functions, so in
                // product mode the functions compound and their order matters.
                slice.ddelta = slice.ddelta + (k * slice.ddelta) * md;
                slice.dbeta = slice.dbeta + (k * slice.dbeta) * mb;
            }
        }
    }
}

} // namespace profile_detail

template <class T>
SlicingResult BuildSliceSystem(CVector<Schicht<T>>* layers, const CVector<CGaussFunc>* gauss,
                               int layersegmentationmode, int magnetizationmode,
                               int segmentationmodel, const T& minlayerthickness,
                               const T& maxlayerthickness, const T& gradientscale,
                               bool gausscoupling)
{
    if (layersegmentationmode == 0)
        return SlicingResult::Sliced;
    // Runs even for a single layer, so z changes although no slices are made.
    CumulateLayerDepths(layers);
    if (layers->Count() < 2)
        return SlicingResult::Sliced; // a single medium has no interface to slice
    CVector<Schicht<T>> slices;
    const SlicingResult result = SegmentLayers(*layers, segmentationmodel, minlayerthickness,
                                               maxlayerthickness, gradientscale, slices);
    if (result != SlicingResult::Sliced) {
        layers->Clear();
        return result;
    }
    LayerThicknessesFromDepths(&slices);
    // The occupancies come from the input as SegmentLayers left it, with the ambient raised above
    // every interface.
    if (magnetizationmode == 2 && slices.Count() > 1 && gauss != nullptr)
        profile_detail::AddMagnetisationProfile(*layers, *gauss, gausscoupling, slices);
    *layers = std::move(slices);
    return SlicingResult::Sliced;
}
