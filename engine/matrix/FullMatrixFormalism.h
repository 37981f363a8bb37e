#pragma once

#include "engine/model/Polarization.h"
#include "engine/model/Schicht.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/ComplexMatrix4.h"
#include "engine/numbers/NumberTraits.h"

// The full 4x4 matrix formalism for one glancing angle: anisotropy and magnetism enter only
// through each entry's dielectric tensor (entries with the tensor flag), so one stack serves
// isotropic, uniaxial, general anisotropic and magnetic samples. Entries without a tensor use
// n = (1 - delta) + i beta. Layer order as in the Parratt recursion: entry 0 the substrate, the
// last entry the ambient; entry j's sigma is the roughness of its interface towards the ambient.
template <class T> struct FullMatrixFormalism {
    const CVector<Schicht<T>>* layers; // read only, not owned
    bool transmission;                 // transmitted instead of reflected intensities

    // Intensities for the two beams of `polarisation`: beam 1 into out2, beam 2 into out1.
    // theta is the glancing angle (radians), k = 2 pi / lambda (1/Angstrom), epsilon the tensor
    // classification threshold. maggamma, magphi and magnetic are not read: the magnetisation
    // lives in the tensors. Nothing is tested: a singular matrix gives non-finite intensities,
    // which the caller reports. A vector without entries gives 0.
    void FullMatrixStack(const T& theta, const T& maggamma, const T& magphi, const T& k,
                         bool magnetic, T& out1, T& out2, const CPolarization& polarisation,
                         const T& epsilon) const;

    // Multiplies the interface matrix B element by element by the roughness factor
    // exp(-0.5 k^2 sigma^2 (kzA[c] - kzB[r])^2): kzA (columns) belongs to the entry on the
    // ambient side, kzB (rows) to the entry on the substrate side. sigma exactly 0 leaves B as
    // it is. For isotropic neighbours this is the Nevot-Croce factor of the Parratt recursion.
    static void FullMatrixRoughness(ComplexMatrix4<T>& B, const T& sigma, const T& k,
                                    const ComplexOf<T>* kzA, const ComplexOf<T>* kzB);
};

#define OMBRIX_FULLMATRIX_EXTERN(T) extern template struct FullMatrixFormalism<T>;
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_FULLMATRIX_EXTERN)
#undef OMBRIX_FULLMATRIX_EXTERN
