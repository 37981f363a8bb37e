#pragma once

#include "engine/model/Schicht.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/NumberTraits.h"

#include <optional>

// Element mode (`mode` 1): every element-layer system is one chemical element with its scattering
// factors `el_f1`, `el_f2` at the current energy and its own element layers (thickness `el_d`,
// roughness `el_sigma` of the top interface, molar density `el_density` in mol/cm^3), in the
// state's layer order: layer 0 reaches down without end, the last layer up without end.

// Height of the element stack between the two half-spaces, which sizes the profile's grid: the
// larger of element system 0's film, the summed `el_d` of its element layers 1 .. m-2 (0 when it
// has fewer than three or there is no system), and the film of every other system of three or
// more element layers, each summed in T. Every system has thicknesses of its own, so another
// system may reach above system 0. Empty when any of these films is not a number.
template <class T>
std::optional<T> ElementStackThickness(const CVector<ElementLayerSystem>& systems);

// Replaces `slices` by the element profile on a 1 Angstrom grid: H = (int)(t + 60) slices at
// z = -30, -29, ..., t the ElementStackThickness. Slice j holds, at its height z_j,
// delta = sum over the systems of 415.1761541 rho_e(z_j) f1_e / E^2 and beta likewise with f2
// (E = 12398.326 / `lambda` in eV); d_j = z_j - z_(j-1) (slice 0: 0); every other field is the
// default layer's (`layer_db` "vacuum"). The element layers' heights z are cumulated on the way
// (CumulateElementLayerDepths). A total at or below -60 Angstrom gives no slice.
//
// Any other `mode`: returns true and leaves `slices` untouched. Returns false, with `slices`
// empty, when the profile would need more than ProfileTraits<T>::MaxSlices() slices or a
// system's total thickness is not a number.
template <class T> bool BuildElementProfile(CStateHandler* state, CVector<Schicht<T>>* slices);

// For every system with two or more element layers: z_i := z_(i-1) + el_d_i for i = 1 .. n-1;
// z_0 keeps its value.
void CumulateElementLayerDepths(CVector<ElementLayerSystem>* systems);

// The system's density at height z (mol/cm^3): the mean of the layers' densities weighted by
// their occupancies (1 - erf((z - z_i) / (sqrt 2 s_i))) (1 + erf((z - z_(i-1)) / (sqrt 2
// s_(i-1)))) / 4, s = `el_sigma` with 0 replaced by 1e-6; the lowest layer's lower side lies at
// -1e10 and, with two or more layers, the highest layer's upper side at +1e10, both 1e-5 wide (a
// single layer reaches from -1e10 up to its z_0). 0 where no layer reaches. R is double (or
// long double for the long double profile).
template <class R> R ElementDensityAt(const ElementLayerSystem& system, const R& z);

#define OMBRIX_ELEMENTPROFILE_EXTERN(T)                                                            \
    extern template std::optional<T> ElementStackThickness<T>(const CVector<ElementLayerSystem>&); \
    extern template bool BuildElementProfile<T>(CStateHandler*, CVector<Schicht<T>>*);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_ELEMENTPROFILE_EXTERN)
#undef OMBRIX_ELEMENTPROFILE_EXTERN
extern template double ElementDensityAt<double>(const ElementLayerSystem&, const double&);
extern template long double ElementDensityAt<long double>(const ElementLayerSystem&,
                                                          const long double&);
