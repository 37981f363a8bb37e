#include "engine/fit/ErrorFunctions.h"
#include "tests/support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{

using ErrorFunction = double (*)(const CDataSet&, const CDataSet&, std::span<double>, double,
                                 double, double, double);

// Three points at qz 0.1, 0.2, 0.3 with every reflectivity curve at `r`.
CDataSet ThreePoints(double r)
{
    CDataSet set;
    set.qz = Curve({0.1, 0.2, 0.3});
    set.R0 = Curve({r, r, r});
    set.Rp = Curve({r, r, r});
    set.Rm = Curve({r, r, r});
    return set;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kNoLog = std::numeric_limits<double>::infinity();

struct LogCase {
    const char* name;
    ErrorFunction function;
    double measured;
    double qzmin;
    double m;
    double t;
    double expected;
    std::vector<double> residuals; // NaN: not written
};

// Calculated R0 0.01 everywhere; log10 differences of whole decades.
TEST(ErrorFunctions, LogFamilyTable)
{
    const LogCase cases[] = {
        {"identical", LogChiSquare, 0.01, 0.1, 1.0, 0.0, 0.0, {0.0, 0.0, 0.0}},
        {"window is inclusive", LogChiSquare, 0.01, 0.15, 1.0, 0.0, 0.0, {kNaN, 0.0, 0.0}},
        {"measured x10", LogChiSquare, 0.1, 0.1, 1.0, 0.0, 1.0, {1.0, 1.0, 1.0}},
        {"multiplicator 100", LogChiSquare, 0.01, 0.1, 100.0, 0.0, 4.0, {2.0, 2.0, 2.0}},
        {"translator", LogChiSquare, 0.01, 0.1, 1.0, 0.09, 1.0, {1.0, 1.0, 1.0}},
        {"energy scan", EScanLogChiSquare, 0.1, 0.1, 1.0, 0.0, 1.0, {1.0, 1.0, 1.0}},
        {"normed", LogChiSquareNormed, 0.1, 0.1, 1.0, 0.0, 3.0 / (3.0 * (1.0 + 4.0)), {}},
        {"energy scan normed", EScanLogChiSquareNormed, 0.1, 0.1, 1.0, 0.0, 0.2, {}},
        // A point that passes the filter with m (t + meas) not above 0 has no logarithm: the
        // error is undefined, +infinity, never 0 or NaN.
        {"corrected value 0", LogChiSquare, 0.01, 0.1, 1.0, -0.01, kNoLog, {}},
        {"multiplicator 0", LogChiSquare, 0.01, 0.1, 0.0, 0.0, kNoLog, {}},
        {"multiplicator -1", LogChiSquare, 0.01, 0.1, -1.0, 0.0, kNoLog, {}},
        {"translator below -R", EScanLogChiSquare, 0.01, 0.1, 1.0, -0.02, kNoLog, {}},
        {"normed multiplicator 0", LogChiSquareNormed, 0.01, 0.1, 0.0, 0.0, kNoLog, {}},
        {"e-scan normed m -1", EScanLogChiSquareNormed, 0.01, 0.1, -1.0, 0.0, kNoLog, {}},
        {"dichroic multiplicator 0", DichroicLogChiSquare, 0.01, 0.1, 0.0, 0.0, kNoLog, {}},
        {"dichroic normed t", DichroicLogChiSquareNormed, 0.01, 0.1, 1.0, -0.01, kNoLog, {}},
        {"dic e-scan m 0", DicEScanLogChiSquare, 0.01, 0.1, 0.0, 0.0, kNoLog, {}},
        {"dic e-scan normed", DicEScanLogChiSquareNormed, 0.01, 0.1, -2.0, 0.0, kNoLog, {}},
        // Only the raw values are filtered: outside the window nothing is undefined.
        {"m 0 outside the window", LogChiSquare, 0.01, 0.35, 0.0, 0.0, 0.0, {}},
    };
    for (const LogCase& c : cases) {
        const CDataSet calc = ThreePoints(0.01);
        const CDataSet meas = ThreePoints(c.measured);
        std::vector<double> r(3, kNaN);
        const double value = c.function(calc, meas, r, c.qzmin, 0.3, c.m, c.t);
        if (std::isinf(c.expected))
            EXPECT_EQ(value, c.expected) << c.name;
        else
            EXPECT_NEAR(value, c.expected, 1e-14) << c.name;
        for (std::size_t j = 0; j < c.residuals.size(); ++j) {
            if (std::isnan(c.residuals[j])) {
                EXPECT_TRUE(std::isnan(r[j])) << c.name << " entry " << j;
            } else {
                EXPECT_NEAR(r[j], c.residuals[j], 1e-14) << c.name << " entry " << j;
            }
        }
        if (c.residuals.empty() && !std::isinf(c.expected)) {
            for (double x : r)
                EXPECT_TRUE(std::isnan(x)) << c.name << " writes no residuals";
        }
    }

    // A dichroic point with one channel's raw value at 0 is filtered out before the other
    // channel's corrected value (0.005 - 0.01) is looked at: it is skipped, not uncorrectable.
    // The other points are 0.11 - 0.01 = 0.1 measured against 0.01, a decade in both channels.
    for (const bool plusIsZero : {true, false}) {
        const CDataSet calc = ThreePoints(0.01);
        CDataSet meas = ThreePoints(0.11);
        meas.Rp[0] = plusIsZero ? 0.0 : 0.005;
        meas.Rm[0] = plusIsZero ? 0.005 : 0.0;
        std::vector<double> r(3, kNaN);
        EXPECT_NEAR(DichroicLogChiSquare(calc, meas, r, 0.1, 0.3, 1.0, -0.01), 2.0, 1e-14)
            << plusIsZero;
        EXPECT_TRUE(std::isnan(r[0])) << plusIsZero;
        EXPECT_NEAR(r[1], 2.0, 1e-14) << plusIsZero;
        EXPECT_NEAR(r[2], 2.0, 1e-14) << plusIsZero;
    }
}

TEST(ErrorFunctions, PointsWithoutLogarithmAreSkipped)
{
    CDataSet calc = ThreePoints(0.01);
    CDataSet meas = ThreePoints(0.1);
    calc.R0[0] = 0.0;  // calculated 0, measured positive
    meas.R0[2] = -1.0; // measured negative
    std::vector<double> r(3, kNaN);
    EXPECT_NEAR(LogChiSquare(calc, meas, r, 0.0, 1.0, 1.0, 0.0), 1.0, 1e-14);
    EXPECT_TRUE(std::isnan(r[0]));
    EXPECT_NEAR(r[1], 1.0, 1e-14);
    EXPECT_TRUE(std::isnan(r[2]));
}

// The points an error function compares and the first whose corrected value has no logarithm:
// raw values not above 0 are filtered out and do not count, corrected ones do.
TEST(ErrorFunctions, CheckNamesTheFirstUncorrectablePoint)
{
    CDataSet calc = ThreePoints(0.01);
    CDataSet meas = ThreePoints(0.01);
    meas.R0 = Curve({-0.5, 0.03, 0.01}); // point 0 filtered: raw value negative
    meas.Rp = Curve({0.03, 0.01, 0.03});
    meas.Rm = Curve({0.01, 0.03, 0.01}); // with t = -0.02: Rm of point 0 first below 0
    calc.A = Curve({0.1, 0.2});
    meas.A = Curve({0.1, 0.2, 0.3});
    struct Case {
        const char* name;
        int fitType;
        double qzmin;
        double m;
        double t;
        int compared;
        int uncorrectable;
        const char* curve;
        double measured;
    } cases[] = {
        {"all corrected values positive", 0, 0.0, 1.0, 0.0, 2, -1, "", 0.0},
        {"translator", 0, 0.0, 1.0, -0.02, 2, 2, "R", 0.01},
        {"multiplicator 0", 3, 0.0, 0.0, 0.0, 2, 1, "R", 0.03},
        {"window leaves the point out", 0, 0.25, 1.0, -0.02, 1, 2, "R", 0.01},
        {"dichroic Rm", 2, 0.0, 1.0, -0.02, 3, 0, "Rm", 0.01},
        {"dichroic energy scan Rp", 4, 0.0, -1.0, 0.0, 3, 0, "Rp", 0.03},
        {"asymmetry takes no logarithm", 1, 0.0, -1.0, 0.0, 2, -1, "", 0.0},
        {"a fit type without error function", 5, 0.0, 1.0, 0.0, 0, -1, "", 0.0},
    };
    for (const Case& c : cases) {
        const ErrorFunctionPoints points =
            CheckErrorFunctionPoints(c.fitType, calc, meas, c.qzmin, 1.0, c.m, c.t);
        EXPECT_EQ(points.compared, c.compared) << c.name;
        EXPECT_EQ(points.uncorrectable, c.uncorrectable) << c.name;
        EXPECT_STREQ(points.curve, c.curve) << c.name;
        EXPECT_EQ(points.measured, c.measured) << c.name;
    }
}

// The first compared point whose raw measured value is +infinity is named, with its curve; NaN
// and -infinity are not above 0 and are skipped.
TEST(ErrorFunctions, CheckNamesTheFirstInfiniteMeasuredValue)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const CDataSet calc = ThreePoints(0.01);
    const CVector<double> same = Curve({0.01, 0.01, 0.01});
    struct Case {
        const char* name;
        int fitType;
        CVector<double> R0, Rp, Rm;
        double qzmin;
        int compared;
        int infinite;
        const char* curve;
    };
    const Case cases[] = {
        {"NaN and -inf skipped", 0, Curve({nan, -inf, inf}), {}, {}, 0.0, 1, 2, "R"},
        {"the first of two", 3, Curve({0.01, inf, inf}), {}, {}, 0.0, 3, 1, "R"},
        {"outside the window", 0, Curve({inf, 0.01, 0.01}), {}, {}, 0.15, 2, -1, ""},
        {"none", 0, same, {}, {}, 0.0, 3, -1, ""},
        {"dichroic Rm", 2, {}, same, Curve({0.01, inf, 0.01}), 0.0, 3, 1, "Rm"},
        {"dichroic scan Rp", 4, {}, Curve({0.01, 0.01, inf}), Curve({nan, 1, 1}), 0.0, 2, 2, "Rp"},
    };
    for (const Case& c : cases) {
        CDataSet meas = ThreePoints(0.01);
        meas.R0 = c.R0;
        meas.Rp = c.Rp;
        meas.Rm = c.Rm;
        const ErrorFunctionPoints points =
            CheckErrorFunctionPoints(c.fitType, calc, meas, c.qzmin, 1.0, 1.0, 0.0);
        EXPECT_EQ(points.compared, c.compared) << c.name;
        EXPECT_EQ(points.infinite, c.infinite) << c.name;
        EXPECT_STREQ(points.infiniteCurve, c.curve) << c.name;
        EXPECT_EQ(points.uncorrectable, -1) << c.name;
    }
}

