#include "engine/fit/MultiFit.h"

#include "engine/calc/CalcResult.h"
#include "engine/calc/Drivers.h"
#include "engine/fit/ErrorFunctions.h"
#include "engine/fit/FitTypeCalculation.h"
#include "engine/fit/OmbrixApi.h"
#include "engine/model/FitVariableApplication.h"
#include "engine/numbers/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

namespace
{

constexpr double kInfinity = std::numeric_limits<double>::infinity();

int ActiveQzPoints(const CStateHandler& state)
{
    int n = 0;
    for (const CDataSet& set : state.datasets)
        if (set.active != 0)
            n += set.qz.Count();
    return n;
}

// The part of `residuals` that belongs to a data set of n points starting at `offset`; never
// beyond the vector, whose length was fixed when the fit was built.
std::span<double> Segment(CVector<double>& residuals, int offset, int n)
{
    const int size = residuals.Count();
    const int start = std::clamp(offset, 0, size);
    const int length = std::clamp(n, 0, size - start);
    return length > 0 ? std::span<double>(residuals.items + start, std::size_t(length))
                      : std::span<double>();
}

// Makes data set i, measured as `meas` (smoothed where the state asks for it), the one the fit's
// state calculates: its energy, resolution and polarisation become the state's, the variables *v
// are applied while it is the active set, and the working set becomes meas on the qz points
// moved by the set's qz movement as the variables left it.
void TakeDataSet(CMultiFit& fit, int i, const CDataSet& meas, CVector<TFitVariable>* v)
{
    CStateHandler& state = fit.fitstate;
    state.polarization = meas.polarization;
    state.resolution = meas.resolution;
    state.lambda = EnergyToWavelength(meas.energy);
    state.activedatasetindex = i;
    fit.SetFitVariables(v);

    fit.fitdata = meas;
    const double shift = state.datasets[i].qztranslation;
    for (double& qz : fit.fitdata.qz)
        qz += shift;
}

// The error function of the state's fit type on one calculated set (`fiterrorfunction` chooses
// among those of FitReflectivity only). With ErrorLogChiSquareWithMultiplicator the multiplicator
// the error function determined becomes that of the state's data set i.
double FitTypeError(CStateHandler& fitstate, int i, const CDataSet& calc, const CDataSet& meas,
                    std::span<double> r, double m, double t)
{
    const double qzmin = fitstate.fitqzmin;
    const double qzmax = fitstate.fitqzmax;
    switch (fitstate.fitasymmetry) {
    case FitReflectivity:
        if (fitstate.fiterrorfunction == ErrorLogChiSquareNormed)
            return LogChiSquareNormed(calc, meas, r, qzmin, qzmax, m, t);
        if (fitstate.fiterrorfunction == ErrorLogChiSquareWithMultiplicator) {
            const double chi = LogChiSquareWithMultiplicator(calc, meas, r, qzmin, qzmax, m, t);
            fitstate.datasets[i].multiplicator = m;
            return chi;
        }
        return LogChiSquare(calc, meas, r, qzmin, qzmax, m, t);
    case FitAsymmetry:
        return AsymmetryChiSquare(calc, meas, r, qzmin, qzmax, m, t);
    case FitDichroicReflectivity:
        return DichroicLogChiSquare(calc, meas, r, qzmin, qzmax, m, t);
    case FitEnergyScan:
        return EScanLogChiSquare(calc, meas, r, qzmin, qzmax, m, t);
    case FitDichroicEnergyScan:
        return DicEScanLogChiSquare(calc, meas, r, qzmin, qzmax, m, t);
    default:
        return 0.0;
    }
}

// chi with Occam's razor added: a penalty q d^2 on the distance d of each evaluated variable from
// the algorithm's reference point `reference`. Values near 0 are left out, since they are mostly
// unset. The terms are added to chi one by one, in variable order.
double WithOccamTerm(double chi, double q, const CVector<double>& reference,
                     const CVector<TFitVariable>& variables)
{
    if (q == 0.0)
        return chi;
    const int n = std::min(reference.Count(), variables.Count());
    for (int i = 0; i < n; ++i) {
        const double x = variables[i].value;
        if (std::fabs(x) < 1e-6)
            continue;
        const double d = reference[i] - x;
        chi += q * d * d;
    }
    return chi;
}

} // namespace

CMultiFit::CMultiFit(CStateHandler* s) : fitstate(*s)
{
    SeedHandlesFromKey(intgenerator, realgenerator, s->evo_random);
    temperature = s->fittemp;
    temperaturestep = s->fitdtemp;
    variables = s->fitvariables;
    residuals.SetSize(ActiveQzPoints(*s), 0.0);
}

void CMultiFit::SetFitVariables(CVector<TFitVariable>* v)
{
    if (v != &fitstate.fitvariables)
        fitstate.fitvariables = *v;
    ApplyFitVariables(fitstate);
}

double CMultiFit::ChiSquare(CVector<TFitVariable>* v)
{
    double chi = 0.0;
    bool failed = false;
    lastcalcresult = CalcSuccess;
    int offset = 0;
    for (int i = 0; i < fitstate.datasets.Count(); ++i) {
        if (fitstate.datasets[i].active == 0)
            continue;
        CDataSet meas = fitstate.datasets[i];
        const int n = meas.qz.Count();
        if (fitstate.averaging != 0)
            SmoothDataSet(&meas, fitstate.averaging);
        TakeDataSet(*this, i, meas, v);
        // The multiplicator and translator of the set as the variables left them.
        double m = fitstate.datasets[i].multiplicator;
        const double t = fitstate.datasets[i].translator;

        const std::span<double> r = Segment(residuals, offset, n);
        offset += n;
        const std::optional<int> result = CalculateFitType(
            fitstate.fitasymmetry, fitdata, fitstate, FitCurveStart::Sized, CalcEScanParallelDLL);
        if (!result)
            continue; // no calculation, nothing added

        // A failed calculation leaves curves that are no model of the data (the values set
        // before the call, or a part of the points): such a point can never look like a fit.
        if (*result != CalcSuccess) {
            if (lastcalcresult == CalcSuccess)
                lastcalcresult = *result;
            failed = true;
            std::fill(r.begin(), r.end(), kInfinity);
            continue;
        }
        // Entries a failure set are the set's own again: points that no error function writes
        // keep 0, as before any evaluation.
        for (double& entry : r)
            if (!std::isfinite(entry))
                entry = 0.0;

        chi += FitTypeError(fitstate, i, fitdata, meas, r, m, t);
    }
    if (failed)
        return kInfinity;
    return WithOccamTerm(chi, fitstate.occamq, parameters, fitstate.fitvariables);
}
