#include "engine/fit/ChiSquareFit.h"
#include "engine/fit/MTRand.h"
#include "engine/fit/MultiFit.h"
#include "tests/fit/FitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{

constexpr double kThickness = 100.0; // Angstrom
constexpr double kRoughness = 3.0;   // Angstrom, film surface
// The substrate is rougher than the film surface, so the wave from the surface dominates at
// every qz and the Kiessig minima stay shallow: no point of the curve weighs much more than its
// neighbours, and twice the points carry twice the information.
constexpr double kSubstrateRoughness = 6.0;

TFitVariable RoughnessVariable(int layer, double value, double lower, double upper)
{
    TFitVariable v;
    v.kind = FitSigma;
    v.index = layer;
    v.value = value;
    v.lower = lower;
    v.upper = upper;
    return v;
}

// The film of FilmState with a rough surface, measured at `points` qz values from 0.02 to
// 0.4 1/Angstrom with multiplicative log-normal noise: log10 R scattered by `noise` (Gaussian,
// Box-Muller from the Mersenne Twister seeded with `seed`).
CStateHandler NoisyFilmFit(int points, double noise, uint32_t seed)
{
    CStateHandler truth = FilmState(kThickness);
    truth.layers[0].sigma = kSubstrateRoughness;
    truth.layers[1].sigma = kRoughness;
    CDataSet curve = ComputedCurve(truth, kCuKalphaEnergy, points, 0.02, 0.4);
    MTRand generator;
    generator.Seed(seed);
    for (int i = 0; i < points; ++i) {
        const double u1 = 1.0 - generator.NextReal(); // in (0, 1]
        const double u2 = generator.NextReal();
        const double gauss = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
        curve.R0[i] *= std::pow(10.0, noise * gauss);
    }
    CStateHandler state = FilmState(103.0);
    state.layers[0].sigma = kSubstrateRoughness;
    state.layers[1].sigma = 4.0;
    state.datasets.Clear();
    state.datasets.Add(curve);
    state.fitqzmin = 0.0;
    state.fitqzmax = 1.0;
    state.fitvariables.Add(ThicknessVariable(1, 103.0, 1.0, 50.0, 150.0));
    state.fitvariables.Add(RoughnessVariable(1, 4.0, 0.0, 20.0));
    return state;
}

TEST(LevenbergMarquardtStep, RecoversThicknessAndRoughnessWithDeviationsThatShrinkWithPoints)
{
    double deviations[2][2];
    for (int run = 0; run < 2; ++run) {
        CStateHandler state = NoisyFilmFit(run == 0 ? 150 : 300, 0.02, 4357u + run);
        CMultiFit fit(&state);
        fit.ResetParameters();
        fit.LevenbergMarquardtIteration();
        for (int i = 0; i < 2; ++i) {
            deviations[run][i] = fit.variables[i].stddev;
            ASSERT_GT(deviations[run][i], 0.0);
            // The deviations reach the fit's state with the estimate.
            EXPECT_EQ(fit.fitstate.fitvariables[i].stddev, deviations[run][i]);
            EXPECT_EQ(fit.fitstate.fitvariables[i].value, fit.parameters[i]);
        }
        EXPECT_NEAR(fit.parameters[0], kThickness, 4.0 * deviations[run][0]);
        EXPECT_NEAR(fit.parameters[1], kRoughness, 4.0 * deviations[run][1]);
        EXPECT_EQ(fit.fitstate.layers[1].d, fit.parameters[0]);
        // lasterror is the chi-square of the estimate: the mean squared log deviation, about
        // noise^2 for a good fit.
        EXPECT_NEAR(fit.lasterror, 0.02 * 0.02, 0.3 * 0.02 * 0.02);
    }
    for (int i = 0; i < 2; ++i) {
        const double ratio = deviations[0][i] / deviations[1][i];
        EXPECT_NEAR(ratio, std::sqrt(2.0), 0.2 * std::sqrt(2.0)) << "variable " << i;
    }
}

