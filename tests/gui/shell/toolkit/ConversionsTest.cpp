#include "gui/shell/toolkit/SysUtils.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace tk;

namespace
{

// Expected texts are written with '.' and the separator put in for each parameter.
std::string With(char separator, std::string text)
{
    for (char& c : text)
        if (c == '.')
            c = separator;
    return text;
}

class Conversions : public ::testing::TestWithParam<char>
{
protected:
    void SetUp() override
    {
        saved = DecimalSeparator();
        SetDecimalSeparator(GetParam());
    }
    void TearDown() override { SetDecimalSeparator(saved); }
    char saved = '.';
};

struct FormatCase {
    double value;
    TFloatFormat format;
    int precision;
    int digits;
    const char* text;
};

TEST_P(Conversions, FloatToStrFWritesTheFormatsOfTheWindow)
{
    const double inf = std::numeric_limits<double>::infinity();
    const FormatCase cases[] = {
        {1e-5, ffGeneral, 6, 2, "1E-05"},
        {1e-5, ffExponent, 6, 2, "1.00000E-05"},
        {1000, ffExponent, 4, 1, "1.000E+3"},
        {-0.25, ffExponent, 4, 1, "-2.500E-1"},
        {0, ffExponent, 4, 1, "0.000E+0"},
        {100, ffExponent, 5, 1, "1.0000E+2"},
        {0.0123, ffExponent, 2, 1, "1.2E-2"},
        // The notation follows the rounded value.
        {999999.7, ffGeneral, 6, 2, "1E+06"},
        {999999.4, ffGeneral, 6, 2, "999999"},
        {1000, ffGeneral, 6, 2, "1000"},
        {12.398326, ffGeneral, 6, 2, "12.3983"},
        {0.0001, ffGeneral, 6, 2, "0.0001"},
        {0.00009, ffGeneral, 6, 2, "9E-05"},
        {1234567, ffGeneral, 6, 2, "1.23457E+06"},
        {-3.5, ffGeneral, 6, 2, "-3.5"},
        {0, ffGeneral, 6, 2, "0"},
        {1e-5, ffGeneral, 15, 0, "1E-5"},
        {123456.7, ffGeneral, 4, 2, "1.235E+05"},
        {2.5, ffFixed, 15, 3, "2.500"},
        {std::nan(""), ffGeneral, 6, 2, "NAN"},
        {inf, ffExponent, 6, 2, "INF"},
        {-inf, ffGeneral, 15, 0, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), With(GetParam(), c.text))
            << c.value << " precision " << c.precision;
}

TEST_P(Conversions, FloatToStrIsTheShortestFifteenDigitForm)
{
    EXPECT_EQ(FloatToStr(1e-5), "1E-5");
    EXPECT_EQ(FloatToStr(1.0 / std::sqrt(2.0)), With(GetParam(), "0.707106781186547"));
    EXPECT_EQ(FloatToStr(-0.01), With(GetParam(), "-0.01"));
    EXPECT_EQ(FloatToStr(0.1), With(GetParam(), "0.1"));
    EXPECT_EQ(FloatToStr(123456789012345.0), "123456789012345");
    EXPECT_EQ(FloatToStr(1e15), "1E+15");
    EXPECT_EQ(FloatToStr(12398.326 / 1000.0), With(GetParam(), "12.398326"));
}

TEST_P(Conversions, StrToFloatReadsTheWholeTextWithTheSeparator)
{
    EXPECT_DOUBLE_EQ(StrToFloat(With(GetParam(), "1.5")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloat(With(GetParam(), "-2.5e-3")), -2.5e-3);
    EXPECT_DOUBLE_EQ(StrToFloat("1E5"), 1e5);
    EXPECT_DOUBLE_EQ(StrToFloat(" 42 "), 42.0);
    // The other separator is not a number character here.
    const char other = GetParam() == '.' ? ',' : '.';
    EXPECT_THROW(StrToFloat(std::string("1") + other + "5"), EConvertError);
    for (const char* bad :
         {"", " ", "abc", "1.5x", "1e999", "-1e999", "nan", "inf", "0x10", "--1", "e5"})
        EXPECT_THROW(StrToFloat(With(GetParam(), bad)), EConvertError) << bad;
}

TEST_P(Conversions, FloatTextsReadBackToTheSameNumber)
{
    for (double v : {0.1, 1.0 / 3.0, 12398.326, -7.25e-12, 6.02214076e23})
        EXPECT_NEAR(StrToFloat(FloatToStr(v)), v, std::fabs(v) * 1e-14);
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, Conversions, ::testing::Values('.', ','),
                         SeparatorCaseName());

TEST(StrToInt, DecimalThirtyTwoBit)
{
    EXPECT_EQ(StrToInt("42"), 42);
    EXPECT_EQ(StrToInt("-7"), -7);
    EXPECT_EQ(StrToInt("+3"), 3);
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
    for (const char* bad : {"", "4.2", "2147483648", "-2147483649", "0x10", "1e3", "12a", "-"})
        EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
    try {
        StrToInt("x");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'x' is not a valid integer value");
    }
}

TEST(Paths, SplitAndChangeExtensions)
{
    EXPECT_EQ(ExtractFilePath("/data/run.1/scan.all"), "/data/run.1/");
    EXPECT_EQ(ExtractFileName("/data/run.1/scan.all"), "scan.all");
    EXPECT_EQ(ExtractFileExt("/data/run.1/scan"), "");
    EXPECT_EQ(ExtractFileExt("scan.all"), ".all");
    EXPECT_EQ(ChangeFileExt("plot.png", ".bmp"), "plot.bmp");
    EXPECT_EQ(ChangeFileExt("/a.b/plot", ".bmp"), "/a.b/plot.bmp");
    EXPECT_EQ(ExtractFilePath("scan.all"), "");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
}

TEST(CommandLine, ParamStrReadsTheArgumentsSetForTheTest)
{
    SetCommandLineForTesting({"Ombrix", "state.all", "second"});
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(0), "Ombrix");
    EXPECT_EQ(ParamStr(1), "state.all");
    EXPECT_EQ(ParamStr(3), "");
    EXPECT_EQ(ParamStr(-1), "");
}

} // namespace
