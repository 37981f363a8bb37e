/*
 * Computes the reflected or transmitted intensities of a layer stack at one glancing angle by
 * handing the shared stack loop an adapter, FullMatrixEntries, that builds each entry's modes,
 * inverts its boundary matrix and roughens each interface. FullMatrixStack builds the adapter over
 * the caller's vector and scalars, StackTransferMatrix assembles the 4x4 matrix and
 * StackIntensities turns it into two intensities.
 */
#include "engine/matrix/FullMatrixFormalism.h"

#include "engine/matrix/LayerModes.h"
#include "engine/matrix/MatrixStack.h"

#include <array>
#include <cmath>

namespace
{

// The full-matrix entries of the shared stack loop: the layer modes of each entry.
template <class T> struct FullMatrixEntries {
    using Kz = std::array<ComplexOf<T>, 4>;
    // References to the caller's vector and scalars: the adapter must not outlive the
    // FullMatrixStack call that creates it.
    const CVector<Schicht<T>>& layers;
    const T& theta;
    const T& k;
    const T& epsilon;
    const T zero = NumberTraits<T>::FromDouble(0.0);
    bool isotropic = false; // the last entry given by Modes has the isotropic rows

    void Modes(int j, bool halfspace, ComplexMatrix4<T>& F, ComplexMatrix4<T>& P, Kz& kz)
    {
        const Schicht<T>& entry = layers[j];
        const T& d = halfspace ? zero : entry.d;
        const ComplexOf<T> n(NumberTraits<T>::FromDouble(1.0) - entry.delta, entry.beta);
        if (entry.usetensor == 0) {
            // Entries without the tensor flag take the isotropic path with n and n - 1 = -delta +
            // i beta, and always count as isotropic.
            IsotropicModes<T>(P, F, kz.data(), theta, k, d, n,
                              ComplexOf<T>(-entry.delta, entry.beta));
            isotropic = true;
        } else {
            isotropic = LayerModes<T>(P, F, kz.data(), theta, k, d, n, entry.tensor, epsilon,
                                      halfspace) == ISOTROPIC;
        }
    }

    void Invert(ComplexMatrix4<T>& F) const
    {
        // The flag belongs to the most recent Modes call, so this chooses the right inversion only
        // for the F that call produced.
        if (isotropic)
            InvertIsotropicBoundary(F);
        else
            InvertMatrix4(F);
    }

    void Roughness(int j, ComplexMatrix4<T>& B, const Kz& ambientSide,
                   const Kz& substrateSide) const
    {
        FullMatrixFormalism<T>::FullMatrixRoughness(B, layers[j].sigma, k, ambientSide.data(),
                                                    substrateSide.data());
    }
};

} // namespace

template <class T>
void FullMatrixFormalism<T>::FullMatrixStack(const T& theta, const T& /*maggamma*/,
                                             const T& /*magphi*/, const T& k, bool /*magnetic*/,
                                             T& out1, T& out2, const CPolarization& polarisation,
                                             const T& epsilon) const
{
    const int count = layers->Count();
    if (count < 1) {
        out1 = NumberTraits<T>::FromDouble(0.0);
        out2 = out1;
        return;
    }
    FullMatrixEntries<T> entries{*layers, theta, k, epsilon};
    ComplexMatrix4<T> M;
    StackTransferMatrix<T>(count, entries, M);
    StackIntensities<T>(M, polarisation, transmission, out1, out2);
}

template <class T>
void FullMatrixFormalism<T>::FullMatrixRoughness(ComplexMatrix4<T>& B, const T& sigma, const T& k,
                                                 const ComplexOf<T>* kzA, const ComplexOf<T>* kzB)
{
    using std::exp;
    if (sigma == NumberTraits<T>::FromDouble(0.0))
        return;
    // 0.5 sigma^2 times w = -k^2 (kzA[c] - kzB[r])^2. Modes with equal kz (the isotropic pairs)
    // share their factors: each distinct (kzA, kzB) pair costs one exponential.
    const T scale = NumberTraits<T>::FromDouble(-0.5) * sigma * sigma * k * k;
    // Gives the lowest j <= m whose kz equals kz[m], or m itself when none before it does; the j <
    // m guard stops the scan at m even when kz[m] is NaN and never equals itself.
    auto firstEqual = [](const ComplexOf<T>* kz, int m) {
        int j = 0;
        while (!(kz[j] == kz[m]) && j < m)
            ++j;
        return j;
    };
    ComplexOf<T> factor[4][4];
    for (int r = 0; r < 4; ++r) {
        const int r0 = firstEqual(kzB, r);
        for (int c = 0; c < 4; ++c) {
            const int c0 = firstEqual(kzA, c);
            // An earlier equal index means factor[r0][c0] is already filled: either an earlier
            // row, or this row with c0 < c. With kzA = {a,a,b,b} and kzB = {p,p,q,q}, only (p,a),
            // (p,b), (q,a) and (q,b) cost an exponential, 4 for 16 factors.
            if (r0 < r || c0 < c) {
                factor[r][c] = factor[r0][c0];
            } else {
                const ComplexOf<T> diff = kzA[c] - kzB[r];
                factor[r][c] = exp((diff * diff) * scale);
            }
            B[r][c] = factor[r][c] * B[r][c];
        }
    }
}

// Compiles the struct once for each number type in the list, matching the extern declarations of
// the header.
#define OMBRIX_FULLMATRIX_INSTANTIATE(T) template struct FullMatrixFormalism<T>;
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_FULLMATRIX_INSTANTIATE)
#undef OMBRIX_FULLMATRIX_INSTANTIATE
