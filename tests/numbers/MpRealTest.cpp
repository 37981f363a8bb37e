/*
 * Tests of the multiple-precision MpReal and MpComplex types: exact round trips through double,
 * NaN in comparisons and functions, complex modulus, quotient and powers, the principal square
 * root in all four number types, and the choice of number type by precision level. References are
 * built from exact MpReal quotients rather than decimal literals, since a literal enters as its
 * nearest double.
 */
#include "engine/numbers/MpComplex.h"
#include "engine/numbers/NumberTraits.h"
#include "engine/numbers/Precision.h"
#include "tests/numbers/NumberTypes.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

TEST(MpReal, DoublesRoundTripExactly)
{
    // Among them negative zero, the largest double and the smallest normal one, the smallest
    // subnormal 4.9e-324 and a subnormal just below DBL_MIN.
    const double values[] = {
        0.1,   -0.0,     1.0, -3.5, DBL_MAX, -DBL_MAX, DBL_MIN, 4.9e-324, 2.2250738585072009e-308,
        1e-10, 12398.326};
    for (double d : values) {
        const MpReal m(d);
        const double back = m.ToDouble();
        EXPECT_EQ(back, d);
        // EXPECT_EQ finds -0.0 equal to 0.0, so the sign is checked on its own.
        EXPECT_EQ(std::signbit(back), std::signbit(d)) << d;
    }
}

TEST(MpReal, DecimalConstantEntersAsItsDouble)
{
    // 1e-10 is not representable: the MpReal holds the double, whose 200-bit difference from
    // the decimal shows up when subtracting the decimal's correction at 200 bits.
    const MpReal a(1e-10);
    // decimal comes from ten multiplications at MpReal precision, so it lies far closer to 10^-10
    // than the double 1e-10 does, yet the MpReal built from that double converts back to it
    // unchanged.
    const MpReal tenth = MpReal(1.0) / MpReal(10.0);
    MpReal decimal(1.0);
    for (int i = 0; i < 10; ++i)
        decimal = decimal * tenth;
    EXPECT_NE(a, decimal);
    EXPECT_EQ(a.ToDouble(), 1e-10);
}

TEST(MpReal, NanPropagatesThroughComparisonsAndFunctions)
{
    const MpReal nan = MpReal(0.0) / MpReal(0.0);
    ASSERT_TRUE(nan.IsNan());
    // As for IEEE doubles, every comparison involving NaN is false except !=, also against a plain
    // double.
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    EXPECT_FALSE(nan < 1.0);
    EXPECT_FALSE(nan > 1.0);
    EXPECT_FALSE(nan == 0.0);
    EXPECT_FALSE(MpReal(1.0) < nan);
    EXPECT_TRUE(abs(nan).IsNan());
    EXPECT_TRUE(sqrt(nan).IsNan());
    EXPECT_TRUE(pow(nan, MpReal(2.0)).IsNan());
    EXPECT_TRUE(abs(MpComplex(nan, MpReal(0.0))).IsNan());
    EXPECT_TRUE(abs(MpComplex(MpReal(0.0), nan)).IsNan());
    EXPECT_TRUE(std::isnan(nan.ToDouble()));
    EXPECT_TRUE(std::isinf((MpReal(1.0) / MpReal(0.0)).ToDouble()));
}

TEST(MpComplex, ModulusAndQuotient)
{
    EXPECT_EQ(abs(MpComplex(0.0, 0.0)).ToDouble(), 0.0);
    EXPECT_EQ(abs(MpComplex(3.0, 4.0)).ToDouble(), 5.0);
    // (1 + 2i)(3 - 4i) / 25 = (11 + 2i) / 25, which has no exact binary form, hence the bound of
    // 2^-195 on each part.
    const MpComplex q = MpComplex(1.0, 2.0) / MpComplex(3.0, 4.0);
    // 0.44 and 0.08 to 200 bits: compare with the 200-bit quotients 11/25 and 2/25.
    const MpReal re = MpReal(11.0) / MpReal(25.0);
    const MpReal im = MpReal(2.0) / MpReal(25.0);
    const MpReal ulp = pow(MpReal(2.0), MpReal(-195.0));
    EXPECT_TRUE(abs(q.re - re) < ulp);
    EXPECT_TRUE(abs(q.im - im) < ulp);
}

TEST(MpComplex, PowerBranches)
{
    const MpComplex r = pow(MpComplex(4.0, 0.0), MpReal(0.5));
    EXPECT_EQ(r.re.ToDouble(), 2.0);
    EXPECT_EQ(r.im.ToDouble(), 0.0);
    // The principal cube root of -8 is 2(cos 60° + i sin 60°) = 1 + i sqrt(3), not the real root
    // -2.
    const MpComplex c = pow(MpComplex(-8.0, 0.0), MpReal(1.0) / MpReal(3.0));
    EXPECT_NEAR(c.re.ToDouble(), 1.0, 1e-14);
    EXPECT_NEAR(c.im.ToDouble(), std::sqrt(3.0), 1e-14);
}

template <class T> class ComplexSqrtTest : public ::testing::Test
{
};
TYPED_TEST_SUITE(ComplexSqrtTest, AllNumberTypes);

// sqrt(-4 +/- 0i) = 2i in all four types: the sign of a zero imaginary part does not pick the
// branch. Also the ordinary quadrants and zero.
TYPED_TEST(ComplexSqrtTest, PrincipalBranch)
{
    using T = TypeParam;
    using C = ComplexOf<T>;
    struct Case {
        double re, im, wantRe, wantIm;
    };
    // For example -3 + 4i gives 1 + 2i, since (1 + 2i)^2 = -3 + 4i; the absolute bound of 1e-6
    // lets float pass.
    const Case cases[] = {
        {-4.0, 0.0, 0.0, 2.0}, {-4.0, -0.0, 0.0, 2.0},  {4.0, 0.0, 2.0, 0.0},
        {0.0, 0.0, 0.0, 0.0},  {0.0, 2.0, 1.0, 1.0},    {0.0, -2.0, 1.0, -1.0},
        {-3.0, 4.0, 1.0, 2.0}, {-3.0, -4.0, 1.0, -2.0}, {3.0, 4.0, 2.0, 1.0},
    };
    for (const Case& c : cases) {
        const C z(NumberTraits<T>::FromDouble(c.re), NumberTraits<T>::FromDouble(c.im));
        const C r = PrincipalSqrt(z);
        EXPECT_NEAR(ToDouble<T>(real(r)), c.wantRe, 1e-6) << c.re << " " << c.im;
        EXPECT_NEAR(ToDouble<T>(imag(r)), c.wantIm, 1e-6) << c.re << " " << c.im;
    }
}

TEST(Precision, SelectsNumberType)
{
    auto name = [](int p) {
        return DispatchPrecision(p, [](auto tag) {
            using T = typename decltype(tag)::Type;
            return std::string(NumberTraits<T>::kName);
        });
    };
    EXPECT_EQ(name(0), "float");
    EXPECT_EQ(name(1), "double");
    EXPECT_EQ(name(2), "long double");
    EXPECT_EQ(name(3), "MpReal");
    // Levels outside 0 to 3, such as 7 and -1, fall back to double.
    EXPECT_EQ(name(7), "double");
    EXPECT_EQ(name(-1), "double");
}
