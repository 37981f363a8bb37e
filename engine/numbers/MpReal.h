#pragma once

#include <mpfr.h>

// The multiple-precision real of the fourth number type: one MPFR number of 200 bits, every
// operation rounding to nearest (ties to even). Values enter from doubles exactly.
//
// Comparisons follow IEEE rules: an operand that is NaN compares unequal to everything and is
// neither less nor greater, so a calculation that blew up stays visibly non-finite.
class MpReal
{
public:
    static constexpr mpfr_prec_t kBits = 200;

    MpReal()
    {
        mpfr_init2(v, kBits);
        mpfr_set_d(v, 0.0, MPFR_RNDN);
    }
    MpReal(double d)
    {
        mpfr_init2(v, kBits);
        mpfr_set_d(v, d, MPFR_RNDN);
    }
    MpReal(const MpReal& a)
    {
        mpfr_init2(v, kBits);
        mpfr_set(v, a.v, MPFR_RNDN);
    }
    ~MpReal() { mpfr_clear(v); }

    MpReal& operator=(const MpReal& a)
    {
        if (this != &a)
            mpfr_set(v, a.v, MPFR_RNDN);
        return *this;
    }
    MpReal& operator=(double d)
    {
        mpfr_set_d(v, d, MPFR_RNDN);
        return *this;
    }

    double ToDouble() const { return mpfr_get_d(v, MPFR_RNDN); }
    explicit operator double() const { return ToDouble(); }

    bool IsNan() const { return mpfr_nan_p(v) != 0; }
    bool IsFinite() const { return mpfr_number_p(v) != 0; }

    MpReal& operator+=(const MpReal& a)
    {
        mpfr_add(v, v, a.v, MPFR_RNDN);
        return *this;
    }
    MpReal& operator-=(const MpReal& a)
    {
        mpfr_sub(v, v, a.v, MPFR_RNDN);
        return *this;
    }
    MpReal& operator*=(const MpReal& a)
    {
        mpfr_mul(v, v, a.v, MPFR_RNDN);
        return *this;
    }
    MpReal& operator/=(const MpReal& a)
    {
        mpfr_div(v, v, a.v, MPFR_RNDN);
        return *this;
    }
    MpReal& operator+=(double d)
    {
        mpfr_add_d(v, v, d, MPFR_RNDN);
        return *this;
    }
    MpReal& operator-=(double d)
    {
        mpfr_sub_d(v, v, d, MPFR_RNDN);
        return *this;
    }
    MpReal& operator*=(double d)
    {
        mpfr_mul_d(v, v, d, MPFR_RNDN);
        return *this;
    }
    MpReal& operator/=(double d)
    {
        mpfr_div_d(v, v, d, MPFR_RNDN);
        return *this;
    }

    mpfr_t v;
};

inline MpReal operator+(const MpReal& a, const MpReal& b)
{
    MpReal r;
    mpfr_add(r.v, a.v, b.v, MPFR_RNDN);
    return r;
}
inline MpReal operator-(const MpReal& a, const MpReal& b)
{
    MpReal r;
    mpfr_sub(r.v, a.v, b.v, MPFR_RNDN);
    return r;
}
inline MpReal operator*(const MpReal& a, const MpReal& b)
{
    MpReal r;
    mpfr_mul(r.v, a.v, b.v, MPFR_RNDN);
    return r;
}
inline MpReal operator/(const MpReal& a, const MpReal& b)
{
    MpReal r;
    mpfr_div(r.v, a.v, b.v, MPFR_RNDN);
    return r;
}
inline MpReal operator+(const MpReal& a, double d)
{
    MpReal r;
    mpfr_add_d(r.v, a.v, d, MPFR_RNDN);
    return r;
}
inline MpReal operator-(const MpReal& a, double d)
{
    MpReal r;
    mpfr_sub_d(r.v, a.v, d, MPFR_RNDN);
    return r;
}
inline MpReal operator*(const MpReal& a, double d)
{
    MpReal r;
    mpfr_mul_d(r.v, a.v, d, MPFR_RNDN);
    return r;
}
inline MpReal operator/(const MpReal& a, double d)
{
    MpReal r;
    mpfr_div_d(r.v, a.v, d, MPFR_RNDN);
    return r;
}
inline MpReal operator+(double d, const MpReal& a)
{
    return a + d;
}
inline MpReal operator*(double d, const MpReal& a)
{
    return a * d;
}
inline MpReal operator-(double d, const MpReal& a)
{
    MpReal r;
    mpfr_d_sub(r.v, d, a.v, MPFR_RNDN);
    return r;
}
inline MpReal operator/(double d, const MpReal& a)
{
    MpReal r;
    mpfr_d_div(r.v, d, a.v, MPFR_RNDN);
    return r;
}
inline MpReal operator-(const MpReal& a)
{
    MpReal r;
    mpfr_neg(r.v, a.v, MPFR_RNDN);
    return r;
}

