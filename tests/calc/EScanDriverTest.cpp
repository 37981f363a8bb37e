#include "engine/calc/Drivers.h"
#include "engine/numbers/Units.h"
#include "tests/calc/DriverTestSupport.h"
#include "tests/numbers/NumberTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

constexpr double kDelta = 1e-5;

// A substrate and a vacuum ambient whose constants come from flat tables over [emin, emax].
CStateHandler TabledState(double emin = 100.0, double emax = 30000.0)
{
    CStateHandler state = StackState({TestLayer(0.0, 0.0, 0.0)});
    state.layers[0].layer_db = CString("sub");
    state.materials.Add(FlatTable("sub", kDelta, 0.0, emin, emax));
    state.materials.Add(FlatTable("vacuum", 0.0, 0.0, emin, emax));
    return state;
}

CDataSet ScanSet(std::initializer_list<double> energies, double qz)
{
    CDataSet set;
    for (double e : energies) {
        set.qz.Add(qz);
        set.eng.Add(e);
    }
    return set;
}

template <class T> class EnergyScanPhysics : public ::testing::Test
{
};
TYPED_TEST_SUITE(EnergyScanPhysics, AllNumberTypes);

TYPED_TEST(EnergyScanPhysics, FlatTableGivesFresnelAtEachEnergy)
{
    using T = TypeParam;
    CStateHandler state = TabledState();
    const double qz = 0.06;
    CDataSet set = ScanSet({6000.0, 8000.0, 10000.0}, qz);
    ASSERT_EQ(EScanDriver<T>(&set, &state), CalcSuccess);
    for (int i = 0; i < 3; ++i) {
        const double lambda = EnergyToWavelength(set.eng[i]);
        EXPECT_TRUE(RelativelyNear(set.R0[i], FresnelClosedForm(qz, kDelta, lambda),
                                   std::max(Tolerance<T>(), 1e-9)))
            << i;
    }
    // With delta fixed, qc = 2 k sqrt(2 delta) grows with the energy: the 10 keV point lies
    // closest to total reflection.
    EXPECT_LT(set.R0[0], set.R0[1]);
    EXPECT_LT(set.R0[1], set.R0[2]);
    EXPECT_EQ(state.lambda, EnergyToWavelength(10000.0)); // the last point's wavelength stays
    EXPECT_EQ(state.layers[0].delta, kDelta);             // constants of the last energy stay
}

TYPED_TEST(EnergyScanPhysics, DichroicScanGivesBothBeamsAtEachEnergy)
{
    using T = TypeParam;
    CStateHandler state = TabledState();
    SetRay1(state.polarization, 1.0, 0.0);
    SetRay2(state.polarization, 0.0, 1.0);
    const double qz = 0.06;
    CDataSet set = ScanSet({6000.0, 9000.0}, qz);
    ASSERT_EQ(DicEScanDriver<T>(&set, &state), CalcSuccess);
    for (int i = 0; i < 2; ++i) {
        const double lambda = EnergyToWavelength(set.eng[i]);
        EXPECT_TRUE(RelativelyNear(set.Rp[i], FresnelClosedForm(qz, kDelta, lambda),
                                   std::max(Tolerance<T>(), 1e-9)));
        EXPECT_LT(set.Rm[i], set.Rp[i]); // the pi beam reflects less
        EXPECT_NEAR(set.A[i], (set.Rp[i] - set.Rm[i]) / (set.Rp[i] + set.Rm[i]), 1e-15);
    }
}

TEST(EScanDriver, StaticEnergyTakesEveryAngleAtTheStartingWavelength)
{
    CStateHandler state = TabledState();
    state.mapparameters.staticenergy = 1;
    CDataSet set = ScanSet({6000.0, 8000.0, 10000.0}, 0.06);
    ASSERT_EQ(EScanDriver<double>(&set, &state), CalcSuccess);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(RelativelyNear(set.R0[i], FresnelClosedForm(0.06, kDelta), 1e-9)) << i;
    EXPECT_EQ(state.lambda, kTestLambda);
}

