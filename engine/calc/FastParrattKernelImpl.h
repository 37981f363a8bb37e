#pragma once

// The body of the vectorised Parratt kernel, included by the one translation unit of each
// instruction set. `Ops` names that set's vector type and functions (in an unnamed namespace of
// the including file, so every instance has internal linkage):
//   Real, V (GCC vector of kLanes Reals), kLanes, Exp(V), SinCos(V, V& sin, V& cos), Sqrt(V).

#include "engine/calc/FastParrattKernel.h"

// Ranges inside which the real forms of the complex quotient and square root lose nothing to
// overflow or underflow; a lane outside them goes to the scalar path.
template <class R> struct FastParrattRange;
template <> struct FastParrattRange<double> {
    static constexpr double kTinySquare = 0x1p-900; // |v|^2 of a denominator
    static constexpr double kHugeSquare = 0x1p900;
    static constexpr double kTiny = 0x1p-450; // max(|re|, |im|) of a radicand
    static constexpr double kHuge = 0x1p450;
    static constexpr double kMax = 1.7976931348623157e308;
    static constexpr double kKzGuard = 1e-100; // as CalcTraits<double>::KzGuard
};
template <> struct FastParrattRange<float> {
    static constexpr float kTinySquare = 0x1p-100f;
    static constexpr float kHugeSquare = 0x1p100f;
    static constexpr float kTiny = 0x1p-50f;
    static constexpr float kHuge = 0x1p50f;
    static constexpr float kMax = 3.40282347e38f;
    static constexpr float kKzGuard = 1.17549435e-38f; // FLT_MIN, as CalcTraits<float>::KzGuard
};

// Every helper is inlined into the block loop: a call would pass its vectors through memory.
#define OMBRIX_LANES_INLINE [[gnu::always_inline]] static inline

