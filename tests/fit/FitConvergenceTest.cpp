#include "engine/fit/MultiFit.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/OpticalConstants.h"
#include "tests/fit/FitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// Fits through the library's entry points, as a front end runs them: FitNewDLL on a state whose
// measured curve the model reproduces exactly at known values, started away from them, then
// FitIterateDLL with Levenberg-Marquardt (fitalgorithm 1).

namespace
{

TFitVariable Variable(int kind, int layer, double value, double lower, double upper)
{
    TFitVariable v;
    v.kind = kind;
    v.index = layer;
    v.value = value;
    v.delta = 0.01 * value;
    v.lower = lower;
    v.upper = upper;
    return v;
}

CMultiFit* CurrentFit()
{
    CMultiFit* fit = nullptr;
    FitGetFitDLL(&fit);
    return fit;
}

// Two films on a substrate at Cu K-alpha: thicknesses d1, d2, the roughnesses of the substrate
// and of both films, the films' deltas; the betas and the substrate's delta stay fixed.
struct TwoFilms {
    double d1, d2, sigma0, sigma1, sigma2, delta1, delta2;
};

CStateHandler TwoFilmState(const TwoFilms& v)
{
    CStateHandler state;
    state.lambda = 12398.326 / kCuKalphaEnergy;
    Schicht<double> substrate;
    substrate.delta = 7.6e-6;
    substrate.beta = 1.7e-7;
    substrate.sigma = v.sigma0;
    Schicht<double> lower;
    lower.d = v.d1;
    lower.delta = v.delta1;
    lower.beta = 6.0e-7;
    lower.sigma = v.sigma1;
    Schicht<double> upper;
    upper.d = v.d2;
    upper.delta = v.delta2;
    upper.beta = 1.5e-6;
    upper.sigma = v.sigma2;
    state.layers.Add(substrate);
    state.layers.Add(lower);
    state.layers.Add(upper);
    state.layers.Add(Schicht<double>());
    return state;
}

// Thicknesses near 100 and 25, roughnesses near 3 and deltas near 1e-5 Angstrom fitted together:
// seven orders of magnitude between the variables, each in the box a user gives it. From a start
// 10 % off every known value, one step reaches them all.
TEST(FitConvergence, LevenbergMarquardtReachesVariablesOfMixedScale)
{
    const TwoFilms truth{100.0, 25.0, 3.0, 2.5, 3.5, 1.2e-5, 2.0e-5};
    const TwoFilms start{110.0, 22.5, 3.3, 2.25, 3.85, 1.08e-5, 2.2e-5};
    CStateHandler state = TwoFilmState(start);
    state.datasets.Add(ComputedCurve(TwoFilmState(truth), kCuKalphaEnergy, 200, 0.02, 0.5));
    state.fitqzmin = 0.0;
    state.fitqzmax = 1.0;
    state.fitalgorithm = 1;
    state.fitvariables.Add(Variable(FitThickness, 1, start.d1, 50.0, 250.0));
    state.fitvariables.Add(Variable(FitThickness, 2, start.d2, 10.0, 50.0));
    state.fitvariables.Add(Variable(FitSigma, 0, start.sigma0, 0.5, 10.0));
    state.fitvariables.Add(Variable(FitSigma, 1, start.sigma1, 0.5, 10.0));
    state.fitvariables.Add(Variable(FitSigma, 2, start.sigma2, 0.5, 10.0));
    state.fitvariables.Add(Variable(FitDelta, 1, start.delta1, 5e-6, 3e-5));
    state.fitvariables.Add(Variable(FitDelta, 2, start.delta2, 5e-6, 3e-5));
    const double expected[] = {truth.d1,     truth.d2,     truth.sigma0, truth.sigma1,
                               truth.sigma2, truth.delta1, truth.delta2};

    ASSERT_EQ(FitNewDLL(&state), 0);
    FitIterateDLL();
    const CMultiFit* fit = CurrentFit();
    ASSERT_NE(fit, nullptr);
    ASSERT_EQ(fit->parameters.Count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(fit->parameters[i], expected[i], 1e-4 * expected[i]) << "variable " << i;
    EXPECT_NEAR(fit->fitstate.layers[2].delta, truth.delta2, 1e-4 * truth.delta2);
}

// With the full matrix formalism (algorithm 1) a magnetic film's delta reaches the calculation
// through the layer's dielectric tensor: a fit of delta moves the curve and finds the value.
TEST(FitConvergence, DeltaOfAMagneticFilmFitsWithTheFullMatrix)
{
    auto magnetic = [](double delta) {
        CStateHandler state = FilmState(100.0);
        state.layers[1].delta = delta;
        state.layers[1].ddelta = 2.0e-6;
        state.layers[1].dbeta = -1.0e-6;
        state.layers[1].sigma = 3.0;
        state.magnetizationmode = 1;
        state.maggamma = 90.0;
        state.magphi = 90.0;
        state.algorithm = 1;
        ApplyMagnetoOpticTensors(state); // as the state-file reader does
        return state;
    };
    CStateHandler state = magnetic(2.0e-5);
    state.datasets.Add(ComputedCurve(magnetic(2.2e-5), kCuKalphaEnergy, 80, 0.02, 0.3));
    state.fitqzmin = 0.0;
    state.fitqzmax = 1.0;
    state.fitalgorithm = 1;
    state.fitvariables.Add(Variable(FitDelta, 1, 2.0e-5, 1.0e-5, 4.0e-5));

    ASSERT_EQ(FitNewDLL(&state), 0);
    FitIterateDLL();
    const CMultiFit* fit = CurrentFit();
    ASSERT_NE(fit, nullptr);
    EXPECT_NEAR(fit->parameters[0], 2.2e-5, 1e-9);
    EXPECT_NEAR(fit->fitstate.layers[1].delta, 2.2e-5, 1e-9);
    EXPECT_LT(fit->lasterror, 1e-12);
}

} // namespace