// The script runs after a point's wavelength and constants are set: an energy it writes is left
// in the state's lambda but takes no part in that point, whose k is that of its own energy.
TEST(EScanDriver, ScriptEnergyChangesLambdaButNotThePoint)
{
    for (bool dichroic : {false, true}) {
        CStateHandler state = TabledState();
        state.scriptline.Add(CString("energy = 5000"));
        CDataSet set = ScanSet({6000.0, 8000.0}, 0.06);
        ASSERT_EQ(dichroic ? DicEScanDriver<double>(&set, &state)
                           : EScanDriver<double>(&set, &state),
                  CalcSuccess);
        for (int i = 0; i < 2; ++i) {
            const double r = dichroic ? set.Rp[i] : set.R0[i];
            EXPECT_TRUE(RelativelyNear(
                r, FresnelClosedForm(0.06, kDelta, EnergyToWavelength(set.eng[i])), 1e-9))
                << dichroic << " " << i;
        }
        EXPECT_NEAR(state.lambda, EnergyToWavelength(5000.0), 1e-12) << dichroic;
    }
    // With `staticenergy` the angles and the lambda left behind are those of the start.
    CStateHandler fixed = TabledState();
    fixed.scriptline.Add(CString("energy = 5000"));
    fixed.mapparameters.staticenergy = 1;
    CDataSet set = ScanSet({6000.0, 8000.0}, 0.06);
    ASSERT_EQ(EScanDriver<double>(&set, &fixed), CalcSuccess);
    EXPECT_TRUE(RelativelyNear(set.R0[1], FresnelClosedForm(0.06, kDelta), 1e-9));
    EXPECT_EQ(fixed.lambda, kTestLambda);
}

TEST(EScanDriver, PointsWithoutConstantsAreSkipped)
{
    CStateHandler state = TabledState(5000.0, 9000.0);
    CDataSet set = ScanSet({4000.0, 6000.0, 9500.0}, 0.06);
    ASSERT_EQ(EScanDriver<double>(&set, &state), CalcSuccess);
    EXPECT_EQ(set.R0[0], 1.0);
    EXPECT_TRUE(RelativelyNear(set.R0[1],
                               FresnelClosedForm(0.06, kDelta, EnergyToWavelength(6000.0)), 1e-9));
    EXPECT_EQ(set.R0[2], 1.0);
    EXPECT_EQ(state.lambda, EnergyToWavelength(9500.0)); // skipped last point included

    // A curve of the right count keeps the values of skipped points.
    CDataSet kept = ScanSet({4000.0, 6000.0}, 0.06);
    kept.R0.SetSize(2, 0.25);
    ASSERT_EQ(EScanDriver<double>(&kept, &state), CalcSuccess);
    EXPECT_EQ(kept.R0[0], 0.25);
}

TEST(EScanDriver, ScanWithoutAnyCoveredPointReportsMissingTables)
{
    CStateHandler state = TabledState(5000.0, 9000.0);
    CDataSet set = ScanSet({3000.0, 4000.0}, 0.06);
    EXPECT_EQ(EScanDriver<double>(&set, &state), CalcMissingTables);
    EXPECT_EQ(set.R0[0], 1.0);
    CDataSet dic = ScanSet({3000.0, 4000.0}, 0.06);
    EXPECT_EQ(DicEScanDriver<double>(&dic, &state), CalcMissingTables);
    CStateHandler untabled = StackState({TestLayer(0.0, kDelta, 0.0)});
    CDataSet any = ScanSet({8000.0}, 0.06);
    EXPECT_EQ(EScanDriver<float>(&any, &untabled), CalcMissingTables);
}

TEST(EScanDriver, EmptyScanSucceeds)
{
    CStateHandler state = TabledState();
    CDataSet set;
    EXPECT_EQ(EScanDriver<double>(&set, &state), CalcSuccess);
    EXPECT_EQ(DicEScanDriver<double>(&set, &state), CalcSuccess);
    EXPECT_EQ(set.R0.Count(), 0);
}

