#pragma once

#include "engine/numbers/MpComplex.h"
#include "engine/numbers/MpReal.h"

#include <cmath>
#include <complex>

// Everything that differs between the four number types of a calculation lives here: the
// complex type, conversion from and to double, and the per-type tolerances of tests and kernels.
template <class T> struct NumberTraits;

template <> struct NumberTraits<float> {
    using Complex = std::complex<float>;
    static constexpr const char* kName = "float";
    static constexpr double kTolerance = 1e-4;  // relative agreement expected with double
    static constexpr double kEpsilon = 0x1p-23; // spacing of the type's numbers at 1
    static float FromDouble(double d) { return float(d); }
    static double ToDouble(float x) { return double(x); }
};

template <> struct NumberTraits<double> {
    using Complex = std::complex<double>;
    static constexpr const char* kName = "double";
    static constexpr double kTolerance = 1e-12;
    static constexpr double kEpsilon = 0x1p-52;
    static double FromDouble(double d) { return d; }
    static double ToDouble(double x) { return x; }
};

template <> struct NumberTraits<long double> {
    using Complex = std::complex<long double>;
    static constexpr const char* kName = "long double";
    static constexpr double kTolerance = 1e-12;
    static constexpr double kEpsilon = 0x1p-63;
    static long double FromDouble(double d) { return d; }
    static double ToDouble(long double x) { return double(x); }
};

template <> struct NumberTraits<MpReal> {
    using Complex = MpComplex;
    static constexpr const char* kName = "MpReal";
    static constexpr double kTolerance = 1e-12;
    static constexpr double kEpsilon = 0x1p-199; // 200-bit significand
    static MpReal FromDouble(double d) { return MpReal(d); }
    static double ToDouble(const MpReal& x) { return x.ToDouble(); }
};

template <class T> using ComplexOf = typename NumberTraits<T>::Complex;

template <class T> double ToDouble(const T& x)
{
    return NumberTraits<T>::ToDouble(x);
}

// The principal complex square root of every number type (real part never negative). A negative
// real radicand with a zero imaginary part of either sign gives +i sqrt(|re|): the standard
// library would give -i for a negative zero, turning a decaying wave into a growing one.
template <class T> std::complex<T> PrincipalSqrt(const std::complex<T>& z)
{
    if (z.imag() == T(0) && z.real() < T(0))
        return std::complex<T>(T(0), std::sqrt(-z.real()));
    return std::sqrt(z);
}
inline MpComplex PrincipalSqrt(const MpComplex& z)
{
    return sqrt(z);
}

// Complex modulus. float forms the hypot in double and rounds once.
inline float ComplexAbs(const std::complex<float>& z)
{
    return float(std::hypot(double(z.real()), double(z.imag())));
}
inline double ComplexAbs(const std::complex<double>& z)
{
    return std::abs(z);
}
inline long double ComplexAbs(const std::complex<long double>& z)
{
    return std::abs(z);
}
inline MpReal ComplexAbs(const MpComplex& z)
{
    return abs(z);
}

// 1 / z in real arithmetic (Smith's scaling: the larger part is divided out first, so neither
// |z|^2 nor its inverse over- or underflows), without the library's complex division. A zero
// gives an infinite real part, as 1 / 0 does in the reals; NaN stays NaN.
template <class T> std::complex<T> Reciprocal(const std::complex<T>& z)
{
    const T a = z.real();
    const T b = z.imag();
    if (b == T(0))
        return std::complex<T>(T(1) / a, T(0));
    // |a| >= |b| by comparisons (the same branch as with fabs, NaN and signed zeros included):
    // where the 200-bit type's overloads of fabs are declared, GCC calls the library for it.
    if ((a < T(0) ? -a : a) >= (b < T(0) ? -b : b)) {
        const T r = b / a;
        const T den = a + b * r;
        return std::complex<T>(T(1) / den, -r / den);
    }
    const T r = a / b;
    const T den = a * r + b;
    return std::complex<T>(r / den, T(-1) / den);
}
inline MpComplex Reciprocal(const MpComplex& z)
{
    return MpComplex(1.0, 0.0) / z;
}

// Complex power with a real exponent: the real power for a positive real base, otherwise through
// the logarithm and the principal argument in [-pi, pi].
template <class T> std::complex<T> RealPower(const std::complex<T>& z, const T& y)
{
    if (z.imag() == T(0) && z.real() > T(0))
        return std::complex<T>(std::pow(z.real(), y), T(0));
    if (z.real() == T(0) && z.imag() == T(0))
        return std::complex<T>(T(0), T(0));
    const T l = std::log(ComplexAbs(z));
    const T phi = std::atan2(z.imag(), z.real());
    return std::polar(std::exp(y * l), y * phi);
}
inline MpComplex RealPower(const MpComplex& z, const MpReal& y)
{
    return pow(z, y);
}

// The four number types, for code that is instantiated once for each of them.
#define OMBRIX_FOR_EACH_NUMBER_TYPE(X) X(float) X(double) X(long double) X(MpReal)
