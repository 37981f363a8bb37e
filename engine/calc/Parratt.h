#pragma once

#include "engine/model/Polarization.h"
#include "engine/model/Schicht.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/NumberTraits.h"

#include <vector>

// The Parratt recursion for one glancing angle. Stack order: index 0 the substrate, the last
// index the ambient the beam comes from; interface j lies between layers j and j+1 and takes the
// roughness `sigma` of layer j. Call the three routines in this order per angle sample; the three
// work arrays belong to the caller and are resized only when their length does not fit the stack.

// Writes n = 1 - delta + i beta (+ m cos(theta) (ddelta - i dbeta)) into every layer and fills kz
// with k sqrt(n^2 - cos^2 theta) (principal root), one entry per layer, in 1/Angstrom.
template <class T>
void ParrattWaveVectors(CVector<Schicht<T>>* layers, const T& k, const T& theta, const T& m,
                        std::vector<ComplexOf<T>>* kz);

// Fresnel coefficients of every interface (pi type with the n^2 weighting, sigma type), each
// multiplied by the Nevot-Croce factor exp(-2 sigma^2 kz_j kz_(j+1)) when sigma is not 0.
template <class T>
void ParrattInterfaces(CVector<Schicht<T>>* layers, const std::vector<ComplexOf<T>>* kz,
                       std::vector<ComplexOf<T>>* rp, std::vector<ComplexOf<T>>* rs);

// The reflected intensity for ray 1 (ray == 1) or ray 2 (any other value) of the polarisation:
// |a_pi|^2 |X_pi|^2 + |a_sigma|^2 |X_sigma|^2. A chain whose weight |a|^2 is 0 is not computed,
// so it adds nothing even where it would not be finite. Needs at least two layers.
template <class T>
T ParrattRecursion(const CVector<Schicht<T>>* layers, const std::vector<ComplexOf<T>>* kz,
                   const std::vector<ComplexOf<T>>* rp, const std::vector<ComplexOf<T>>* rs,
                   const CPolarization* polarization, int ray);

#define OMBRIX_PARRATT_EXTERN(T)                                                                   \
    extern template void ParrattWaveVectors<T>(CVector<Schicht<T>>*, const T&, const T&, const T&, \
                                               std::vector<ComplexOf<T>>*);                        \
    extern template void ParrattInterfaces<T>(                                                     \
        CVector<Schicht<T>>*, const std::vector<ComplexOf<T>>*, std::vector<ComplexOf<T>>*,        \
        std::vector<ComplexOf<T>>*);                                                               \
    extern template T ParrattRecursion<T>(                                                         \
        const CVector<Schicht<T>>*, const std::vector<ComplexOf<T>>*,                              \
        const std::vector<ComplexOf<T>>*, const std::vector<ComplexOf<T>>*, const CPolarization*,  \
        int);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_PARRATT_EXTERN)
#undef OMBRIX_PARRATT_EXTERN