// No passing point: 0 and nothing written, for every member.
TEST(ErrorFunctions, NoPassingPointGivesZero)
{
    const ErrorFunction members[] = {LogChiSquare,         LogChiSquareNormed,
                                     AsymmetryChiSquare,   AsymmetryChiSquareNormed,
                                     DichroicLogChiSquare, DichroicLogChiSquareNormed,
                                     EScanLogChiSquare,    EScanLogChiSquareNormed,
                                     DicEScanLogChiSquare, DicEScanLogChiSquareNormed};
    CDataSet calc = ThreePoints(0.01);
    CDataSet meas = ThreePoints(0.1);
    calc.A = Curve({0.1, 0.2, 0.3});
    meas.A = Curve({0.2, 0.3, 0.4});
    for (ErrorFunction f : members) {
        std::vector<double> r(3, kNaN);
        EXPECT_EQ(f(calc, meas, r, 0.5, 0.6, 1.0, 0.0), 0.0); // window holds no point
        for (double x : r)
            EXPECT_TRUE(std::isnan(x));
    }
}

// A curve shorter than qz ends the loop: nothing beyond it is read (ASan) and the member
// averages the points both sets have.
TEST(ErrorFunctions, ShorterCurveEndsTheLoop)
{
    CDataSet calc = ThreePoints(0.01);
    CDataSet meas = ThreePoints(0.1);
    calc.R0 = Curve({0.01, 0.01});
    meas.Rm = Curve({0.1});
    std::vector<double> r(3, kNaN);
    EXPECT_NEAR(LogChiSquare(calc, meas, r, 0.0, 1.0, 1.0, 0.0), 1.0, 1e-14);
    EXPECT_TRUE(std::isnan(r[2]));
    EXPECT_NEAR(DichroicLogChiSquare(calc, meas, r, 0.0, 1.0, 1.0, 0.0), 2.0, 1e-14);
    EXPECT_NEAR(r[0], 2.0, 1e-14);
    EXPECT_NEAR(r[1], 1.0, 1e-14); // entry 1 kept the LogChiSquare residual
    // A residual span shorter than the points takes only what fits.
    std::vector<double> shortr(1, kNaN);
    EXPECT_NEAR(LogChiSquare(calc, meas, shortr, 0.0, 1.0, 1.0, 0.0), 1.0, 1e-14);
    EXPECT_NEAR(shortr[0], 1.0, 1e-14);
}

