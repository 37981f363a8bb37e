#include "engine/fit/FitTypeCalculation.h"

#include "engine/calc/CalcResult.h"
#include "engine/calc/Drivers.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/StateFieldValues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

// What an energy scan sets at each of its points: the wavelength and the optical constants of
// the layers and of the element systems. The scan leaves its last point's in the state; a fit
// saves that state as its result, which must describe the experiment it started from.
class PointSettings
{
public:
    explicit PointSettings(const CStateHandler& state) : lambda(state.lambda)
    {
        for (const Schicht<double>& layer : state.layers)
            layers.push_back(OpticalBlock(layer));
        for (const ElementLayerSystem& system : state.elementsystems) {
            Factors f{system.el_f1, system.el_f2, {}};
            std::copy(std::begin(system.cffheader), std::end(system.cffheader), f.cffheader);
            elements.push_back(f);
        }
    }
    void Restore(CStateHandler& state) const
    {
        state.lambda = lambda;
        const int n = std::min(state.layers.Count(), int(layers.size()));
        for (int i = 0; i < n; ++i)
            SetOpticalBlock(state.layers[i], layers[std::size_t(i)]);
        const int m = std::min(state.elementsystems.Count(), int(elements.size()));
        for (int i = 0; i < m; ++i) {
            ElementLayerSystem& system = state.elementsystems[i];
            const Factors& before = elements[std::size_t(i)];
            system.el_f1 = before.el_f1;
            system.el_f2 = before.el_f2;
            std::copy(std::begin(before.cffheader), std::end(before.cffheader),
                      std::begin(system.cffheader));
        }
    }

private:
    struct Factors {
        double el_f1;
        double el_f2;
        double cffheader[4];
    };
    double lambda;
    std::vector<InterpolatedConstants> layers;
    std::vector<Factors> elements;
};

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

bool NoNumberAt(const CVector<double>& curve, int j)
{
    return j < curve.Count() && std::isnan(curve[j]);
}

// SmoothDataSet over the points of `set` but `left`, which keep their values and lie in no
// window. SmoothDataSet passes over a point whose qz is NaN: theirs is NaN while it runs.
void SmoothWithout(CDataSet* set, int w, const std::vector<int>& left)
{
    const CVector<double> qz = set->qz;
    for (int j : left)
        set->qz[j] = kNoNumber;
    SmoothDataSet(set, w);
    set->qz = qz;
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
    case FitEnergyScan: {
        if (sized)
            data.R0.SetSize(n, 1.0);
        const PointSettings before(state);
        const int result = escan(&data, &state);
        before.Restore(state);
        return result;
    }
    case FitDichroicEnergyScan: {
        if (sized) {
            data.R0.SetSize(n, 1.0);
            data.Rp.SetSize(n, 1.0);
            data.Rm.SetSize(n, 1.0);
            data.A.SetSize(n, 0.0);
        }
        const PointSettings before(state);
        const int result = CalcDicEScanDLL(&data, &state);
        before.Restore(state);
        return result;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<int> CalculateFitType(int fitType, CDataSet& data, CStateHandler& state,
                                    FitCurveStart start, FitEScanEntry escan)
{
    const int w = state.averaging;
    // The parallel scan post-processes every point as a set of its own: its curve has no moving
    // average over points.
    const bool averaged = w > 0 && !(fitType == FitEnergyScan && escan == CalcEScanParallelDLL);
    const std::vector<int> left =
        averaged ? FitPointsWithoutNumber(fitType, data) : std::vector<int>();
    if (left.empty())
        return Calculate(fitType, data, state, start, escan);
    // A point the error function cannot compare lies in no window of the measured curves
    // (SmoothMeasuredSet), so it must lie in none of the calculated ones either, or its
    // neighbours would compare averages over different points. The moving average is the last
    // step of a calculation, after success only: it runs here instead, and the point keeps the
    // value calculated for it.
    state.averaging = 0;
    const std::optional<int> result = Calculate(fitType, data, state, start, escan);
    state.averaging = w;
    if (result == CalcSuccess)
        SmoothWithout(&data, w, left);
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
    if (w > 0)
        SmoothWithout(meas, w, FitPointsWithoutNumber(fitType, *meas));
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

CVector<double> FitScriptEnergies(const CStateHandler& state)
{
    CVector<double> energies;
    if (state.fitasymmetry == FitEnergyScan || state.fitasymmetry == FitDichroicEnergyScan)
        for (const double energy : FitEnergies(state))
            energies.Add(energy);
    return energies;
}
