#pragma once

#include "engine/numbers/ErrorFunction.h"
#include "engine/numbers/NumberTraits.h"

#include <limits>

// The per-type constants of the interface profiles, the segmentation and the element profile.
// The generic form serves double and MpReal (constants made from their double values); float
// and long double differ where a constant leaves the type's range or is rounded to the type.
template <class T> struct ProfileTraits {
    // 1/sqrt(2): turns a gaussian roughness sigma into the scale of erf, erf(x / (sqrt(2) sigma)).
    static T InvSqrt2() { return NumberTraits<T>::FromDouble(0.7071067811865475); }
    // Replaces a roughness of exactly 0: a practically sharp step 1e-10 Angstrom wide.
    static T RoughnessFloor() { return NumberTraits<T>::FromDouble(1e-10); }
    // Height given to the ambient during the segmentation, above every interface.
    static T AmbientHeight() { return NumberTraits<T>::FromDouble(1e100); }
    // Distance of the two probes of a gradient estimate, Angstrom.
    static T ProbeDistance() { return NumberTraits<T>::FromDouble(0.0001); }
    // Stand-in for a gradient of exactly 0, so that a flat profile gives an infinite step that
    // `maxlayerthickness` then clamps.
    static T GradientFloor() { return NumberTraits<T>::FromDouble(1e-50); }
    // 415.1761541 rho f / E^2 is an element's contribution to delta (f1) or beta (f2) for a
    // molar density rho in mol/cm^3 and E in eV: r_e lambda^2 N_A rho f / (2 pi).
    static T ElementConstant() { return NumberTraits<T>::FromDouble(415.1761541); }
    // The element densities are computed in double at the double value of the height.
    using DensityReal = double;
    static DensityReal DensityHeight(const T& x) { return NumberTraits<T>::ToDouble(x); }
    // value += rho f / E / E * 415.1761541, left to right in T.
    static void AddElementTerm(T& value, double rho, double f, double energy)
    {
        using N = NumberTraits<T>;
        const T e = N::FromDouble(energy);
        value = value + N::FromDouble(rho) * N::FromDouble(f) / e / e * ElementConstant();
    }
    // Most slices one slice system may hold. A slice of the 200-bit type carries 41
    // multiple-precision numbers (about 3 kB), so its cap is ten times lower.
    static constexpr int MaxSlices() { return 1000000; }
    // erf from the shared table: the argument through double, the result back into T.
    static T Erf(const T& a)
    {
        return NumberTraits<T>::FromDouble(TabulatedErf(NumberTraits<T>::ToDouble(a)));
    }
};

template <> struct ProfileTraits<float> {
    static float InvSqrt2() { return 0.70710677f; }
    static float RoughnessFloor() { return 1e-10f; }
    // 1e100 lies beyond float.
    static float AmbientHeight() { return std::numeric_limits<float>::infinity(); }
    static float ProbeDistance() { return 0.0001f; }
    // 1e-50 is 0 in float: a flat profile gives p = 0 and the step `minlayerthickness`.
    static float GradientFloor() { return 0.0f; }
    static float ElementConstant() { return 415.17615f; }
    using DensityReal = double;
    static double DensityHeight(float x) { return double(x); }
    static void AddElementTerm(float& value, double rho, double f, double energy)
    {
        const float e = float(energy);
        value = value + float(rho) * float(f) / e / e * ElementConstant();
    }
    static constexpr int MaxSlices() { return 1000000; }
    static float Erf(float a) { return float(TabulatedErf(double(a))); }
};

template <> struct ProfileTraits<long double> {
    static long double InvSqrt2() { return 0.70710678118654752444L; }
    static long double RoughnessFloor() { return 1e-10; }
    static long double AmbientHeight() { return 1e100; }
    static long double ProbeDistance() { return 0.0001; }
    static long double GradientFloor() { return 1e-50; }
    static long double ElementConstant() { return 415.1761541; }
    // Heights and density sums of the element profile stay in long double.
    using DensityReal = long double;
    static long double DensityHeight(long double x) { return x; }
    static void AddElementTerm(long double& value, long double rho, double f, double energy)
    {
        const long double e = energy;
        value = value + rho * f / e / e * ElementConstant();
    }
    static constexpr int MaxSlices() { return 1000000; }
    static long double Erf(long double a) { return TabulatedErf(double(a)); }
};

template <> inline MpReal ProfileTraits<MpReal>::InvSqrt2()
{
    return MpReal(1.0) / sqrt(MpReal(2.0));
}
template <> constexpr int ProfileTraits<MpReal>::MaxSlices()
{
    return 100000;
}
// The 200-bit profile forms (f rho / E) / E first, every factor made from its double.
template <>
inline void ProfileTraits<MpReal>::AddElementTerm(MpReal& value, double rho, double f,
                                                  double energy)
{
    const MpReal e(energy);
    value = value + MpReal(f) * MpReal(rho) / e / e * ElementConstant();
}