TEST(ErrorFunctions, AsymmetryCountsTheMeasuredAsymmetryPoints)
{
    CDataSet calc = ThreePoints(0.01);
    CDataSet meas = ThreePoints(0.01);
    calc.A = Curve({0.1, 0.2, -0.3});
    meas.A = Curve({0.3, 0.2, 0.1});
    std::vector<double> r(3, kNaN);
    // a = (0.2, 0, 0.4): mean of squares 0.2 / 3; no logarithm, m and t ignored.
    EXPECT_NEAR(AsymmetryChiSquare(calc, meas, r, 0.0, 1.0, 7.0, 3.0), 0.2 / 3.0, 1e-15);
    EXPECT_NEAR(r[0], 0.2, 1e-15);
    EXPECT_NEAR(r[1], 0.0, 1e-15);
    EXPECT_NEAR(r[2], 0.4, 1e-15);
    EXPECT_NEAR(AsymmetryChiSquareNormed(calc, meas, r, 0.0, 1.0, 1.0, 0.0), 0.2 / (0.14 + 0.14),
                1e-15);
    meas.A.Clear();
    EXPECT_EQ(AsymmetryChiSquare(calc, meas, r, 0.0, 1.0, 1.0, 0.0), 0.0);
}

TEST(ErrorFunctions, DichroicSumsBothChannels)
{
    CDataSet calc = ThreePoints(0.01);
    CDataSet meas = ThreePoints(0.01);
    meas.Rp = Curve({0.1, 0.1, 0.1});   // p = 1
    meas.Rm = Curve({0.001, 1.0, 0.0}); // q = -1, 2, point 2 skipped
    std::vector<double> r(3, kNaN);
    // Per point p^2 + q^2: 2 and 5, one count per point.
    for (ErrorFunction f : {DichroicLogChiSquare, DicEScanLogChiSquare}) {
        EXPECT_NEAR(f(calc, meas, r, 0.0, 1.0, 1.0, 0.0), 3.5, 1e-14);
        EXPECT_NEAR(r[0], 2.0, 1e-14);
        EXPECT_NEAR(r[1], 3.0, 1e-14);
        EXPECT_TRUE(std::isnan(r[2]));
    }
    // Rp: X = -1, -1; Rm: X = -3, 0; Y = -2 throughout. Squared differences 1 + 1 + 1 + 4 = 7,
    // squares (1 + 4) + (1 + 4) + (9 + 4) + (0 + 4) = 27.
    EXPECT_NEAR(DichroicLogChiSquareNormed(calc, meas, r, 0.0, 1.0, 1.0, 0.0), 7.0 / 27.0, 1e-14);
    EXPECT_NEAR(DicEScanLogChiSquareNormed(calc, meas, r, 0.0, 1.0, 1.0, 0.0), 7.0 / 27.0, 1e-14);
    meas.Rp.Clear();
    EXPECT_EQ(DichroicLogChiSquare(calc, meas, r, 0.0, 1.0, 1.0, 0.0), 0.0);
}

