#include "engine/numbers/MpReal.h"

// MPFR propagates NaN through every one of these functions; only its three-way comparison hides
// NaN, which is why the comparison operators use the NaN-aware predicates.

MpReal abs(const MpReal& a)
{
    MpReal r;
    mpfr_abs(r.v, a.v, MPFR_RNDN);
    return r;
}

MpReal fabs(const MpReal& a)
{
    return abs(a);
}

#define OMBRIX_MP_UNARY(name, call)                                                                \
    MpReal name(const MpReal& a)                                                                   \
    {                                                                                              \
        MpReal r;                                                                                  \
        call(r.v, a.v, MPFR_RNDN);                                                                 \
        return r;                                                                                  \
    }

OMBRIX_MP_UNARY(sqrt, mpfr_sqrt)
OMBRIX_MP_UNARY(exp, mpfr_exp)
OMBRIX_MP_UNARY(log, mpfr_log)
OMBRIX_MP_UNARY(sin, mpfr_sin)
OMBRIX_MP_UNARY(cos, mpfr_cos)
OMBRIX_MP_UNARY(asin, mpfr_asin)

#undef OMBRIX_MP_UNARY

MpReal atan2(const MpReal& y, const MpReal& x)
{
    MpReal r;
    mpfr_atan2(r.v, y.v, x.v, MPFR_RNDN);
    return r;
}

MpReal pow(const MpReal& a, const MpReal& b)
{
    MpReal r;
    mpfr_pow(r.v, a.v, b.v, MPFR_RNDN);
    return r;
}

bool isnan(const MpReal& a)
{
    return a.IsNan();
}
bool isfinite(const MpReal& a)
{
    return a.IsFinite();
}

void FreeMpRealThreadCache()
{
    // Only this thread's caches: another thread may be using MPFR at this moment.
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
}
