/*
 * Computes erf as plus or minus P(1/2, x²), the regularised lower incomplete gamma function, and
 * serves an interpolated table of it. GammaP takes the series when x < a + 1 and otherwise
 * subtracts the continued fraction's complement from 1. The table is filled by Erf, not
 * TabulatedErf, so building it never needs the table.
 */
#include "engine/numbers/ErrorFunction.h"

#include "engine/numbers/CVector.h"

#include <cmath>

namespace
{

constexpr int kMaxIterations = 100;
constexpr float kEps = 3e-7f;
// kFpMin stands in for any Lentz denominator smaller than kFpMinTest, so no step divides by zero.
constexpr double kFpMinTest = 1e-30;
constexpr float kFpMin = 1e-30f;
constexpr int kTableSize = 20001;

const CVector<double>& ErfTable()
{
    // Built once under the language's one-time guard for local statics; every other first caller
    // waits. The table is intentionally never freed, so a worker thread still reading it while the
    // process exits cannot touch released memory.
    static const CVector<double>* table = [] {
        auto* t = new CVector<double>();
        t->SetSize(kTableSize, 0.0);
        for (int i = 0; i < kTableSize; ++i)
            (*t)[i] = Erf(-5.0 + 10.0 * i / 19999.0);
        return t;
    }();
    return *table;
}

} // namespace

double LnGamma(double x)
{
    static const double c[6] = {76.18009172947146,  -86.50532032941678,   24.01409824083091,
                                -1.231739572450155, 0.001208650973866179, -5.395239384953e-06};
    double tmp = x + 5.5;
    tmp = tmp - (x + 0.5) * std::log(tmp);
    double ser = 1.000000000190015;
    for (int j = 0; j < 6; ++j)
        ser += c[j] / (x + 1.0 + j);
    return std::log(2.5066282746310007 * ser / x) - tmp;
}

// Sums the series term by term in float until a term falls below kEps times the sum or 100 terms
// are used; x at or below zero gives 0.
void GammaSeries(double* p, double a, double x, double* lnGamma)
{
    *lnGamma = LnGamma(a);
    if (x <= 0.0) {
        *p = 0.0;
        return;
    }
    float ap = float(a);
    float del = float(1.0 / a);
    float sum = del;
    for (int n = 1; n <= kMaxIterations; ++n) {
        ap = ap + 1.0f;
        del = float(del * (x / ap));
        sum = sum + del;
        if (std::fabs(del) < std::fabs(sum) * kEps)
            break;
    }
    *p = sum * std::exp(a * std::log(x) - x - *lnGamma);
}

void GammaContinuedFraction(double* q, double a, double x, double* lnGamma)
{
    *lnGamma = LnGamma(a);
    float b = float(x + 1.0 - a);
    float c = float(1.0 / kFpMinTest);
    float d = 1.0f / b;
    float h = d;
    for (int i = 1; i <= kMaxIterations; ++i) {
        const float an = float(-i * (i - a));
        b = b + 2.0f;
        d = an * d + b;
        if (std::fabs(d) < kFpMinTest)
            d = kFpMin;
        c = b + an / c;
        if (std::fabs(c) < kFpMinTest)
            c = kFpMin;
        d = 1.0f / d;
        const float del = d * c;
        h = h * del;
        if (std::fabs(del - 1.0f) < kEps)
            break;
    }
    *q = std::exp(a * std::log(x) - x - *lnGamma) * h;
}

// Example: GammaP(0.5, 1) takes the series since 1 < 1.5; GammaP(0.5, 4) takes the continued
// fraction for Q and returns 1 - Q.
double GammaP(double a, double x)
{
    double value = 0.0;
    double lnGamma = 0.0;
    if (x < a + 1.0) {
        GammaSeries(&value, a, x, &lnGamma);
        return value;
    }
    GammaContinuedFraction(&value, a, x, &lnGamma);
    return 1.0 - value;
}

double Erf(double x)
{
    const double s = x * x;
    return x >= 0.0 ? GammaP(0.5, s) : -GammaP(0.5, s);
}

double TabulatedErf(double x)
{
    const CVector<double>& t = ErfTable();
    if (x < -5.0)
        return -1.0;
    if (x > 5.0)
        return 1.0;
    // NaN fails both range tests above and arrives here, so it is returned as it came.
    if (std::isnan(x))
        return x;
    // Maps [-5, 5] onto [0, 19999]; x = 0 gives c = 9999.5, so the result is the midpoint of
    // t[9999] and t[10000].
    const double c = (x + 5.0) / 10.0 * 19999.0;
    int i = int(c);
    if (i > kTableSize - 2) // c reaches 19999 at most; keep i + 1 inside the table regardless
        i = kTableSize - 2;
    return t[i] + (c - i) * (t[i + 1] - t[i]);
}
