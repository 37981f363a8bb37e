#pragma once

#include "engine/numbers/CVector.h"
#include "engine/numbers/NumberTraits.h"

// Roots of a x^4 + b x^3 + c x^2 + d x + e = 0 with complex coefficients: Ferrari's closed form
// (depressed quartic, resolvent cubic), Newton polishing of every root until it stops improving,
// then a fixed order: roots 0 and 1 are the two with the larger real parts, roots 2 and 3 the
// other two, and within each pair the root with the larger imaginary part comes first. The
// layer modes take the roots in this order as their normal wave-vector components.
//
// A depressed quartic whose odd term is negligible against its even terms (relatively below a
// few units of rounding) is solved as the biquadratic it is within rounding, so nearly
// biquadratic polynomials (the magneto-optic tensors, whose odd terms vanish up to cos 90 deg)
// keep |p(root)| at rounding level.
//
// A zero leading coefficient has no four roots: the roots are set to NaN and the result is
// false. Otherwise the result is true (non-finite coefficients still give non-finite roots).
template <class T>
bool SolveQuartic(ComplexOf<T> a, ComplexOf<T> b, ComplexOf<T> c, ComplexOf<T> d, ComplexOf<T> e,
                  ComplexOf<T> (&roots)[4]);

// The first half of SolveQuartic, for a caller that polishes the roots itself as SolveQuartic
// does: the monic coefficients b/a, c/a, d/a, e/a and Ferrari's start values (before Newton's
// steps and the sort). A zero a gives NaN everywhere and false.
template <class T>
bool QuarticStartValues(ComplexOf<T> a, ComplexOf<T> b, ComplexOf<T> c, ComplexOf<T> d,
                        ComplexOf<T> e, ComplexOf<T> (&monic)[4], ComplexOf<T> (&roots)[4]);

// The same, into a growable list that first becomes exactly four entries, whatever it held.
template <class T>
bool SolveQuartic(ComplexOf<T> a, ComplexOf<T> b, ComplexOf<T> c, ComplexOf<T> d, ComplexOf<T> e,
                  CVector<ComplexOf<T>>& roots);

#define OMBRIX_QUARTIC_EXTERN(T)                                                                   \
    extern template bool QuarticStartValues<T>(ComplexOf<T>, ComplexOf<T>, ComplexOf<T>,           \
                                               ComplexOf<T>, ComplexOf<T>, ComplexOf<T>(&)[4],     \
                                               ComplexOf<T>(&)[4]);                                \
    extern template bool SolveQuartic<T>(ComplexOf<T>, ComplexOf<T>, ComplexOf<T>, ComplexOf<T>,   \
                                         ComplexOf<T>, ComplexOf<T>(&)[4]);                        \
    extern template bool SolveQuartic<T>(ComplexOf<T>, ComplexOf<T>, ComplexOf<T>, ComplexOf<T>,   \
                                         ComplexOf<T>, CVector<ComplexOf<T>>&);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_QUARTIC_EXTERN)
#undef OMBRIX_QUARTIC_EXTERN
