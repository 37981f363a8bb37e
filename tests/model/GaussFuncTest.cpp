#include "engine/model/GaussFunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

TSplineFunc SplineOf(const std::initializer_list<double>& xs, double (*f)(double))
{
    TSplineFunc s;
    for (double x : xs)
        s.AddPoint(x, f(x));
    return s;
}

double Square(double x)
{
    return x * x;
}
double Line(double x)
{
    return 3.0 - 0.5 * x;
}

} // namespace

TEST(SplineProfile, FewerThanFourPointsGiveNothing)
{
    const TSplineFunc three = SplineOf({0.0, 1.0, 2.0}, Line);
    for (double y : {0.0, 1.0, 1.5, 2.0})
        EXPECT_EQ(three.Evaluate(y), 0.0) << y;
    EXPECT_EQ(TSplineFunc().Evaluate(0.0), 0.0);
}

TEST(SplineProfile, ZeroOutsideSecondToLastButOnePoint)
{
    const TSplineFunc s = SplineOf({0.0, 1.0, 2.0, 3.0, 4.0}, Line);
    EXPECT_EQ(s.Evaluate(0.5), 0.0);
    EXPECT_EQ(s.Evaluate(0.999999), 0.0);
    EXPECT_EQ(s.Evaluate(3.000001), 0.0);
    EXPECT_EQ(s.Evaluate(-10.0), 0.0);
    // Both ends of the range belong to it.
    EXPECT_EQ(s.Evaluate(1.0), Line(1.0));
    EXPECT_DOUBLE_EQ(s.Evaluate(3.0), Line(3.0));
}

TEST(SplineProfile, PassesThroughItsPointsAndReproducesQuadratics)
{
    // On equally spaced points the Catmull-Rom tangents (p2 - p0) / 2 are the exact derivatives
    // of a quadratic, so the Hermite cubic between the points is the quadratic itself.
    const TSplineFunc s = SplineOf({-2.0, -1.0, 0.0, 1.0, 2.0, 3.0}, Square);
    for (double y : {-1.0, -0.75, -0.3, 0.0, 0.2, 0.5, 1.0, 1.6, 2.0})
        EXPECT_NEAR(s.Evaluate(y), y * y, 1e-14) << y;
    // Exactly at the first point of the range it is the value there.
    EXPECT_EQ(s.Evaluate(-1.0), 1.0);
}

TEST(SplineProfile, UnequalSpacingWorksInTheSegmentParameter)
{
    const TSplineFunc s = SplineOf({0.0, 0.5, 2.0, 2.5, 7.0, 8.0}, Line);
    for (double y : {0.5, 2.0, 2.5, 7.0})
        EXPECT_NEAR(s.Evaluate(y), Line(y), 1e-14) << y;
    // Segment [0.5, 2] at t = 0.25 with p0..p3 = 3, 2.75, 2, 1.75: the cubic in t gives
    // 2.625 - 0.046875 + 0.0078125, not the line's 2.5625, since the tangents are taken per
    // segment and not per unit of position.
    EXPECT_NEAR(s.Evaluate(0.875), 2.5859375, 1e-15);
}

TEST(SplineProfile, ListsOfUnequalLengthUseTheCompletePairsOnly)
{
    TSplineFunc s = SplineOf({0.0, 1.0, 2.0, 3.0}, Line);
    s.x.Add(4.0); // a position without value, as a damaged file can leave it
    s.x.Add(5.0);
    // Four complete pairs: the range is [x[1], x[2]] and no value past y[3] is read.
    EXPECT_DOUBLE_EQ(s.Evaluate(2.0), Line(2.0));
    EXPECT_EQ(s.Evaluate(3.5), 0.0);
    s.y.Clear();
    EXPECT_EQ(s.Evaluate(2.0), 0.0);
}

// A pair with a NaN (a value a state file could not give keeps its place so) is passed over:
// the spline is that of the other points, on the range their second and last but one span.
TEST(SplineProfile, APairWithANanIsPassedOver)
{
    const struct {
        bool inX; // the NaN in x, else in y
        int point;
        std::initializer_list<double> rest; // the positions of the other points
    } cases[] = {
        {true, 2, {-2.0, -1.0, 0.5, 1.0, 2.0, 3.0}},
        {false, 2, {-2.0, -1.0, 0.5, 1.0, 2.0, 3.0}},
        {false, 0, {-1.0, 0.0, 0.5, 1.0, 2.0, 3.0}},
        {true, 6, {-2.0, -1.0, 0.0, 0.5, 1.0, 2.0}},
    };
    for (const auto& c : cases) {
        TSplineFunc s = SplineOf({-2.0, -1.0, 0.0, 0.5, 1.0, 2.0, 3.0}, Square);
        (c.inX ? s.x : s.y)[c.point] = std::numeric_limits<double>::quiet_NaN();
        const TSplineFunc rest = SplineOf(c.rest, Square);
        for (double y : {-1.5, -1.0, -0.5, 0.0, 0.25, 0.75, 1.0, 1.6, 2.0, 2.5})
            EXPECT_EQ(s.Evaluate(y), rest.Evaluate(y)) << c.inX << " " << c.point << " " << y;
    }
}

TEST(GaussProfile, GaussShapeTimesAmplitude)
{
    const CGaussFunc g(2e-3, -4e-3, 5.0, 10.0);
    // exp(-(y - z)^2 / (2 variance^2)): one variance away from the centre it is exp(-1/2).
    EXPECT_DOUBLE_EQ(g.DeltaAt(10.0), 2e-3);
    EXPECT_DOUBLE_EQ(g.BetaAt(10.0), -4e-3);
    EXPECT_DOUBLE_EQ(g.DeltaAt(15.0), 2e-3 * std::exp(-0.5));
    EXPECT_DOUBLE_EQ(g.BetaAt(0.0), -4e-3 * std::exp(-2.0));
    EXPECT_DOUBLE_EQ(g.DeltaAt(5.0), g.DeltaAt(15.0));

    CGaussFunc flat(1.0, 1.0, 0.0, 3.0);
    EXPECT_EQ(flat.DeltaAt(3.0), 0.0); // a variance of 0 switches the shape off
    EXPECT_EQ(flat.BetaAt(3.0), 0.0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(g.DeltaAt(nan)));
}

TEST(GaussProfile, SplineShapeTimesAmplitude)
{
    CGaussFunc g(0.5, 2.0, 1.0, 100.0);
    g.spline = SplineOf({-2.0, -1.0, 0.0, 1.0, 2.0, 3.0}, Square);
    g.usespline = true;
    // The spline replaces the gauss curve; centre and variance play no part.
    EXPECT_NEAR(g.DeltaAt(0.5), 0.5 * 0.25, 1e-15);
    EXPECT_NEAR(g.BetaAt(1.5), 2.0 * 2.25, 1e-14);
    EXPECT_EQ(g.DeltaAt(100.0), 0.0);
    g.usespline = false;
    EXPECT_DOUBLE_EQ(g.DeltaAt(100.0), 0.5);
}
