#pragma once

#include "engine/numbers/ErrorFunction.h"
#include "engine/numbers/Units.h"
#include "engine/profile/ElementProfile.h"
#include "engine/profile/ProfileTraits.h"

template <class R> R ElementDensityAt(const ElementLayerSystem& system, const R& z)
{
    const CVector<ElementLayer<double>>& layers = system.layers;
    const int n = layers.Count();
    const R c = 0.7071067811865475;
    const R one = 1.0;
    const R quarter = 0.25;
    auto erf = [](const R& a) { return R(TabulatedErf(double(a))); };
    // A sharp interface of width 0 is taken 1e-6 wide; the outer ends are 1e-5 wide.
    auto width = [](double sigma) { return R(sigma == 0.0 ? 1e-6 : sigma); };
    R weights = 0.0;
    R sum = 0.0;
    for (int i = 0; i < n; ++i) {
        R lower = -1e10;
        R lowerWidth = 1e-5;
        if (i >= 1) {
            lower = layers[i - 1].z;
            lowerWidth = width(layers[i - 1].el_sigma);
        }
        R upper = layers[i].z;
        R upperWidth = width(layers[i].el_sigma);
        if (i == n - 1 && n >= 2) {
            upper = 1e10;
            upperWidth = 1e-5;
        }
        const R w = (one - erf((z - upper) / upperWidth * c)) *
                    (erf((z - lower) / lowerWidth * c) + one) * quarter;
        weights += w;
        sum += w * R(layers[i].el_density);
    }
    return weights == R(0.0) ? R(0.0) : sum / weights;
}

template <class T>
std::optional<T> ElementStackThickness(const CVector<ElementLayerSystem>& systems)
{
    using N = NumberTraits<T>;
    // System 0 counts whatever its number of element layers (fewer than three give 0); another
    // system counts only with a film between its two half-spaces.
    T highest = N::FromDouble(0.0);
    bool isNumber = true;
    for (int k = 0; k < systems.Count(); ++k) {
        const CVector<ElementLayer<double>>& layers = systems[k].layers;
        if (k > 0 && layers.Count() < 3)
            continue;
        T film = N::FromDouble(0.0);
        for (int i = 1; i <= layers.Count() - 2; ++i)
            film = film + N::FromDouble(layers[i].el_d);
        if (!(film == film))
            isNumber = false;
        else if (k == 0 || film > highest)
            highest = film;
    }
    if (!isNumber)
        return std::nullopt;
    return highest;
}

template <class T> bool BuildElementProfile(CStateHandler* state, CVector<Schicht<T>>* slices)
{
    using N = NumberTraits<T>;
    using Traits = ProfileTraits<T>;
    if (state->mode != 1)
        return true;
    CVector<ElementLayerSystem>& systems = state->elementsystems;

    // The grid reaches 29 Angstrom above the highest system's film: a system cut off below its
    // top would have the rest of its film taken as the ambient medium.
    const std::optional<T> total = ElementStackThickness<T>(systems);
    CumulateElementLayerDepths(&systems);

    const T thirty = N::FromDouble(30.0);
    const double size = total ? N::ToDouble((*total + thirty) + thirty) : 0.0;
    // A total from a file can be huge or not a number; a total at or below -60 Angstrom (negative
    // thicknesses) leaves no slice rather than a negative count.
    if (!total || !(size < double(Traits::MaxSlices()) + 1.0)) {
        slices->Clear();
        return false;
    }
    const int count = size > 0.0 ? int(size) : 0;
    slices->SetSize(count, Schicht<T>());

    const double energy = WavelengthToEnergy(&state->lambda);
    const T one = N::FromDouble(1.0);
    T x = -thirty;
    for (int j = 0; j < count; ++j) {
        Schicht<T>& slice = (*slices)[j];
        slice.z = x;
        const typename Traits::DensityReal height = Traits::DensityHeight(x);
        for (const ElementLayerSystem& system : systems) {
            const auto rho = ElementDensityAt(system, height);
            Traits::AddElementTerm(slice.delta, rho, system.el_f1, energy);
            Traits::AddElementTerm(slice.beta, rho, system.el_f2, energy);
        }
        x = x + one;
    }
    for (int j = 1; j < count; ++j)
        (*slices)[j].d = (*slices)[j].z - (*slices)[j - 1].z;
    return true;
}
