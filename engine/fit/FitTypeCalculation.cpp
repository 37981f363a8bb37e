#include "engine/fit/FitTypeCalculation.h"

#include "engine/calc/Drivers.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/StateFieldValues.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

bool NoNumberAt(const CVector<double>& curve, int j)
{
    return j < curve.Count() && std::isnan(curve[j]);
}

std::optional<int> Calculate(int fitType, CDataSet& data, CStateHandler& state, FitCurveStart start,
                             FitEScanEntry escan)
{
    const bool sized = start == FitCurveStart::Sized;
    const int n = data.qz.Count();
    switch (fitType) {
    case FitReflectivity:
        if (sized) {
            data.R0.SetSize(n, 1.0);
            data.Rp.SetSize(n, 1.0);
        }
        return CalcReflectivityDLL(&data, &state);
    case FitAsymmetry:
    case FitDichroicReflectivity:
        if (sized) {
            data.R0.SetSize(n, 1.0);
            data.Rp.SetSize(n, 1.0);
            data.Rm.SetSize(n, 1.0);
            data.A.SetSize(n, 1.0);
        }
        return CalcAsymmetryDLL(&data, &state);
    case FitEnergyScan:
        if (sized)
            data.R0.SetSize(n, 1.0);
        return escan(&data, &state);
    case FitDichroicEnergyScan:
        if (sized) {
            data.R0.SetSize(n, 1.0);
            data.Rp.SetSize(n, 1.0);
            data.Rm.SetSize(n, 1.0);
            data.A.SetSize(n, 0.0);
        }
        return CalcDicEScanDLL(&data, &state);
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<int> CalculateFitType(int fitType, CDataSet& data, CStateHandler& state,
                                    FitCurveStart start, FitEScanEntry escan)
{
    // A point the error function cannot compare must lie in no window of the calculated curves'
    // moving average either, as it lies in none of the measured ones (SmoothMeasuredSet): else its
    // neighbours would compare averages over different points. The drivers pass over a point
    // whose qz is NaN so; the measured qz comes back after.
    std::vector<std::pair<int, double>> hidden;
    if (state.averaging > 0) {
        for (int j : FitPointsWithoutNumber(fitType, data)) {
            hidden.emplace_back(j, data.qz[j]);
            data.qz[j] = kNoNumber;
        }
    }
    const std::optional<int> result = Calculate(fitType, data, state, start, escan);
    for (const auto& [j, qz] : hidden)
        data.qz[j] = qz;
    return result;
}

std::vector<int> FitPointsWithoutNumber(int fitType, const CDataSet& meas)
{
    const bool scan = fitType == FitEnergyScan || fitType == FitDichroicEnergyScan;
    std::vector<int> points;
    for (int j = 0; j < meas.qz.Count(); ++j) {
        bool compared = false;
        switch (fitType) {
        case FitReflectivity:
        case FitEnergyScan:
            compared = NoNumberAt(meas.R0, j);
            break;
        case FitAsymmetry:
            compared = NoNumberAt(meas.A, j);
            break;
        case FitDichroicReflectivity:
        case FitDichroicEnergyScan:
            compared = NoNumberAt(meas.Rp, j) || NoNumberAt(meas.Rm, j);
            break;
        default:
            break;
        }
        if (std::isnan(meas.qz[j]) || (scan && NoNumberAt(meas.eng, j)) || compared)
            points.push_back(j);
    }
    return points;
}

void SmoothMeasuredSet(CDataSet* meas, int fitType, int w)
{
    if (w <= 0)
        return;
    // SmoothDataSet passes over a point whose qz is NaN: the points are hidden so while it runs.
    const CVector<double> qz = meas->qz;
    for (int j : FitPointsWithoutNumber(fitType, *meas))
        meas->qz[j] = kNoNumber;
    SmoothDataSet(meas, w);
    meas->qz = qz;
}

std::vector<double> FitEnergies(const CStateHandler& state)
{
    const bool scan =
        state.fitasymmetry == FitEnergyScan || state.fitasymmetry == FitDichroicEnergyScan;
    std::vector<double> energies;
    for (const CDataSet& set : state.datasets) {
        if (set.active == 0)
            continue;
        if (!scan)
            energies.push_back(set.energy);
        else
            energies.insert(energies.end(), set.eng.begin(), set.eng.end());
    }
    return energies;
}
