#pragma once

#include "engine/calc/CalcTraits.h"
#include "engine/calc/Parratt.h"

#include <cmath>
#include <cstddef>

template <class T>
void ParrattWaveVectors(CVector<Schicht<T>>* layers, const T& k, const T& theta, const T& m,
                        std::vector<ComplexOf<T>>* kz)
{
    using C = ComplexOf<T>;
    using std::cos;
    using std::sin;
    const int count = layers->Count();
    if (kz->size() != std::size_t(count))
        kz->resize(std::size_t(count), C(T(0.0), T(0.0)));
    const T c = cos(theta);
    const T s = sin(theta);
    const T s2 = s * s;
    const T one = NumberTraits<T>::FromDouble(1.0);
    const T two = NumberTraits<T>::FromDouble(2.0);
    const T zero = NumberTraits<T>::FromDouble(0.0);
    const bool magnetic = m != zero;
    const T mc = m * c;
    for (int j = 0; j < count; ++j) {
        Schicht<T>& layer = (*layers)[j];
        // n - 1 = -delta + i beta; the magnetic term m cos(theta) (ddelta - i dbeta) moves the
        // real part by +m c ddelta and the imaginary part by -m c dbeta.
        T re = -layer.delta;
        T im = layer.beta;
        if (magnetic) {
            re += mc * layer.ddelta;
            im -= mc * layer.dbeta;
        }
        const C dn(re, im);
        layer.n = C(one + re, im);
        // kz = k sqrt(n^2 - cos^2 theta), evaluated as k sqrt((n - 1)(n + 1) + sin^2 theta): the
        // same radicand without subtracting two numbers near 1, which would keep only about
        // delta / epsilon of its digits (two or three in float at delta = 1e-5). A lossless layer
        // below its critical angle gets a negative real radicand and kz = +i k sqrt(|radicand|).
        const C n2m1 = dn * C(two + re, im);
        C q = k * PrincipalSqrt(C(real(n2m1) + s2, imag(n2m1)));
        if (real(q) == zero)
            q = C(CalcTraits<T>::KzGuard(), imag(q));
        (*kz)[std::size_t(j)] = q;
    }
}

template <class T>
void ParrattInterfaces(CVector<Schicht<T>>* layers, const std::vector<ComplexOf<T>>* kz,
                       std::vector<ComplexOf<T>>* rp, std::vector<ComplexOf<T>>* rs)
{
    using C = ComplexOf<T>;
    using std::exp;
    const int count = layers->Count();
    const std::size_t interfaces = count > 1 ? std::size_t(count - 1) : 0;
    if (rp->size() != interfaces || rs->size() != interfaces) {
        rp->resize(interfaces, C(T(0.0), T(0.0)));
        rs->resize(interfaces, C(T(0.0), T(0.0)));
    }
    const T zero = NumberTraits<T>::FromDouble(0.0);
    const T minusTwo = NumberTraits<T>::FromDouble(-2.0);
    for (std::size_t j = 0; j < interfaces; ++j) {
        const Schicht<T>& lower = (*layers)[int(j)];
        const Schicht<T>& upper = (*layers)[int(j + 1)];
        const C& k0 = (*kz)[j];
        const C& k1 = (*kz)[j + 1];
        const C n02 = lower.n * lower.n;
        const C n12 = upper.n * upper.n;
        const C a = n02 * k1;
        const C b = n12 * k0;
        C p = (a - b) / (a + b);
        C s = (k1 - k0) / (k1 + k0);
        if (lower.sigma != zero) {
            // Nevot-Croce: exp(-2 sigma^2 kz_j kz_(j+1)), the complex product of the two
            // wave-vector components on either side of the interface.
            const C factor = exp((minusTwo * lower.sigma * lower.sigma) * (k0 * k1));
            p = p * factor;
            s = s * factor;
        }
        (*rp)[j] = p;
        (*rs)[j] = s;
    }
}

template <class T>
T ParrattRecursion(const CVector<Schicht<T>>* layers, const std::vector<ComplexOf<T>>* kz,
                   const std::vector<ComplexOf<T>>* rp, const std::vector<ComplexOf<T>>* rs,
                   const CPolarization* polarization, int ray)
{
    using C = ComplexOf<T>;
    using std::exp;
    const T zero = NumberTraits<T>::FromDouble(0.0);
    if (rp->empty() || rs->size() != rp->size())
        return zero; // no interface: the drivers refuse such stacks before they get here
    const C one(NumberTraits<T>::FromDouble(1.0), zero);
    const T two = NumberTraits<T>::FromDouble(2.0);
    // Squared norms of the ray's amplitudes, formed from the doubles of the polarisation. A chain
    // whose weight is 0 carries no intensity and is not computed (pure sigma or pure pi light).
    const CPolarization& pol = *polarization;
    const double sigma2 =
        ray == 1 ? pol.ray1sigmare * pol.ray1sigmare + pol.ray1sigmaim * pol.ray1sigmaim
                 : pol.ray2sigmare * pol.ray2sigmare + pol.ray2sigmaim * pol.ray2sigmaim;
    const double pi2 = ray == 1 ? pol.ray1pire * pol.ray1pire + pol.ray1piim * pol.ray1piim
                                : pol.ray2pire * pol.ray2pire + pol.ray2piim * pol.ray2piim;
    const T wp = NumberTraits<T>::FromDouble(pi2);
    const T ws = NumberTraits<T>::FromDouble(sigma2);
    const bool pchain = wp != zero;
    const bool schain = ws != zero;
    C xp = (*rp)[0];
    C xs = (*rs)[0];
    // From the top of the substrate upwards: X_j = (r_j + X_(j-1) P_j) / (1 + r_j X_(j-1) P_j)
    // with the phase P_j = exp(2 i kz_j d_j) of layer j.
    for (std::size_t j = 1; j < rp->size() && (pchain || schain); ++j) {
        const C& q = (*kz)[j];
        const T d2 = two * (*layers)[int(j)].d;
        const C phase = exp(C(-(d2 * imag(q)), d2 * real(q)));
        if (pchain) {
            const C xpp = xp * phase;
            xp = ((*rp)[j] + xpp) / (one + (*rp)[j] * xpp);
        }
        if (schain) {
            const C xsp = xs * phase;
            xs = ((*rs)[j] + xsp) / (one + (*rs)[j] * xsp);
        }
    }
    const T xp2 = real(xp) * real(xp) + imag(xp) * imag(xp);
    const T xs2 = real(xs) * real(xs) + imag(xs) * imag(xs);
    if (pchain && schain)
        return wp * xp2 + ws * xs2;
    if (pchain)
        return wp * xp2;
    if (schain)
        return ws * xs2;
    return zero;
}
