#pragma once

#include "engine/numbers/NumberTraits.h"

#include <cmath>
#include <limits>

// The per-type rules of the calculation kernels, kept out of the algorithms.
template <class T> struct CalcTraits {
    // Replacement for a real part of kz that is exactly 0: keeps the interface denominators of
    // two adjacent evanescent layers away from 0/0.
    static T KzGuard() { return NumberTraits<T>::FromDouble(1e-100); }

    // The glancing angle of x = q / (2 k) as the algorithms receive it. double and float keep
    // their own arcsine; long double and MpReal round the angle through double.
    static T Angle(const T& x)
    {
        using std::asin;
        return NumberTraits<T>::FromDouble(NumberTraits<T>::ToDouble(asin(x)));
    }
};

template <> struct CalcTraits<float> {
    // 1e-100 lies below the range of float: the smallest normal float takes its place.
    static float KzGuard() { return std::numeric_limits<float>::min(); }
    static float Angle(float x) { return std::asin(x); }
};

template <> struct CalcTraits<double> {
    static double KzGuard() { return 1e-100; }
    static double Angle(double x) { return std::asin(x); }
};

// True when the value is a finite number (false for NaN and the infinities).
template <class T> bool IsFiniteValue(const T& x)
{
    return std::isfinite(x);
}
inline bool IsFiniteValue(const MpReal& x)
{
    return x.IsFinite();
}

// x = (qz + shift) / (2 k) in T, the sine of a sample's glancing angle; qz and the shift
// (offset times resolution, formed in double) enter T separately.
template <class T> T SampleSine(double qz, double shift, const T& twok)
{
    return (NumberTraits<T>::FromDouble(qz) + NumberTraits<T>::FromDouble(shift)) / twok;
}
