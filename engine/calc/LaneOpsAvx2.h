#pragma once

// The vector types and SLEEF functions of AVX2 with FMA: 4 doubles or 8 floats per vector.
// Included only by the kernels' translation units of this instruction set (compiled with its
// flags); the structures live in an unnamed namespace so that no inline code built for it
// is shared with other translation units.

#include <immintrin.h>
#include <sleef.h>

namespace
{

struct DoubleOps {
    using Real = double;
    using V = __m256d;
    static constexpr int kLanes = 4;
    static V Exp(V x) { return Sleef_expd4_u10avx2(x); }
    static void SinCos(V x, V& s, V& c)
    {
        const Sleef___m256d_2 r = Sleef_sincosd4_u10avx2(x);
        s = r.x;
        c = r.y;
    }
    // The same with SLEEF's 3.5-ulp bound (cheaper argument reduction, full range as well).
    static void SinCos35(V x, V& s, V& c)
    {
        const Sleef___m256d_2 r = Sleef_sincosd4_u35avx2(x);
        s = r.x;
        c = r.y;
    }
    static V Sqrt(V x) { return _mm256_sqrt_pd(x); }
};

struct FloatOps {
    using Real = float;
    using V = __m256;
    static constexpr int kLanes = 8;
    static V Exp(V x) { return Sleef_expf8_u10avx2(x); }
    static void SinCos(V x, V& s, V& c)
    {
        const Sleef___m256_2 r = Sleef_sincosf8_u10avx2(x);
        s = r.x;
        c = r.y;
    }
    // The same with SLEEF's 3.5-ulp bound (cheaper argument reduction, full range as well).
    static void SinCos35(V x, V& s, V& c)
    {
        const Sleef___m256_2 r = Sleef_sincosf8_u35avx2(x);
        s = r.x;
        c = r.y;
    }
    static V Sqrt(V x) { return _mm256_sqrt_ps(x); }
};

} // namespace
