#include "engine/calc/CalcResult.h"
#include "engine/calc/Drivers.h"
#include "tests/calc/DriverTestSupport.h"
#include "tests/numbers/NumberTypes.h"

#include <gtest/gtest.h>

namespace
{

template <class T> class SlicedStack : public ::testing::Test
{
};
TYPED_TEST_SUITE(SlicedStack, AllNumberTypes);

void SliceFinely(CStateHandler& state, double step)
{
    state.layersegmentationmode = 1;
    state.minlayerthickness = step;
    state.maxlayerthickness = step;
    state.gradientscale = 1.0;
}

TYPED_TEST(SlicedStack, SharpSubstrateSlicedFinelyIsStillFresnel)
{
    using T = TypeParam;
    // A sharp interface cut into 0.05 Angstrom slices: only the slice across the interface
    // carries a mixed value, too thin to matter.
    CStateHandler state = StackState({TestLayer(0.0, 1e-5, 0.0)});
    SliceFinely(state, 0.05);
    CDataSet set = QzSet({0.05, 0.1, 0.2});
    ASSERT_EQ(ReflectivityDriver<T>(&set, &state), CalcSuccess);
    for (int i = 0; i < set.qz.Count(); ++i)
        EXPECT_TRUE(RelativelyNear(set.R0[i], FresnelClosedForm(set.qz[i], 1e-5), 2e-3)) << i;
}

TEST(SlicedStack, ReflectivityDriverAppliesNoMagnetisationProfile)
{
    CStateHandler plain = StackState({TestLayer(0.0, 1e-5, 1e-7, 3.0), TestLayer(50.0, 2e-5, 0.0)});
    plain.layers[1].ddelta = 1e-6;
    plain.magnetizationmode = 2;
    SliceFinely(plain, 0.5);
    CStateHandler withGauss = plain;
    withGauss.gaussfunctions.Add(CGaussFunc(3e-6, 0.0, 10.0, 25.0));
    withGauss.gausscoupling = true;
    CDataSet a = QzSet({0.03, 0.08});
    CDataSet b = a;
    ASSERT_EQ(ReflectivityDriver<double>(&a, &plain), CalcSuccess);
    ASSERT_EQ(ReflectivityDriver<double>(&b, &withGauss), CalcSuccess);
    EXPECT_EQ(a.R0[0], b.R0[0]);
    EXPECT_EQ(a.R0[1], b.R0[1]);
    // The asymmetry driver does apply it.
    CDataSet c = QzSet({0.03, 0.08});
    CDataSet d = c;
    ASSERT_EQ(AsymmetryDriver<double>(&c, &plain), CalcSuccess);
    ASSERT_EQ(AsymmetryDriver<double>(&d, &withGauss), CalcSuccess);
    EXPECT_NE(c.Rp[1], d.Rp[1]);
}

TYPED_TEST(SlicedStack, MagnetisationProfileReversedSwapsTheBeams)
{
    using T = TypeParam;
    // A non-magnetic film whose whole magnetic part comes from a gauss profile. Both beams pure
    // sigma: reversing the profile's amplitude must exchange Rp and Rm.
    CStateHandler state =
        StackState({TestLayer(0.0, 1e-5, 1e-7, 2.0), TestLayer(40.0, 2e-5, 0.0, 2.0)});
    state.magnetizationmode = 2;
    state.gausscoupling = true;
    SetRay1(state.polarization, 1.0, 0.0);
    SetRay2(state.polarization, 1.0, 0.0);
    SliceFinely(state, 0.5);
    state.gaussfunctions.Add(CGaussFunc(5e-6, 1e-7, 8.0, 20.0));
    CStateHandler reversed = state;
    reversed.gaussfunctions[0].delta = -5e-6;
    reversed.gaussfunctions[0].beta = -1e-7;
    CDataSet forward = QzSet({0.04, 0.07, 0.11});
    CDataSet backward = forward;
    ASSERT_EQ(AsymmetryDriver<T>(&forward, &state), CalcSuccess);
    ASSERT_EQ(AsymmetryDriver<T>(&backward, &reversed), CalcSuccess);
    for (int i = 0; i < forward.qz.Count(); ++i) {
        EXPECT_TRUE(RelativelyNear(forward.Rp[i], backward.Rm[i], Tolerance<T>())) << i;
        EXPECT_TRUE(RelativelyNear(forward.Rm[i], backward.Rp[i], Tolerance<T>())) << i;
        EXPECT_GT(std::fabs(forward.Rp[i] - forward.Rm[i]), 1e-4 * forward.Rp[i]) << i;
    }
    // Without the profile there is nothing magnetic and the beams agree.
    CStateHandler none = state;
    none.gaussfunctions.Clear();
    CDataSet plain = QzSet({0.04});
    ASSERT_EQ(AsymmetryDriver<T>(&plain, &none), CalcSuccess);
    EXPECT_EQ(plain.Rp[0], plain.Rm[0]);
}

TEST(SlicedStack, NewStateSettingsStillSlice)
{
    // A new state holds 0 for the three thickness settings: the slicing falls back to its
    // floor step and computes rather than walking forever.
    CStateHandler state =
        StackState({TestLayer(0.0, 1e-5, 1e-7, 4.0), TestLayer(60.0, 2e-5, 0.0, 3.0)});
    state.layersegmentationmode = 1;
    CDataSet set = QzSet({0.05, 0.1});
    ASSERT_EQ(ReflectivityDriver<double>(&set, &state), CalcSuccess);
    EXPECT_GT(set.R0[0], 0.0);
    EXPECT_LT(set.R0[0], 1.0);
}

} // namespace
