#pragma once

#include "engine/model/Polarization.h"
#include "engine/numbers/ComplexMatrix4.h"
#include "engine/numbers/NumberTraits.h"

// The stack loop and the final step that the full-matrix and the Zak formalisms share. Layer
// order: entry count-1 is the ambient the beams come from, entry 0 the substrate; both are
// half-spaces (thickness not read). The interface between entries j+1 and j carries the
// roughness of entry j.
//
// Mode amplitudes are row vectors: (amplitudes of entry 0 at its interface) x M = (amplitudes of
// the ambient at its interface), with M = B_0 x P_1 x B_1 x ... x P_(N-2) x B_(N-2),
// B_j = F_j x F_(j+1)^-1 with the roughness of interface j+1 | j applied. Rows 0 and 1 of the
// half-spaces' matrices are the modes travelling towards the substrate (in the ambient: the
// sigma- and the pi-driven incident wave), rows 2 and 3 those travelling back.
//
// `Entries` supplies, for entry j:
//   using Kz = ...;  the normal wave-vector components the roughness needs;
//   void Modes(int j, bool halfspace, ComplexMatrix4<T>& F, ComplexMatrix4<T>& P, Kz& kz);
//        F the boundary (dynamical) matrix, P the propagation across the entry (identity for a
//        half-space), zero outside its diagonal 2x2 blocks (modes 0-1 and 2-3: the modes
//        travelling one way couple only among themselves across a homogeneous layer);
//   void Roughness(int j, ComplexMatrix4<T>& B, const Kz& ambientSide, const Kz& substrateSide);
//   void Invert(ComplexMatrix4<T>& F);  F := F^-1 for the entry the last Modes call described
//        (InvertMatrix4, or a closed form where the entry's rows have one);
// Everything lives in fixed-size locals: nothing is allocated for the hardware number types.
template <class T, class Entries>
void StackTransferMatrix(int count, Entries& entries, ComplexMatrix4<T>& M)
{
    using Kz = typename Entries::Kz;
    M = ComplexMatrix4<T>::Identity();
    ComplexMatrix4<T> B;
    ComplexMatrix4<T> F;
    ComplexMatrix4<T> P;
    Kz kzPrev{};
    Kz kzCur{};
    entries.Modes(count - 1, true, F, P, kzPrev);
    entries.Invert(F);
    B = F;
    for (int j = count - 2; j >= 1; --j) {
        entries.Modes(j, false, F, P, kzCur);
        MultiplyMatrix4(B, F, B); // B := F_j x F_(j+1)^-1
        entries.Roughness(j, B, kzPrev, kzCur);
        MultiplyMatrix4(M, B, M);     // M := B x M
        MultiplyBlockDiagonal2(P, M); // M := P x M
        entries.Invert(F);
        B = F;
        kzPrev = kzCur;
    }
    entries.Modes(0, true, F, P, kzCur);
    MultiplyMatrix4(B, F, B);
    entries.Roughness(0, B, kzPrev, kzCur);
    MultiplyMatrix4(M, B, M);
}

// The intensity of one beam with sigma amplitude s and pi amplitude p: the substrate amplitudes
// (t_s, t_p) on its two transmitted modes solve t_s M00 + t_p M10 = s, t_s M01 + t_p M11 = p
// (nothing arrives from beyond the substrate). Reflection: |M03 t_s + M13 t_p|^2 +
// |M02 t_s + M12 t_p|^2, the ambient's two reflected modes; transmission: |t_s|^2 + |t_p|^2.
// Neither is normalised by the beam's own norm.
template <class T>
T BeamIntensity(const ComplexMatrix4<T>& M, const ComplexOf<T>& s, const ComplexOf<T>& p,
                bool transmission)
{
    using C = ComplexOf<T>;
    auto norm2 = [](const C& z) { return real(z) * real(z) + imag(z) * imag(z); };
    const C det = M[0][0] * M[1][1] - M[1][0] * M[0][1];
    const C r = Reciprocal(det);
    const C ts = (s * M[1][1] - p * M[1][0]) * r;
    const C tp = (p * M[0][0] - s * M[0][1]) * r;
    if (transmission)
        return norm2(ts) + norm2(tp);
    return norm2(M[0][3] * ts + M[1][3] * tp) + norm2(M[0][2] * ts + M[1][2] * tp);
}

// The final step for both beams of the polarisation: beam 1 into out2, beam 2 into out1.
template <class T>
void StackIntensities(const ComplexMatrix4<T>& M, const CPolarization& pol, bool transmission,
                      T& out1, T& out2)
{
    using C = ComplexOf<T>;
    using N = NumberTraits<T>;
    auto cx = [](double re, double im) { return C(N::FromDouble(re), N::FromDouble(im)); };
    out2 = BeamIntensity<T>(M, cx(pol.ray1sigmare, pol.ray1sigmaim), cx(pol.ray1pire, pol.ray1piim),
                            transmission);
    out1 = BeamIntensity<T>(M, cx(pol.ray2sigmare, pol.ray2sigmaim), cx(pol.ray2pire, pol.ray2piim),
                            transmission);
}
