#include "engine/calc/NonFinitePoint.h"

#include "engine/calc/CalcResult.h"
#include "engine/calc/CalcStack.h"
#include "engine/calc/Drivers.h"
#include "engine/numbers/Precision.h"
#include "engine/numbers/Units.h"

namespace
{

// The calculation of the points first .. last - 1 of `points` on a copy of `state`, as the
// entry point of `kind` runs it. `lambda`: the wavelength the copy held afterwards (the script
// may have set it).
int RunPointRange(const CStateHandler& state, const CDataSet& points, int first, int last,
                  CalculationKind kind, bool dichroic, double* lambda = nullptr)
{
    CStateHandler copy = state;
    CDataSet part;
    part.polarization = points.polarization;
    const bool energyScan = kind == CalculationKind::EnergyScan;
    for (int i = first; i < last; ++i) {
        part.qz.Add(points.qz[i]);
        if (energyScan)
            part.eng.Add(points.eng[i]);
    }
    const int result = DispatchPrecision(copy.precision, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        if (energyScan)
            return dichroic ? DicEScanDriver<T>(&part, &copy) : EScanDriver<T>(&part, &copy);
        return dichroic ? AsymmetryDriver<T>(&part, &copy) : ReflectivityDriver<T>(&part, &copy);
    });
    if (lambda != nullptr)
        *lambda = copy.lambda;
    return result;
}

std::string FindNonFinitePoint(const CStateHandler& state, const CDataSet& points,
                               CalculationKind kind, bool dichroic)
{
    const bool energyScan = kind == CalculationKind::EnergyScan;
    const int n = points.qz.Count();
    if (n == 0 || (energyScan && points.eng.Count() < n))
        return {};
    if (!CalculationSettingsProblem(state, kind).empty())
        return {};
    // The points fail one by one: the first failing half holds the first failing point.
    int first = 0;
    int last = n;
    while (last - first > 1) {
        const int middle = first + (last - first) / 2;
        if (RunPointRange(state, points, first, middle, kind, dichroic) == CalcException)
            last = middle;
        else
            first = middle;
    }
    double lambda = state.lambda;
    if (RunPointRange(state, points, first, first + 1, kind, dichroic, &lambda) != CalcException)
        return {};
    // Without points the same calculation must pass: its failure lies in the point alone. An
    // energy scan's point is calculated at its own energy, with the constants of the tables (an
    // energy without a wavelength fails here too).
    CStateHandler curve = state;
    if (energyScan) {
        curve.lambda = EnergyToWavelength(points.eng[first]);
        curve.ocautomatic = 1;
    }
    const CDataSet none;
    if (RunPointRange(curve, none, 0, 0, CalculationKind::AngleScan, dichroic) != CalcSuccess)
        return {};
    const double energy = energyScan ? points.eng[first] : WavelengthToEnergy(&lambda);
    return "Error: the reflectivity at qz = " + SettingText(points.qz[first]) +
           ", energy = " + SettingText(energy) + " eV is not a finite number";
}

} // namespace

std::string NonFinitePointProblem(const CStateHandler& state, const CDataSet& points,
                                  CalculationKind kind, bool dichroic)
{
    // Only the explanation can fail here; the calculation's result has been reported, and a stack
    // that could not be built has been named by the calculation itself: the runs of the search
    // do not name it again.
    const QuietStackFailures quiet;
    try {
        return FindNonFinitePoint(state, points, kind, dichroic);
    } catch (...) {
        return {};
    }
}
