#pragma once

// The start of the general modes in the vector lanes: the wave matrix's quartic at each lane's
// angle (EigenmodeQuarticAt), its monic coefficients and Ferrari's start values
// (QuarticStartValues, engine/matrix/QuarticImpl.h), branch for branch and operation for
// operation as the scalar code forms them: the same products, sums, Smith's quotients and
// half-angle roots, so that the start values are the scalar solver's bit for bit and every test it
// makes (the biquadratic one, the rounding-level discriminant, the root of the resolvent with the
// largest |W|) decides alike. That is needed, not only tidy: where the roots of a pair lie close
// (a magnetic film at larger angles), Newton's steps end wherever rounding leaves them, and start
// values a few units apart end on roots that move the intensities by more than 1e-12. For the
// same reason the principal cube root is the scalar one, lane by lane (the vector logarithm,
// arc tangent and exponential differ from the library's in the last place).
//
// Lanes the forms here do not cover are returned in `scalar`, for the scalar solver: a modulus
// whose squares leave the normal range, a square root outside the half-angle range (W = 0, where
// the scalar solver falls back on the biquadratic roots, among them), a leading coefficient
// outside the range where Smith's quotient is the library's, and non-finite values.

#include "engine/calc/FastMatrixKernel.h"
#include "engine/calc/LaneComplex.h"

#include <cstddef>
#include <limits>

#define OMBRIX_QUARTIC_INLINE [[gnu::always_inline]] static inline

