/*
 * Turns one calculated and one measured data set into the error value that a fit minimises, with
 * one public member per fit type and form. The anonymous helpers hold the shared loop shapes.
 * CommonCount bounds the loop and InWindow filters on the measured qz. LogPair or DichroicPoint
 * then sorts each point into skipped, compared or uncorrectable, and the result is either a mean
 * of squares or a normalised sum. The first uncorrectable point ends the loop with +infinity.
 * CheckErrorFunctionPoints repeats the same filters per fit type so callers can count the compared
 * points before trusting a value.
 */
#include "engine/fit/ErrorFunctions.h"

#include "engine/model/StateFieldValues.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{

// The number of points every listed curve has.
int CommonCount(std::initializer_list<const CVector<double>*> curves)
{
    // -1 means no curve has been seen yet, so the first curve sets n and each later one can only
    // lower it. For counts 5, 3 and 4 the result is 3; an empty list gives 0.
    int n = -1;
    for (const CVector<double>* curve : curves)
        n = n < 0 ? curve->Count() : std::min(n, curve->Count());
    return std::max(n, 0);
}

bool InWindow(double qz, double qzmin, double qzmax)
{
    // A NaN qz fails both comparisons and so lies in no window; a window with qzmin above qzmax
    // holds no point.
    return qzmin <= qz && qz <= qzmax;
}

// An asymmetry point is compared when both values are numbers: a measured value that a state
// file could not give is NaN, and would make the whole error NaN.
bool AsymmetryPair(const CDataSet& calc, const CDataSet& meas, int j)
{
    return !std::isnan(meas.A[j]) && !std::isnan(calc.A[j]);
}

// How a channel of a point fares: left out by the filter, compared, or past the filter with a
// corrected measured value whose logarithm is not a number.
enum class Pair { Skipped, Compared, Uncorrectable };

// The two logarithms of one channel of a point: x of the corrected measured value, y of the
// calculated one. The filter tests the calculated and the raw measured value only; a point that
// passes it with a corrected value m (t + meas) not above 0 leaves the error undefined.
Pair LogPair(double calc, double meas, double m, double t, double& x, double& y)
{
    // Written as !(x > 0) so that NaN is skipped along with zero and negative values.
    if (!(calc > 0.0) || !(meas > 0.0))
        return Pair::Skipped;
    // With m = 2, t = -0.5 and meas = 0.25 the corrected value is 2 * (-0.25) = -0.5, so the point
    // is uncorrectable although its raw value passed the filter.
    const double corrected = m * (t + meas);
    if (!(corrected > 0.0))
        return Pair::Uncorrectable;
    x = std::log10(corrected);
    y = std::log10(calc);
    return Pair::Compared;
}

// +infinity marks an undefined error; it is also what CheckErrorFunctionPoints compares raw
// measured values against.
constexpr double kUndefined = std::numeric_limits<double>::infinity();

void WriteResidual(std::span<double> r, int j, double value)
{
    // The cast turns a negative j into a huge index, so it is never written either; an empty span
    // takes nothing.
    if (std::size_t(j) < r.size())
        r[std::size_t(j)] = value;
}

double MeanOrZero(double sum, int count)
{
    // No passing point gives 0, which looks like a perfect match; the evolution checks
    // CheckErrorFunctionPoints(...).compared before it takes the value.
    return count > 0 ? sum / count : 0.0;
}

double Normalised(double diff, double squares)
{
    // squares is a sum of squares, so it is 0 only when no point passed or every logarithm is 0,
    // and diff is then 0 as well.
    return squares != 0.0 ? diff / squares : diff;
}

double LogFamily(const CDataSet& calc, const CDataSet& meas, std::span<double> r, double qzmin,
                 double qzmax, double m, double t)
{
    const int n = CommonCount({&meas.qz, &meas.R0, &calc.R0});
    double sum = 0.0;
    int passed = 0;
    for (int j = 0; j < n; ++j) {
        double x, y;
        if (!InWindow(meas.qz[j], qzmin, qzmax))
            continue;
        const Pair pair = LogPair(calc.R0[j], meas.R0[j], m, t, x, y);
        // The return comes before the residual write, so earlier residuals stay written and this
        // one is not.
        if (pair == Pair::Uncorrectable)
            return kUndefined;
        if (pair == Pair::Skipped)
            continue;
        const double d = x - y;
        sum += d * d;
        ++passed;
        WriteResidual(r, j, d);
    }
    return MeanOrZero(sum, passed);
}

