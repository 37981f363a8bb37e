#pragma once

#include "engine/matrix/Quartic.h"
#include "engine/matrix/QuarticNewton.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace quartic_detail
{

template <class T> bool IsZero(const ComplexOf<T>& z)
{
    return real(z) == T(0.0) && imag(z) == T(0.0);
}

// p(x) of the monic quartic x^4 + b x^3 + c x^2 + d x + e (Horner).
template <class T>
ComplexOf<T> Monic(const ComplexOf<T>& x, const ComplexOf<T>& b, const ComplexOf<T>& c,
                   const ComplexOf<T>& d, const ComplexOf<T>& e)
{
    return (((x + b) * x + c) * x + d) * x + e;
}

// The real square root and modulus of the hardware types through the compiler's built-ins (the
// 200-bit type's global overloads of sqrt and fabs make GCC call the library for std::sqrt).
template <class T> T RealSqrt(const T& x)
{
    if constexpr (std::is_same_v<T, double>)
        return __builtin_sqrt(x);
    else if constexpr (std::is_same_v<T, float>)
        return __builtin_sqrtf(x);
    else if constexpr (std::is_same_v<T, long double>)
        return __builtin_sqrtl(x);
    else {
        using std::sqrt;
        return sqrt(x);
    }
}
template <class T> T RealAbs(const T& x)
{
    return x < T(0) ? -x : x;
}

// A modulus for scale estimates: sqrt(re^2 + im^2) where the squares neither overflow nor
// underflow (most of the time; the library's hypot costs more), else the exact modulus.
template <class T> T ScaleAbs(const ComplexOf<T>& z)
{
    if constexpr (std::is_floating_point_v<T>) {
        const T n2 = real(z) * real(z) + imag(z) * imag(z);
        if (n2 >= std::numeric_limits<T>::min() && n2 <= std::numeric_limits<T>::max())
            return RealSqrt<T>(n2);
    }
    return ComplexAbs(z);
}

// Squares that neither overflow nor underflow: the cheap forms below are exact to rounding.
template <class T> bool InScaleRange(const T& n2)
{
    return n2 >= std::numeric_limits<T>::min() && n2 <= std::numeric_limits<T>::max();
}

// PrincipalSqrt through the half-angle formulas (h = |z|, t = sqrt((h + |x|) / 2)) where |z|^2 is
// in range, without the library's scaled complex root (and its hypot); elsewhere PrincipalSqrt.
// The same root to rounding, with PrincipalSqrt's rule for a negative real radicand.
template <class T> ComplexOf<T> RootOf(const ComplexOf<T>& z)
{
    if constexpr (std::is_floating_point_v<T>) {
        const T x = real(z);
        const T y = imag(z);
        const T n2 = x * x + y * y;
        if (!(y == T(0) && x < T(0)) && InScaleRange<T>(n2)) {
            const T t = RealSqrt<T>(T(0.5) * (RealSqrt<T>(n2) + RealAbs<T>(x)));
            if (x > T(0))
                return ComplexOf<T>(t, y / (T(2) * t));
            return ComplexOf<T>(RealAbs<T>(y) / (T(2) * t), y < T(0) ? -t : t);
        }
    }
    return PrincipalSqrt(z);
}

// RealPower(z, y) with log |z| as log(|z|^2) / 2 where |z|^2 is in range (no hypot).
template <class T> ComplexOf<T> PowerOf(const ComplexOf<T>& z, const T& y)
{
    if constexpr (std::is_floating_point_v<T>) {
        using std::atan2;
        using std::exp;
        using std::log;
        const T n2 = real(z) * real(z) + imag(z) * imag(z);
        if (!(imag(z) == T(0) && real(z) > T(0)) && InScaleRange<T>(n2)) {
            const T l = T(0.5) * log(n2);
            const T phi = atan2(imag(z), real(z));
            return std::polar(exp(y * l), y * phi);
        }
    }
    return RealPower(z, y);
}

} // namespace quartic_detail

