#include "engine/fit/ComparedPoints.h"

#include "engine/fit/FitTypeCalculation.h"
#include "engine/model/CalculationSettings.h"
#include "engine/model/FitVariableApplication.h"
#include "engine/model/StateFieldValues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

bool Positive(double measured, double m, double t)
{
    return measured > 0.0 && m * (t + measured) > 0.0;
}

// The counts of one measured set, already smoothed, with the multiplicator and translator the fit
// would use. The loops visit what the error functions of the fit type visit (ErrorFunctions.cpp):
// the calculated curves are sized to the qz points, so only the measured curves limit the count.
ComparedPoints Count(const CDataSet& meas, int fitType, int errorFunction, double qzmin,
                     double qzmax, double m, double t)
{
    // The multiplicator that LogChiSquareWithMultiplicator determines is always positive.
    if (fitType == FitReflectivity && errorFunction == ErrorLogChiSquareWithMultiplicator)
        m = 1.0;
    ComparedPoints points;
    auto visit = [&](int n, auto comparable) {
        points.visited = std::max(n, 0);
        for (int j = 0; j < n; ++j) {
            if (!(qzmin <= meas.qz[j] && meas.qz[j] <= qzmax))
                continue;
            ++points.inwindow;
            if (comparable(j))
                ++points.compared;
        }
    };
    // An energy scan calculates no value at a point whose energy is NaN (one a state file could
    // not give), so the error function passes over it.
    const bool energyScan = fitType == FitEnergyScan || fitType == FitDichroicEnergyScan;
    auto hasEnergy = [&](int j) {
        return !energyScan || j >= meas.eng.Count() || !std::isnan(meas.eng[j]);
    };
    switch (fitType) {
    case FitReflectivity:
    case FitEnergyScan:
        visit(std::min(meas.qz.Count(), meas.R0.Count()),
              [&](int j) { return Positive(meas.R0[j], m, t) && hasEnergy(j); });
        break;
    case FitAsymmetry:
        visit(std::min(meas.qz.Count(), meas.A.Count()),
              [&](int j) { return !std::isnan(meas.A[j]); });
        break;
    case FitDichroicReflectivity:
    case FitDichroicEnergyScan:
        visit(std::min({meas.qz.Count(), meas.Rp.Count(), meas.Rm.Count()}), [&](int j) {
            return Positive(meas.Rp[j], m, t) && Positive(meas.Rm[j], m, t) && hasEnergy(j);
        });
        break;
    default:
        break; // no error function: nothing is compared
    }
    return points;
}

// The state with its fit variables applied while data set i is the active one, as the fit's
// first chi-square applies them (a multiplicator or translator variable moves that set).
ComparedPoints CountInState(CStateHandler& applied, int i)
{
    applied.activedatasetindex = i;
    ApplyFitVariables(applied);
    CDataSet meas = applied.datasets[i];
    if (applied.averaging != 0)
        SmoothMeasuredSet(&meas, applied.fitasymmetry, applied.averaging);
    return Count(meas, applied.fitasymmetry, applied.fiterrorfunction, applied.fitqzmin,
                 applied.fitqzmax, meas.multiplicator, meas.translator);
}

const char* ComparedValues(int fitType)
{
    switch (fitType) {
    case FitDichroicReflectivity:
    case FitDichroicEnergyScan:
        return "positive measured Rp and Rm";
    default:
        return "a positive measured reflectivity";
    }
}

std::string Reason(const CStateHandler& state, const std::vector<int>& sets,
                   const std::string& which)
{
    const int fitType = state.fitasymmetry;
    if (fitType < FitReflectivity || fitType > FitDichroicEnergyScan)
        return "the fit type fitasymmetry = " + std::to_string(fitType) + " compares no curve";
    CStateHandler applied = state;
    ComparedPoints total;
    double qzlow = std::numeric_limits<double>::infinity();
    double qzhigh = -qzlow;
    for (int i : sets) {
        const ComparedPoints points = CountInState(applied, i);
        total.visited += points.visited;
        total.inwindow += points.inwindow;
        total.compared += points.compared;
        const CDataSet& set = state.datasets[i];
        for (int j = 0; j < std::min(points.visited, set.qz.Count()); ++j) {
            qzlow = std::min(qzlow, set.qz[j]);
            qzhigh = std::max(qzhigh, set.qz[j]);
        }
    }
    if (total.compared > 0)
        return "";
    const std::string window = "fitqzmin = " + SettingText(state.fitqzmin) +
                               " to fitqzmax = " + SettingText(state.fitqzmax);
    if (total.visited == 0)
        return "no measured point of " + which + " holds the curves fit type " +
               std::to_string(fitType) + " compares";
    if (total.inwindow == 0)
        return "no measured point of " + which + " lies in the fit window " + window +
               " (their qz run from " + SettingText(qzlow) + " to " + SettingText(qzhigh) + ")";
    return "none of the " + std::to_string(total.inwindow) + " measured points of " + which +
           " in the fit window " + window + " has " + ComparedValues(fitType) +
           " (multiplicator and translator applied)";
}

} // namespace

ComparedPoints CountComparedPoints(const CStateHandler& state, int dataset)
{
    if (dataset < 0 || dataset >= state.datasets.Count())
        return {};
    CStateHandler applied = state;
    return CountInState(applied, dataset);
}

std::string NoComparedPointReason(const CStateHandler& state)
{
    std::vector<int> sets;
    for (int i = 0; i < state.datasets.Count(); ++i)
        if (state.datasets[i].active != 0)
            sets.push_back(i);
    return Reason(state, sets, "the active data sets");
}

std::string NoComparedPointReason(const CStateHandler& state, int dataset)
{
    if (dataset < 0 || dataset >= state.datasets.Count())
        return "there is no data set " + std::to_string(dataset);
    return Reason(state, {dataset}, "data set " + std::to_string(dataset));
}
