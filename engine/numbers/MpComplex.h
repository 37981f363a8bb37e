/*
 * Provides MpComplex, a pair of MpReal parts, with operators and the free functions real, imag,
 * abs, norm, conj, sqrt, exp, polar and pow named as in std::complex. Addition, subtraction and
 * scaling are inline and work part by part; complex products, quotients and the functions are
 * defined in MpComplex.cpp. Adding or subtracting a real, MpReal or double, changes only the real
 * part, and r - z also negates the imaginary one.
 */
#pragma once

#include "engine/numbers/MpReal.h"

// The complex number over MpReal. Its operations are the textbook formulas at 200 bits: the
// quotient is not scaled and infinities get no special treatment.
struct MpComplex {
    MpReal re;
    MpReal im;

    // Both parts start at zero, since the MpReal default is zero.
    MpComplex() = default;
    // The single-argument constructors are implicit, so reals and doubles convert to MpComplex
    // with a zero imaginary part.
    MpComplex(const MpReal& r) : re(r) {}
    MpComplex(double r) : re(r) {}
    MpComplex(const MpReal& r, const MpReal& i) : re(r), im(i) {}
    MpComplex(double r, double i) : re(r), im(i) {}

    // Resets the imaginary part as well, so assigning a real discards any previous imaginary
    // value.
    MpComplex& operator=(const MpReal& r)
    {
        re = r;
        im = 0.0;
        return *this;
    }

    const MpReal& real() const { return re; }
    const MpReal& imag() const { return im; }

    MpComplex& operator+=(const MpComplex& w)
    {
        re += w.re;
        im += w.im;
        return *this;
    }
    MpComplex& operator-=(const MpComplex& w)
    {
        re -= w.re;
        im -= w.im;
        return *this;
    }
    MpComplex& operator*=(const MpComplex& w);
    MpComplex& operator/=(const MpComplex& w);
    MpComplex& operator*=(const MpReal& r)
    {
        re *= r;
        im *= r;
        return *this;
    }
    MpComplex& operator/=(const MpReal& r)
    {
        re /= r;
        im /= r;
        return *this;
    }
};

inline const MpReal& real(const MpComplex& z)
{
    return z.re;
}
inline const MpReal& imag(const MpComplex& z)
{
    return z.im;
}

MpComplex operator*(const MpComplex& z, const MpComplex& w);
MpComplex operator/(const MpComplex& z, const MpComplex& w);
inline MpComplex operator+(const MpComplex& z, const MpComplex& w)
{
    return MpComplex(z.re + w.re, z.im + w.im);
}
inline MpComplex operator-(const MpComplex& z, const MpComplex& w)
{
    return MpComplex(z.re - w.re, z.im - w.im);
}
inline MpComplex operator-(const MpComplex& z)
{
    return MpComplex(-z.re, -z.im);
}
inline MpComplex operator*(const MpComplex& z, const MpReal& r)
{
    return MpComplex(z.re * r, z.im * r);
}
inline MpComplex operator*(const MpReal& r, const MpComplex& z)
{
    return MpComplex(z.re * r, z.im * r);
}
inline MpComplex operator/(const MpComplex& z, const MpReal& r)
{
    return MpComplex(z.re / r, z.im / r);
}
inline MpComplex operator+(const MpComplex& z, const MpReal& r)
{
    return MpComplex(z.re + r, z.im);
}
inline MpComplex operator+(const MpReal& r, const MpComplex& z)
{
    return MpComplex(z.re + r, z.im);
}
inline MpComplex operator-(const MpComplex& z, const MpReal& r)
{
    return MpComplex(z.re - r, z.im);
}
inline MpComplex operator-(const MpReal& r, const MpComplex& z)
{
    return MpComplex(r - z.re, -z.im);
}
// The double overloads are needed: with only the MpReal and MpComplex versions, z * 2.0 would need
// a user conversion to either and be ambiguous; the double also goes straight to MPFR's double
// operations.
inline MpComplex operator*(const MpComplex& z, double d)
{
    return MpComplex(z.re * d, z.im * d);
}
inline MpComplex operator*(double d, const MpComplex& z)
{
    return MpComplex(z.re * d, z.im * d);
}
inline MpComplex operator/(const MpComplex& z, double d)
{
    return MpComplex(z.re / d, z.im / d);
}
inline MpComplex operator+(const MpComplex& z, double d)
{
    return MpComplex(z.re + d, z.im);
}
inline MpComplex operator+(double d, const MpComplex& z)
{
    return MpComplex(z.re + d, z.im);
}
inline MpComplex operator-(const MpComplex& z, double d)
{
    return MpComplex(z.re - d, z.im);
}
inline MpComplex operator-(double d, const MpComplex& z)
{
    return MpComplex(d - z.re, -z.im);
}
// A NaN part makes the numbers unequal, even to themselves, because MpReal equality follows the
// IEEE rule.
inline bool operator==(const MpComplex& z, const MpComplex& w)
{
    return z.re == w.re && z.im == w.im;
}
inline bool operator!=(const MpComplex& z, const MpComplex& w)
{
    return !(z == w);
}

MpReal abs(const MpComplex& z);
MpReal norm(const MpComplex& z);
MpComplex conj(const MpComplex& z);
MpComplex sqrt(const MpComplex& z);
MpComplex exp(const MpComplex& z);
MpComplex polar(const MpReal& rho, const MpReal& theta);
// pow takes MPFR's real power only for a zero imaginary part and a positive real part; otherwise
// it goes through exp(r log|z|) at angle r times atan2(im, re).
MpComplex pow(const MpComplex& z, const MpReal& r);
