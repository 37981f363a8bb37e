#include "engine/model/DataSetInterpolation.h"

namespace
{

// The value of a curve at qz on the straight line through its neighbouring points `from` and
// `to`, as the step from point `from` towards `to`.
double Between(const CVector<double>& v, const double* q, int from, int to, double qz)
{
    return v[from] - (q[from] - qz) / (q[from] - q[to]) * (v[from] - v[to]);
}

} // namespace

DataSetPoint InterpolateDataSetAtQz(const CDataSet& set, double qz, unsigned start, const double* q)
{
    DataSetPoint result;
    result.qz = qz;
    const int n = set.qz.Count();
    // Every index below is bounded by the qz count; a set without points, a start index beyond
    // its points or a curve whose length disagrees with qz gives no values rather than a read
    // outside a curve.
    if (q == nullptr || n == 0 || start >= unsigned(n) || !CurvesMatchQz(set))
        return result;
    const int s = int(start);

    // Points (from, to) to interpolate between; from == to means the value at start unchanged.
    int from = s;
    int to = s;
    if (qz > q[s]) {
        // Upwards: the first point above qz closes the interval.
        for (int i = s + 1; i < n; ++i) {
            if (qz < q[i]) {
                from = i - 1;
                to = i;
                break;
            }
        }
    } else {
        // Downwards: the first point below qz opens the interval.
        for (int i = s - 1; i >= 0; --i) {
            if (qz > q[i]) {
                from = i;
                to = i + 1;
                break;
            }
        }
    }

    auto value = [&](const CVector<double>& v) {
        if (v.IsEmpty())
            return 0.0;
        return from == to ? v[s] : Between(v, q, from, to, qz);
    };
    result.R0 = value(set.R0);
    result.Rp = value(set.Rp);
    result.Rm = value(set.Rm);
    return result;
}
