#include "engine/fit/MultiFit.h"

#include "engine/calc/CalcResult.h"
#include "engine/fit/ErrorFunctions.h"
#include "engine/fit/FitTypeCalculation.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/CalculationSettings.h"
#include "engine/model/FitVariableApplication.h"
#include "engine/numbers/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>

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
// the error function determined becomes that of the state's data set i, and m returns it.
double FitTypeError(CStateHandler& fitstate, int i, const CDataSet& calc, const CDataSet& meas,
                    std::span<double> r, double& m, double t)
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

// Why point j of data set i cannot be compared: its corrected measured value has no logarithm.
std::string UncorrectableReason(int i, const CDataSet& meas, const ErrorFunctionPoints& points,
                                double m, double t)
{
    const int j = points.uncorrectable;
    const std::string qz = j < meas.qz.Count() ? SettingText(meas.qz[j]) : "?";
    const std::string curve = points.curve;
    return "data set " + std::to_string(i) + ", point " + std::to_string(j) + " (qz = " + qz +
           "): the corrected measured value m (t + " + curve + ") = " + SettingText(m) + " * (" +
           SettingText(t) + " + " + SettingText(points.measured) +
           ") = " + SettingText(m * (t + points.measured)) +
           " is not positive, so its logarithm and the chi-square are undefined";
}

// Why point j of data set i leaves the chi-square without a value: its measured value is
// +infinity, whose logarithm is too.
std::string InfiniteMeasuredReason(int i, const CDataSet& meas, const ErrorFunctionPoints& points)
{
    const int j = points.infinite;
    const std::string qz = j < meas.qz.Count() ? SettingText(meas.qz[j]) : "?";
    return "data set " + std::to_string(i) + ", point " + std::to_string(j) + " (qz = " + qz +
           "): the measured value " + points.infiniteCurve +
           " = inf is infinite, so its logarithm and the chi-square are infinite";
}

std::string NothingComparedReason(const CStateHandler& state)
{
    return "the active data sets compare no point: none in the fit window fitqzmin = " +
           SettingText(state.fitqzmin) + " to fitqzmax = " + SettingText(state.fitqzmax) +
           " passes the error function of fit type " + std::to_string(state.fitasymmetry) +
           " (calculated and measured values above 0)";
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
    int compared = 0;
    lastcalcresult = CalcSuccess;
    lastcomparisonfailure.clear();
    int offset = 0;
    for (int i = 0; i < fitstate.datasets.Count(); ++i) {
        if (fitstate.datasets[i].active == 0)
            continue;
        CDataSet meas = fitstate.datasets[i];
        const int n = meas.qz.Count();
        if (fitstate.averaging != 0)
            SmoothMeasuredSet(&meas, fitstate.fitasymmetry, fitstate.averaging);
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
        const ErrorFunctionPoints points = CheckErrorFunctionPoints(
            fitstate.fitasymmetry, fitdata, meas, fitstate.fitqzmin, fitstate.fitqzmax, m, t);
        compared += points.compared;
        // A corrected measured value not above 0 (a multiplicator moved to 0 or below, a
        // translator below -R) leaves the error undefined: the point is as bad as a failed
        // calculation, not skipped, or a fit would move there to compare less.
        if (points.uncorrectable >= 0) {
            if (lastcomparisonfailure.empty())
                lastcomparisonfailure = UncorrectableReason(i, meas, points, m, t);
            failed = true;
            std::fill(r.begin(), r.end(), kInfinity);
        } else if (points.infinite >= 0 && lastcomparisonfailure.empty()) {
            // The error function already gives no finite value; the point is named.
            lastcomparisonfailure = InfiniteMeasuredReason(i, meas, points);
        }
    }
    comparedpoints = compared;
    // Comparing nothing is no perfect match either.
    if (!failed && compared == 0) {
        lastcomparisonfailure = NothingComparedReason(fitstate);
        std::fill(residuals.begin(), residuals.end(), kInfinity);
        failed = true;
    }
    if (failed)
        return kInfinity;
    return WithOccamTerm(chi, fitstate.occamq, parameters, fitstate.fitvariables);
}