TEST(EScanDriver, RefusesEnergiesItCannotUse)
{
    CStateHandler state = TabledState();
    CDataSet shortEng = ScanSet({8000.0}, 0.06);
    shortEng.qz.Add(0.07);
    EXPECT_EQ(EScanDriver<double>(&shortEng, &state), CalcException);
    EXPECT_EQ(DicEScanDriver<double>(&shortEng, &state), CalcException);
    EXPECT_EQ(shortEng.R0.Count(), 0); // refused before anything was sized
    CDataSet zero = ScanSet({8000.0, 0.0}, 0.06);
    EXPECT_EQ(EScanDriver<double>(&zero, &state), CalcException);
    CStateHandler element = TabledState();
    element.mode = 1;
    CDataSet set = ScanSet({8000.0}, 0.06);
    // Element mode never falls back to the material layers: without element systems the
    // profile is vacuum and reflects nothing, in both scans.
    ASSERT_EQ(EScanDriver<double>(&set, &element), CalcSuccess);
    EXPECT_EQ(set.R0[0], 0.0);
    ASSERT_EQ(DicEScanDriver<double>(&set, &element), CalcSuccess);
    EXPECT_EQ(set.Rp[0], 0.0);
    EXPECT_EQ(set.Rm[0], 0.0);
}

// A point whose qz is NaN (a value a state file could not give) has no angle: both energy scans
// give it no value, never 0 or the value it held, and calculate and average the other points as
// without it.
TEST(EScanDriver, APointWithANanQzHasNoValueAndLeavesTheOthersAsWithoutIt)
{
    constexpr int k = 3;
    for (int averaging : {0, 2}) {
        for (bool dichroic : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "averaging " << averaging << " dichroic " << dichroic);
            CStateHandler state = TabledState();
            SetRay1(state.polarization, 1.0, 0.0);
            SetRay2(state.polarization, 0.0, 1.0);
            state.averaging = averaging;
            CDataSet without;
            CDataSet withNan;
            for (int i = 0; i < 8; ++i) {
                const double energy = 6000.0 + 400.0 * i;
                const double qz = 0.05 + 0.003 * i;
                withNan.qz.Add(i == k ? std::numeric_limits<double>::quiet_NaN() : qz);
                withNan.eng.Add(energy);
                if (i != k) {
                    without.qz.Add(qz);
                    without.eng.Add(energy);
                }
            }
            // Values the curves held before: the point keeps none of them.
            for (CVector<double>* curve : {&withNan.R0, &withNan.Rp, &withNan.Rm})
                curve->SetSize(withNan.qz.Count(), 0.25);
            auto run = [&](CDataSet& set) {
                CStateHandler copy = state;
                return dichroic ? DicEScanDriver<double>(&set, &copy)
                                : EScanDriver<double>(&set, &copy);
            };
            ASSERT_EQ(run(without), CalcSuccess);
            ASSERT_EQ(run(withNan), CalcSuccess);
            if (dichroic) {
                EXPECT_TRUE(std::isnan(withNan.Rp[k])) << withNan.Rp[k];
                EXPECT_TRUE(std::isnan(withNan.Rm[k])) << withNan.Rm[k];
                EXPECT_TRUE(std::isnan(withNan.A[k])) << withNan.A[k];
            } else {
                EXPECT_TRUE(std::isnan(withNan.R0[k])) << withNan.R0[k];
            }
            for (int i = 0; i < without.qz.Count(); ++i) {
                const int j = i < k ? i : i + 1;
                if (dichroic) {
                    EXPECT_EQ(withNan.Rp[j], without.Rp[i]) << i;
                    EXPECT_EQ(withNan.Rm[j], without.Rm[i]) << i;
                } else {
                    EXPECT_EQ(withNan.R0[j], without.R0[i]) << i;
                }
            }
        }
    }
}

TEST(EScanDriver, AngleCriterionEndsTheScanWithoutPostProcessing)
{
    CStateHandler state = TabledState();
    state.multiplyqz4 = 1;
    CDataSet set = ScanSet({8000.0, 8000.0, 8000.0}, 0.06);
    set.qz[1] = 2.0 * WaveNumberFromEnergy(8000.0) * 1.01;
    EXPECT_EQ(EScanDriver<double>(&set, &state), CalcAngleCriterion);
    EXPECT_TRUE(RelativelyNear(set.R0[0],
                               FresnelClosedForm(0.06, kDelta, EnergyToWavelength(8000.0)), 1e-9));
    EXPECT_EQ(set.R0[2], 1.0);
}

} // namespace