// The normalised members stay within [0, 2] whatever the curves: (X - Y)^2 <= 2 (X^2 + Y^2).
TEST(ErrorFunctions, NormalisedMembersNeverExceedTwo)
{
    CDataSet calc = ThreePoints(0.01);
    CDataSet meas = ThreePoints(0.01);
    calc.R0 = Curve({1e-3, 1e3, 0.5});
    meas.R0 = Curve({1e3, 1e-3, 2.0}); // X = -Y at every point: the largest ratio, 2
    calc.A = Curve({0.5, -1.0, 0.25});
    meas.A = Curve({-0.5, 1.0, -0.25});
    std::vector<double> r;
    EXPECT_NEAR(LogChiSquareNormed(calc, meas, r, 0.0, 1.0, 1.0, 0.0), 2.0, 1e-14);
    EXPECT_NEAR(AsymmetryChiSquareNormed(calc, meas, r, 0.0, 1.0, 1.0, 0.0), 2.0, 1e-14);
    // All logarithms 0: the denominator is 0 and the numerator, 0, is returned.
    EXPECT_EQ(LogChiSquareNormed(ThreePoints(1.0), ThreePoints(1.0), r, 0.0, 1.0, 1.0, 0.0), 0.0);
}

struct MultiplicatorCase {
    const char* name;
    double measured;   // R0 of every measured point
    double calculated; // R0 of every calculated point
    double incoming;   // the data set's present multiplicator
    double translator;
    double expectedM;
    double expectedValue;
};

