#include "gui/shell/chart/ChartScale.h"

#include <cmath>

namespace
{

// The logarithm of 0 or of a negative bound has no place on a log axis; such a bound stands for
// a value far below anything the chart shows. A NaN fails the test and stays NaN.
double PositiveOrTiny(double v)
{
    return v <= 0 ? 1e-50 : v;
}

} // namespace

double ScaleLinear(double a, double b, double c, double d, double e)
{
    return d - (a - b) / (a - c) * (d - e);
}

double ScaleLog(double a, double b, double c, double d, double e)
{
    const double la = std::log10(PositiveOrTiny(a));
    const double lb = std::log10(PositiveOrTiny(b));
    const double lc = std::log10(PositiveOrTiny(c));
    return d - (la - lb) / (la - lc) * (d - e);
}

double ScaleLogInverse(double a, double b, double c, double d, double e)
{
    const double ld = std::log10(PositiveOrTiny(d));
    const double le = std::log10(PositiveOrTiny(e));
    return std::pow(10.0, ld - (ld - le) * (a - b) / (a - c));
}
