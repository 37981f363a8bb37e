#include "engine/fit/MultiFit.h"

#include "engine/calc/CalcResult.h"
#include "engine/calc/Drivers.h"
#include "engine/fit/ErrorFunctions.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/FitVariableApplication.h"
#include "engine/numbers/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace
{

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Fit types (`fitasymmetry`).
enum FitType : int32_t {
    FitReflectivity = 0,
    FitAsymmetry = 1,
    FitDichroicReflectivity = 2,
    FitEnergyScan = 3,
    FitDichroicEnergyScan = 4,
};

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

        fitstate.polarization = meas.polarization;
        fitstate.resolution = meas.resolution;
        fitstate.lambda = EnergyToWavelength(meas.energy);
        fitstate.activedatasetindex = i;
        SetFitVariables(v);

        // The qz movement and the multiplicator of the set as the variables left them.
        fitdata = meas;
        const double shift = fitstate.datasets[i].qztranslation;
        for (double& qz : fitdata.qz)
            qz += shift;
        double m = fitstate.datasets[i].multiplicator;
        const double t = fitstate.datasets[i].translator;

        const std::span<double> r = Segment(residuals, offset, n);
        offset += n;
        int result = CalcSuccess;
        switch (fitstate.fitasymmetry) {
        case FitReflectivity:
            fitdata.R0.SetSize(n, 1.0);
            fitdata.Rp.SetSize(n, 1.0);
            result = CalcReflectivityDLL(&fitdata, &fitstate);
            break;
        case FitAsymmetry:
        case FitDichroicReflectivity:
            fitdata.R0.SetSize(n, 1.0);
            fitdata.Rp.SetSize(n, 1.0);
            fitdata.Rm.SetSize(n, 1.0);
            fitdata.A.SetSize(n, 1.0);
            result = CalcAsymmetryDLL(&fitdata, &fitstate);
            break;
        case FitEnergyScan:
            fitdata.R0.SetSize(n, 1.0);
            result = CalcEScanParallelDLL(&fitdata, &fitstate);
            break;
        case FitDichroicEnergyScan:
            fitdata.R0.SetSize(n, 1.0);
            fitdata.Rp.SetSize(n, 1.0);
            fitdata.Rm.SetSize(n, 1.0);
            fitdata.A.SetSize(n, 0.0);
            result = CalcDicEScanDLL(&fitdata, &fitstate);
            break;
        default:
            continue; // no calculation, nothing added
        }

        // A failed calculation leaves curves that are no model of the data (the values set
        // before the call, or a part of the points): such a point can never look like a fit.
        if (result != CalcSuccess) {
            if (lastcalcresult == CalcSuccess)
                lastcalcresult = result;
            failed = true;
            std::fill(r.begin(), r.end(), kInfinity);
            continue;
        }
        // Entries a failure set are the set's own again: points that no error function writes
        // keep 0, as before any evaluation.
        for (double& entry : r)
            if (!std::isfinite(entry))
                entry = 0.0;

        const double qzmin = fitstate.fitqzmin;
        const double qzmax = fitstate.fitqzmax;
        switch (fitstate.fitasymmetry) {
        case FitReflectivity:
            if (fitstate.fiterrorfunction == 1) {
                chi += LogChiSquareNormed(fitdata, meas, r, qzmin, qzmax, m, t);
            } else if (fitstate.fiterrorfunction == 2) {
                chi += LogChiSquareWithMultiplicator(fitdata, meas, r, qzmin, qzmax, m, t);
                fitstate.datasets[i].multiplicator = m;
            } else {
                chi += LogChiSquare(fitdata, meas, r, qzmin, qzmax, m, t);
            }
            break;
        case FitAsymmetry:
            chi += AsymmetryChiSquare(fitdata, meas, r, qzmin, qzmax, m, t);
            break;
        case FitDichroicReflectivity:
            chi += DichroicLogChiSquare(fitdata, meas, r, qzmin, qzmax, m, t);
            break;
        case FitEnergyScan:
            chi += EScanLogChiSquare(fitdata, meas, r, qzmin, qzmax, m, t);
            break;
        case FitDichroicEnergyScan:
            chi += DicEScanLogChiSquare(fitdata, meas, r, qzmin, qzmax, m, t);
            break;
        }
    }
    if (failed)
        return kInfinity;

    // Occam's razor: a penalty on the distance of the evaluated variables from the algorithm's
    // reference point `parameters`. Values near 0 are left out, since they are mostly unset.
    const double q = fitstate.occamq;
    if (q != 0.0) {
        const int n = std::min(parameters.Count(), fitstate.fitvariables.Count());
        for (int i = 0; i < n; ++i) {
            const double x = fitstate.fitvariables[i].value;
            if (std::fabs(x) < 1e-6)
                continue;
            const double d = parameters[i] - x;
            chi += q * d * d;
        }
    }
    return chi;
}
