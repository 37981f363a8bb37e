#pragma once

// The body of the vectorised Parratt kernel, included by the one translation unit of each
// instruction set. `Ops` names that set's vector type and functions (in an unnamed namespace of
// the including file, so every instance has internal linkage):
//   Real, V (GCC vector of kLanes Reals), kLanes, Exp(V), SinCos35(V, V& sin, V& cos), Sqrt(V).

#include "engine/calc/FastParrattKernel.h"
#include "engine/calc/LaneComplex.h"

// Ranges of the Parratt kernel's own steps beyond those of LaneRange (the square root): inside
// them the real form of the complex quotient loses nothing to overflow or underflow; a lane
// outside them goes to the scalar path.
template <class R> struct FastParrattRange;
template <> struct FastParrattRange<double> {
    static constexpr double kTinySquare = 0x1p-900; // |v|^2 of a denominator
    static constexpr double kHugeSquare = 0x1p900;
    static constexpr double kKzGuard = 1e-100; // as CalcTraits<double>::KzGuard
};
template <> struct FastParrattRange<float> {
    static constexpr float kTinySquare = 0x1p-100f;
    static constexpr float kHugeSquare = 0x1p100f;
    static constexpr float kKzGuard = 1.17549435e-38f; // FLT_MIN, as CalcTraits<float>::KzGuard
};

// Every helper is inlined into the block loop: a call would pass its vectors through memory.
#define OMBRIX_LANES_INLINE [[gnu::always_inline]] static inline

