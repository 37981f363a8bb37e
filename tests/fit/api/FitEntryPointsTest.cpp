#include "engine/fit/MultiFit.h"
#include "engine/fit/api/OmbrixApi.h"
#include "tests/fit/FitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{

CStateHandler ThicknessFitState(int algorithm)
{
    CStateHandler state = FilmState(100.0);
    state.datasets.Add(CDataSet());
    state.datasets.Add(ComputedCurve(FilmState(100.0), kCuKalphaEnergy, 40, 0.02, 0.2));
    state.fitvariables.Add(ThicknessVariable(1, 104.0, 2.0, 50.0, 150.0));
    state.fitalgorithm = algorithm;
    return state;
}

CMultiFit* Current()
{
    CMultiFit* fit = nullptr;
    FitGetFitDLL(&fit);
    return fit;
}

// The step follows `fitalgorithm`: a simplex step leaves `parameters` at the best vertex, an
// annealing step leaves it at the start values, 3 (the evolution) and unknown values do nothing.
TEST(FitEntryPoints, IterateByAlgorithm)
{
    CStateHandler simplex = ThicknessFitState(0);
    EXPECT_EQ(FitNewDLL(&simplex), 0);
    EXPECT_EQ(FitIterateDLL(), 0);
    CMultiFit* fit = Current();
    ASSERT_NE(fit, nullptr);
    EXPECT_FALSE(fit->restart);
    EXPECT_LT(fit->lasterror, 1e300);
    EXPECT_EQ(FitGetLastErrorDLL(), fit->lasterror);

    CStateHandler annealing = ThicknessFitState(2);
    annealing.fittemp = 1.0;
    annealing.fitdtemp = -0.25;
    FitNewDLL(&annealing);
    FitIterateDLL();
    FitIterateDLL();
    fit = Current();
    EXPECT_EQ(fit->temperature, 0.5);
    EXPECT_EQ(fit->parameters[0], 104.0);

    for (int algorithm : {3, 17, -1}) {
        CStateHandler none = ThicknessFitState(algorithm);
        FitNewDLL(&none);
        for (int step = 0; step < 3; ++step)
            EXPECT_EQ(FitIterateDLL(), 0);
        fit = Current();
        EXPECT_TRUE(fit->restart);
        EXPECT_TRUE(std::isnan(FitGetLastErrorDLL())) << algorithm;
        EXPECT_EQ(fit->fitstate.layers[1].d, 100.0) << algorithm;
    }
}

// A new fit replaces the current one; the getters then show the new fit.
// The Levenberg-Marquardt step of the entry points (the GUI's fit) estimates the noise of its
// standard deviation from the points the fit compares: a NaN measured value and points outside
// the fit window leave the deviation that of the set without them.
TEST(FitEntryPoints, LevenbergMarquardtDeviationCountsOnlyComparedPoints)
{
    double deviations[2] = {0.0, 0.0};
    for (int run = 0; run < 2; ++run) {
        CStateHandler state = ThicknessFitState(1);
        state.fitqzmax = 0.15;
        CDataSet& measured = state.datasets[1];
        // Data off the model by a few percent, so that the residuals are no rounding.
        for (int i = 0; i < measured.qz.Count(); ++i)
            measured.R0[i] *= 1.0 + 0.02 * ((i * 7) % 5 - 2);
        CDataSet kept = measured;
        kept.qz.Clear();
        kept.R0.Clear();
        kept.Rp.Clear();
        for (int i = 0; i < measured.qz.Count(); ++i) {
            if (i % 4 == 1) {
                measured.R0[i] = std::nan("");
                continue;
            }
            if (measured.qz[i] > state.fitqzmax)
                continue;
            kept.qz.Add(measured.qz[i]);
            kept.R0.Add(measured.R0[i]);
            kept.Rp.Add(measured.Rp[i]);
        }
        if (run == 1)
            measured = kept;
        ASSERT_EQ(FitNewDLL(&state), 0);
        EXPECT_EQ(FitIterateDLL(), 0);
        deviations[run] = Current()->variables[0].stddev;
    }
    ASSERT_GT(deviations[1], 0.0);
    EXPECT_NEAR(deviations[0], deviations[1], 1e-4 * deviations[1]);
}

TEST(FitEntryPoints, NewFitReplacesTheCurrentOne)
{
    CStateHandler first = ThicknessFitState(0);
    FitNewDLL(&first);
    CStateHandler second = ThicknessFitState(0);
    second.fitvariables[0].value = 97.0;
    FitNewDLL(&second);
    CMultiFit* fit = Current();
    ASSERT_NE(fit, nullptr);
    CStateHandler* state = nullptr;
    CDataSet* data = nullptr;
    FitGetFitStateDLL(&state);
    FitGetFitDataDLL(&data);
    EXPECT_EQ(state, &fit->fitstate);
    EXPECT_EQ(data, &fit->fitdata);
    EXPECT_EQ(fit->parameters[0], 97.0);
    // Null addresses are refused quietly.
    EXPECT_EQ(FitNewDLL(nullptr), 0);
    EXPECT_EQ(Current(), fit);
    EXPECT_EQ(FitGetFitStateDLL(nullptr), 0);
    EXPECT_EQ(FitGetFitDataDLL(nullptr), 0);
    EXPECT_EQ(FitGetFitDLL(nullptr), 0);
}

// Before the first fit of the library (a fresh process): every entry point answers, nothing is
// stored but null pointers, and the last error is NaN.
TEST(FitEntryPointsDeathTest, NothingBeforeTheFirstFit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CStateHandler marker;
            CStateHandler* state = &marker;
            CDataSet dataMarker;
            CDataSet* data = &dataMarker;
            CMultiFit* fit = reinterpret_cast<CMultiFit*>(&marker);
            const bool ok = FitIterateDLL() == 0 && FitGetFitStateDLL(&state) == 0 &&
                            FitGetFitDataDLL(&data) == 0 && FitGetFitDLL(&fit) == 0 &&
                            state == nullptr && data == nullptr && fit == nullptr &&
                            std::isnan(FitGetLastErrorDLL());
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
