#include "engine/calc/Drivers.h"
#include "engine/numbers/Units.h"
#include "tests/calc/DriverTestSupport.h"
#include "tests/support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

std::vector<double> Values(const CVector<double>& v)
{
    return std::vector<double>(v.items, v.items + v.count);
}

TEST(PostProcess, DefaultsLeaveTheSetUnchanged)
{
    CDataSet set = QzSet({0.1, 0.2, 0.3});
    set.R0 = Curve({1.0, 2.0, 3.0});
    set.Rp = Curve({0.5, 0.25, 0.125});
    const CDataSet before = set;
    PostProcessDataSet(&set, 0, 0, 0);
    EXPECT_EQ(set, before);
}

struct AverageCase {
    unsigned width;
    std::vector<double> expected;
};

class MovingAverage : public ::testing::TestWithParam<AverageCase>
{
};

TEST_P(MovingAverage, ClipsTheWindowAtBothEnds)
{
    CDataSet set = QzSet({0.1, 0.2, 0.3, 0.4});
    set.R0 = Curve({1.0, 2.0, 3.0, 4.0});
    set.A = Curve({4.0, 3.0, 2.0, 1.0});
    PostProcessDataSet(&set, 0, 0, GetParam().width);
    const std::vector<double> r0 = Values(set.R0);
    ASSERT_EQ(r0.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < r0.size(); ++i) {
        EXPECT_DOUBLE_EQ(r0[i], GetParam().expected[i]) << i;
        EXPECT_DOUBLE_EQ(set.A[int(i)], 5.0 - GetParam().expected[i]) << i;
    }
    EXPECT_TRUE(set.Rp.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Widths, MovingAverage,
    ::testing::Values(AverageCase{0, {1.0, 2.0, 3.0, 4.0}}, AverageCase{1, {1.5, 2.0, 3.0, 3.5}},
                      AverageCase{2, {2.0, 2.5, 2.5, 3.0}}, AverageCase{9, {2.5, 2.5, 2.5, 2.5}},
                      // A negative int width that reached the unsigned parameter counts as 0.
                      AverageCase{unsigned(-1), {1.0, 2.0, 3.0, 4.0}},
                      AverageCase{unsigned(INT_MAX) + 1u, {1.0, 2.0, 3.0, 4.0}}),
    [](const auto& info) { return "Width" + std::to_string(info.param.width); });

TEST(SmoothDataSet, AveragesEveryPresentCurveFromUnsmoothedValues)
{
    CDataSet set = QzSet({0.1, 0.2, 0.3, 0.4, 0.5});
    set.Rp = Curve({0.0, 0.0, 10.0, 0.0, 0.0});
    set.Rm = Curve({1.0, 1.0, 1.0, 1.0, 4.0});
    SmoothDataSet(&set, 1);
    EXPECT_EQ(Values(set.Rp), (std::vector<double>{0.0, 10.0 / 3, 10.0 / 3, 10.0 / 3, 0.0}));
    EXPECT_DOUBLE_EQ(set.Rm[4], 2.5);
    EXPECT_DOUBLE_EQ(set.Rm[3], 2.0);
    EXPECT_TRUE(set.R0.IsEmpty());
    const CDataSet before = set;
    SmoothDataSet(&set, 0);
    SmoothDataSet(&set, -3);
    EXPECT_EQ(set, before);
}

TEST(PostProcess, QzFourScalesIntensitiesNotAsymmetry)
{
    CDataSet set = QzSet({0.1, 0.2});
    set.R0 = Curve({1.0, 1.0});
    set.Rp = Curve({2.0, 2.0});
    set.Rm = Curve({1.0, 1.0});
    set.A = Curve({7.0, 7.0});
    PostProcessDataSet(&set, 1, 0, 0);
    EXPECT_NEAR(set.R0[0], 1e-4, 1e-18);
    EXPECT_NEAR(set.R0[1], 1.6e-3, 1e-17);
    EXPECT_NEAR(set.Rp[0], 2e-4, 1e-18);
    // The asymmetry is formed from the scaled beams and the same factor cancels.
    EXPECT_NEAR(set.A[0], 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(set.A[1], 1.0 / 3.0, 1e-15);
}

TEST(PostProcess, CosSquaredDivisionFollowsPurePiBeamsOnly)
{
    CDataSet set = QzSet({0.5, 1.0});
    set.energy = 8000.0;
    SetRay1(set.polarization, 0.0, 1.0); // pure pi
    SetRay2(set.polarization, 1.0, 0.0); // pure sigma
    set.R0 = Curve({1.0, 1.0});
    set.Rp = Curve({1.0, 1.0});
    set.Rm = Curve({1.0, 1.0});
    PostProcessDataSet(&set, 0, 1, 0);
    const double k = WaveNumberFromEnergy(8000.0);
    for (int i = 0; i < 2; ++i) {
        const double c = std::cos(2.0 * std::asin(set.qz[i] / (2.0 * k)));
        EXPECT_DOUBLE_EQ(set.R0[i], 1.0 / (c * c));
        EXPECT_DOUBLE_EQ(set.Rp[i], 1.0 / (c * c));
        EXPECT_EQ(set.Rm[i], 1.0);
        EXPECT_DOUBLE_EQ(set.A[i], (set.Rp[i] - 1.0) / (set.Rp[i] + 1.0));
    }
}

TEST(PostProcess, CosSquaredDivisionUsesEachPointsEnergy)
{
    CDataSet set = QzSet({1.0, 1.0});
    set.eng = Curve({6000.0, 9000.0});
    SetRay1(set.polarization, 0.0, 1.0);
    set.R0 = Curve({1.0, 1.0});
    PostProcessDataSet(&set, 0, 1, 0);
    for (int i = 0; i < 2; ++i) {
        const double k = WaveNumberFromEnergy(set.eng[i]);
        const double c = std::cos(2.0 * std::asin(1.0 / (2.0 * k)));
        EXPECT_DOUBLE_EQ(set.R0[i], 1.0 / (c * c)) << i;
    }
    EXPECT_NE(set.R0[0], set.R0[1]);
}

TEST(PostProcess, PointBeyondTheAngleCriterionIsNotDivided)
{
    CDataSet set = QzSet({0.5, 50.0});
    set.energy = 8000.0;
    SetRay1(set.polarization, 0.0, 1.0);
    set.R0 = Curve({1.0, 1.0});
    PostProcessDataSet(&set, 0, 1, 0);
    EXPECT_GT(set.R0[0], 1.0);
    EXPECT_EQ(set.R0[1], 1.0);
}

TEST(PostProcess, AsymmetryIsSizedToRpAndZeroForZeroSum)
{
    CDataSet set = QzSet({0.1, 0.2, 0.3});
    set.Rp = Curve({0.0, 3.0, 1.0});
    set.Rm = Curve({0.0, 1.0, 3.0});
    PostProcessDataSet(&set, 0, 0, 0); // A starts empty
    EXPECT_EQ(Values(set.A), (std::vector<double>{0.0, 0.5, -0.5}));

    CDataSet single = QzSet({0.1});
    single.Rp = Curve({1.0});
    single.A = Curve({9.0});
    PostProcessDataSet(&single, 0, 0, 0); // no Rm: A untouched
    EXPECT_EQ(single.A[0], 9.0);
}

// The asymmetry is formed before the smoothing: A averages the per-point asymmetries (0.5, 0,
// -0.5), not the asymmetry of the averaged beams (1/3, 0, -1/3).
TEST(PostProcess, AsymmetryIsFormedBeforeTheMovingAverage)
{
    CDataSet set = QzSet({0.1, 0.2, 0.3});
    set.Rp = Curve({3.0, 1.0, 1.0});
    set.Rm = Curve({1.0, 1.0, 3.0});
    PostProcessDataSet(&set, 0, 0, 1);
    EXPECT_DOUBLE_EQ(set.A[0], 0.25);
    EXPECT_DOUBLE_EQ(set.A[1], 0.0);
    EXPECT_DOUBLE_EQ(set.A[2], -0.25);
    EXPECT_DOUBLE_EQ(set.Rp[0], 2.0);
    EXPECT_DOUBLE_EQ(set.Rm[1], 5.0 / 3.0);
}

TEST(PostProcess, MismatchedCurvesAreTouchedOnlyWhereTheyHavePoints)
{
    CDataSet set = QzSet({0.1, 0.2, 0.3});
    set.R0 = Curve({1.0});
    set.Rp = Curve({1.0, 2.0, 3.0, 4.0});
    set.Rm = Curve({1.0, 1.0});
    set.eng = Curve({8000.0});
    PostProcessDataSet(&set, 1, 1, 2);
    EXPECT_EQ(set.A.Count(), 4);
    EXPECT_EQ(set.R0.Count(), 1);
}

TEST(SmoothDataSet, InfinitiesSpoilOnlyTheWindowsThatHoldThem)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::vector<double> values;
        int width;
        std::vector<double> expected; // NaN compares by isnan
    } cases[] = {
        {"inf", {1, inf, 3, 4, 5}, 1, {inf, inf, inf, 4, 4.5}},
        {"both infinities", {-inf, 1, inf, 3, 5}, 1, {-inf, nan, inf, inf, 4}},
        {"window wider than the curve", {1, 2, 3, 6}, 10, {3, 3, 3, 3}},
        {"values far apart",
         {1e20, 1, -1e20, 2, 3},
         1,
         {5e19, 1.0 / 3.0, -1e20 / 3.0, -1e20 / 3.0, 2.5}},
    };
    for (const auto& c : cases) {
        CDataSet set;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            set.qz.Add(0.01 * double(i));
        for (double x : c.values)
            set.R0.Add(x);
        SmoothDataSet(&set, c.width);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            if (std::isnan(c.expected[i]))
                EXPECT_TRUE(std::isnan(set.R0[int(i)])) << c.name << " " << i;
            else
                EXPECT_DOUBLE_EQ(set.R0[int(i)], c.expected[i]) << c.name << " " << i;
        }
    }
}

