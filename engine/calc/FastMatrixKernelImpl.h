#pragma once

// The body of the vectorised matrix-formalism kernel, included by the one translation unit of
// each instruction set (see LaneComplex.h for `Ops`). The steps are those of StackTransferMatrix
// and StackIntensities (engine/matrix/MatrixStack.h) with the entries of FullMatrixFormalism.cpp
// and ZakFormalism.cpp, in the same order of operations.

#include "engine/calc/FastMatrixKernel.h"
#include "engine/calc/LaneComplex.h"
#include "engine/calc/QuarticLanes.h"
#include "engine/matrix/QuarticNewton.h"

#include <cstddef>

#define OMBRIX_LANES_INLINE [[gnu::always_inline]] static inline

template <class Ops> struct FastMatrixLanes {
    using L = LaneComplex<Ops>;
    using R = typename L::R;
    using V = typename L::V;
    using Mask = typename L::Mask;
    using Cx = typename L::Cx;
    static constexpr int W = L::W;

    // A matrix with the pattern of its structurally non-zero entries (bit 4 r + c), the same in
    // every lane: the isotropic entries' matrices are two interleaved 2x2 blocks, and the products
    // leave out the terms with a structural zero (a zero term changes a sum only in the sign of a
    // zero; entries outside the pattern hold 0).
    struct Mat {
        Cx e[4][4];
        unsigned mask;
    };
    static constexpr unsigned kFull = 0xFFFFu;
    static constexpr unsigned Bit(int r, int c) { return 1u << (4 * r + c); }
    // Rows of isotropic modes: [1, 0, 0, kappa], [0, q, -n, 0], [1, 0, 0, -kappa], [0, -q, -n, 0].
    static constexpr unsigned kIsotropicRows = Bit(0, 0) | Bit(0, 3) | Bit(1, 1) | Bit(1, 2) |
                                               Bit(2, 0) | Bit(2, 3) | Bit(3, 1) | Bit(3, 2);
    // Their inverse: columns 0 and 2 in rows 0 and 3, columns 1 and 3 in rows 1 and 2.
    static constexpr unsigned kIsotropicInverse = Bit(0, 0) | Bit(0, 2) | Bit(1, 1) | Bit(1, 3) |
                                                  Bit(2, 1) | Bit(2, 3) | Bit(3, 0) | Bit(3, 2);
    static constexpr unsigned kDiagonal = Bit(0, 0) | Bit(1, 1) | Bit(2, 2) | Bit(3, 3);

    // One entry of the stack at the block's samples: boundary matrix F, the propagation P (only
    // its diagonal 2x2 blocks: a diagonal for the full matrix), the normal components kz and,
    // per mode, the first mode with an equal kz (the roughness factors it may share).
    struct Entry {
        Mat F;
        Mat P;
        Cx kz[4];
        int first[4];
        bool diagonal;  // P is diagonal
        bool isotropic; // F has the isotropic rows (closed-form inverse)
    };

    OMBRIX_LANES_INLINE Cx At(const R* re, const R* im, int j) { return L::Splat(re[j], im[j]); }

    // result = second x first, as MultiplyMatrix4 forms it in real arithmetic, over the terms
    // both patterns hold. Column j of the result needs only column j of `first`, so the result
    // is formed column by column and may be `first` itself (never `second`).
    template <class Pattern>
    OMBRIX_LANES_INLINE void MultiplyWith(const Mat& first, const Mat& second, Mat& result,
                                          const Pattern& pattern)
    {
        unsigned mask = 0;
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            Cx column[4];
            bool present[4];
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                V rr{};
                V ri{};
                bool any = false;
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k) {
                    if (!pattern.Second(second.mask, i, k) || !pattern.First(first.mask, k, j))
                        continue;
                    const Cx& s = second.e[i][k];
                    const Cx& f = first.e[k][j];
                    const V tr = s.re * f.re - s.im * f.im;
                    const V ti = s.re * f.im + s.im * f.re;
                    rr = any ? rr + tr : tr;
                    ri = any ? ri + ti : ti;
                    any = true;
                }
                column[i] = {rr, ri};
                present[i] = any;
            }
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                result.e[i][j] = column[i];
                if (present[i])
                    mask |= Bit(i, j);
            }
        }
        result.mask = mask;
    }

    // The patterns of the factors: those the matrices carry (known at run time), or fixed ones
    // known at compile time, so that the tests fold away, for the isotropic stretches of a stack
    // (F x F^-1 of isotropic rows, and products of interleaved 2x2 blocks). A fixed pattern must
    // hold every entry of the matrix's own pattern; entries it adds hold zeros.
    struct RunTimePattern {
        static bool First(unsigned mask, int r, int c) { return (mask & Bit(r, c)) != 0; }
        static bool Second(unsigned mask, int r, int c) { return (mask & Bit(r, c)) != 0; }
    };
    template <unsigned FirstMask, unsigned SecondMask> struct FixedPattern {
        static constexpr bool First(unsigned, int r, int c) { return (FirstMask & Bit(r, c)) != 0; }
        static constexpr bool Second(unsigned, int r, int c)
        {
            return (SecondMask & Bit(r, c)) != 0;
        }
    };
    // Sigma modes (0, 2) and pi modes (1, 3) apart: what F x F^-1 of isotropic rows gives.
    static constexpr unsigned kBlocks = Bit(0, 0) | Bit(0, 2) | Bit(2, 0) | Bit(2, 2) | Bit(1, 1) |
                                        Bit(1, 3) | Bit(3, 1) | Bit(3, 3);

    OMBRIX_LANES_INLINE void Multiply(const Mat& first, const Mat& second, Mat& result)
    {
        MultiplyWith(first, second, result, RunTimePattern{});
    }

    // m := P x m for the two diagonal 2x2 blocks of P (MultiplyBlockDiagonal2); a diagonal P
    // leaves out the products with its zero entries.
    OMBRIX_LANES_INLINE void MultiplyBlocks(const Entry& entry, Mat& m)
    {
        const Mat& P = entry.P;
        for (int base = 0; base < 4; base += 2) {
            const Cx& a = P.e[base][base];
            const Cx& d = P.e[base + 1][base + 1];
            if (entry.diagonal) {
                for (int j = 0; j < 4; ++j) {
                    if (m.mask & Bit(base, j))
                        m.e[base][j] = L::Mul(a, m.e[base][j]);
                    if (m.mask & Bit(base + 1, j))
                        m.e[base + 1][j] = L::Mul(d, m.e[base + 1][j]);
                }
                continue;
            }
            m.mask = kFull;
            const Cx& b = P.e[base][base + 1];
            const Cx& c = P.e[base + 1][base];
            for (int j = 0; j < 4; ++j) {
                const Cx upper = m.e[base][j];
                const Cx lower = m.e[base + 1][j];
                m.e[base][j] = L::Add(L::Mul(a, upper), L::Mul(b, lower));
                m.e[base + 1][j] = L::Add(L::Mul(c, upper), L::Mul(d, lower));
            }
        }
    }

    // F^-1 of the entry: InvertIsotropicBoundary for the isotropic rows, else the cofactor
    // inverse of InvertMatrix4, term by term.
    OMBRIX_LANES_INLINE void Invert(const FastMatrixBatch<R>& b, int j, const Entry& entry,
                                    Mat& inv)
    {
        if (entry.isotropic) {
            const Cx rk = L::Scale(L::Reciprocal(entry.kz[0]), L::Splat(R(0.5))); // 1 / (2 kappa)
            const Cx nk = L::Mul(At(b.nRe, b.nIm, j), rk);                        // 1 / (2 q)
            const Cx hn = L::Splat(-(b.invnRe[j] * R(0.5)), -(b.invnIm[j] * R(0.5)));
            const Cx h = L::Splat(R(0.5), R(0));
            Zero(inv);
            inv.e[0][0] = h;
            inv.e[0][2] = h;
            inv.e[1][1] = nk;
            inv.e[1][3] = L::Neg(nk);
            inv.e[2][1] = hn;
            inv.e[2][3] = hn;
            inv.e[3][0] = rk;
            inv.e[3][2] = L::Neg(rk);
            inv.mask = kIsotropicInverse;
            return;
        }
        InvertDense(entry.F, inv);
    }

    OMBRIX_LANES_INLINE void InvertDense(const Mat& m, Mat& inv)
    {
        inv.mask = kFull;
        const auto& a = m.e;
        auto det2 = [](const Cx& p, const Cx& q, const Cx& r, const Cx& s) {
            return L::Sub(L::Mul(p, q), L::Mul(r, s));
        };
        const Cx s0 = det2(a[0][0], a[1][1], a[1][0], a[0][1]);
        const Cx s1 = det2(a[0][0], a[1][2], a[1][0], a[0][2]);
        const Cx s2 = det2(a[0][0], a[1][3], a[1][0], a[0][3]);
        const Cx s3 = det2(a[0][1], a[1][2], a[1][1], a[0][2]);
        const Cx s4 = det2(a[0][1], a[1][3], a[1][1], a[0][3]);
        const Cx s5 = det2(a[0][2], a[1][3], a[1][2], a[0][3]);
        const Cx c5 = det2(a[2][2], a[3][3], a[3][2], a[2][3]);
        const Cx c4 = det2(a[2][1], a[3][3], a[3][1], a[2][3]);
        const Cx c3 = det2(a[2][1], a[3][2], a[3][1], a[2][2]);
        const Cx c2 = det2(a[2][0], a[3][3], a[3][0], a[2][3]);
        const Cx c1 = det2(a[2][0], a[3][2], a[3][0], a[2][2]);
        const Cx c0 = det2(a[2][0], a[3][1], a[3][0], a[2][1]);
        Cx det = L::Sub(L::Mul(s0, c5), L::Mul(s1, c4));
        det = L::Add(det, L::Mul(s2, c3));
        det = L::Add(det, L::Mul(s3, c2));
        det = L::Sub(det, L::Mul(s4, c1));
        det = L::Add(det, L::Mul(s5, c0));
        const Cx r = L::Reciprocal(det);
        // (x p - y q + z s) r and (-(x p) + y q - z s) r.
        auto plus = [&r](const Cx& x, const Cx& p, const Cx& y, const Cx& q, const Cx& z,
                         const Cx& s) {
            return L::Mul(L::Add(L::Sub(L::Mul(x, p), L::Mul(y, q)), L::Mul(z, s)), r);
        };
        auto minus = [&r](const Cx& x, const Cx& p, const Cx& y, const Cx& q, const Cx& z,
                          const Cx& s) {
            return L::Mul(L::Sub(L::Add(L::Neg(L::Mul(x, p)), L::Mul(y, q)), L::Mul(z, s)), r);
        };
        inv.e[0][0] = plus(a[1][1], c5, a[1][2], c4, a[1][3], c3);
        inv.e[0][1] = minus(a[0][1], c5, a[0][2], c4, a[0][3], c3);
        inv.e[0][2] = plus(a[3][1], s5, a[3][2], s4, a[3][3], s3);
        inv.e[0][3] = minus(a[2][1], s5, a[2][2], s4, a[2][3], s3);
        inv.e[1][0] = minus(a[1][0], c5, a[1][2], c2, a[1][3], c1);
        inv.e[1][1] = plus(a[0][0], c5, a[0][2], c2, a[0][3], c1);
        inv.e[1][2] = minus(a[3][0], s5, a[3][2], s2, a[3][3], s1);
        inv.e[1][3] = plus(a[2][0], s5, a[2][2], s2, a[2][3], s1);
        inv.e[2][0] = plus(a[1][0], c4, a[1][1], c2, a[1][3], c0);
        inv.e[2][1] = minus(a[0][0], c4, a[0][1], c2, a[0][3], c0);
        inv.e[2][2] = plus(a[3][0], s4, a[3][1], s2, a[3][3], s0);
        inv.e[2][3] = minus(a[2][0], s4, a[2][1], s2, a[2][3], s0);
        inv.e[3][0] = minus(a[1][0], c3, a[1][1], c1, a[1][2], c0);
        inv.e[3][1] = plus(a[0][0], c3, a[0][1], c1, a[0][2], c0);
        inv.e[3][2] = minus(a[3][0], s3, a[3][1], s1, a[3][2], s0);
        inv.e[3][3] = plus(a[2][0], s3, a[2][1], s1, a[2][2], s0);
    }

    // PhaseFactor: forward = exp(-i k d kz), backward = exp(+i k d kz).
    OMBRIX_LANES_INLINE void Phase(R kd, const Cx& kz, Cx& forward, Cx& backward)
    {
        const V a = L::Splat(kd) * kz.im;
        const V phi = L::Splat(kd) * kz.re;
        V sp;
        V cp;
        Ops::SinCos(phi, sp, cp);
        const V grow = Ops::Exp(a);
        const V decay = Ops::Exp(-a);
        forward = {grow * cp, -(grow * sp)};
        backward = {decay * cp, decay * sp};
    }

    OMBRIX_LANES_INLINE void Zero(Mat& m)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m.e[r][c] = Cx{};
        m.mask = 0;
    }

    // IsotropicModes: kappa = sqrt((n - 1)(n + 1) + sin^2), q = kappa / n, rows
    // [1, 0, 0, kappa], [0, q, -n, 0], [1, 0, 0, -kappa], [0, -q, -n, 0], P = diag(U, U, 1/U, 1/U).
    OMBRIX_LANES_INLINE void IsotropicEntry(const FastMatrixBatch<R>& b, int j, bool halfspace,
                                            const V& s2, Entry& e, Mask& bad)
    {
        const Cx kappa = L::Sqrt({L::Splat(b.radRe[j]) + s2, L::Splat(b.radIm[j])}, bad);
        const Cx q = L::Mul(kappa, At(b.invnRe, b.invnIm, j));
        const Cx n = At(b.nRe, b.nIm, j);
        const Cx one = L::Splat(R(1), R(0));
        Zero(e.F);
        e.F.e[0][0] = one;
        e.F.e[0][3] = kappa;
        e.F.e[1][1] = q;
        e.F.e[1][2] = L::Neg(n);
        e.F.e[2][0] = one;
        e.F.e[2][3] = L::Neg(kappa);
        e.F.e[3][1] = L::Neg(q);
        e.F.e[3][2] = L::Neg(n);
        e.kz[0] = kappa;
        e.kz[1] = kappa;
        e.kz[2] = L::Neg(kappa);
        e.kz[3] = L::Neg(kappa);
        e.first[0] = 0;
        e.first[1] = 0;
        e.first[2] = 2;
        e.first[3] = 2;
        e.F.mask = kIsotropicRows;
        e.diagonal = true;
        e.isotropic = true;
        if (halfspace)
            return; // the half-spaces' propagation is never applied
        Cx forward;
        Cx backward;
        Phase(b.k * b.d[j], kappa, forward, backward);
        e.P.e[0][0] = forward;
        e.P.e[1][1] = forward;
        e.P.e[2][2] = backward;
        e.P.e[3][3] = backward;
    }

    // The scalar layer modes of entry j at one sample into one lane of the entry.
    static void ScalarLane(const FastMatrixBatch<R>& b, int j, int sample, int i, Entry& e)
    {
        R F[32];
        R P[8];
        R kz[8];
        b.modes(b.context, j, sample, F, P, kz);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                e.F.e[r][c].re[i] = F[2 * (4 * r + c)];
                e.F.e[r][c].im[i] = F[2 * (4 * r + c) + 1];
            }
        for (int m = 0; m < 4; ++m) {
            e.P.e[m][m].re[i] = P[2 * m];
            e.P.e[m][m].im[i] = P[2 * m + 1];
            e.kz[m].re[i] = kz[2 * m];
            e.kz[m].im[i] = kz[2 * m + 1];
        }
    }

    // The scalar layer modes of every lane (spare lanes repeat the block's first sample).
    OMBRIX_LANES_INLINE void ScalarEntry(const FastMatrixBatch<R>& b, int j, int start, int lanes,
                                         Entry& e)
    {
        for (int i = 0; i < W; ++i)
            ScalarLane(b, j, start + (i < lanes ? i : 0), i, e);
        // Modes share roughness factors only where their kz agree in every lane.
        for (int m = 0; m < 4; ++m) {
            e.first[m] = m;
            for (int q = 0; q < m; ++q) {
                bool equal = true;
                for (int i = 0; i < W; ++i)
                    equal =
                        equal && e.kz[q].re[i] == e.kz[m].re[i] && e.kz[q].im[i] == e.kz[m].im[i];
                if (equal) {
                    e.first[m] = q;
                    break;
                }
            }
        }
        e.F.mask = kFull;
        e.diagonal = true;
        e.isotropic = false;
    }

    OMBRIX_LANES_INLINE Cx Gen(const FastMatrixBatch<R>& b, int j, int which)
    {
        const R* g = b.general + std::size_t(j) * std::size_t(kFastGeneralStride);
        return L::Splat(g[2 * which], g[2 * which + 1]);
    }
    OMBRIX_LANES_INLINE Cx AddReal(const Cx& x, const V& r)
    {
        return {x.re + r, x.im};
    }
    OMBRIX_LANES_INLINE Cx Times(const Cx& x, R r)
    {
        return L::Scale(x, L::Splat(r));
    }
    OMBRIX_LANES_INLINE Mask IsZero(const Cx& x)
    {
        const V zero = L::Splat(R(0));
        return x.re == zero && x.im == zero;
    }
    OMBRIX_LANES_INLINE Cx Select(const Mask& m, const Cx& a, const Cx& b)
    {
        return {m ? a.re : b.re, m ? a.im : b.im};
    }

    // The monic quartic x^4 + b x^3 + c x^2 + d x + e at x (Horner, as SolveQuartic).
    OMBRIX_LANES_INLINE Cx Monic(const Cx& x, const Cx& b1, const Cx& c1, const Cx& d1,
                                 const Cx& e1)
    {
        return L::Add(L::Mul(L::Add(L::Mul(L::Add(L::Mul(L::Add(x, b1), x), c1), x), d1), x), e1);
    }

    // A lane within this factor of LayerModes' rank-one test of a degenerate pair takes the scalar
    // layer modes, which treat such pairs apart.
    static constexpr R kRankMargin = sizeof(R) == sizeof(float) ? R(1e3) : R(1e6);
    // So does a lane whose two fields of one pair (as LayerModes pairs the roots) are nearly
    // parallel: sin^2 of their angle below this (about 0.03 rad; LayerModes' own bound is
    // sqrt(machine epsilon)).
    static constexpr R kParallel = R(1e-3);

    // The general modes of a film's tensor, as LayerModes' quartic path forms them. The quartic,
    // its monic coefficients and Ferrari's start values come from QuarticLanes, bit for bit the
    // scalar solver's; the lanes it leaves to the scalar solver take `generalStart` lane by lane.
    // What follows is SolveQuartic's Newton polishing with its stopping tests lane by lane, its
    // sort, and the fields as the largest cross product of two rows of the wave matrix,
    // normalised to unit length, with H = (0, c, kz) x E, all in the same operations as the
    // scalar code, so that the roots and fields are the scalar ones and only the phase factors
    // differ in the last place. The roots
    // of a nearly degenerate pair are ill-conditioned (the start values are off by many digits
    // and Newton's tests stop where rounding decides), so no other arithmetic could agree with
    // them. A lane near the scalar treatment of a degenerate pair takes the scalar layer modes
    // (the rest of its sample stays in the lanes).
    OMBRIX_LANES_INLINE void GeneralEntry(const FastMatrixBatch<R>& b, int j, int start, int lanes,
                                          const V& c, const V& s2, Entry& e)
    {
        const R eps = sizeof(R) == sizeof(float) ? R(0x1p-23) : R(0x1p-52);
        Cx roots[4];
        Cx monicLanes[4];
        Mask startScalar{};
        QuarticLanes<Ops>::StartValues(b.general + std::size_t(j) * std::size_t(kFastGeneralStride),
                                       c, s2, monicLanes, roots, startScalar);
        Cx b1 = monicLanes[0], c1 = monicLanes[1], d1 = monicLanes[2], e1 = monicLanes[3];
        {
            R monic[8];
            R values[8];
            for (int i = 0; i < lanes; ++i) {
                if (startScalar[i] == 0)
                    continue;
                b.generalStart(b.context, j, start + i, monic, values);
                b1.re[i] = monic[0];
                b1.im[i] = monic[1];
                c1.re[i] = monic[2];
                c1.im[i] = monic[3];
                d1.re[i] = monic[4];
                d1.im[i] = monic[5];
                e1.re[i] = monic[6];
                e1.im[i] = monic[7];
                for (int m = 0; m < 4; ++m) {
                    roots[m].re[i] = values[2 * m];
                    roots[m].im[i] = values[2 * m + 1];
                }
            }
        }

        // Newton on the monic polynomial until a step no longer improves |p| or lies at rounding
        // level, each lane stopping where SolveQuartic's loop would.
        const Cx b3 = Times(b1, R(3));
        const Cx c2 = Times(c1, R(2));
        const V flat2 = L::Splat(R(kQuarticFlatDerivative2));
        const V eps2 = L::Splat(eps * eps);
        for (Cx& x : roots) {
            Mask active = flat2 == flat2; // every lane
            // p at x; after an accepted step p(next), which the test of that step evaluated.
            Cx px = Monic(x, b1, c1, d1, e1);
            for (int it = 0; it < kQuarticNewtonSteps; ++it) {
                const Cx dp =
                    L::Add(L::Mul(L::Add(L::Mul(L::Add(Times(x, R(4)), b3), x), c2), x), d1);
                const Cx step = L::Mul(px, L::Reciprocal(dp));
                const Cx next = L::Sub(x, step);
                const Cx pnext = Monic(next, b1, c1, d1, e1);
                const Mask go = active & !(L::Norm2(dp) < flat2) & !IsZero(px) &
                                !(L::Norm2(pnext) >= L::Norm2(px));
                x = Select(go, next, x);
                px = Select(go, pnext, px);
                active = go & (L::Norm2(step) > eps2 * L::Norm2(x));
                bool any = false;
                for (int i = 0; i < W; ++i)
                    any = any || active[i] != 0;
                if (!any)
                    break;
            }
        }

        // Three bubble passes into descending real part (ties keep their order), then the larger
        // imaginary part first within each pair.
        for (int pass = 0; pass < 3; ++pass)
            for (int i = 0; i < 3; ++i) {
                const Mask swap = roots[i + 1].re > roots[i].re;
                const Cx first = roots[i];
                roots[i] = Select(swap, roots[i + 1], first);
                roots[i + 1] = Select(swap, first, roots[i + 1]);
            }
        for (int i = 0; i < 4; i += 2) {
            const Mask swap = roots[i + 1].im > roots[i].im;
            const Cx first = roots[i];
            roots[i] = Select(swap, roots[i + 1], first);
            roots[i + 1] = Select(swap, first, roots[i + 1]);
        }

        // The fields: rows of the wave matrix at q, their three cross products, the largest.
        Mask bad{}; // lanes for the scalar layer modes
        const V rank1 = L::Splat(R(1024) * eps * R(1024) * eps * kRankMargin);
        const Cx wx = AddReal(Gen(b, j, kGenE00m1), s2); // e00 - c^2
        const Cx wz = AddReal(Gen(b, j, kGenE22m1), s2); // e22 - c^2
        const Cx e01 = Gen(b, j, kGenE01);
        const Cx e02 = Gen(b, j, kGenE02);
        const Cx e10 = Gen(b, j, kGenE10);
        const Cx e11 = Gen(b, j, kGenE11);
        const Cx e12 = Gen(b, j, kGenE12);
        const Cx e20 = Gen(b, j, kGenE20);
        const Cx e21 = Gen(b, j, kGenE21);
        struct Vec {
            Cx x, y, z;
        };
        auto cross = [](const Vec& a, const Vec& v) {
            return Vec{L::Sub(L::Mul(a.y, v.z), L::Mul(a.z, v.y)),
                       L::Sub(L::Mul(a.z, v.x), L::Mul(a.x, v.z)),
                       L::Sub(L::Mul(a.x, v.y), L::Mul(a.y, v.x))};
        };
        auto norm2 = [](const Vec& v) { return L::Norm2(v.x) + L::Norm2(v.y) + L::Norm2(v.z); };
        auto select = [](const Mask& m, const Vec& a, const Vec& v) {
            return Vec{Select(m, a.x, v.x), Select(m, a.y, v.y), Select(m, a.z, v.z)};
        };
        Vec fields[4];
#pragma GCC unroll 4
        for (int m = 0; m < 4; ++m) {
            const Cx q = roots[m];
            const Cx qq = L::Mul(q, q);
            const Cx cq = L::Scale(q, c);
            const Vec r0{L::Sub(wx, qq), e01, e02};
            const Vec r1{e10, L::Sub(e11, qq), L::Add(e12, cq)};
            const Vec r2{e20, L::Add(e21, cq), wz};
            const Vec cand0 = cross(r2, r0);
            const Vec cand1 = cross(r0, r1);
            const Vec cand2 = cross(r1, r2);
            Vec E = cand0;
            V bestNorm = norm2(cand0);
            const V n1 = norm2(cand1);
            Mask take = n1 > bestNorm;
            E = select(take, cand1, E);
            bestNorm = take ? n1 : bestNorm;
            const V n2 = norm2(cand2);
            take = n2 > bestNorm;
            E = select(take, cand2, E);
            bestNorm = take ? n2 : bestNorm;
            V rowNorm = norm2(r0);
            const V m1 = norm2(r1);
            rowNorm = m1 > rowNorm ? m1 : rowNorm;
            const V m2 = norm2(r2);
            rowNorm = m2 > rowNorm ? m2 : rowNorm;
            bad = bad | !(bestNorm > rank1 * rowNorm * rowNorm);
            // Unit length in the real sense: |Ex|^2 + |Ey|^2 + |Ez|^2 = 1.
            const V inv = L::Splat(R(1)) / Ops::Sqrt(bestNorm);
            E = {L::Scale(E.x, inv), L::Scale(E.y, inv), L::Scale(E.z, inv)};
            fields[m] = E;
            e.kz[m] = q;
            e.first[m] = m;
            e.F.e[m][0] = E.x;
            e.F.e[m][1] = E.y;
            e.F.e[m][2] = L::Sub(L::Scale(E.z, c), L::Mul(q, E.y));
            e.F.e[m][3] = L::Mul(q, E.x);
        }
        // LayerModes pairs each mode, in mode order, with the nearest root not yet paired, and
        // treats a pair whose two fields are nearly parallel as degenerate. The same pairing here
        // (the roots are the scalar ones), so that such pairs, with the margin, take its modes.
        auto dot = [](const Cx& a, const Cx& v) { // a conj(v)
            return Cx{a.re * v.re + a.im * v.im, a.im * v.re - a.re * v.im};
        };
        // |<E, E'>|^2 of two unit fields: 1 - sin^2 of their angle.
        auto overlap = [&dot](const Vec& f, const Vec& g) {
            return L::Norm2(L::Add(L::Add(dot(f.x, g.x), dot(f.y, g.y)), dot(f.z, g.z)));
        };
        const V d01 = L::Norm2(L::Sub(roots[1], roots[0]));
        const V d02 = L::Norm2(L::Sub(roots[2], roots[0]));
        const V d03 = L::Norm2(L::Sub(roots[3], roots[0]));
        const Mask with2 = d02 < d01;                 // mode 0 pairs with 2 ...
        const Mask with3 = d03 < (with2 ? d02 : d01); // ... or with 3
        const Mask with1 = !(with2 | with3);          // ... or with 1
        const Mask pairWith2 = with2 & (!with3);
        const V near = L::Splat(R(1) - kParallel);
        const V o01 = overlap(fields[0], fields[1]);
        const V o23 = overlap(fields[2], fields[3]);
        const V o02 = overlap(fields[0], fields[2]);
        const V o13 = overlap(fields[1], fields[3]);
        const V o03 = overlap(fields[0], fields[3]);
        const V o12 = overlap(fields[1], fields[2]);
        const V first = with1 ? o01 : (pairWith2 ? o02 : o03);
        const V second = with1 ? o23 : (pairWith2 ? o13 : o12);
        bad = bad | !(first < near) | !(second < near);
        e.F.mask = kFull;
        e.diagonal = true;
        e.isotropic = false;
        const R kd = b.k * b.d[j];
#pragma GCC unroll 4
        for (int m = 0; m < 4; ++m) {
            Cx backward;
            Phase(kd, e.kz[m], e.P.e[m][m], backward);
        }
        for (int i = 0; i < lanes; ++i)
            if (bad[i] != 0)
                ScalarLane(b, j, start + i, i, e);
    }

    // ZakLayerMatricesAt: A into F, D into P, one kz for all four modes.
    OMBRIX_LANES_INLINE void ZakEntry(const FastMatrixBatch<R>& b, int j, bool halfspace,
                                      const V& c, const V& s2, Entry& e, Mask& bad)
    {
        const Cx invn = At(b.invnRe, b.invnIm, j);
        const Cx ay = L::Scale(invn, c);
        const Cx kappa = L::Sqrt({L::Splat(b.radRe[j]) + s2, L::Splat(b.radIm[j])}, bad);
        Cx az = L::Mul(kappa, invn);
        const V zero = L::Splat(R(0));
        const Mask vanishing = az.re == zero && az.im == zero;
        az.re = vanishing ? L::Splat(AlphaGuard()) : az.re;
        az.im = vanishing ? zero : az.im;
        const Cx invaz = L::Reciprocal(az);
        const V mx = L::Splat(b.mx);
        const V my = L::Splat(b.my);
        const V mz = L::Splat(b.mz);
        const Cx gp = L::Add(L::Scale(ay, my), L::Scale(az, mz));
        const Cx gm = L::Sub(L::Scale(ay, my), L::Scale(az, mz));
        const Cx Q = At(b.qRe, b.qIm, j);
        const Cx n = At(b.nRe, b.nIm, j);
        const Cx hnq = At(b.hnqRe, b.hnqIm, j);
        const Cx iqaymx = L::Scale(L::Mul(At(b.iqRe, b.iqIm, j), ay), mx);
        const Cx halfI = L::Splat(R(0), R(0.5));
        const Cx ratio = L::Mul(ay, invaz);
        const Cx rq = L::Mul(L::Mul(halfI, ratio), Q);
        const Cx twomy = L::Splat(R(2) * b.my, R(0));
        const Cx one = L::Splat(R(1), R(0));
        e.F.e[0][0] = one;
        e.F.e[0][1] = L::Mul(rq, L::Sub(L::Mul(ay, gp), twomy));
        e.F.e[0][2] = L::Mul(hnq, gp);
        e.F.e[0][3] = kappa;
        e.F.e[1][0] = Cx{};
        e.F.e[1][1] = L::Add(az, iqaymx);
        e.F.e[1][2] = L::Neg(n);
        e.F.e[1][3] = L::Mul(L::Mul(hnq, gp), invaz);
        e.F.e[2][0] = one;
        e.F.e[2][1] = L::Neg(L::Mul(rq, L::Sub(L::Mul(ay, gm), twomy)));
        e.F.e[2][2] = L::Mul(hnq, gm);
        e.F.e[2][3] = L::Neg(kappa);
        e.F.e[3][0] = Cx{};
        e.F.e[3][1] = L::Sub(iqaymx, az);
        e.F.e[3][2] = L::Neg(n);
        e.F.e[3][3] = L::Neg(L::Mul(L::Mul(hnq, gm), invaz));
        for (int m = 0; m < 4; ++m) {
            e.kz[m] = kappa;
            e.first[m] = 0;
        }
        e.F.mask = kFull;
        e.diagonal = false;
        e.isotropic = false;
        if (halfspace)
            return;
        const Cx w = L::Mul(At(b.wRe, b.wIm, j), invaz);
        const Cx dp = L::Mul(w, gp);
        const Cx dm = L::Mul(w, gm);
        Cx U;
        Cx invU;
        Phase(b.k * b.d[j], kappa, U, invU);
        const Cx Udp = L::Mul(U, dp);
        const Cx dmU = L::Mul(dm, invU);
        e.P.e[0][0] = U;
        e.P.e[0][1] = L::Neg(Udp);
        e.P.e[1][0] = Udp;
        e.P.e[1][1] = U;
        e.P.e[2][2] = invU;
        e.P.e[2][3] = dmU;
        e.P.e[3][2] = L::Neg(dmU);
        e.P.e[3][3] = invU;
    }

    // The guard of a vanishing alpha_z in the Zak matrices (as ZakFormalism's AlphaGuard).
    static R AlphaGuard()
    {
        if constexpr (sizeof(R) == sizeof(float))
            return R(1.17549435e-38f); // FLT_MIN
        else
            return R(1e-100);
    }

    OMBRIX_LANES_INLINE void Modes(const FastMatrixBatch<R>& b, int j, bool halfspace, int start,
                                   int lanes, const V& c, const V& s2, Entry& e, Mask& bad)
    {
        if (b.algorithm == AlgorithmZak) {
            // Without magneto-optic constant the Zak matrices are the isotropic rows with
            // alpha_z = kappa / n = q, their propagation diagonal (ZakEntries takes the
            // closed-form inverse there too).
            if (b.qRe[j] == R(0) && b.qIm[j] == R(0))
                IsotropicEntry(b, j, halfspace, s2, e, bad);
            else
                ZakEntry(b, j, halfspace, c, s2, e, bad);
        } else if (b.kind[j] == FastMatrixEntry::Isotropic)
            IsotropicEntry(b, j, halfspace, s2, e, bad);
        else if (b.kind[j] == FastMatrixEntry::General)
            GeneralEntry(b, j, start, lanes, c, s2, e);
        else
            ScalarEntry(b, j, start, lanes, e);
    }

    // FullMatrixRoughness (one exponential per distinct pair of kz) or ZakRoughness (same and
    // opposite directions) of the interface below `upper` (ambient side) and above `lower`.
    OMBRIX_LANES_INLINE void Roughness(const FastMatrixBatch<R>& b, int j, const Entry& upper,
                                       const Entry& lower, Mat& B)
    {
        const R sigma = b.sigma[j];
        if (sigma == R(0))
            return;
        const V scale = L::Splat(R(-0.5) * sigma * sigma * b.k * b.k);
        auto factorOf = [&scale](const Cx& diff) {
            const Cx d2 = L::Mul(diff, diff);
            return L::Exp({d2.re * scale, d2.im * scale});
        };
        if (b.algorithm == AlgorithmZak) {
            const Cx same = factorOf(L::Sub(upper.kz[0], lower.kz[0]));
            const Cx opposite = factorOf(L::Add(upper.kz[0], lower.kz[0]));
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c) {
                    B.e[r][c] = L::Mul(same, B.e[r][c]);
                    B.e[r + 2][c] = L::Mul(opposite, B.e[r + 2][c]);
                    B.e[r][c + 2] = L::Mul(opposite, B.e[r][c + 2]);
                    B.e[r + 2][c + 2] = L::Mul(same, B.e[r + 2][c + 2]);
                }
            return;
        }
        if (upper.isotropic && lower.isotropic) {
            // kz = (kappa, kappa, -kappa, -kappa) on both sides: the factors of equal directions
            // are those of kappaA - kappaB, of opposite ones those of kappaA + kappaB (the
            // negated differences have the same squares, bit for bit).
            const Cx same = factorOf(L::Sub(upper.kz[0], lower.kz[0]));
            const Cx opposite = factorOf(L::Add(upper.kz[0], lower.kz[0]));
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    if (B.mask & Bit(r, c))
                        B.e[r][c] = L::Mul((r < 2) == (c < 2) ? same : opposite, B.e[r][c]);
            return;
        }
        Cx factor[4][4];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const int r0 = lower.first[r];
                const int c0 = upper.first[c];
                if (r0 < r || c0 < c)
                    factor[r][c] = factor[r0][c0];
                else
                    factor[r][c] = factorOf(L::Sub(upper.kz[c], lower.kz[r]));
                if (B.mask & Bit(r, c))
                    B.e[r][c] = L::Mul(factor[r][c], B.e[r][c]);
            }
    }

    // BeamIntensity for the amplitudes (s, p).
    OMBRIX_LANES_INLINE V Beam(const Mat& M, const Cx& s, const Cx& p, bool transmission)
    {
        const Cx det = L::Sub(L::Mul(M.e[0][0], M.e[1][1]), L::Mul(M.e[1][0], M.e[0][1]));
        const Cx r = L::Reciprocal(det);
        const Cx ts = L::Mul(L::Sub(L::Mul(s, M.e[1][1]), L::Mul(p, M.e[1][0])), r);
        const Cx tp = L::Mul(L::Sub(L::Mul(p, M.e[0][0]), L::Mul(s, M.e[0][1])), r);
        if (transmission)
            return L::Norm2(ts) + L::Norm2(tp);
        return L::Norm2(L::Add(L::Mul(M.e[0][3], ts), L::Mul(M.e[1][3], tp))) +
               L::Norm2(L::Add(L::Mul(M.e[0][2], ts), L::Mul(M.e[1][2], tp)));
    }

    static void Block(const FastMatrixBatch<R>& b, int start, int lanes)
    {
        V c;
        V s2;
        for (int i = 0; i < W; ++i) {
            const int from = start + (i < lanes ? i : 0);
            c[i] = b.cosTheta[from];
            s2[i] = b.sinTheta2[from];
        }
        Mask bad{};
        const int count = b.layers;
        Mat M;
        Zero(M);
        for (int i = 0; i < 4; ++i)
            M.e[i][i] = L::Splat(R(1), R(0));
        M.mask = kDiagonal;
        // Two entries alternate as the upper (ambient side) and the lower one.
        Entry entries[2];
        int up = 0;
        Mat B;
        Modes(b, count - 1, true, start, lanes, c, s2, entries[up], bad);
        Invert(b, count - 1, entries[up], B);
        for (int j = count - 2; j >= 0; --j) {
            Entry& lower = entries[1 - up];
            const bool halfspace = j == 0;
            Modes(b, j, halfspace, start, lanes, c, s2, lower, bad);
            if (entries[up].isotropic && lower.isotropic && (M.mask & ~kBlocks) == 0) {
                // B := F_j x F_(j+1)^-1, M := B x M with the patterns fixed.
                MultiplyWith(B, lower.F, B, FixedPattern<kIsotropicInverse, kIsotropicRows>{});
                Roughness(b, j, entries[up], lower, B);
                MultiplyWith(M, B, M, FixedPattern<kBlocks, kBlocks>{});
            } else {
                Multiply(B, lower.F, B); // B := F_j x F_(j+1)^-1
                Roughness(b, j, entries[up], lower, B);
                Multiply(M, B, M); // M := B x M
            }
            if (halfspace)
                break;
            MultiplyBlocks(lower, M); // M := P x M
            Invert(b, j, lower, B);
            up = 1 - up;
        }
        const V r1 = Beam(M, L::Splat(b.s1Re, b.s1Im), L::Splat(b.p1Re, b.p1Im), b.transmission);
        const V r2 = Beam(M, L::Splat(b.s2Re, b.s2Im), L::Splat(b.p2Re, b.p2Im), b.transmission);
        const V max = L::Splat(LaneRange<R>::kMax);
        const Mask failed = bad | !(L::Abs(r1) <= max) | !(L::Abs(r2) <= max); // NaN, infinity
        for (int i = 0; i < lanes; ++i) {
            b.intensity1[start + i] = r1[i];
            b.intensity2[start + i] = r2[i];
            b.scalar[start + i] = failed[i] != 0 ? 1 : 0;
        }
    }

    static void Run(const FastMatrixBatch<R>& b)
    {
        for (int start = 0; start < b.count; start += W)
            Block(b, start, b.count - start < W ? b.count - start : W);
    }
};

#undef OMBRIX_LANES_INLINE