template <class T>
bool QuarticStartValues(ComplexOf<T> a, ComplexOf<T> b, ComplexOf<T> c, ComplexOf<T> d,
                        ComplexOf<T> e, ComplexOf<T> (&monic)[4], ComplexOf<T> (&roots)[4])
{
    using C = ComplexOf<T>;
    using N = NumberTraits<T>;
    using quartic_detail::IsZero;
    using quartic_detail::PowerOf;
    using quartic_detail::RootOf;
    using std::sqrt;
    const T zero = N::FromDouble(0.0);
    if (IsZero<T>(a)) {
        // No quartic: nothing to divide by. NaN roots make every intensity built on them
        // non-finite, which the calculation reports.
        const T nan = N::FromDouble(std::numeric_limits<double>::quiet_NaN());
        for (C& r : roots)
            r = C(nan, nan);
        for (C& m : monic)
            m = C(nan, nan);
        return false;
    }
    const T tiny = N::FromDouble(64.0 * N::kEpsilon);
    const T two = N::FromDouble(2.0);
    const T three = N::FromDouble(3.0);
    const T four = N::FromDouble(4.0);

    const C b1 = b / a;
    const C c1 = c / a;
    const C d1 = d / a;
    const C e1 = e / a;
    monic[0] = b1;
    monic[1] = c1;
    monic[2] = d1;
    monic[3] = e1;

    // Depressed quartic u^4 + alpha u^2 + beta u + gamma with x = u - b1/4.
    const C b2 = b1 * b1;
    const C alpha = c1 - N::FromDouble(0.375) * b2;
    const C beta = N::FromDouble(0.125) * b2 * b1 - N::FromDouble(0.5) * b1 * c1 + d1;
    const C gamma = N::FromDouble(-3.0 / 256.0) * b2 * b2 + N::FromDouble(0.0625) * c1 * b2 -
                    N::FromDouble(0.25) * b1 * d1 + e1;
    const C shift = N::FromDouble(-0.25) * b1;

    // The odd term against what the even terms (|alpha|^(3/2), |gamma|^(3/4)) and the rounding
    // of beta's own terms make of it: below a few units of rounding it is noise, and Ferrari's
    // W = sqrt(alpha + 2y) would divide noise by noise.
    using quartic_detail::RealSqrt;
    using quartic_detail::ScaleAbs;
    const T aa = ScaleAbs<T>(alpha);
    const T ag = ScaleAbs<T>(gamma);
    const T sa = RealSqrt<T>(aa);
    const T sg = RealSqrt<T>(RealSqrt<T>(ag));
    const T ab1 = ScaleAbs<T>(b1);
    const T betaScale = sa * sa * sa + sg * sg * sg + N::FromDouble(0.125) * ab1 * ab1 * ab1 +
                        N::FromDouble(0.5) * ab1 * ScaleAbs<T>(c1) + ScaleAbs<T>(d1);
    const bool biquadratic = IsZero<T>(beta) || ScaleAbs<T>(beta) <= tiny * betaScale;

    auto biquadraticStart = [&]() {
        // u^2 = (-alpha +- h) / 2; a discriminant at rounding level is a double pair, so the
        // two roots of that pair come out equal rather than split by the square root of noise.
        const C disc = alpha * alpha - four * gamma;
        C h(zero, zero);
        if (!(ScaleAbs<T>(disc) <= tiny * (aa * aa + four * ag)))
            h = RootOf<T>(disc);
        const C s1 = RootOf<T>((-alpha + h) / two);
        const C s2 = RootOf<T>((-alpha - h) / two);
        roots[0] = shift + s1;
        roots[1] = shift + s2;
        roots[2] = shift - s1;
        roots[3] = shift - s2;
    };

    if (biquadratic) {
        biquadraticStart();
    } else {
        // Resolvent cubic y^3 + P y + Q (in the shifted variable) and one of its roots.
        const C P = -(alpha * alpha) / N::FromDouble(12.0) - gamma;
        const C Q = -(alpha * alpha * alpha) / N::FromDouble(108.0) + alpha * gamma / three -
                    beta * beta / N::FromDouble(8.0);
        // Its three roots are -5 alpha / 6 + V w* - U w with U the cube root of R (of Q when P
        // is 0, V then 0), V = P / (3U) and w running over the cube roots of unity; the
        // principal cube root gives w = 1.
        const T third = N::FromDouble(1.0) / three;
        const C fiveSixths = N::FromDouble(-5.0) / N::FromDouble(6.0) * alpha;
        C U;
        C V(zero, zero);
        if (IsZero<T>(P)) {
            U = PowerOf<T>(Q, third);
        } else {
            const C R = Q / two + RootOf<T>(Q * Q / four + P * P * P / N::FromDouble(27.0));
            U = PowerOf<T>(R, third);
            V = P * Reciprocal(three * U);
        }
        // Each root y splits the quartic into two quadratic factors; W^2 = alpha + 2y is the
        // squared sum of one factor's roots, and the three W^2 add up to -2 alpha. Take the root
        // with the largest |W|. A quartic with a close root pair has two close roots of the
        // cubic, each then good only to rounding over their distance; for a nearly biquadratic
        // quartic whose pairs are h apart in u^2, one of them gives W^2 ~ beta^2 / h^2, below
        // that error, and beta / W puts the start values off by the pair's own splitting, which
        // Newton's steps do not mend (p' vanishes between the two roots). The largest W^2 is at
        // least 2 |alpha| / 3.
        const T half = N::FromDouble(0.5);
        const T root3 = RealSqrt<T>(three);
        const C w(-half, root3 * half); // exp(2 pi i / 3)
        const C wc(-half, -root3 * half);
        C y = fiveSixths + V - U;
        const C w2 = alpha + two * y;
        T best = real(w2) * real(w2) + imag(w2) * imag(w2);
        const C turns[2][2] = {{wc, w}, {w, wc}}; // (w*, w): w* = 1 / w on the unit circle
        for (const auto& turn : turns) {
            const C yk = fiveSixths + V * turn[0] - U * turn[1];
            const C wk = alpha + two * yk;
            const T nk = real(wk) * real(wk) + imag(wk) * imag(wk);
            if (nk > best) {
                best = nk;
                y = yk;
            }
        }
        const C W = RootOf<T>(alpha + two * y);
        if (IsZero<T>(W)) {
            // beta / W is undefined; the biquadratic roots are the nearest start values.
            biquadraticStart();
        } else {
            const double signs[4][2] = {{-1.0, 1.0}, {1.0, 1.0}, {-1.0, -1.0}, {1.0, -1.0}};
            const C betaW = two * beta * Reciprocal(W); // 2 beta / W
            for (int r = 0; r < 4; ++r) {
                const T s = N::FromDouble(signs[r][0]);
                const T t = N::FromDouble(signs[r][1]);
                const C inner = RootOf<T>(-(three * alpha + two * y + s * betaW));
                roots[r] = shift + (s * W + t * inner) / two;
            }
        }
    }

    return true;
}

