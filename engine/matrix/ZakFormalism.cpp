#include "engine/matrix/ZakFormalism.h"

#include "engine/matrix/LayerModes.h"
#include "engine/matrix/MatrixStack.h"
#include "engine/matrix/ModeAngle.h"
#include "engine/matrix/PhaseFactor.h"

#include <cmath>
#include <limits>

namespace
{

// alpha_z exactly 0 (a lossless layer exactly at its critical angle) would make 0 / 0 of the
// first-order terms even without magnetisation; the smallest normal number of the type (1e-100
// for the wider ones) keeps them finite.
template <class T> T AlphaGuard()
{
    return NumberTraits<T>::FromDouble(1e-100);
}
template <> float AlphaGuard<float>()
{
    return std::numeric_limits<float>::min();
}

// The unit magnetisation, the same for every layer of a stack.
template <class T> struct Magnetisation {
    T x, y, z;
};

// m of gamma and phi in radians.
template <class T> Magnetisation<T> MagnetisationOf(const T& gamma, const T& phi)
{
    using std::cos;
    using std::sin;
    return {cos(gamma) * sin(phi), sin(gamma) * sin(phi), cos(phi)};
}

// The layer matrices with the angle's and the magnetisation's trigonometry done by the caller
// (once per stack rather than once per layer).
template <class T>
void ZakLayerMatricesAt(ComplexMatrix4<T>& D, ComplexMatrix4<T>& A, ComplexOf<T>& kz,
                        const ModeAngle<T>& angle, const Magnetisation<T>& mag, const T& k,
                        const T& d, const ComplexOf<T>& n, const ComplexOf<T>& nm1,
                        const ComplexOf<T>& Q)
{
    using C = ComplexOf<T>;
    using N = NumberTraits<T>;
    const T zeroT = N::FromDouble(0.0);
    const C zero(zeroT, zeroT);
    const C one(N::FromDouble(1.0), zeroT);
    const C i(zeroT, N::FromDouble(1.0));
    const C half_i(zeroT, N::FromDouble(0.5));
    const T two = N::FromDouble(2.0);

    const C invn = Reciprocal(n);
    const C ay = angle.c * invn;
    // alpha_z = sqrt(1 - alpha_y^2) = kappa / n with kappa^2 = (n - 1)(n + 1) + sin^2 theta, the
    // form without the cancellation of 1 - cos^2 / n^2 near grazing incidence.
    const C kappa = PrincipalSqrt(nm1 * (nm1 + C(two, zeroT)) + angle.s2);
    C az = kappa * invn;
    if (real(az) == zeroT && imag(az) == zeroT)
        az = C(AlphaGuard<T>(), zeroT);
    const C invaz = Reciprocal(az);
    kz = kappa; // n alpha_z

    const T& mx = mag.x;
    const T& my = mag.y;
    const T& mz = mag.z;
    const C gp = ay * my + az * mz;
    const C gm = ay * my - az * mz;

    // Rotation of the polarisation across the layer, first order: w = (k d n / 2) Q / alpha_z.
    const C w = (n * (N::FromDouble(0.5) * k * d)) * Q * invaz;
    const C dp = w * gp;
    const C dm = w * gm;
    const PhaseFactor<T> phase(k, d, kappa);
    const C& U = phase.forward;
    const C& invU = phase.backward;

    const C rowsD[4][4] = {{U, -(U * dp), zero, zero},
                           {U * dp, U, zero, zero},
                           {zero, zero, invU, dm * invU},
                           {zero, zero, -(dm * invU), invU}};
    const C nQ = n * Q;
    const C ratio = ay * invaz;
    const C rowsA[4][4] = {
        {one, half_i * ratio * Q * (ay * gp - C(two * my, zeroT)), half_i * nQ * gp, kappa},
        {zero, az + i * Q * ay * mx, -n, half_i * nQ * gp * invaz},
        {one, -(half_i * ratio * Q * (ay * gm - C(two * my, zeroT))), half_i * nQ * gm, -kappa},
        {zero, i * Q * ay * mx - az, -n, -(half_i * nQ * gm * invaz)}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            D[r][c] = rowsD[r][c];
            A[r][c] = rowsA[r][c];
        }
}

} // namespace

template <class T>
void ZakLayerMatricesOf(ComplexMatrix4<T>& D, ComplexMatrix4<T>& A, ComplexOf<T>& kz,
                        const T& theta, const T& gamma, const T& phi, const T& k, const T& d,
                        const ComplexOf<T>& n, const ComplexOf<T>& nm1, const ComplexOf<T>& Q)
{
    ZakLayerMatricesAt<T>(D, A, kz, ModeAngle<T>(theta), MagnetisationOf<T>(gamma, phi), k, d, n,
                          nm1, Q);
}

template <class T>
void ZakLayerMatrices(ComplexMatrix4<T>& D, ComplexMatrix4<T>& A, ComplexOf<T>& kz, T theta,
                      const T& gamma, const T& phi, const T& k, const T& d, const ComplexOf<T>& n,
                      const ComplexOf<T>& Q)
{
    ZakLayerMatricesOf<T>(D, A, kz, theta, gamma, phi, k, d, n,
                          n - ComplexOf<T>(NumberTraits<T>::FromDouble(1.0), T(0.0)), Q);
}

