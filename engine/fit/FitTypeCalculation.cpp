#include "engine/fit/FitTypeCalculation.h"

#include "engine/fit/api/OmbrixApi.h"

std::optional<int> CalculateFitType(int fitType, CDataSet& data, CStateHandler& state,
                                    FitCurveStart start, FitEScanEntry escan)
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
