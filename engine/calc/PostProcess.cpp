#include "engine/calc/Drivers.h"
#include "engine/numbers/Units.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

// Entries of a curve that stand for points of the set: a curve longer or shorter than qz is
// only touched where both exist.
int PointsOf(const CVector<double>& curve, int n)
{
    return std::min(curve.Count(), n);
}

// The window [p - w, p + w] slides by one point per step: one value enters and one leaves, so
// the whole curve costs time proportional to its length whatever the width. The finite values
// are summed with Neumaier's compensation, so adding and removing values leaves no drift; NaN and
// the infinities are counted instead, and a window that holds one gives what a direct sum would.
class WindowSum
{
public:
    void Add(double x, int sign)
    {
        if (std::isnan(x)) {
            nan_ += sign;
        } else if (std::isinf(x)) {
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
        if (nan_ > 0 || (plusInf_ > 0 && minusInf_ > 0))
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
    int64_t nan_ = 0;
    int64_t plusInf_ = 0;
    int64_t minusInf_ = 0;
};

void MovingAverage(CVector<double>& curve, const CVector<double>& snapshot, int n, int64_t w)
{
    const int count = PointsOf(snapshot, n);
    if (count == 0)
        return;
    const int64_t last = int64_t(count) - 1;
    WindowSum window;
    // The window of point 0: [0, min(w, last)].
    int64_t hi = std::min<int64_t>(w, last);
    for (int64_t j = 0; j <= hi; ++j)
        window.Add(snapshot[int(j)], 1);
    int64_t lo = 0;
    for (int p = 0; p < count; ++p) {
        const int64_t first = std::max<int64_t>(0, int64_t(p) - w);
        const int64_t end = std::min<int64_t>(last, int64_t(p) + w);
        while (hi < end)
            window.Add(snapshot[int(++hi)], 1);
        while (lo < first)
            window.Add(snapshot[int(lo++)], -1);
        curve[p] = window.Mean(end - first + 1);
    }
}

} // namespace

void SmoothDataSet(CDataSet* set, int w)
{
    if (w <= 0)
        return;
    const CDataSet snapshot = *set; // every mean is taken from the unsmoothed values
    const int n = set->qz.Count();
    if (!snapshot.R0.IsEmpty())
        MovingAverage(set->R0, snapshot.R0, n, w);
    if (!snapshot.Rp.IsEmpty())
        MovingAverage(set->Rp, snapshot.Rp, n, w);
    if (!snapshot.Rm.IsEmpty())
        MovingAverage(set->Rm, snapshot.Rm, n, w);
    if (!snapshot.A.IsEmpty())
        MovingAverage(set->A, snapshot.A, n, w);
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