template <class Ops> struct FastParrattLanes {
    using R = typename Ops::Real;
    using V = typename Ops::V;
    using Range = FastParrattRange<R>;
    static constexpr int W = Ops::kLanes;
    using Mask = decltype(V{} < V{});

    struct Cx {
        V re;
        V im;
    };

    OMBRIX_LANES_INLINE V Splat(R x)
    {
        V v;
        for (int i = 0; i < W; ++i)
            v[i] = x;
        return v;
    }

    // The product as the scalar complex multiplication forms it: (ac - bd, ad + bc).
    OMBRIX_LANES_INLINE Cx Mul(const Cx& a, const Cx& b)
    {
        return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    }
    OMBRIX_LANES_INLINE Cx Add(const Cx& a, const Cx& b) { return {a.re + b.re, a.im + b.im}; }
    OMBRIX_LANES_INLINE Cx Sub(const Cx& a, const Cx& b) { return {a.re - b.re, a.im - b.im}; }

    // u / v = u conj(v) / |v|^2.
    OMBRIX_LANES_INLINE Cx Div(const Cx& u, const Cx& v, Mask& bad)
    {
        const V den = v.re * v.re + v.im * v.im;
        bad = bad | !(den >= Splat(Range::kTinySquare) && den <= Splat(Range::kHugeSquare));
        const V inv = Splat(R(1)) / den;
        return {(u.re * v.re + u.im * v.im) * inv, (u.im * v.re - u.re * v.im) * inv};
    }

    OMBRIX_LANES_INLINE Cx Exp(const Cx& z)
    {
        const V e = Ops::Exp(z.re);
        V s;
        V c;
        Ops::SinCos(z.im, s, c);
        return {e * c, e * s};
    }

    // The principal root (real part >= 0) by the half-angle formulas: with h = |z| and
    // t = sqrt((h + |x|) / 2), sqrt(z) = (t, y / 2t) for x > 0 and (|y| / 2t, +-t) otherwise, the
    // sign of y, where y = -0 counts as +0 (a lossless layer below its critical angle gets +i).
    OMBRIX_LANES_INLINE Cx Sqrt(const Cx& z, Mask& bad)
    {
        const V zero = Splat(R(0));
        const V ax = z.re < zero ? -z.re : z.re;
        const V ay = z.im < zero ? -z.im : z.im;
        const V m = ax > ay ? ax : ay;
        bad = bad | !(m >= Splat(Range::kTiny) && m <= Splat(Range::kHuge));
        const V h = Ops::Sqrt(z.re * z.re + z.im * z.im);
        const V t = Ops::Sqrt(Splat(R(0.5)) * (h + ax));
        const V u = Splat(R(0.5)) * (z.im / t);
        const V au = u < zero ? -u : u;
        const Mask positive = z.re > zero;
        return {positive ? t : au, positive ? u : (z.im < zero ? -t : t)};
    }

    struct Layer {
        Cx n;  // refractive index
        Cx kz; // k sqrt(n^2 - cos^2 theta)
    };

    // As ParrattWaveVectors: n - 1 = -delta + i beta (+ m cos(theta) (ddelta - i dbeta)) and
    // kz = k sqrt((n - 1)(n + 1) + sin^2 theta), a real part of 0 replaced by the guard.
    OMBRIX_LANES_INLINE Layer WaveVector(const FastParrattBatch<R>& b, int j, bool magnetic,
                                         const V& mc, const V& s2, Mask& bad)
    {
        V re = Splat(-b.delta[j]);
        V im = Splat(b.beta[j]);
        if (magnetic) {
            re = re + mc * Splat(b.ddelta[j]);
            im = im - mc * Splat(b.dbeta[j]);
        }
        const V one = Splat(R(1));
        const V two = Splat(R(2));
        Layer layer;
        layer.n = {one + re, im};
        const Cx n2m1 = Mul({re, im}, {two + re, im});
        const Cx root = Sqrt({n2m1.re + s2, n2m1.im}, bad);
        const V k = Splat(b.k);
        const V qre = root.re * k;
        layer.kz = {qre == Splat(R(0)) ? Splat(Range::kKzGuard) : qre, root.im * k};
        return layer;
    }

    // Two vectors of samples go through the stack side by side: the recursion is a chain of
    // dependent products and quotients per layer, and a second independent chain fills the wait.
    static constexpr int G = 2;

    static void Block(const FastParrattBatch<R>& b, int start, int lanes)
    {
        V c[G];
        V s2[G];
        for (int g = 0; g < G; ++g)
            for (int i = 0; i < W; ++i) {
                // Spare lanes repeat the first sample; their results are not stored.
                const int lane = g * W + i;
                const int from = start + (lane < lanes ? lane : 0);
                c[g][i] = b.cosTheta[from];
                s2[g][i] = b.sinTheta2[from];
            }
        const bool magnetic = b.magnetic != R(0);
        const bool pchain = b.pi2 != R(0);
        const bool schain = b.sigma2 != R(0);
        const V one = Splat(R(1));
        V mc[G];
        Mask bad[G];
        Layer lower[G];
        Cx xp[G];
        Cx xs[G];
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            mc[g] = Splat(b.magnetic) * c[g];
            bad[g] = Mask{};
            lower[g] = WaveVector(b, 0, magnetic, mc[g], s2[g], bad[g]);
            xp[g] = Cx{};
            xs[g] = Cx{};
        }
        for (int j = 0; j + 1 < b.layers; ++j) {
            const R sigma = b.sigma[j];
            const R f = R(-2) * sigma * sigma;
            const V d2 = Splat(R(2) * b.d[j]);
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                const Layer upper = WaveVector(b, j + 1, magnetic, mc[g], s2[g], bad[g]);
                const Cx& k0 = lower[g].kz;
                const Cx& k1 = upper.kz;
                // Fresnel coefficients of interface j (pi with the n^2 weighting, sigma), times
                // the Nevot-Croce factor exp(-2 sigma^2 kz_j kz_(j+1)).
                Cx rp{};
                Cx rs{};
                if (pchain) {
                    const Cx a = Mul(Mul(lower[g].n, lower[g].n), k1);
                    const Cx bb = Mul(Mul(upper.n, upper.n), k0);
                    rp = Div(Sub(a, bb), Add(a, bb), bad[g]);
                }
                if (schain)
                    rs = Div(Sub(k1, k0), Add(k1, k0), bad[g]);
                if (sigma != R(0)) {
                    const Cx prod = Mul(k0, k1);
                    const Cx factor = Exp({prod.re * Splat(f), prod.im * Splat(f)});
                    if (pchain)
                        rp = Mul(rp, factor);
                    if (schain)
                        rs = Mul(rs, factor);
                }
                if (j == 0) {
                    xp[g] = rp;
                    xs[g] = rs;
                } else {
                    // X_j = (r_j + X_(j-1) P_j) / (1 + r_j X_(j-1) P_j), P_j = exp(2 i kz_j d_j).
                    const Cx phase = Exp({-(d2 * k0.im), d2 * k0.re});
                    if (pchain) {
                        const Cx xpp = Mul(xp[g], phase);
                        const Cx rx = Mul(rp, xpp);
                        xp[g] = Div(Add(rp, xpp), {one + rx.re, rx.im}, bad[g]);
                    }
                    if (schain) {
                        const Cx xsp = Mul(xs[g], phase);
                        const Cx rx = Mul(rs, xsp);
                        xs[g] = Div(Add(rs, xsp), {one + rx.re, rx.im}, bad[g]);
                    }
                }
                lower[g] = upper;
            }
        }
        for (int g = 0; g < G; ++g) {
            V r = Splat(R(0));
            const Cx& p = xp[g];
            const Cx& q = xs[g];
            if (pchain && schain)
                r = Splat(b.pi2) * (p.re * p.re + p.im * p.im) +
                    Splat(b.sigma2) * (q.re * q.re + q.im * q.im);
            else if (pchain)
                r = Splat(b.pi2) * (p.re * p.re + p.im * p.im);
            else if (schain)
                r = Splat(b.sigma2) * (q.re * q.re + q.im * q.im);
            const V ar = r < Splat(R(0)) ? -r : r;
            const Mask failed = bad[g] | !(ar <= Splat(Range::kMax)); // NaN and infinity
            for (int i = 0; i < W && g * W + i < lanes; ++i) {
                b.intensity[start + g * W + i] = r[i];
                b.scalar[start + g * W + i] = failed[i] != 0 ? 1 : 0;
            }
        }
    }

    static void Run(const FastParrattBatch<R>& b)
    {
        for (int start = 0; start < b.count; start += G * W)
            Block(b, start, b.count - start < G * W ? b.count - start : G * W);
    }
};

#undef OMBRIX_LANES_INLINE