inline bool operator==(const MpReal& a, const MpReal& b)
{
    return mpfr_equal_p(a.v, b.v) != 0;
}
inline bool operator!=(const MpReal& a, const MpReal& b)
{
    return !(a == b);
}
inline bool operator<(const MpReal& a, const MpReal& b)
{
    return mpfr_less_p(a.v, b.v) != 0;
}
inline bool operator<=(const MpReal& a, const MpReal& b)
{
    return mpfr_lessequal_p(a.v, b.v) != 0;
}
inline bool operator>(const MpReal& a, const MpReal& b)
{
    return mpfr_greater_p(a.v, b.v) != 0;
}
inline bool operator>=(const MpReal& a, const MpReal& b)
{
    return mpfr_greaterequal_p(a.v, b.v) != 0;
}

// Comparison with a double is exact; NaN on either side gives false (!= gives true).
inline int CompareWithDouble(const MpReal& a, double d, bool& unordered)
{
    unordered = a.IsNan() || d != d;
    return unordered ? 0 : mpfr_cmp_d(a.v, d);
}
inline bool operator==(const MpReal& a, double d)
{
    bool u;
    int c = CompareWithDouble(a, d, u);
    return !u && c == 0;
}
inline bool operator!=(const MpReal& a, double d)
{
    return !(a == d);
}
inline bool operator<(const MpReal& a, double d)
{
    bool u;
    int c = CompareWithDouble(a, d, u);
    return !u && c < 0;
}
inline bool operator<=(const MpReal& a, double d)
{
    bool u;
    int c = CompareWithDouble(a, d, u);
    return !u && c <= 0;
}
inline bool operator>(const MpReal& a, double d)
{
    bool u;
    int c = CompareWithDouble(a, d, u);
    return !u && c > 0;
}
inline bool operator>=(const MpReal& a, double d)
{
    bool u;
    int c = CompareWithDouble(a, d, u);
    return !u && c >= 0;
}
inline bool operator==(double d, const MpReal& a)
{
    return a == d;
}
inline bool operator!=(double d, const MpReal& a)
{
    return a != d;
}
inline bool operator<(double d, const MpReal& a)
{
    return a > d;
}
inline bool operator<=(double d, const MpReal& a)
{
    return a >= d;
}
inline bool operator>(double d, const MpReal& a)
{
    return a < d;
}
inline bool operator>=(double d, const MpReal& a)
{
    return a <= d;
}

MpReal abs(const MpReal& a);
MpReal fabs(const MpReal& a);
MpReal sqrt(const MpReal& a);
MpReal exp(const MpReal& a);
MpReal log(const MpReal& a);
MpReal sin(const MpReal& a);
MpReal cos(const MpReal& a);
MpReal asin(const MpReal& a);
MpReal atan2(const MpReal& y, const MpReal& x);
MpReal pow(const MpReal& a, const MpReal& b);
bool isnan(const MpReal& a);
bool isfinite(const MpReal& a);
inline double ToDouble(const MpReal& a)
{
    return a.ToDouble();
}

// Releases the constants MPFR caches for the calling thread (pi, logarithms and the like of the
// precisions used so far). MPFR keeps them per thread and never frees them on its own, so a
// worker thread that computed in MpReal calls this before it ends; a long-running host would
// otherwise lose them with every worker.
void FreeMpRealThreadCache();