// A point whose value or qz is NaN (a value a state file could not give, or a point a calculation
// could not place) is passed over: it keeps its value, and the others are averaged as the curve
// without it would be, each window counting the points with a value on either side.
TEST(SmoothDataSet, PassesOverPointsWhoseQzOrValueIsNan)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<double> qz; // empty: 0.01 i
        std::vector<double> values;
        int width;
        std::vector<double> expected; // NaN compares by isnan
    } cases[] = {
        // (1, 2, 4, 5, 6, 7) averaged over three points.
        {"nan value", {}, {1, 2, nan, 4, 5, 6, 7}, 1, {1.5, 7.0 / 3, nan, 11.0 / 3, 5, 6, 6.5}},
        // (1, 2, 4, 8) over five points: the windows at the ends hold three and four values.
        {"nan values at the ends and inside",
         {},
         {nan, 1, 2, nan, 4, 8, nan},
         2,
         {nan, 7.0 / 3, 3.75, nan, 3.75, 14.0 / 3, nan}},
        // The value 30 belongs to no qz: it stays as it is and enters no window.
        {"nan qz", {0.1, 0.2, nan, 0.4, 0.5}, {1, 2, 30, 4, 8}, 1, {1.5, 7.0 / 3, 30, 14.0 / 3, 6}},
        {"no value", {}, {nan, nan}, 1, {nan, nan}},
    };
    for (const auto& c : cases) {
        CDataSet set;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            set.qz.Add(c.qz.empty() ? 0.01 * double(i) : c.qz[i]);
        for (double x : c.values) {
            set.R0.Add(x);
            set.A.Add(-x); // every curve on its own, alike
        }
        SmoothDataSet(&set, c.width);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(set.R0[int(i)])) << c.name << " " << i;
                EXPECT_TRUE(std::isnan(set.A[int(i)])) << c.name << " " << i;
            } else {
                EXPECT_DOUBLE_EQ(set.R0[int(i)], c.expected[i]) << c.name << " " << i;
                EXPECT_DOUBLE_EQ(set.A[int(i)], -c.expected[i]) << c.name << " " << i;
            }
        }
    }
}

TEST(SmoothDataSet, WideWindowOverManyPoints)
{
    // 200,000 points with half width 100,000 (a direct sum would add 4e10 values). The curve is
    // the point's index, so the mean of a window [a, b] is (a + b) / 2 exactly.
    const int n = 200000;
    const int w = 100000;
    CDataSet set;
    set.qz.SetSize(n, 0.0);
    set.R0.SetSize(n, 0.0);
    for (int i = 0; i < n; ++i)
        set.R0[i] = double(i);
    SmoothDataSet(&set, w);
    for (int i : {0, 1, 99999, 100000, 100001, 150000, n - 2, n - 1}) {
        const double a = std::max(0, i - w);
        const double b = std::min(n - 1, i + w);
        EXPECT_NEAR(set.R0[i], (a + b) / 2.0, 1e-9 * (a + b)) << i;
    }
}

} // namespace
