/*
 * Checks CPolarization, which holds two rays of four amplitudes each: sigma real and imaginary,
 * then pi real and imaginary. The ray's name is worked out from those amplitudes: an exact preset
 * first, then circular within a tolerance, else four fixed-point numbers. The tests cover names,
 * parsing a ray from the first letter of a name, normalisation, and setting both rays from a pi
 * ratio. Each case starts from the default state (ray 1 sigma, ray 2 pi) and overwrites one ray,
 * so the untouched ray should still read "sigma" or "pi".
 */
#include "engine/model/Polarization.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Four amplitudes in the order the setters use, plus the expected name; name is nullptr where a
// test never compares it.
struct RayCase {
    double sigmare, sigmaim, pire, piim;
    const char* name;
};

// Replaces only ray 1 of a default polarization, so ray 2 stays "pi"; WithRay2 does the reverse
// and leaves ray 1 "sigma".
CPolarization WithRay1(const RayCase& c)
{
    CPolarization p;
    p.ray1sigmare = c.sigmare;
    p.ray1sigmaim = c.sigmaim;
    p.ray1pire = c.pire;
    p.ray1piim = c.piim;
    return p;
}

CPolarization WithRay2(const RayCase& c)
{
    CPolarization p;
    p.ray2sigmare = c.sigmare;
    p.ray2sigmaim = c.sigmaim;
    p.ray2pire = c.pire;
    p.ray2piim = c.piim;
    return p;
}

// Amplitude of the circular presets: two components of 1/sqrt(2) give a squared norm of exactly
// 1/2 + 1/2.
const double kInvSqrt2 = 1.0 / std::sqrt(2.0);

// Names of a ray, first match wins: exact presets, circular within 1e-4, else four numbers.
const RayCase kNameCases[] = {
    {1, 0, 0, 0, "sigma"},
    {0, 0, 1, 0, "pi"},
    {kInvSqrt2, 0, 0, kInvSqrt2, "left circular"},
    {kInvSqrt2, 0, 0, -kInvSqrt2, "right circular"},
    {0.7072, 0, 0, 0.7072, "left circular"},
    {0.70705, 0, 0, -0.70715, "right circular"},
    {0.7073, 0, 0, 0.7073, "0.707300 0.000000 0.000000 0.707300"},
    {kInvSqrt2, 1e-9, 0, kInvSqrt2, "0.707107 0.000000 0.000000 0.707107"},
    {1, 1e-20, 0, 0, "1.000000 0.000000 0.000000 0.000000"},
    {0, 0, -1, 0, "0.000000 0.000000 -1.000000 0.000000"},
    {0, 0, 0, 1, "0.000000 0.000000 0.000000 1.000000"},
    {0.6, 0, 0.8, 0, "0.600000 0.000000 0.800000 0.000000"},
    {-0.0000004, 12.5, 1234567.25, -3, "-0.000000 12.500000 1234567.250000 -3.000000"},
};

} // namespace

// Both rays start as pure presets with a squared norm of 1.
TEST(Polarization, DefaultIsSigmaAndPi)
{
    const CPolarization p;
    EXPECT_EQ(p.Ray1Name().Str(), "sigma");
    EXPECT_EQ(p.Ray2Name().Str(), "pi");
    EXPECT_FALSE(p.IsRay1Pi());
    EXPECT_TRUE(p.IsRay2Pi());
    EXPECT_EQ(p.Ray1Norm2(), 1.0);
    EXPECT_EQ(p.Ray2Norm2(), 1.0);
}

TEST(Polarization, NamesOfBothRays)
{
    // Each case is tried in both ray slots. The table shows the tolerance rule: 0.7072 is about
    // 9e-5 from 1/sqrt(2), so it counts as circular. 0.7073 is about 1.9e-4 away, so it gets the
    // four-number form. Presets need exact values: 1e-20 in the sigma imaginary slot already turns
    // "sigma" into numbers.
    for (const RayCase& c : kNameCases) {
        const CPolarization p1 = WithRay1(c);
        const CPolarization p2 = WithRay2(c);
        EXPECT_EQ(p1.Ray1Name().Str(), c.name) << c.name;
        EXPECT_EQ(p2.Ray2Name().Str(), c.name) << c.name;
        // Each ray's operations see only their own ray.
        EXPECT_EQ(p1.Ray2Name().Str(), "pi");
        EXPECT_EQ(p2.Ray1Name().Str(), "sigma");
        // Only the exact (0, 0, 1, 0) case counts as pi; (0, 0, -1, 0) and (0, 0, 0, 1) do not.
        EXPECT_EQ(p1.IsRay1Pi(), std::string(c.name) == "pi");
        EXPECT_EQ(p2.IsRay2Pi(), std::string(c.name) == "pi");
    }
}