double LogFamilyNormed(const CDataSet& calc, const CDataSet& meas, double qzmin, double qzmax,
                       double m, double t)
{
    const int n = CommonCount({&meas.qz, &meas.R0, &calc.R0});
    double diff = 0.0;
    double squares = 0.0;
    for (int j = 0; j < n; ++j) {
        double x, y;
        if (!InWindow(meas.qz[j], qzmin, qzmax))
            continue;
        const Pair pair = LogPair(calc.R0[j], meas.R0[j], m, t, x, y);
        if (pair == Pair::Uncorrectable)
            return kUndefined;
        if (pair == Pair::Skipped)
            continue;
        diff += (x - y) * (x - y);
        // Since (x - y)^2 <= 2 (x^2 + y^2), the quotient is at most 2.
        squares += x * x + y * y;
    }
    return Normalised(diff, squares);
}

// Both channels of a dichroic point: compared when both are, else uncorrectable when one is.
Pair DichroicPoint(const CDataSet& calc, const CDataSet& meas, int j, double m, double t,
                   double& xp, double& yp, double& xm, double& ym)
{
    const Pair p = LogPair(calc.Rp[j], meas.Rp[j], m, t, xp, yp);
    const Pair q = LogPair(calc.Rm[j], meas.Rm[j], m, t, xm, ym);
    // Skipped outranks Uncorrectable: if Rp fails the filter and Rm is uncorrectable, the point is
    // passed over and the error stays finite.
    if (p == Pair::Skipped || q == Pair::Skipped)
        return Pair::Skipped;
    if (p == Pair::Uncorrectable || q == Pair::Uncorrectable)
        return Pair::Uncorrectable;
    return Pair::Compared;
}

int DichroicCount(const CDataSet& calc, const CDataSet& meas)
{
    // The loop ends at the shortest of all five curves, so no index reads past any of them.
    return CommonCount({&meas.Rp, &meas.qz, &meas.Rm, &calc.Rp, &calc.Rm});
}

double DichroicFamily(const CDataSet& calc, const CDataSet& meas, std::span<double> r, double qzmin,
                      double qzmax, double m, double t)
{
    const int n = DichroicCount(calc, meas);
    double sum = 0.0;
    int passed = 0;
    for (int j = 0; j < n; ++j) {
        double xp, yp, xm, ym;
        if (!InWindow(meas.qz[j], qzmin, qzmax))
            continue;
        const Pair pair = DichroicPoint(calc, meas, j, m, t, xp, yp, xm, ym);
        if (pair == Pair::Uncorrectable)
            return kUndefined;
        if (pair == Pair::Skipped)
            continue;
        const double p = xp - yp;
        const double q = xm - ym;
        sum += p * p + q * q;
        ++passed;
        // The residual adds the absolute values and so loses the sign, while the sum adds p^2 +
        // q^2 and counts the point once.
        WriteResidual(r, j, std::fabs(q) + std::fabs(p));
    }
    return MeanOrZero(sum, passed);
}

double DichroicFamilyNormed(const CDataSet& calc, const CDataSet& meas, double qzmin, double qzmax,
                            double m, double t)
{
    const int n = DichroicCount(calc, meas);
    double diff = 0.0;
    double squares = 0.0;
    for (int j = 0; j < n; ++j) {
        double xp, yp, xm, ym;
        if (!InWindow(meas.qz[j], qzmin, qzmax))
            continue;
        const Pair pair = DichroicPoint(calc, meas, j, m, t, xp, yp, xm, ym);
        if (pair == Pair::Uncorrectable)
            return kUndefined;
        if (pair == Pair::Skipped)
            continue;
        diff += (xp - yp) * (xp - yp) + (xm - ym) * (xm - ym);
        squares += xp * xp + yp * yp + xm * xm + ym * ym;
    }
    return Normalised(diff, squares);
}

bool PositiveFinite(double x)
{
    // Rejects NaN, both infinities, zero and negatives.
    return x > 0.0 && std::isfinite(x);
}

} // namespace

