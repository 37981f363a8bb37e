#include "engine/calc/Drivers.h"
#include "engine/numbers/Units.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{

// Entries of a curve that stand for points of the set: a curve longer or shorter than qz is
// only touched where both exist.
int PointsOf(const CVector<double>& curve, int n)
{
    return std::min(curve.Count(), n);
}

// The window slides by one point per step: one value enters and one leaves, so the whole curve
// costs time proportional to its length whatever the width. The finite values are summed with
// Neumaier's compensation, so adding and removing values leaves no drift; the infinities are
// counted instead, and a window that holds one gives what a direct sum would. NaN never enters:
// MovingAverage leaves such points out before.
class WindowSum
{
public:
    void Add(double x, int sign)
    {
        if (std::isinf(x)) {
            (x > 0 ? plusInf_ : minusInf_) += sign;
        } else {
            const double y = sign * x;
            const double t = sum_ + y;
            compensation_ += std::fabs(sum_) >= std::fabs(y) ? (sum_ - t) + y : (y - t) + sum_;
            sum_ = t;
        }
    }

    double Mean(int64_t count) const
    {
        if (plusInf_ > 0 && minusInf_ > 0)
            return std::numeric_limits<double>::quiet_NaN();
        if (plusInf_ > 0)
            return std::numeric_limits<double>::infinity();
        if (minusInf_ > 0)
            return -std::numeric_limits<double>::infinity();
        return (sum_ + compensation_) / double(count);
    }

private:
    double sum_ = 0.0;
    double compensation_ = 0.0;
    int64_t plusInf_ = 0;
    int64_t minusInf_ = 0;
};

// The moving average of half width w over the points of `curve` that have a value and a place on
// the qz axis. A point whose value or qz is NaN (a value a state file could not give, or a point
// a calculation could not place) is left as it is, and the others are averaged as the curve
// without it would be: the window of a point counts w such points on each side, so no mean turns
// NaN and no point is smoothed towards a value that belongs to no qz.
void MovingAverage(CVector<double>& curve, const CVector<double>& qz, int64_t w)
{
    const int count = PointsOf(curve, qz.Count());
    std::vector<int> place;
    std::vector<double> values; // the unsmoothed values, read while the curve is written
    place.reserve(std::size_t(count));
    values.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        if (std::isnan(curve[i]) || std::isnan(qz[i]))
            continue;
        place.push_back(i);
        values.push_back(curve[i]);
    }
    const int64_t points = int64_t(values.size());
    if (points == 0)
        return;
    const int64_t last = points - 1;
    WindowSum window;
    // The window of point 0: [0, min(w, last)].
    int64_t hi = std::min<int64_t>(w, last);
    for (int64_t j = 0; j <= hi; ++j)
        window.Add(values[std::size_t(j)], 1);
    int64_t lo = 0;
    for (int64_t p = 0; p < points; ++p) {
        const int64_t first = std::max<int64_t>(0, p - w);
        const int64_t end = std::min<int64_t>(last, p + w);
        while (hi < end)
            window.Add(values[std::size_t(++hi)], 1);
        while (lo < first)
            window.Add(values[std::size_t(lo++)], -1);
        curve[place[std::size_t(p)]] = window.Mean(end - first + 1);
    }
}

} // namespace

void SmoothDataSet(CDataSet* set, int w)
{
    if (w <= 0)
        return;
    // Every mean is taken from the unsmoothed values, each curve on its own.
    for (CVector<double>* curve : {&set->R0, &set->Rp, &set->Rm, &set->A})
        if (!curve->IsEmpty())
            MovingAverage(*curve, set->qz, w);
}

void PostProcessDataSet(CDataSet* set, int multiplyqz4, int dividecos2theta, unsigned averaging)
{
    const int n = set->qz.Count();
    if (multiplyqz4 != 0) {
        for (CVector<double>* curve : {&set->R0, &set->Rp, &set->Rm}) {
            const int count = PointsOf(*curve, n);
            for (int i = 0; i < count; ++i) {
                const double q2 = set->qz[i] * set->qz[i];
                (*curve)[i] *= q2 * q2;
            }
        }
    }
    if (dividecos2theta != 0 && n > 0) {
        // Only a beam that is exactly pure pi is divided: R0 and Rp follow ray 1, Rm ray 2.
        const bool p1 = set->polarization.IsRay1Pi();
        const bool p2 = set->polarization.IsRay2Pi();
        for (int i = 0; i < n; ++i) {
            const double energy = i < set->eng.Count() ? set->eng[i] : set->energy;
            const double k = WaveNumberFromEnergy(energy);
            const double x = set->qz[i] / (2.0 * k);
            // A point beyond the angle criterion has no glancing angle and stays as it is.
            if (!(std::fabs(x) < 1.0))
                continue;
            const double c2t = std::cos(2.0 * std::asin(x));
            const double c = c2t * c2t;
            if (p1 && i < set->R0.Count())
                set->R0[i] /= c;
            if (p1 && i < set->Rp.Count())
                set->Rp[i] /= c;
            if (p2 && i < set->Rm.Count())
                set->Rm[i] /= c;
        }
    }
    if (!set->Rp.IsEmpty() && !set->Rm.IsEmpty()) {
        const int count = set->Rp.Count();
        if (set->A.Count() != count)
            set->A.SetSize(count, 0.0);
        const int pairs = std::min(count, set->Rm.Count());
        for (int i = 0; i < pairs; ++i) {
            const double s = set->Rp[i] + set->Rm[i];
            set->A[i] = s == 0.0 ? 0.0 : (set->Rp[i] - set->Rm[i]) / s;
        }
    }
    // The width arrives unsigned; a value above INT_MAX is a negative int width and means 0.
    if (averaging != 0 && averaging <= unsigned(INT_MAX))
        SmoothDataSet(set, int(averaging));
}
