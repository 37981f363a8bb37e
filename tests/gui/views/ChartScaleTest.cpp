// The three interval maps against their closed forms.

#include "gui/shell/chart/ChartScale.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{

struct ScaleCase {
    const char* what;
    double (*map)(double, double, double, double, double);
    double a, b, c, d, e;
    double expected;
};

class Scale : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(Scale, CarriesAPositionOntoTheOtherInterval)
{
    const ScaleCase& s = GetParam();
    EXPECT_NEAR(s.map(s.a, s.b, s.c, s.d, s.e), s.expected, 1e-9 * (1 + std::fabs(s.expected)))
        << s.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Scale,
    ::testing::Values(
        // The middle of [0, 10] is the middle of [0, 100]; pixels run the other way on y.
        ScaleCase{"linear middle", ScaleLinear, 0, 5, 10, 0, 100, 50},
        ScaleCase{"linear onto a reversed interval", ScaleLinear, 0, 2.5, 10, 260, 0, 195},
        ScaleCase{"linear beyond the interval", ScaleLinear, 0, 20, 10, 65, 480, 895},
        ScaleCase{"linear from a reversed interval", ScaleLinear, 100, 25, 0, 0, 1, 0.75},
        // One decade of three lies at a third of the way.
        ScaleCase{"log one decade of three", ScaleLog, 1e-3, 1e-2, 1, 0, 300, 100},
        ScaleCase{"log pixel row of 1e-5 on [1e-8, 1]", ScaleLog, 1e-8, 1e-5, 1, 260, 0, 162.5},
        // 0 and negative bounds count as 1e-50: 1e-25 lies half way between 1e-50 and 1.
        ScaleCase{"log with a zero minimum", ScaleLog, 0, 1e-25, 1, 0, 100, 50},
        ScaleCase{"log with a negative value", ScaleLog, 1e-100, -3, 1, 0, 100, 50},
        // Pixel to data: half way along [0, 100] pixels between 1 and 100 is 10.
        ScaleCase{"log inverse middle", ScaleLogInverse, 0, 50, 100, 1, 100, 10},
        ScaleCase{"log inverse quarter", ScaleLogInverse, 0, 25, 100, 1e-4, 1, 1e-3},
        ScaleCase{"log inverse with a zero bound", ScaleLogInverse, 0, 1, 2, 0, 1, 1e-25}),
    [](const auto& info) { return CaseName(info.param.what); });

TEST(Scale, ANaNArgumentIsNotReplacedAndGivesNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(ScaleLog(1, nan, 100, 0, 10)));
    EXPECT_TRUE(std::isnan(ScaleLog(nan, 10, 100, 0, 10)));
    EXPECT_TRUE(std::isnan(ScaleLogInverse(0, 1, 2, nan, 10)));
    EXPECT_TRUE(std::isnan(ScaleLinear(0, nan, 1, 0, 10)));
}

} // namespace