double LogChiSquare(const CDataSet& calc, const CDataSet& meas, std::span<double> r, double qzmin,
                    double qzmax, double m, double t)
{
    return LogFamily(calc, meas, r, qzmin, qzmax, m, t);
}

double LogChiSquareWithMultiplicator(const CDataSet& calc, const CDataSet& meas,
                                     std::span<double> r, double qzmin, double qzmax, double& m,
                                     double t)
{
    // First pass: the mean log distance of the raw measured curve from the calculated one.
    const int n = CommonCount({&meas.qz, &meas.R0, &calc.R0});
    double sum = 0.0;
    int passed = 0;
    for (int j = 0; j < n; ++j) {
        double x, y;
        // m = 1 and t = 0 make the corrected value the raw one, which already passed the > 0 test,
        // so only Compared or Skipped can come back here.
        if (!InWindow(meas.qz[j], qzmin, qzmax) ||
            LogPair(calc.R0[j], meas.R0[j], 1.0, 0.0, x, y) != Pair::Compared)
            continue;
        // x - y equals log10(meas / calc) for this point.
        sum += x - y;
        ++passed;
    }
    // The multiplicator that removes that mean distance; the stored multiplicator must stay a
    // positive finite number whatever the curves hold.
    double multiplicator = PositiveFinite(m) ? m : 1.0;
    if (passed > 0) {
        // If the measured curve is twice the calculated one at every point, D = log10 2 ≈ 0.301
        // and the candidate is 10^-0.301 = 0.5.
        const double candidate = std::pow(10.0, -sum / passed);
        if (PositiveFinite(candidate))
            multiplicator = candidate;
    }
    m = multiplicator;
    // The second pass uses the new m together with the caller's t, so a translator can still make
    // a corrected value non-positive and return +infinity.
    return LogFamily(calc, meas, r, qzmin, qzmax, m, t);
}

double LogChiSquareNormed(const CDataSet& calc, const CDataSet& meas, std::span<double>,
                          double qzmin, double qzmax, double m, double t)
{
    return LogFamilyNormed(calc, meas, qzmin, qzmax, m, t);
}

double AsymmetryChiSquare(const CDataSet& calc, const CDataSet& meas, std::span<double> r,
                          double qzmin, double qzmax, double, double)
{
    const int n = CommonCount({&meas.A, &meas.qz, &calc.A});
    double sum = 0.0;
    int passed = 0;
    for (int j = 0; j < n; ++j) {
        // No logarithm is taken, so zero and negative asymmetries are compared; only NaN in either
        // curve is left out.
        if (!InWindow(meas.qz[j], qzmin, qzmax) || !AsymmetryPair(calc, meas, j))
            continue;
        const double a = meas.A[j] - calc.A[j];
        sum += a * a;
        ++passed;
        WriteResidual(r, j, a);
    }
    return MeanOrZero(sum, passed);
}

double AsymmetryChiSquareNormed(const CDataSet& calc, const CDataSet& meas, std::span<double>,
                                double qzmin, double qzmax, double, double)
{
    const int n = CommonCount({&meas.A, &meas.qz, &calc.A});
    double diff = 0.0;
    double squares = 0.0;
    for (int j = 0; j < n; ++j) {
        if (!InWindow(meas.qz[j], qzmin, qzmax) || !AsymmetryPair(calc, meas, j))
            continue;
        const double x = meas.A[j];
        const double y = calc.A[j];
        diff += (x - y) * (x - y);
        squares += x * x + y * y;
    }
    return Normalised(diff, squares);
}

double DichroicLogChiSquare(const CDataSet& calc, const CDataSet& meas, std::span<double> r,
                            double qzmin, double qzmax, double m, double t)
{
    return DichroicFamily(calc, meas, r, qzmin, qzmax, m, t);
}

double DichroicLogChiSquareNormed(const CDataSet& calc, const CDataSet& meas, std::span<double>,
                                  double qzmin, double qzmax, double m, double t)
{
    return DichroicFamilyNormed(calc, meas, qzmin, qzmax, m, t);
}

double EScanLogChiSquare(const CDataSet& calc, const CDataSet& meas, std::span<double> r,
                         double qzmin, double qzmax, double m, double t)
{
    return LogFamily(calc, meas, r, qzmin, qzmax, m, t);
}

