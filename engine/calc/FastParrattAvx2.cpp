// The vectorised Parratt kernel for AVX2 with FMA: 4 doubles or 8 floats per vector.
#include "engine/calc/FastParrattKernelImpl.h"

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
    static V Sqrt(V x) { return _mm256_sqrt_ps(x); }
};

} // namespace

void FastParrattAvx2(const FastParrattBatch<double>& batch)
{
    FastParrattLanes<DoubleOps>::Run(batch);
}

void FastParrattAvx2(const FastParrattBatch<float>& batch)
{
    FastParrattLanes<FloatOps>::Run(batch);
}
