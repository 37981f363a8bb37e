#include "engine/numbers/MpComplex.h"

MpComplex operator*(const MpComplex& z, const MpComplex& w)
{
    return MpComplex(z.re * w.re - z.im * w.im, z.re * w.im + z.im * w.re);
}

// Unscaled quotient: n = |w|^2, ((a c + b e) / n, (b c - a e) / n).
MpComplex operator/(const MpComplex& z, const MpComplex& w)
{
    const MpReal n = w.re * w.re + w.im * w.im;
    return MpComplex((z.re * w.re + z.im * w.im) / n, (z.im * w.re - z.re * w.im) / n);
}

MpComplex& MpComplex::operator*=(const MpComplex& w)
{
    return *this = *this * w;
}
MpComplex& MpComplex::operator/=(const MpComplex& w)
{
    return *this = *this / w;
}

// Modulus scaled by the larger part. A NaN part makes the result NaN (the scale comparison alone
// would pick the other part and could even return 0).
MpReal abs(const MpComplex& z)
{
    if (z.re.IsNan() || z.im.IsNan())
        return z.re.IsNan() ? z.re : z.im;
    const MpReal ar = abs(z.re);
    const MpReal ai = abs(z.im);
    const MpReal s = ar < ai ? ai : ar;
    if (s == 0.0)
        return MpReal(0.0);
    const MpReal a = z.re / s;
    const MpReal b = z.im / s;
    return s * sqrt(a * a + b * b);
}

MpReal norm(const MpComplex& z)
{
    return z.re * z.re + z.im * z.im;
}

MpComplex conj(const MpComplex& z)
{
    return MpComplex(z.re, -z.im);
}

// Principal root. The comparisons are exact, so a zero imaginary part of either sign gives
// +i sqrt(|a|) for a negative real part: the decaying branch of a wave vector.
MpComplex sqrt(const MpComplex& z)
{
    if (z.re == 0.0) {
        const MpReal t = sqrt(abs(z.im) / 2.0);
        return z.im < 0.0 ? MpComplex(t, -t) : MpComplex(t, t);
    }
    const MpReal t = sqrt(2.0 * (abs(z) + abs(z.re)));
    const MpReal u = t / 2.0;
    if (z.re > 0.0)
        return MpComplex(u, z.im / t);
    if (z.re < 0.0)
        return z.im < 0.0 ? MpComplex(abs(z.im) / t, -u) : MpComplex(abs(z.im) / t, u);
    // Only a NaN real part reaches here.
    return MpComplex(z.re, z.re);
}

MpComplex polar(const MpReal& rho, const MpReal& theta)
{
    return MpComplex(rho * cos(theta), rho * sin(theta));
}

MpComplex exp(const MpComplex& z)
{
    return polar(exp(z.re), z.im);
}

MpComplex pow(const MpComplex& z, const MpReal& r)
{
    if (z.im == 0.0 && z.re.ToDouble() > 0.0)
        return MpComplex(pow(z.re, r), MpReal(0.0));
    const MpReal l = log(abs(z));
    const MpReal phi = atan2(z.im, z.re);
    return polar(exp(r * l), r * phi);
}
