#include "engine/fit/LevenbergMarquardtStep.h"

#include "engine/fit/ChiSquareFit.h"
#include "engine/fit/LevenbergMarquardtSolver.h"

#include <algorithm>
#include <vector>

namespace
{

// The fit whose step is running; set by each step and read only by the residual function while
// that step runs. No lock: steps run one at a time per library.
CChiSquareFit* levenbergmarquardtfit = nullptr;

// Iteration limit and options of one step: initial damping scale, stopping thresholds for the
// largest gradient component, the relative change of p and ||e||^2, forward-difference step.
constexpr int kIterationLimit = 100;
constexpr double kOptions[LM_OPTS_SZ] = {1e-3, 1e-15, 1e-15, 1e-20, 1e-6};

} // namespace

void LevenbergMarquardtResiduals(double* p, double* hx, int m, int n, void* /*adata*/)
{
    CChiSquareFit& fit = *levenbergmarquardtfit;
    const int parameters = std::min(m, fit.parameters.Count());
    for (int i = 0; i < parameters; ++i)
        fit.parameters[i] = p[i];
    fit.EvaluateParameters(fit.parameters);
    const int residuals = std::min(n, fit.residuals.Count());
    std::copy(fit.residuals.items, fit.residuals.items + residuals, hx);
}

namespace
{

// The points the fit whose step is running compared at the point it evaluated last.
int LevenbergMarquardtObservations(void* /*adata*/)
{
    return levenbergmarquardtfit->comparedpoints;
}

} // namespace

void CChiSquareFit::LevenbergMarquardtIteration()
{
    // One parameter per variable; a parameter vector out of step with the variables is never
    // read past either list.
    const int m = std::min(parameters.Count(), variables.Count());
    const int n = residuals.Count();
    std::vector<double> p(parameters.items, parameters.items + m);
    const std::vector<double> x(std::size_t(n), 0.0); // the solver minimises sum residual^2
    std::vector<double> lower(static_cast<std::size_t>(m)), upper(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        lower[std::size_t(i)] = variables[i].lower;
        upper[std::size_t(i)] = variables[i].upper;
    }
    std::vector<double> covariance(std::size_t(m) * std::size_t(m), 0.0);
    double info[LM_INFO_SZ];

    levenbergmarquardtfit = this;
    const int result =
        dlevmar_bc_dif(LevenbergMarquardtResiduals, p.data(), x.data(), m, n, lower.data(),
                       upper.data(), kIterationLimit, kOptions, info, nullptr, covariance.data(),
                       nullptr, LevenbergMarquardtObservations);
    // A refused problem (fewer residuals than parameters, crossed bounds) computes no covariance:
    // the variables keep the deviations they had.
    if (result >= 0) {
        for (int i = 0; i < m; ++i)
            variables[i].stddev = dlevmar_stddev(covariance.data(), m, i);
    }
    for (int i = 0; i < m; ++i)
        parameters[i] = p[std::size_t(i)];
    // The estimate and its deviations reach the fit's model, its working data and `lasterror`.
    EvaluateParameters(parameters);
}
