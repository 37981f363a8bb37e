#pragma once

#include "engine/model/Polarization.h"
#include "engine/model/Schicht.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/ComplexMatrix4.h"
#include "engine/numbers/NumberTraits.h"

// The Zak magneto-optic formalism: every entry is described by its refractive index n and its
// magneto-optic constant Q, the sample by one magnetisation direction
// m = (cos gamma sin phi, sin gamma sin phi, cos phi) (phi the polar angle from the surface
// normal, gamma the azimuth from x, the direction normal to the plane of incidence). The layer
// matrices hold Q to first order; with Q = 0 they are the isotropic layer modes. It shares the
// stack loop and the final step with the full matrix formalism.

// Boundary matrix A (row m = the tangential fields (Ex, Ey, Hx, Hy) of wave m: s and p towards
// the substrate, then s and p back), propagation matrix D across the thickness d and the normal
// wave-vector component kz = n alpha_z (units of k) of one layer, for the dielectric tensor
// n^2 [[1, iQ mz, -iQ my], [-iQ mz, 1, iQ mx], [iQ my, -iQ mx, 1]] to first order in Q.
// theta is raised to 1e-4 rad like the layer modes; gamma and phi in radians.
template <class T>
void ZakLayerMatrices(ComplexMatrix4<T>& D, ComplexMatrix4<T>& A, ComplexOf<T>& kz, T theta,
                      const T& gamma, const T& phi, const T& k, const T& d, const ComplexOf<T>& n,
                      const ComplexOf<T>& Q);

// The same with n - 1 given on its own (the stack passes -delta + i beta, which float would
// round away in 1 - delta).
template <class T>
void ZakLayerMatricesOf(ComplexMatrix4<T>& D, ComplexMatrix4<T>& A, ComplexOf<T>& kz,
                        const T& theta, const T& gamma, const T& phi, const T& k, const T& d,
                        const ComplexOf<T>& n, const ComplexOf<T>& nm1, const ComplexOf<T>& Q);

// The unit magnetisation m of maggamma and magphi in degrees, as ZakStack forms it.
template <class T> void ZakMagnetisation(T maggamma, T magphi, T& x, T& y, T& z);

template <class T> struct ZakFormalism {
    const CVector<Schicht<T>>* layers; // read only, not owned
    bool transmission;                 // transmitted instead of reflected intensities

    // Intensities of the two beams: beam 1 into out2, beam 2 into out1. maggamma and magphi in
    // degrees; with `magnetic` each entry's Q = 2 (-ddelta + i dbeta), otherwise 0. The entries'
    // tensors and epsilon are not read. A vector without entries gives 0.
    void ZakStack(const T& theta, T maggamma, T magphi, const T& k, bool magnetic, T& out1, T& out2,
                  const CPolarization& polarisation, const T& epsilon) const;

    // Roughness of one interface for entries with one kz each (kzA on the ambient side, kzB on
    // the substrate side): couplings of waves travelling the same way are multiplied by
    // exp(-0.5 k^2 sigma^2 (kzA - kzB)^2), of opposite ways by exp(-0.5 k^2 sigma^2 (kzA + kzB)^2).
    static void ZakRoughness(ComplexMatrix4<T>& B, const T& sigma, const T& k,
                             const ComplexOf<T>& kzA, const ComplexOf<T>& kzB);
};

#define OMBRIX_ZAK_EXTERN(T)                                                                       \
    extern template void ZakLayerMatrices<T>(ComplexMatrix4<T>&, ComplexMatrix4<T>&,               \
                                             ComplexOf<T>&, T, const T&, const T&, const T&,       \
                                             const T&, const ComplexOf<T>&, const ComplexOf<T>&);  \
    extern template void ZakLayerMatricesOf<T>(                                                    \
        ComplexMatrix4<T>&, ComplexMatrix4<T>&, ComplexOf<T>&, const T&, const T&, const T&,       \
        const T&, const T&, const ComplexOf<T>&, const ComplexOf<T>&, const ComplexOf<T>&);        \
    extern template void ZakMagnetisation<T>(T, T, T&, T&, T&);                                    \
    extern template struct ZakFormalism<T>;
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_ZAK_EXTERN)
#undef OMBRIX_ZAK_EXTERN