TEST(ErrorFunctions, LogChiSquareWithMultiplicatorTable)
{
    const MultiplicatorCase cases[] = {
        // Measured 10x the calculation: the multiplicator 0.1 puts it on the curve.
        {"decade above", 0.1, 0.01, 1.0, 0.0, 0.1, 0.0},
        {"decade below", 0.001, 0.01, 5.0, 0.0, 10.0, 0.0},
        // The first pass ignores the translator; the second uses it: log(0.1 * 0.2) - log 0.01.
        {"translator", 0.1, 0.01, 1.0, 0.1, 0.1, std::pow(std::log10(2.0), 2)},
        // No passing point: the present multiplicator stays, or 1 when it is no number.
        {"no point", -1.0, 0.01, 3.0, 0.0, 3.0, 0.0},
        {"no point, no multiplicator", -1.0, 0.01, kNaN, 0.0, 1.0, 0.0},
        // D = -600: 10^600 is no double, so the present multiplicator stays.
        {"overflow", 1e-300, 1e300, 2.0, 0.0, 2.0, std::pow(600.0 - std::log10(2.0), 2)},
    };
    for (const MultiplicatorCase& c : cases) {
        CDataSet calc = ThreePoints(c.calculated);
        CDataSet meas = ThreePoints(c.measured);
        std::vector<double> r(3, kNaN);
        double m = c.incoming;
        const double value =
            LogChiSquareWithMultiplicator(calc, meas, r, 0.0, 1.0, m, c.translator);
        EXPECT_NEAR(m, c.expectedM, 1e-12 * c.expectedM) << c.name;
        EXPECT_NEAR(value, c.expectedValue, 1e-9 * (1.0 + c.expectedValue)) << c.name;
    }
}

} // namespace