template <class T>
bool SolveQuartic(ComplexOf<T> a, ComplexOf<T> b, ComplexOf<T> c, ComplexOf<T> d, ComplexOf<T> e,
                  ComplexOf<T> (&roots)[4])
{
    using C = ComplexOf<T>;
    using N = NumberTraits<T>;
    using quartic_detail::IsZero;
    using quartic_detail::Monic;
    C monic[4];
    if (!QuarticStartValues<T>(a, b, c, d, e, monic, roots))
        return false;
    const C& b1 = monic[0];
    const C& c1 = monic[1];
    const C& d1 = monic[2];
    const C& e1 = monic[3];
    const T eps = N::FromDouble(N::kEpsilon);
    const T two = N::FromDouble(2.0);
    const T three = N::FromDouble(3.0);
    const T four = N::FromDouble(4.0);

    // Newton on the monic polynomial until a step no longer improves |p| or lies at rounding
    // level. A derivative below the floor of QuarticNewton.h (a root of a double pair) leaves the
    // root as it is. The moduli are compared through their squares (no hypot per test: the modes
    // of a tensor layer solve one quartic per angle sample). The vectorised full-matrix kernel
    // repeats these steps and the sort below operation for operation (GeneralEntry,
    // engine/calc/FastMatrixKernelImpl.h).
    auto norm2 = [](const C& z) { return real(z) * real(z) + imag(z) * imag(z); };
    const C b3 = three * b1;
    const C c2 = two * c1;
    const T flat2 = N::FromDouble(kQuarticFlatDerivative2);
    const T eps2 = eps * eps;
    for (C& x : roots) {
        for (int it = 0; it < kQuarticNewtonSteps; ++it) {
            const C dp = ((four * x + b3) * x + c2) * x + d1;
            if (norm2(dp) < flat2)
                break;
            const C px = Monic<T>(x, b1, c1, d1, e1);
            if (IsZero<T>(px))
                break;
            const C step = px * Reciprocal(dp);
            const C next = x - step;
            if (norm2(Monic<T>(next, b1, c1, d1, e1)) >= norm2(px))
                break;
            x = next;
            if (!(norm2(step) > eps2 * norm2(x)))
                break;
        }
    }

    // Three bubble passes into descending real part (ties keep their order), then the larger
    // imaginary part first within each pair.
    using std::swap;
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < 3; ++i)
            if (real(roots[i + 1]) > real(roots[i]))
                swap(roots[i], roots[i + 1]);
    if (imag(roots[1]) > imag(roots[0]))
        swap(roots[0], roots[1]);
    if (imag(roots[3]) > imag(roots[2]))
        swap(roots[2], roots[3]);
    return true;
}

template <class T>
bool SolveQuartic(ComplexOf<T> a, ComplexOf<T> b, ComplexOf<T> c, ComplexOf<T> d, ComplexOf<T> e,
                  CVector<ComplexOf<T>>& roots)
{
    ComplexOf<T> found[4];
    const bool ok = SolveQuartic<T>(a, b, c, d, e, found);
    roots.SetSize(4, ComplexOf<T>(T(0.0), T(0.0)));
    for (int i = 0; i < 4; ++i)
        roots[i] = found[i];
    return ok;
}