// Points the fit does not compare (a NaN measured value, a point outside the fit window) tell
// nothing about the noise: the step's estimate and standard deviations are those of the set
// without them, not smaller by the square root of the share of compared points.
TEST(LevenbergMarquardtStep, PointsThatAreNotComparedLeaveTheDeviationsAsWithoutThem)
{
    const struct {
        const char* name;
        bool nanValues;  // every third R0 NaN
        double fitqzmax; // the points above lie outside the fit window
    } cases[] = {
        {"nan values", true, 1.0},
        {"outside the fit window", false, 0.3},
        {"both", true, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStateHandler with = NoisyFilmFit(90, 0.02, 2024u);
        with.fitqzmax = c.fitqzmax;
        CDataSet& measured = with.datasets[0];
        CStateHandler without = with;
        CDataSet& kept = without.datasets[0];
        kept.qz.Clear();
        kept.R0.Clear();
        kept.Rp.Clear();
        int left = 0;
        for (int i = 0; i < measured.qz.Count(); ++i) {
            if (c.nanValues && i % 3 == 1) {
                measured.R0[i] = std::numeric_limits<double>::quiet_NaN();
                ++left;
                continue;
            }
            if (measured.qz[i] > c.fitqzmax) {
                ++left;
                continue;
            }
            kept.qz.Add(measured.qz[i]);
            kept.R0.Add(measured.R0[i]);
            kept.Rp.Add(measured.Rp[i]);
        }
        ASSERT_GE(left, 20);
        CMultiFit fitWith(&with);
        CMultiFit fitWithout(&without);
        for (CMultiFit* fit : {&fitWith, &fitWithout}) {
            fit->ResetParameters();
            fit->LevenbergMarquardtIteration();
        }
        for (int i = 0; i < 2; ++i) {
            const double deviation = fitWithout.variables[i].stddev;
            ASSERT_GT(deviation, 0.0) << i;
            EXPECT_NEAR(fitWith.parameters[i], fitWithout.parameters[i], 1e-3 * deviation) << i;
            EXPECT_NEAR(fitWith.variables[i].stddev, deviation, 1e-4 * deviation) << i;
        }
    }
}

TEST(LevenbergMarquardtStep, SecondStepOnAConvergedFitChangesNothing)
{
    CStateHandler state = NoisyFilmFit(150, 0.02, 99u);
    CMultiFit fit(&state);
    fit.ResetParameters();
    fit.LevenbergMarquardtIteration();
    const double thickness = fit.parameters[0];
    const double roughness = fit.parameters[1];
    const double deviation = fit.variables[0].stddev;
    fit.LevenbergMarquardtIteration();
    EXPECT_NEAR(fit.parameters[0], thickness, 1e-9 * thickness);
    EXPECT_NEAR(fit.parameters[1], roughness, 1e-9 * roughness);
    EXPECT_NEAR(fit.variables[0].stddev, deviation, 1e-6 * deviation);
}

TEST(LevenbergMarquardtStep, RefusedProblemKeepsPointAndDeviations)
{
    // Two variables, one measured point: the solver refuses; the step still evaluates the start.
    CStateHandler state = NoisyFilmFit(2, 0.0, 1u);
    state.datasets[0].qz.SetSize(1, 0.05);
    state.datasets[0].R0.SetSize(1, 0.5);
    state.fitvariables[0].stddev = 0.7;
    state.fitvariables[1].stddev = 0.3;
    CMultiFit fit(&state);
    fit.ResetParameters();
    fit.LevenbergMarquardtIteration();
    EXPECT_EQ(fit.parameters[0], 103.0);
    EXPECT_EQ(fit.parameters[1], 4.0);
    EXPECT_EQ(fit.variables[0].stddev, 0.7);
    EXPECT_EQ(fit.variables[1].stddev, 0.3);
    EXPECT_TRUE(std::isfinite(fit.lasterror));
}

TEST(LevenbergMarquardtStep, WithoutVariablesTheStepOnlyEvaluates)
{
    CStateHandler state = NoisyFilmFit(20, 0.0, 1u);
    state.fitvariables.Clear();
    CMultiFit fit(&state);
    fit.ResetParameters();
    fit.LevenbergMarquardtIteration();
    EXPECT_EQ(fit.parameters.Count(), 0);
    // The model stays at the start thickness 103, so the chi-square is that of the mismatch.
    EXPECT_GT(fit.lasterror, 0.0);
    EXPECT_EQ(fit.fitstate.layers[1].d, 103.0);
}

TEST(LevenbergMarquardtStep, ErrorFunctionWithoutResidualsLeavesTheStartPoint)
{
    // The normed error function writes no residual: the solver sees a flat problem.
    CStateHandler state = NoisyFilmFit(40, 0.0, 1u);
    state.fiterrorfunction = 1;
    CMultiFit fit(&state);
    fit.ResetParameters();
    fit.LevenbergMarquardtIteration();
    EXPECT_EQ(fit.parameters[0], 103.0);
    EXPECT_EQ(fit.parameters[1], 4.0);
}

// A step whose trial reaches a multiplicator of 0 or below, where the measured values have no
// logarithm, sees residuals of +infinity there, not those of the point before, and ends at the
// right multiplicator: the data are the model divided by 0.3.
TEST(LevenbergMarquardtStep, MultiplicatorStaysWhereTheDataAreComparable)
{
    CStateHandler state = FilmState(kThickness);
    CDataSet measured = ComputedCurve(FilmState(kThickness), kCuKalphaEnergy, 40, 0.02, 0.3);
    for (double& r : measured.R0)
        r /= 0.3;
    state.datasets.Clear();
    state.datasets.Add(measured);
    TFitVariable multiplicator;
    multiplicator.kind = FitMeasMult;
    multiplicator.value = 10.0; // at the upper bound: the difference is taken downwards
    multiplicator.lower = -1.0;
    multiplicator.upper = 10.0;
    state.fitvariables.Add(multiplicator);
    CMultiFit fit(&state);
    fit.ResetParameters();
    fit.LevenbergMarquardtIteration();
    EXPECT_NEAR(fit.parameters[0], 0.3, 1e-6);
    EXPECT_NEAR(fit.lasterror, 0.0, 1e-12);
    EXPECT_TRUE(fit.lastcomparisonfailure.empty()) << fit.lastcomparisonfailure;
}

TEST(LevenbergMarquardtStep, StartOutsideTheBoundsIsClamped)
{
    CStateHandler state = NoisyFilmFit(150, 0.0, 1u);
    state.fitvariables[1].value = 25.0; // roughness above its upper bound
    state.fitvariables[1].upper = 3.5;
    state.fitvariables[0].value = 100.5;
    CMultiFit fit(&state);
    fit.ResetParameters();
    fit.LevenbergMarquardtIteration();
    EXPECT_NEAR(fit.parameters[0], kThickness, 1e-6);
    EXPECT_NEAR(fit.parameters[1], kRoughness, 1e-6);
}

} // namespace