TEST(Polarization, NamesIgnoreACommaDecimalLocale)
{
    std::string name;
    {
        // While this object lives, ordinary number output would use a comma, yet the name formed
        // inside its scope must still use a point.
        const CommaDecimalLocale comma; // the process writes "0,5" while it lives
        name = WithRay1({0.5, 0, 0, -0.25, nullptr}).Ray1Name().Str();
    }
    EXPECT_EQ(name, "0.500000 0.000000 0.000000 -0.250000");
}

TEST(Polarization, HugeAmplitudesAreFormattedInFull)
{
    // In fixed notation with six decimals, 1e300 takes over 300 digits, so four such numbers
    // exceed 600 characters. 1e-300 prints as 0.000000 and reads back as zero.
    const CPolarization p = WithRay1({1e300, -1e300, 0, 1e-300, nullptr});
    const std::string name = p.Ray1Name().Str();
    // Four blank-separated fixed-point numbers that read back to the amplitudes.
    std::vector<double> values;
    size_t begin = 0;
    // The loop runs while begin <= size so the last number, which has no blank after it, is also
    // parsed; npos from find is turned into the end of the string.
    while (begin <= name.size()) {
        size_t end = name.find(' ', begin);
        if (end == std::string::npos)
            end = name.size();
        double v = 0;
        const auto r = std::from_chars(name.data() + begin, name.data() + end, v);
        EXPECT_EQ(r.ec, std::errc());
        EXPECT_EQ(r.ptr, name.data() + end);
        // Each number must end in a point and six zeros: seven characters counted back from its
        // end.
        EXPECT_EQ(std::string(name.data() + end - 7, 7), ".000000");
        values.push_back(v);
        begin = end + 1;
    }
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], 1e300);
    EXPECT_EQ(values[1], -1e300);
    EXPECT_EQ(values[2], 0.0);
    EXPECT_EQ(values[3], 0.0);
    EXPECT_GT(name.size(), 600u);
}

TEST(Polarization, SetFromNameLooksAtTheFirstLetter)
{
    struct Case {
        const char* text;
        const char* name; // nullptr: the ray stays as it was
    };
    const Case cases[] = {
        {"sigma", "sigma"},
        {"s", "sigma"},
        {"pi", "pi"},
        {"p-polarised", "pi"},
        {"left circular", "left circular"},
        {"l", "left circular"},
        {"right circular", "right circular"},
        {"rcp", "right circular"},
        {"Sigma", nullptr},
        {"Left", nullptr},
        {"circular left", nullptr},
        {"", nullptr},
        {"0.6 0 0.8 0", nullptr},
        {nullptr, nullptr},
    };
    // This start names as four numbers, so a text that is ignored shows up as that same string
    // instead of a preset.
    const RayCase start{0.6, 0, 0.8, 0, nullptr};
    for (const Case& c : cases) {
        CPolarization p1 = WithRay1(start);
        CPolarization p2 = WithRay2(start);
        // From the cases, only a lowercase s, p, l or r picks a preset. Uppercase letters,
        // "circular left", an empty string, numbers and nullptr all leave the ray as it was.
        p1.SetRay1FromName(c.text);
        p2.SetRay2FromName(c.text);
        const std::string expected = c.name ? c.name : "0.600000 0.000000 0.800000 0.000000";
        const char* label = c.text ? c.text : "(null)";
        EXPECT_EQ(p1.Ray1Name().Str(), expected) << label;
        EXPECT_EQ(p2.Ray2Name().Str(), expected) << label;
        EXPECT_EQ(p1.Ray2Name().Str(), "pi") << label;
        EXPECT_EQ(p2.Ray1Name().Str(), "sigma") << label;
    }
    CPolarization p;
    // "left" stores +1/sqrt(2) in pi imaginary and "right" stores -1/sqrt(2), with sigma real
    // 1/sqrt(2) and the other two slots zero.
    p.SetRay1FromName("left");
    EXPECT_DOUBLE_EQ(p.ray1sigmare, kInvSqrt2);
    EXPECT_DOUBLE_EQ(p.ray1piim, kInvSqrt2);
    EXPECT_EQ(p.ray1sigmaim, 0.0);
    EXPECT_EQ(p.ray1pire, 0.0);
    p.SetRay2FromName("right");
    EXPECT_DOUBLE_EQ(p.ray2piim, -kInvSqrt2);
    EXPECT_EQ(p.ray2pire, 0.0);
}

