#include "engine/model/GaussFunc.h"

#include <algorithm>
#include <cmath>

double TSplineFunc::Evaluate(double position) const
{
    // A point is an (x, y) pair; should a file have left the two lists of unequal length, only
    // the complete pairs count, so no value is read beyond the end of either list.
    const int n = std::min(x.Count(), y.Count());
    // A pair that holds a value that is no number (one a state file could not give) is passed
    // over: the spline runs through the other points as if the pair were not there.
    for (int p = 0; p < n; ++p) {
        if (std::isnan(x[p]) || std::isnan(y[p])) {
            TSplineFunc numbers;
            for (int q = 0; q < n; ++q)
                if (!std::isnan(x[q]) && !std::isnan(y[q]))
                    numbers.AddPoint(x[q], y[q]);
            return numbers.Evaluate(position);
        }
    }
    if (n < 4 || position < x[1] || position > x[n - 2])
        return 0.0;
    // Segment [x[j], x[j+1]] with j >= 1, so that the left neighbour y[j-1] exists. A position
    // exactly at x[1] thus lies at t = 0 of the segment starting there and gives y[1]. The search
    // stops at j = n - 3 at the latest, so the right neighbour y[j+2] exists even for positions
    // that are not sorted.
    int j = 1;
    while (j + 3 < n && x[j + 1] < position)
        ++j;
    const double t = (position - x[j]) / (x[j + 1] - x[j]);
    const double p0 = y[j - 1];
    const double p1 = y[j];
    const double p2 = y[j + 1];
    const double p3 = y[j + 2];
    // Catmull-Rom cubic: passes through p1 at t = 0 and p2 at t = 1 with tangents (p2 - p0) / 2
    // and (p3 - p1) / 2.
    return p1 + t * (p2 - p0) / 2.0 + t * t * (p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3) +
           t * t * t * (-0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3);
}

namespace
{

// Shape of the function at y, without the amplitude: the spline, or the gauss curve
// exp(-(y - z)^2 / (2 variance^2)); a variance of 0 switches the gauss shape off.
double ShapeAt(const CGaussFunc& f, double y)
{
    if (f.usespline)
        return f.spline.Evaluate(y);
    if (f.variance == 0.0)
        return 0.0;
    const double r = y - f.z;
    return std::exp(-r * r * 0.5 / (f.variance * f.variance));
}

} // namespace

double CGaussFunc::DeltaAt(double y) const
{
    return ShapeAt(*this, y) * delta;
}

double CGaussFunc::BetaAt(double y) const
{
    return ShapeAt(*this, y) * beta;
}
