#pragma once

// Complex arithmetic on vectors of samples for the vectorised kernels, included only by the
// translation unit of one instruction set (each kernel's *Impl.h). `Ops` names that set's vector
// type and functions, in an unnamed namespace of the including file:
//   Real, V (GCC vector of kLanes Reals), kLanes, Exp(V), SinCos(V, V& sin, V& cos), Sqrt(V).
// Every operation forms its real and imaginary parts as the scalar std::complex operator does for
// finite operands (products as (ac - bd, ad + bc)), so a kernel written with them rounds like the
// scalar code it mirrors; only the square root and the transcendental functions differ in the
// last place.

// Ranges inside which the half-angle square root loses nothing to overflow or underflow; a lane
// outside them goes to the scalar path.
template <class R> struct LaneRange;
template <> struct LaneRange<double> {
    static constexpr double kTiny = 0x1p-450; // max(|re|, |im|) of a radicand
    static constexpr double kHuge = 0x1p450;
    static constexpr double kMax = 1.7976931348623157e308;
};
template <> struct LaneRange<float> {
    static constexpr float kTiny = 0x1p-50f;
    static constexpr float kHuge = 0x1p50f;
    static constexpr float kMax = 3.40282347e38f;
};

// Every helper is inlined into the kernel's loops: a call would pass its vectors through memory.
#define OMBRIX_LANE_INLINE [[gnu::always_inline]] static inline

template <class Ops> struct LaneComplex {
    using R = typename Ops::Real;
    using V = typename Ops::V;
    static constexpr int W = Ops::kLanes;
    using Mask = decltype(V{} < V{});

    struct Cx {
        V re;
        V im;
    };

    OMBRIX_LANE_INLINE V Splat(R x)
    {
        V v;
        for (int i = 0; i < W; ++i)
            v[i] = x;
        return v;
    }
    OMBRIX_LANE_INLINE Cx Splat(R re, R im) { return {Splat(re), Splat(im)}; }

    OMBRIX_LANE_INLINE Cx Mul(const Cx& a, const Cx& b)
    {
        return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    }
    // A complex times a real: (a x, b x).
    OMBRIX_LANE_INLINE Cx Scale(const Cx& a, const V& x) { return {a.re * x, a.im * x}; }
    OMBRIX_LANE_INLINE Cx Add(const Cx& a, const Cx& b) { return {a.re + b.re, a.im + b.im}; }
    OMBRIX_LANE_INLINE Cx Sub(const Cx& a, const Cx& b) { return {a.re - b.re, a.im - b.im}; }
    OMBRIX_LANE_INLINE Cx Neg(const Cx& a) { return {-a.re, -a.im}; }
    OMBRIX_LANE_INLINE V Norm2(const Cx& a) { return a.re * a.re + a.im * a.im; }
    OMBRIX_LANE_INLINE V Abs(const V& x) { return x < Splat(R(0)) ? -x : x; }

    // 1 / z by Smith's scaling, branch for branch as the scalar Reciprocal: no overflow or
    // underflow of |z|^2, so no lane needs the scalar path for it.
    OMBRIX_LANE_INLINE Cx Reciprocal(const Cx& z)
    {
        const V zero = Splat(R(0));
        const V one = Splat(R(1));
        const Mask real = z.im == zero;
        const Mask wide = Abs(z.re) >= Abs(z.im);
        // |re| >= |im|: r = im / re, den = re + im r, (1 / den, -r / den).
        const V r1 = z.im / z.re;
        const V den1 = z.re + z.im * r1;
        // otherwise: r = re / im, den = re r + im, (r / den, -1 / den).
        const V r2 = z.re / z.im;
        const V den2 = z.re * r2 + z.im;
        const V re = real ? one / z.re : (wide ? one / den1 : r2 / den2);
        const V im = real ? zero : (wide ? -r1 / den1 : -one / den2);
        return {re, im};
    }

    // exp(z) = e^re (cos im, sin im), as the scalar complex exponential forms it.
    OMBRIX_LANE_INLINE Cx Exp(const Cx& z)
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
    // Lanes whose radicand leaves the exact range (0 included) are added to `bad`.
    OMBRIX_LANE_INLINE Cx Sqrt(const Cx& z, Mask& bad)
    {
        const V zero = Splat(R(0));
        const V ax = Abs(z.re);
        const V ay = Abs(z.im);
        const V m = ax > ay ? ax : ay;
        bad = bad | !(m >= Splat(LaneRange<R>::kTiny) && m <= Splat(LaneRange<R>::kHuge));
        const V h = Ops::Sqrt(z.re * z.re + z.im * z.im);
        const V t = Ops::Sqrt(Splat(R(0.5)) * (h + ax));
        const V u = Splat(R(0.5)) * (z.im / t);
        const Mask positive = z.re > zero;
        return {positive ? t : Abs(u), positive ? u : (z.im < zero ? -t : t)};
    }
};

#undef OMBRIX_LANE_INLINE
