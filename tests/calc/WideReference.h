#pragma once

#include "engine/numbers/MpReal.h"

#include <vector>

// Reflectivity references evaluated in 200 bits, for the physics tests of every number type and
// for the 200-bit path itself. Their complex arithmetic is written out here on MpReal: the
// references never pass through MpComplex, the complex type of the engine's 200-bit path.

struct WideComplex {
    MpReal re;
    MpReal im;
    WideComplex() = default;
    WideComplex(const MpReal& r, const MpReal& i = MpReal(0.0)) : re(r), im(i) {}
};

inline WideComplex operator+(const WideComplex& a, const WideComplex& b)
{
    return {a.re + b.re, a.im + b.im};
}
inline WideComplex operator-(const WideComplex& a, const WideComplex& b)
{
    return {a.re - b.re, a.im - b.im};
}
inline WideComplex operator*(const WideComplex& a, const WideComplex& b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline WideComplex operator/(const WideComplex& a, const WideComplex& b)
{
    const MpReal n = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / n, (a.im * b.re - a.re * b.im) / n};
}
inline MpReal SquaredModulus(const WideComplex& z)
{
    return z.re * z.re + z.im * z.im;
}
// Principal root: sqrt((|z| + re) / 2) + i sign(im) sqrt((|z| - re) / 2); +i sqrt(|re|) for a
// negative real z.
inline WideComplex WideSqrt(const WideComplex& z)
{
    const MpReal modulus = sqrt(SquaredModulus(z));
    const MpReal a = sqrt((modulus + z.re) / 2.0);
    MpReal b = sqrt((modulus - z.re) / 2.0);
    if (z.im < 0.0)
        b = -b;
    return {a, b};
}
inline WideComplex WideExp(const WideComplex& z)
{
    const MpReal e = exp(z.re);
    return {e * cos(z.im), e * sin(z.im)};
}

// One layer of a reference stack: refractive index, thickness and the roughness of its upper
// interface (Angstrom).
struct ReferenceLayer {
    WideComplex n;
    MpReal d;
    MpReal sigma;
};

// n = 1 - delta + i beta + m cos(theta) (ddelta - i dbeta), the index a magnetic layer offers to
// the ray with magnetic factor m (+1, -1, or 0 for no magnetisation).
inline ReferenceLayer MagneticLayer(double d, double delta, double beta, double sigma,
                                    double ddelta, double dbeta, const MpReal& m,
                                    const MpReal& cosTheta)
{
    ReferenceLayer layer;
    layer.n = WideComplex(1.0 - MpReal(delta) + m * cosTheta * MpReal(ddelta),
                          MpReal(beta) - m * cosTheta * MpReal(dbeta));
    layer.d = MpReal(d);
    layer.sigma = MpReal(sigma);
    return layer;
}

inline ReferenceLayer PlainLayer(double d, double delta, double beta, double sigma = 0.0)
{
    return MagneticLayer(d, delta, beta, sigma, 0.0, 0.0, MpReal(0.0), MpReal(0.0));
}

// Reflectivity of a stack (substrate first, ambient last) for s or p light at the glancing angle
// of sine `sinTheta`, wave number k (1/Angstrom), by the 2x2 transfer-matrix method from the
// ambient down: M = D_top P ... P D_substrate with interface matrices [[1, r], [r, 1]] (their
// common factor 1/t drops out of r = M21 / M11) and propagation matrices
// diag(exp(-i kz d), exp(+i kz d)). r is the Fresnel coefficient of the interface, for s light
// (kz_u - kz_l) / (kz_u + kz_l), for p light (n_l^2 kz_u - n_u^2 kz_l) / (n_l^2 kz_u + n_u^2 kz_l),
// times the Nevot-Croce factor exp(-2 sigma^2 kz_u kz_l) of the lower layer's roughness;
// kz = k sqrt(n^2 - cos^2 theta).
inline MpReal TransferMatrixReflectivity(const std::vector<ReferenceLayer>& stack, const MpReal& k,
                                         const MpReal& sinTheta, bool p)
{
    const MpReal cos2 = 1.0 - sinTheta * sinTheta;
    std::vector<WideComplex> kz;
    for (const ReferenceLayer& layer : stack)
        kz.push_back(WideComplex(k) * WideSqrt(layer.n * layer.n - WideComplex(cos2)));
    WideComplex m11(MpReal(1.0)), m12, m21, m22(MpReal(1.0));
    for (int j = int(stack.size()) - 2; j >= 0; --j) {
        const WideComplex& ku = kz[std::size_t(j + 1)];
        const WideComplex& kl = kz[std::size_t(j)];
        const WideComplex nu2 = stack[std::size_t(j + 1)].n * stack[std::size_t(j + 1)].n;
        const WideComplex nl2 = stack[std::size_t(j)].n * stack[std::size_t(j)].n;
        WideComplex r = p ? (nl2 * ku - nu2 * kl) / (nl2 * ku + nu2 * kl) : (ku - kl) / (ku + kl);
        const MpReal s = stack[std::size_t(j)].sigma;
        r = r * WideExp(WideComplex(-2.0 * s * s) * ku * kl);
        // M = M [[1, r], [r, 1]]
        WideComplex a11 = m11 + m12 * r, a12 = m11 * r + m12;
        WideComplex a21 = m21 + m22 * r, a22 = m21 * r + m22;
        if (j >= 1) {
            // The lower layer is a film: M = M diag(exp(-i kz d), exp(+i kz d)).
            const WideComplex phase = WideComplex(MpReal(0.0), stack[std::size_t(j)].d) * kl;
            const WideComplex down = WideExp(WideComplex(MpReal(0.0)) - phase);
            const WideComplex up = WideExp(phase);
            a11 = a11 * down;
            a21 = a21 * down;
            a12 = a12 * up;
            a22 = a22 * up;
        }
        m11 = a11;
        m12 = a12;
        m21 = a21;
        m22 = a22;
    }
    return SquaredModulus(m21 / m11);
}
