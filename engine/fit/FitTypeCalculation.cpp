#include "engine/fit/FitTypeCalculation.h"

#include "engine/fit/OmbrixApi.h"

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