template <class Ops> struct QuarticLanes {
    using L = LaneComplex<Ops>;
    using R = typename L::R;
    using V = typename L::V;
    using Mask = typename L::Mask;
    using Cx = typename L::Cx;
    static constexpr int W = L::W;

    OMBRIX_QUARTIC_INLINE Cx Times(R r, const Cx& x) { return L::Scale(x, L::Splat(r)); }
    OMBRIX_QUARTIC_INLINE Cx Over(const Cx& x, R r)
    {
        const V d = L::Splat(r);
        return {x.re / d, x.im / d};
    }
    OMBRIX_QUARTIC_INLINE Cx Select(const Mask& m, const Cx& a, const Cx& b)
    {
        return {m ? a.re : b.re, m ? a.im : b.im};
    }
    OMBRIX_QUARTIC_INLINE Mask IsZero(const Cx& x)
    {
        const V zero = L::Splat(R(0));
        return x.re == zero && x.im == zero;
    }

    // ScaleAbs: sqrt(re^2 + im^2); a lane whose squares leave the normal range (0 from a zero
    // value excepted) is flagged, as the scalar code takes the library's modulus there.
    OMBRIX_QUARTIC_INLINE V ScaleAbs(const Cx& z, Mask& bad)
    {
        const V n2 = z.re * z.re + z.im * z.im;
        const Mask normal = n2 >= L::Splat(std::numeric_limits<R>::min()) &&
                            n2 <= L::Splat(std::numeric_limits<R>::max());
        bad = bad | !(normal | IsZero(z));
        return Ops::Sqrt(n2);
    }

    // x / a for one denominator a in every lane, as the library's complex division forms it
    // (Smith's: the larger part of a divided out). The denominator's own range is the caller's.
    struct Divisor {
        bool wide; // |re| >= |im|
        V ratio;
        V den;
    };
    static Divisor DivisorOf(R re, R im)
    {
        const R are = re < R(0) ? -re : re;
        const R aim = im < R(0) ? -im : im;
        Divisor d;
        d.wide = !(are < aim);
        const R ratio = d.wide ? im / re : re / im;
        d.ratio = L::Splat(ratio);
        d.den = L::Splat(d.wide ? im * ratio + re : re * ratio + im);
        return d;
    }
    OMBRIX_QUARTIC_INLINE Cx Divide(const Cx& x, const Divisor& d)
    {
        if (d.wide)
            return {(x.im * d.ratio + x.re) / d.den, (x.im - x.re * d.ratio) / d.den};
        return {(x.re * d.ratio + x.im) / d.den, (x.im * d.ratio - x.re) / d.den};
    }

    // The principal cube root, lane by lane through the scalar solver's own power (compiled for
    // the baseline instruction set, see FastMatrixKernel.h).
    OMBRIX_QUARTIC_INLINE Cx CubeRoot(const Cx& z)
    {
        R re[W];
        R im[W];
        R rootRe[W];
        R rootIm[W];
        for (int i = 0; i < W; ++i) {
            re[i] = z.re[i];
            im[i] = z.im[i];
        }
        FastQuarticCubeRoots(re, im, W, rootRe, rootIm);
        Cx u;
        for (int i = 0; i < W; ++i) {
            u.re[i] = rootRe[i];
            u.im[i] = rootIm[i];
        }
        return u;
    }

    // The quartic's coefficients A[0..4] at the lanes' cos theta and sin^2 theta (as ModeAngle
    // forms them) from the entry's tensor elements, then its monic coefficients and start values.
    // `general` holds kFastGeneralStride values of the entry. Lanes for the scalar solver are
    // added to `scalar`.
    OMBRIX_QUARTIC_INLINE void StartValues(const R* general, const V& c, const V& s2,
                                           Cx (&monic)[4], Cx (&roots)[4], Mask& scalar)
    {
        auto gen = [general](int which) {
            return L::Splat(general[2 * which], general[2 * which + 1]);
        };
        const Cx e01 = gen(kGenE01);
        const Cx e02 = gen(kGenE02);
        const Cx e10 = gen(kGenE10);
        const Cx e11 = gen(kGenE11);
        const Cx e12 = gen(kGenE12);
        const Cx e20 = gen(kGenE20);
        const Cx e21 = gen(kGenE21);
        const Cx e22 = gen(kGenE22);
        Cx wx = gen(kGenE00m1); // e00 - c^2
        wx.re = wx.re + s2;
        Cx wz = gen(kGenE22m1); // e22 - c^2
        wz.re = wz.re + s2;
        const Cx sym = L::Add(e21, e12);
        const Cx a1 = L::Scale(sym, c);
        Cx a2 = L::Add(L::Mul(wx, e22), L::Mul(wz, e11));
        a2 = L::Neg(L::Sub(L::Sub(a2, L::Mul(e20, e02)), L::Mul(e21, e12)));
        const Cx a3 = L::Neg(
            L::Scale(L::Sub(L::Sub(L::Mul(sym, wx), L::Mul(e20, e01)), L::Mul(e02, e10)), c));
        Cx a4 = L::Mul(L::Sub(L::Mul(wz, wx), L::Mul(e20, e02)), e11);
        a4 = L::Sub(a4, L::Mul(L::Mul(e10, e01), wz));
        a4 = L::Sub(a4, L::Mul(L::Mul(e21, e12), wx));
        a4 = L::Add(a4, L::Mul(L::Mul(e20, e01), e12));
        a4 = L::Add(a4, L::Mul(L::Mul(e02, e10), e21));

        // The leading coefficient e22 is the entry's own: one divisor for every lane. Outside
        // the range where Smith's quotient is the library's (which rescales there), or 0, the
        // scalar solver takes the entry.
        const R a0re = general[2 * kGenE22];
        const R a0im = general[2 * kGenE22 + 1];
        const R m0 = (a0re < R(0) ? -a0re : a0re) > (a0im < R(0) ? -a0im : a0im)
                         ? (a0re < R(0) ? -a0re : a0re)
                         : (a0im < R(0) ? -a0im : a0im);
        if (!(m0 >= LaneRange<R>::kTiny && m0 <= LaneRange<R>::kHuge)) {
            for (int r = 0; r < 4; ++r)
                monic[r] = roots[r] = Cx{L::Splat(R(0)), L::Splat(R(0))};
            scalar = L::Splat(R(0)) == L::Splat(R(0));
            return;
        }
        const Divisor a0 = DivisorOf(a0re, a0im);
        const Cx b1 = Divide(a1, a0);
        const Cx c1 = Divide(a2, a0);
        const Cx d1 = Divide(a3, a0);
        const Cx e1 = Divide(a4, a0);
        monic[0] = b1;
        monic[1] = c1;
        monic[2] = d1;
        monic[3] = e1;
        Mask bad = scalar;
        const R tiny = R(64) * std::numeric_limits<R>::epsilon();

        // Depressed quartic u^4 + alpha u^2 + beta u + gamma with x = u - b1/4.
        const Cx b2 = L::Mul(b1, b1);
        const Cx alpha = L::Sub(c1, Times(R(0.375), b2));
        const Cx beta =
            L::Add(L::Sub(L::Mul(Times(R(0.125), b2), b1), L::Mul(Times(R(0.5), b1), c1)), d1);
        Cx gamma = L::Add(L::Mul(Times(R(-3.0 / 256.0), b2), b2), L::Mul(Times(R(0.0625), c1), b2));
        gamma = L::Add(L::Sub(gamma, L::Mul(Times(R(0.25), b1), d1)), e1);
        const Cx shift = Times(R(-0.25), b1);

        const V aa = ScaleAbs(alpha, bad);
        const V ag = ScaleAbs(gamma, bad);
        const V sa = Ops::Sqrt(aa);
        const V sg = Ops::Sqrt(Ops::Sqrt(ag));
        const V ab1 = ScaleAbs(b1, bad);
        const V betaScale = sa * sa * sa + sg * sg * sg + L::Splat(R(0.125)) * ab1 * ab1 * ab1 +
                            L::Splat(R(0.5)) * ab1 * ScaleAbs(c1, bad) + ScaleAbs(d1, bad);
        const V vtiny = L::Splat(tiny);
        const Mask zeroBeta = IsZero(beta);
        Mask betaRange{};
        const V absBeta = ScaleAbs(beta, betaRange);
        bad = bad | (betaRange & !zeroBeta);
        const Mask biquadratic = zeroBeta | (absBeta <= vtiny * betaScale);
        bool anyBiquadratic = false;
        bool anyFerrari = false;
        for (int i = 0; i < W; ++i) {
            anyBiquadratic = anyBiquadratic || biquadratic[i] != 0;
            anyFerrari = anyFerrari || biquadratic[i] == 0;
        }

        if (anyBiquadratic) {
            // u^2 = (-alpha +- h) / 2, h = 0 for a discriminant at rounding level.
            const Cx disc = L::Sub(L::Mul(alpha, alpha), Times(R(4), gamma));
            Mask discRange{};
            const V absDisc = ScaleAbs(disc, discRange);
            const Mask flat = absDisc <= vtiny * (aa * aa + L::Splat(R(4)) * ag);
            // (A root of an exact 0 is 0 in the scalar code, outside the half-angle range here.)
            Mask discRoot{};
            const Cx h0 = L::Sqrt(disc, discRoot);
            const Cx h = Select(flat, Cx{}, h0);
            Mask rootRange{};
            const Cx s1 = L::Sqrt(Over(L::Add(L::Neg(alpha), h), R(2)), rootRange);
            const Cx s2r = L::Sqrt(Over(L::Sub(L::Neg(alpha), h), R(2)), rootRange);
            bad = bad | (biquadratic & (discRange | (discRoot & !flat) | rootRange));
            const Cx q[4] = {L::Add(shift, s1), L::Add(shift, s2r), L::Sub(shift, s1),
                             L::Sub(shift, s2r)};
            for (int r = 0; r < 4; ++r)
                roots[r] = q[r];
        }
        if (anyFerrari) {
            Mask ferrariBad{};
            // Resolvent cubic y^3 + P y + Q and the root with the largest |W|.
            const Cx aa2 = L::Mul(alpha, alpha);
            const Cx P = L::Sub(Over(L::Neg(aa2), R(12)), gamma);
            const Cx Q = L::Sub(
                L::Add(Over(L::Neg(L::Mul(aa2, alpha)), R(108)), Over(L::Mul(alpha, gamma), R(3))),
                Over(L::Mul(beta, beta), R(8)));
            const Cx fiveSixths = Times(R(-5.0) / R(6.0), alpha);
            // U, the cube root of R (of Q where P is 0, V then 0), and V = P / (3U).
            const Mask flatP = IsZero(P);
            const Cx radicand =
                L::Add(Over(L::Mul(Q, Q), R(4)), Over(L::Mul(L::Mul(P, P), P), R(27)));
            Mask rootRange{};
            const Cx root = L::Sqrt(radicand, rootRange);
            ferrariBad = ferrariBad | (rootRange & !flatP);
            const Cx Rv = L::Add(Over(Q, R(2)), root);
            const Cx U = CubeRoot(Select(flatP, Q, Rv));
            const Cx V3 = Select(flatP, Cx{L::Splat(R(0)), L::Splat(R(0))},
                                 L::Mul(P, L::Reciprocal(Times(R(3), U))));
            const R half = R(0.5);
            R root3;
            if constexpr (sizeof(R) == sizeof(float))
                root3 = __builtin_sqrtf(R(3));
            else
                root3 = __builtin_sqrt(R(3));
            const Cx w = L::Splat(-half, root3 * half);
            const Cx wc = L::Splat(-half, -root3 * half);
            Cx y = L::Sub(L::Add(fiveSixths, V3), U);
            V best = L::Norm2(L::Add(alpha, Times(R(2), y)));
            const Cx turns[2][2] = {{wc, w}, {w, wc}};
            for (const auto& turn : turns) {
                const Cx yk = L::Sub(L::Add(fiveSixths, L::Mul(V3, turn[0])), L::Mul(U, turn[1]));
                const V nk = L::Norm2(L::Add(alpha, Times(R(2), yk)));
                const Mask take = nk > best;
                best = take ? nk : best;
                y = Select(take, yk, y);
            }
            const Cx Wv = L::Sqrt(L::Add(alpha, Times(R(2), y)), ferrariBad);
            const Cx betaW = L::Mul(Times(R(2), beta), L::Reciprocal(Wv));
            const Cx even = L::Add(Times(R(3), alpha), Times(R(2), y));
            // s = -1 for roots 0 and 2, +1 for roots 1 and 3; t = +1 for roots 0 and 1.
            const Cx innerMinus = L::Sqrt(L::Neg(L::Sub(even, betaW)), ferrariBad);
            const Cx innerPlus = L::Sqrt(L::Neg(L::Add(even, betaW)), ferrariBad);
            const Cx minusW = L::Neg(Wv);
            const Cx q[4] = {
                L::Add(shift, Over(L::Add(minusW, innerMinus), R(2))),
                L::Add(shift, Over(L::Add(Wv, innerPlus), R(2))),
                L::Add(shift, Over(L::Sub(minusW, innerMinus), R(2))),
                L::Add(shift, Over(L::Sub(Wv, innerPlus), R(2))),
            };
            bad = bad | (ferrariBad & !biquadratic);
            for (int r = 0; r < 4; ++r)
                roots[r] = anyBiquadratic ? Select(biquadratic, roots[r], q[r]) : q[r];
        }
        // NaN or infinity anywhere: the scalar solver's own values.
        const V max = L::Splat(std::numeric_limits<R>::max());
        for (int r = 0; r < 4; ++r) {
            bad = bad | !(L::Abs(roots[r].re) <= max) | !(L::Abs(roots[r].im) <= max);
            bad = bad | !(L::Abs(monic[r].re) <= max) | !(L::Abs(monic[r].im) <= max);
        }
        scalar = bad;
    }
};

#undef OMBRIX_QUARTIC_INLINE
