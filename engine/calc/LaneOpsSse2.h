#pragma once

// The vector types and SLEEF functions of SSE2, which every x86-64 processor runs: 2 doubles or 4
// floats per vector. Included only by the kernels' translation units of this instruction set
// (compiled with its flags); the structures live in an unnamed namespace so that no inline code
// built for it is shared with other translation units.

#include <emmintrin.h>
#include <sleef.h>

namespace
{

struct DoubleOps {
    using Real = double;
    using V = __m128d;
    static constexpr int kLanes = 2;
    static V Exp(V x) { return Sleef_expd2_u10sse2(x); }
    static void SinCos(V x, V& s, V& c)
    {
        const Sleef___m128d_2 r = Sleef_sincosd2_u10sse2(x);
        s = r.x;
        c = r.y;
    }
    // The same with SLEEF's 3.5-ulp bound (cheaper argument reduction, full range as well).
    static void SinCos35(V x, V& s, V& c)
    {
        const Sleef___m128d_2 r = Sleef_sincosd2_u35sse2(x);
        s = r.x;
        c = r.y;
    }
    static V Sqrt(V x) { return _mm_sqrt_pd(x); }
};

struct FloatOps {
    using Real = float;
    using V = __m128;
    static constexpr int kLanes = 4;
    static V Exp(V x) { return Sleef_expf4_u10sse2(x); }
    static void SinCos(V x, V& s, V& c)
    {
        const Sleef___m128_2 r = Sleef_sincosf4_u10sse2(x);
        s = r.x;
        c = r.y;
    }
    // The same with SLEEF's 3.5-ulp bound (cheaper argument reduction, full range as well).
    static void SinCos35(V x, V& s, V& c)
    {
        const Sleef___m128_2 r = Sleef_sincosf4_u35sse2(x);
        s = r.x;
        c = r.y;
    }
    static V Sqrt(V x) { return _mm_sqrt_ps(x); }
};

} // namespace
