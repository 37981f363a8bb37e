#pragma once

// The vector types and SLEEF functions of AVX-512F: 8 doubles or 16 floats per vector.
// Included only by the kernels' translation units of this instruction set (compiled with its
// flags); the structures live in an unnamed namespace so that no inline code built for it
// is shared with other translation units.

// GCC 12 warns about the undefined pass-through operand of its own AVX-512 square-root intrinsics
// wherever they are inlined (GCC bug 105593); the operand is never read. Off for the files that
// include this header. Clang neither raises these warnings there nor knows the second group.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#include <sleef.h>

namespace
{

struct DoubleOps {
    using Real = double;
    using V = __m512d;
    static constexpr int kLanes = 8;
    static V Exp(V x) { return Sleef_expd8_u10avx512f(x); }
    static void SinCos(V x, V& s, V& c)
    {
        const Sleef___m512d_2 r = Sleef_sincosd8_u10avx512f(x);
        s = r.x;
        c = r.y;
    }
    // The same with SLEEF's 3.5-ulp bound (cheaper argument reduction, full range as well).
    static void SinCos35(V x, V& s, V& c)
    {
        const Sleef___m512d_2 r = Sleef_sincosd8_u35avx512f(x);
        s = r.x;
        c = r.y;
    }
    static V Sqrt(V x) { return _mm512_sqrt_pd(x); }
};

struct FloatOps {
    using Real = float;
    using V = __m512;
    static constexpr int kLanes = 16;
    static V Exp(V x) { return Sleef_expf16_u10avx512f(x); }
    static void SinCos(V x, V& s, V& c)
    {
        const Sleef___m512_2 r = Sleef_sincosf16_u10avx512f(x);
        s = r.x;
        c = r.y;
    }
    // The same with SLEEF's 3.5-ulp bound (cheaper argument reduction, full range as well).
    static void SinCos35(V x, V& s, V& c)
    {
        const Sleef___m512_2 r = Sleef_sincosf16_u35avx512f(x);
        s = r.x;
        c = r.y;
    }
    static V Sqrt(V x) { return _mm512_sqrt_ps(x); }
};

} // namespace