// The complex lanes of LaneComplex.h (Splat, the product, sum, difference and the principal
// square root) with the Parratt kernel's own quotient and exponential.
template <class Ops> struct FastParrattLanes : LaneComplex<Ops> {
    using L = LaneComplex<Ops>;
    using typename L::Cx;
    using typename L::Mask;
    using typename L::R;
    using typename L::V;
    using Range = FastParrattRange<R>;
    static constexpr int W = L::W;
    using L::Add;
    using L::Mul;
    using L::Splat;
    using L::Sqrt;
    using L::Sub;

    // u / v = u conj(v) / |v|^2.
    OMBRIX_LANES_INLINE Cx Div(const Cx& u, const Cx& v, Mask& bad)
    {
        const V den = v.re * v.re + v.im * v.im;
        bad = bad | !(den >= Splat(Range::kTinySquare) && den <= Splat(Range::kHugeSquare));
        const V inv = Splat(R(1)) / den;
        return {(u.re * v.re + u.im * v.im) * inv, (u.im * v.re - u.re * v.im) * inv};
    }

    // exp(z) = e^re (cos im, sin im). sin and cos with SLEEF's 3.5-ulp bound: the phases are
    // 2 kz d, whose own rounding (half an ulp of an argument of up to hundreds of radians) moves
    // sin and cos by far more than the 1-ulp functions would save, and the roughness arguments
    // are small; the cheaper functions take a sixth off the kernel's time.
    OMBRIX_LANES_INLINE Cx Exp(const Cx& z)
    {
        const V e = Ops::Exp(z.re);
        V s;
        V c;
        Ops::SinCos35(z.im, s, c);
        return {e * c, e * s};
    }

    // The reflection coefficient X_j seen from above interface j, from a - b and a + b of its
    // Fresnel coefficient r = (a - b) / (a + b), its Nevot-Croce factor F (rough) and X_(j-1):
    // X_0 = r F, and above it X_j = (r F + X_(j-1) P_j) / (1 + r F X_(j-1) P_j). The scalar
    // recursion divides twice per layer (r, then X_j); here numerator and denominator are
    // multiplied by a + b, X_j = ((a - b) F + (a + b) Y) / ((a + b) + (a - b) F Y) with
    // Y = X_(j-1) P_j: the same quotient with one division, which moves the result by a few
    // units in the last place. a + b stays checked against the range the separate Fresnel
    // quotient needed, so every lane the scalar path would have taken for it still goes there;
    // the merged denominator is checked by Div.
    OMBRIX_LANES_INLINE Cx Interface(int j, const Cx& amb, const Cx& apb, bool rough,
                                     const Cx& factor, const Cx& x, const Cx& phase, Mask& bad)
    {
        if (j == 0) {
            const Cx r = Div(amb, apb, bad);
            return rough ? Mul(r, factor) : r;
        }
        const V den = apb.re * apb.re + apb.im * apb.im;
        bad = bad | !(den >= Splat(Range::kTinySquare) && den <= Splat(Range::kHugeSquare));
        const Cx af = rough ? Mul(amb, factor) : amb;
        const Cx y = Mul(x, phase);
        return Div(Add(af, Mul(apb, y)), Add(apb, Mul(af, y)), bad);
    }

    // The wave vector of layer j as ParrattWaveVectors forms it: n - 1 = -delta + i beta
    // (+ m cos(theta) (ddelta - i dbeta)) and kz = k sqrt((n - 1)(n + 1) + sin^2 theta), a real
    // part of 0 replaced by the guard; n^2 = n n for the pi chain. Without magnetism (n - 1)(n + 1)
    // and n^2 do not depend on the angle and come from the batch, formed once per stack.
    OMBRIX_LANES_INLINE void WaveVector(const FastParrattBatch<R>& b, int j, bool pchain,
                                        const V& mc, const V& s2, Cx& kz, Cx& n2, Mask& bad)
    {
        Cx n2m1;
        if (b.n2m1re != nullptr) {
            n2m1 = {Splat(b.n2m1re[j]), Splat(b.n2m1im[j])};
            if (pchain)
                n2 = {Splat(b.n2re[j]), Splat(b.n2im[j])};
        } else {
            V re = Splat(-b.delta[j]);
            V im = Splat(b.beta[j]);
            if (b.magnetic != R(0)) {
                re = re + mc * Splat(b.ddelta[j]);
                im = im - mc * Splat(b.dbeta[j]);
            }
            n2m1 = Mul({re, im}, {Splat(R(2)) + re, im});
            if (pchain) {
                const Cx n = {Splat(R(1)) + re, im};
                n2 = Mul(n, n);
            }
        }
        const Cx root = Sqrt({n2m1.re + s2, n2m1.im}, bad);
        const V k = Splat(b.k);
        const V qre = root.re * k;
        kz = {qre == Splat(R(0)) ? Splat(Range::kKzGuard) : qre, root.im * k};
    }

    // Two vectors of samples go through the stack side by side: the recursion is a chain of
    // dependent products and quotients per layer, and a second independent chain fills the wait.
    static constexpr int G = 2;
    // Layers per tile. The vector library's exp and sincos are calls, and a call may change every
    // vector register: the wave vectors, Nevot-Croce factors and phases of a tile of layers are
    // therefore formed first and kept in a small buffer, and the recursion then runs through the
    // tile with its values in registers. 16 layers of 2 vectors take 17 KB (AVX-512), within the
    // first-level cache.
    static constexpr int kTile = 16;

    struct Tile {
        // Slot 0 is the lowest layer of the tile (the top of the previous one), slot i + 1 the
        // upper layer of the tile's interface i.
        Cx kz[kTile + 1][G];
        Cx n2[kTile + 1][G];
        Cx factor[kTile][G]; // exp(-2 sigma^2 kz_j kz_(j+1)) of a rough interface j
        Cx phase[kTile][G];  // P_j = exp(2 i kz_j d_j), j > 0
    };

    static void Block(const FastParrattBatch<R>& b, int start, int lanes)
    {
        V s2[G];
        V mc[G];
        for (int g = 0; g < G; ++g)
            for (int i = 0; i < W; ++i) {
                // Spare lanes repeat the first sample; their results are not stored.
                const int lane = g * W + i;
                const int from = start + (lane < lanes ? lane : 0);
                mc[g][i] = b.magnetic * b.cosTheta[from];
                s2[g][i] = b.sinTheta2[from];
            }
        const bool pchain = b.pi2 != R(0);
        const bool schain = b.sigma2 != R(0);
        Mask bad[G];
        Cx xp[G];
        Cx xs[G];
        Tile t;
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            bad[g] = Mask{};
            WaveVector(b, 0, pchain, mc[g], s2[g], t.kz[0][g], t.n2[0][g], bad[g]);
            xp[g] = Cx{};
            xs[g] = Cx{};
        }
        for (int j0 = 0; j0 + 1 < b.layers; j0 += kTile) {
            const int count = b.layers - 1 - j0 < kTile ? b.layers - 1 - j0 : kTile;
            // The tile's wave vectors, then its factors and phases (the calls).
            for (int i = 0; i < count; ++i) {
#pragma GCC unroll 4
                for (int g = 0; g < G; ++g)
                    WaveVector(b, j0 + i + 1, pchain, mc[g], s2[g], t.kz[i + 1][g], t.n2[i + 1][g],
                               bad[g]);
            }
            for (int i = 0; i < count; ++i) {
                const int j = j0 + i;
                const R f = b.minusTwoSigma2[j];
                const V d2 = Splat(b.twoD[j]);
#pragma GCC unroll 4
                for (int g = 0; g < G; ++g) {
                    const Cx& k0 = t.kz[i][g];
                    if (f != R(0)) {
                        const Cx prod = Mul(k0, t.kz[i + 1][g]);
                        t.factor[i][g] = Exp({prod.re * Splat(f), prod.im * Splat(f)});
                    }
                    if (j > 0)
                        t.phase[i][g] = Exp({-(d2 * k0.im), d2 * k0.re});
                }
            }
            // The recursion through the tile.
            for (int i = 0; i < count; ++i) {
                const int j = j0 + i;
                const bool rough = b.minusTwoSigma2[j] != R(0);
#pragma GCC unroll 4
                for (int g = 0; g < G; ++g) {
                    const Cx& k0 = t.kz[i][g];
                    const Cx& k1 = t.kz[i + 1][g];
                    // Interface j: Fresnel coefficient r = (a - b) / (a + b) with a = k1, b = k0
                    // (sigma) or a = n0^2 k1, b = n1^2 k0 (pi), times the Nevot-Croce factor F.
                    if (pchain) {
                        const Cx a = Mul(t.n2[i][g], k1);
                        const Cx bb = Mul(t.n2[i + 1][g], k0);
                        xp[g] = Interface(j, Sub(a, bb), Add(a, bb), rough, t.factor[i][g], xp[g],
                                          t.phase[i][g], bad[g]);
                    }
                    if (schain)
                        xs[g] = Interface(j, Sub(k1, k0), Add(k1, k0), rough, t.factor[i][g], xs[g],
                                          t.phase[i][g], bad[g]);
                }
            }
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                t.kz[0][g] = t.kz[count][g];
                t.n2[0][g] = t.n2[count][g];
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
            const Mask failed = bad[g] | !(ar <= Splat(LaneRange<R>::kMax)); // NaN and infinity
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