TEST(Polarization, Normalisation)
{
    // (3, 0, 4, 0) has squared norm 9 + 16 = 25, so normalising divides by 5 and gives 0.6 and
    // 0.8.
    CPolarization p = WithRay1({3, 0, 4, 0, nullptr});
    EXPECT_EQ(p.Ray1Norm2(), 25.0);
    p.NormalizeRay1();
    EXPECT_DOUBLE_EQ(p.ray1sigmare, 0.6);
    EXPECT_EQ(p.ray1sigmaim, 0.0);
    EXPECT_DOUBLE_EQ(p.ray1pire, 0.8);
    EXPECT_DOUBLE_EQ(p.Ray1Norm2(), 1.0);
    EXPECT_TRUE(p.IsRay2Pi()); // ray 2 untouched

    // (1, -2, 2, 4) has squared norm 1 + 4 + 4 + 16 = 25, so it becomes (0.2, -0.4, 0.4, 0.8).
    CPolarization q = WithRay2({1, -2, 2, 4, nullptr});
    EXPECT_EQ(q.Ray2Norm2(), 25.0);
    q.NormalizeRay2();
    EXPECT_DOUBLE_EQ(q.ray2sigmaim, -0.4);
    EXPECT_DOUBLE_EQ(q.ray2piim, 0.8);
    EXPECT_EQ(q.Ray1Name().Str(), "sigma");

    // A ray of zeros has no direction: it stays zero instead of turning into NaN.
    CPolarization zero = WithRay1({0, 0, 0, 0, nullptr});
    // A zero norm is left alone rather than divided by.
    zero.NormalizeRay1();
    EXPECT_EQ(zero.Ray1Name().Str(), "0.000000 0.000000 0.000000 0.000000");
    zero = WithRay2({0, 0, 0, 0, nullptr});
    zero.NormalizeRay2();
    EXPECT_EQ(zero.ray2sigmare, 0.0);
    EXPECT_EQ(zero.ray2pire, 0.0);

    // Non-finite amplitudes are not hidden.
    CPolarization bad = WithRay1({std::numeric_limits<double>::quiet_NaN(), 0, 1, 0, nullptr});
    // The NaN passes through the division into the other amplitudes instead of being replaced.
    bad.NormalizeRay1();
    EXPECT_TRUE(std::isnan(bad.ray1pire));
}

TEST(Polarization, SetFromPiRatio)
{
    CPolarization p;
    // From the cases, ray 1 gets (1 - p, 0, 0, p) and ray 2 gets (1 - p, 0, 0, -p), both
    // normalised. For p = 0.5 that is (0.5, 0, 0, 0.5) / sqrt(0.5), which is the circular preset.
    p.SetFromPiRatio(0.5);
    EXPECT_EQ(p.Ray1Name().Str(), "left circular");
    EXPECT_EQ(p.Ray2Name().Str(), "right circular");
    EXPECT_DOUBLE_EQ(p.ray1sigmare, kInvSqrt2);
    EXPECT_DOUBLE_EQ(p.ray2piim, -kInvSqrt2);

    p.SetFromPiRatio(1.0);
    EXPECT_EQ(p.ray1sigmare, 0.0);
    EXPECT_EQ(p.ray1piim, 1.0);
    // IsRay1Pi looks for a real pi amplitude of 1; here the 1 sits in the imaginary slot.
    EXPECT_FALSE(p.IsRay1Pi()); // its pi amplitude is i, not 1
    EXPECT_EQ(p.Ray1Name().Str(), "0.000000 0.000000 0.000000 1.000000");
    EXPECT_EQ(p.Ray2Name().Str(), "0.000000 0.000000 0.000000 -1.000000");

    p.SetFromPiRatio(0.0);
    EXPECT_EQ(p.Ray1Name().Str(), "sigma");
    EXPECT_EQ(p.Ray2Name().Str(), "sigma");

    // p = 0.25: (0.75, 0, 0, +-0.25) scaled by 1 / sqrt(0.625).
    p.SetFromPiRatio(0.25);
    const double s = std::sqrt(0.625);
    EXPECT_DOUBLE_EQ(p.ray1sigmare, 0.75 / s);
    EXPECT_DOUBLE_EQ(p.ray1piim, 0.25 / s);
    EXPECT_DOUBLE_EQ(p.ray2sigmare, 0.75 / s);
    EXPECT_DOUBLE_EQ(p.ray2piim, -0.25 / s);
    EXPECT_EQ(p.ray1pire, 0.0);
    EXPECT_EQ(p.ray2sigmaim, 0.0);
    EXPECT_DOUBLE_EQ(p.Ray1Norm2(), 1.0);
    EXPECT_DOUBLE_EQ(p.Ray2Norm2(), 1.0);
}