double EScanLogChiSquareNormed(const CDataSet& calc, const CDataSet& meas, std::span<double>,
                               double qzmin, double qzmax, double m, double t)
{
    return LogFamilyNormed(calc, meas, qzmin, qzmax, m, t);
}

// The energy scans loop over the measured qz points where the reflectivity members loop over the
// measured Rp points; with every curve bounding the loop the two counts coincide.
double DicEScanLogChiSquare(const CDataSet& calc, const CDataSet& meas, std::span<double> r,
                            double qzmin, double qzmax, double m, double t)
{
    return DichroicFamily(calc, meas, r, qzmin, qzmax, m, t);
}

double DicEScanLogChiSquareNormed(const CDataSet& calc, const CDataSet& meas, std::span<double>,
                                  double qzmin, double qzmax, double m, double t)
{
    return DichroicFamilyNormed(calc, meas, qzmin, qzmax, m, t);
}

ErrorFunctionPoints CheckErrorFunctionPoints(int fitType, const CDataSet& calc,
                                             const CDataSet& meas, double qzmin, double qzmax,
                                             double m, double t)
{
    ErrorFunctionPoints points;
    // Only the first uncorrectable point is kept; uncorrectable >= 0 shows that one has been
    // noted.
    auto note = [&points](int j, const char* curve, double measured) {
        if (points.uncorrectable >= 0)
            return;
        points.uncorrectable = j;
        points.curve = curve;
        points.measured = measured;
    };
    auto noteInfinite = [&points](int j, const char* curve, double measured) {
        // A raw +infinity passes the > 0 filter and has an infinite logarithm; NaN and -infinity
        // never reach here because LogPair skips them.
        if (points.infinite >= 0 || measured != kUndefined)
            return;
        points.infinite = j;
        points.infiniteCurve = curve;
    };
    double x, y;
    switch (fitType) {
    case FitReflectivity:
    case FitEnergyScan: {
        const int n = CommonCount({&meas.qz, &meas.R0, &calc.R0});
        for (int j = 0; j < n; ++j) {
            if (!InWindow(meas.qz[j], qzmin, qzmax))
                continue;
            // The same LogPair call as in LogFamily, so compared counts exactly the points that
            // error function averages over; x and y are scratch.
            const Pair pair = LogPair(calc.R0[j], meas.R0[j], m, t, x, y);
            if (pair == Pair::Skipped)
                continue;
            // Uncorrectable points are counted too, so compared > 0 alone does not make the error
            // finite.
            ++points.compared;
            if (pair == Pair::Uncorrectable)
                note(j, "R", meas.R0[j]);
            noteInfinite(j, "R", meas.R0[j]);
        }
        break;
    }
    case FitAsymmetry: {
        const int n = CommonCount({&meas.A, &meas.qz, &calc.A});
        // The asymmetry has no logarithm, so it has no uncorrectable or infinite case and is only
        // counted.
        for (int j = 0; j < n; ++j)
            if (InWindow(meas.qz[j], qzmin, qzmax) && AsymmetryPair(calc, meas, j))
                ++points.compared;
        break;
    }
    case FitDichroicReflectivity:
    case FitDichroicEnergyScan: {
        const int n = DichroicCount(calc, meas);
        for (int j = 0; j < n; ++j) {
            if (!InWindow(meas.qz[j], qzmin, qzmax))
                continue;
            const Pair p = LogPair(calc.Rp[j], meas.Rp[j], m, t, x, y);
            // x and y are overwritten by this call; only the two classifications are used.
            const Pair q = LogPair(calc.Rm[j], meas.Rm[j], m, t, x, y);
            // The same precedence as DichroicPoint: a skipped channel skips the point before an
            // uncorrectable one is noted.
            if (p == Pair::Skipped || q == Pair::Skipped)
                continue;
            ++points.compared;
            // When both channels are uncorrectable, only Rp is named.
            if (p == Pair::Uncorrectable)
                note(j, "Rp", meas.Rp[j]);
            else if (q == Pair::Uncorrectable)
                note(j, "Rm", meas.Rm[j]);
            noteInfinite(j, "Rp", meas.Rp[j]);
            noteInfinite(j, "Rm", meas.Rm[j]);
        }
        break;
    }
    default:
        // An unknown fit type returns compared 0 and no uncorrectable point.
        break; // no error function: nothing is compared
    }
    return points;
}