namespace
{

// The Zak entries of the shared stack loop.
template <class T> struct ZakEntries {
    using Kz = ComplexOf<T>;
    const CVector<Schicht<T>>& layers;
    const ModeAngle<T> angle;
    const Magnetisation<T> mag;
    const T& k;
    bool magnetic;
    const T zero = NumberTraits<T>::FromDouble(0.0);

    bool isotropic = false; // the last entry given by Modes has Q = 0

    void Modes(int j, bool halfspace, ComplexMatrix4<T>& A, ComplexMatrix4<T>& D, Kz& kz)
    {
        const Schicht<T>& entry = layers[j];
        const T& d = halfspace ? zero : entry.d;
        const ComplexOf<T> nm1(-entry.delta, entry.beta);
        const ComplexOf<T> n(NumberTraits<T>::FromDouble(1.0) - entry.delta, entry.beta);
        const T two = NumberTraits<T>::FromDouble(2.0);
        const ComplexOf<T> Q = magnetic ? ComplexOf<T>(-(two * entry.ddelta), two * entry.dbeta)
                                        : ComplexOf<T>(zero, zero);
        ZakLayerMatricesAt<T>(D, A, kz, angle, mag, k, d, n, nm1, Q);
        isotropic = real(Q) == zero && imag(Q) == zero;
    }

    // With Q = 0, A has the isotropic rows of the full matrix (alpha_z = kappa / n = q).
    void Invert(ComplexMatrix4<T>& A) const
    {
        if (isotropic)
            InvertIsotropicBoundary(A);
        else
            InvertMatrix4(A);
    }

    void Roughness(int j, ComplexMatrix4<T>& B, const Kz& ambientSide,
                   const Kz& substrateSide) const
    {
        ZakFormalism<T>::ZakRoughness(B, layers[j].sigma, k, ambientSide, substrateSide);
    }
};

} // namespace

template <class T> void ZakMagnetisation(T maggamma, T magphi, T& x, T& y, T& z)
{
    // Degrees to radians once per stack (the divisor is the double nearest 180 / pi).
    const T degree = NumberTraits<T>::FromDouble(57.29577951308232);
    maggamma /= degree;
    magphi /= degree;
    const Magnetisation<T> mag = MagnetisationOf<T>(maggamma, magphi);
    x = mag.x;
    y = mag.y;
    z = mag.z;
}

template <class T>
void ZakFormalism<T>::ZakStack(const T& theta, T maggamma, T magphi, const T& k, bool magnetic,
                               T& out1, T& out2, const CPolarization& polarisation,
                               const T& /*epsilon*/) const
{
    const int count = layers->Count();
    if (count < 1) {
        out1 = NumberTraits<T>::FromDouble(0.0);
        out2 = out1;
        return;
    }
    Magnetisation<T> mag;
    ZakMagnetisation<T>(maggamma, magphi, mag.x, mag.y, mag.z);
    ZakEntries<T> entries{*layers, ModeAngle<T>(theta), mag, k, magnetic};
    ComplexMatrix4<T> M;
    StackTransferMatrix<T>(count, entries, M);
    StackIntensities<T>(M, polarisation, transmission, out1, out2);
}

template <class T>
void ZakFormalism<T>::ZakRoughness(ComplexMatrix4<T>& B, const T& sigma, const T& k,
                                   const ComplexOf<T>& kzA, const ComplexOf<T>& kzB)
{
    using C = ComplexOf<T>;
    using std::exp;
    if (sigma == NumberTraits<T>::FromDouble(0.0))
        return;
    const T scale = NumberTraits<T>::FromDouble(-0.5) * sigma * sigma * k * k;
    const C diff = kzA - kzB;
    const C sum = kzA + kzB;
    const C same = exp((diff * diff) * scale);
    const C opposite = exp((sum * sum) * scale);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            B[r][c] = same * B[r][c];
            B[r + 2][c] = opposite * B[r + 2][c];
            B[r][c + 2] = opposite * B[r][c + 2];
            B[r + 2][c + 2] = same * B[r + 2][c + 2];
        }
}

#define OMBRIX_ZAK_INSTANTIATE(T)                                                                  \
    template void ZakLayerMatrices<T>(ComplexMatrix4<T>&, ComplexMatrix4<T>&, ComplexOf<T>&, T,    \
                                      const T&, const T&, const T&, const T&, const ComplexOf<T>&, \
                                      const ComplexOf<T>&);                                        \
    template void ZakLayerMatricesOf<T>(                                                           \
        ComplexMatrix4<T>&, ComplexMatrix4<T>&, ComplexOf<T>&, const T&, const T&, const T&,       \
        const T&, const T&, const ComplexOf<T>&, const ComplexOf<T>&, const ComplexOf<T>&);        \
    template void ZakMagnetisation<T>(T, T, T&, T&, T&);                                           \
    template struct ZakFormalism<T>;
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_ZAK_INSTANTIATE)
#undef OMBRIX_ZAK_INSTANTIATE
