#pragma once

#include "engine/numbers/CVector.h"

#include <cstdint>

// Spline points of a magnetisation-profile function: values `y` at ascending positions `x` (in
// the coordinate of the layers' z). The point count is that of `x`.
struct TSplineFunc {
    CVector<double> y;
    CVector<double> x;

    void ClearPoints()
    {
        y.Clear();
        x.Clear();
    }
    void AddPoint(double px, double py)
    {
        x.Add(px);
        y.Add(py);
    }
    int PointCount() const { return x.Count(); }
    // Catmull-Rom spline through the points; 0 with fewer than 4 points and outside
    // [x[1], x[n-2]]. A point whose x or y is NaN is passed over (n counts the others).
    double Evaluate(double position) const;

    bool operator==(const TSplineFunc&) const = default;
};

// One function of the magnetisation profile: a gauss curve exp(-(y - z)^2 / (2 variance^2)) with
// amplitudes delta (for ddelta) and beta (for dbeta), or the spline through `spline`.
struct CGaussFunc {
    double variance = 1.0;
    double z = 0.0;
    double delta = 0.0;
    double beta = 0.0;
    bool fita = false;
    bool fitvar = false;
    bool fitz = false;
    int32_t acoupling = -1;
    int32_t varcoupling = -1;
    // -1: every layer; b in 0..layers-1: the layer counted from the ambient; = layers: off.
    int32_t bindtolayer = -1;
    bool fit = false;
    bool usespline = false;
    TSplineFunc spline;

    CGaussFunc() = default;
    CGaussFunc(double delta_, double beta_ = 0.0, double variance_ = 1.0, double z_ = 0.0,
               bool fit_ = false)
        : variance(variance_), z(z_), delta(delta_), beta(beta_), fit(fit_)
    {
    }

    double DeltaAt(double y) const;
    double BetaAt(double y) const;

    bool operator==(const CGaussFunc&) const = default;
};
