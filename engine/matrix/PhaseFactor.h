#pragma once

#include "engine/numbers/NumberTraits.h"

#include <cmath>

// The phase factors of a mode across a layer of thickness d: forward = exp(-i k d kz) and
// backward = exp(+i k d kz) = 1 / forward. Written as e^(+-a) (cos phi, -+sin phi) with
// a = k d Im kz and phi = k d Re kz: one cosine and sine pair and two real exponentials serve
// both, with no complex exponential and no complex division. A thick absorbing layer overflows
// forward to infinity and underflows backward to zero, as the exact values do.
template <class T> struct PhaseFactor {
    ComplexOf<T> forward;
    ComplexOf<T> backward;

    PhaseFactor(const T& k, const T& d, const ComplexOf<T>& kz)
    {
        using std::cos;
        using std::exp;
        using std::sin;
        const T kd = k * d;
        const T a = kd * imag(kz);
        const T phi = kd * real(kz);
        const T cp = cos(phi);
        const T sp = sin(phi);
        const T grow = exp(a);
        const T decay = exp(-a);
        forward = ComplexOf<T>(grow * cp, -(grow * sp));
        backward = ComplexOf<T>(decay * cp, decay * sp);
    }
};
