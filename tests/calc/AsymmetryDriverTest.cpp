/*
 * These tests cover AsymmetryDriver, which fills a data set's Rp and Rm for two beams and forms
 * the asymmetry A = (Rp - Rm) / (Rp + Rm) from them. The typed tests run once per number type and
 * check the physics: reversing the magnetic sign negates A, Rp and Rm match the double Parratt
 * reference, and a pi beam against a sigma beam gives about cos^2 2theta. The plain tests fix the
 * driver's contract: its return codes, which points keep their earlier values, the fast resolution
 * factor, and which constants and mode the curves come from.
 */
#include "engine/calc/Drivers.h"
#include "engine/numbers/Units.h"
#include "tests/calc/DriverTestSupport.h"
#include "tests/numbers/NumberTypes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// A magnetic substrate seen by two sigma beams: only the sign of the magnetic term differs
// between Rp (+1) and Rm (-1).
CStateHandler MagneticState(double sign)
{
    Schicht<double> layer = TestLayer(0.0, 1e-5, 1e-6);
    layer.ddelta = sign * 2e-6;
    layer.dbeta = sign * 1e-6;
    CStateHandler state = StackState({layer});
    // Both rays are pure sigma, so any difference between Rp and Rm can come only from the
    // magnetic term switched on here.
    state.magnetizationmode = 1;
    SetRay1(state.polarization, 1.0, 0.0);
    SetRay2(state.polarization, 1.0, 0.0);
    return state;
}

template <class T> class AsymmetryPhysics : public ::testing::Test
{
};
// T selects the driver's arithmetic, while the reference below always runs in double.
TYPED_TEST_SUITE(AsymmetryPhysics, AllNumberTypes);

TYPED_TEST(AsymmetryPhysics, ReversedMagnetisationFlipsTheAsymmetry)
{
    using T = TypeParam;
    CStateHandler up = MagneticState(1.0);
    CStateHandler down = MagneticState(-1.0);
    CDataSet a = QzSet({0.03, 0.05});
    CDataSet b = QzSet({0.03, 0.05});
    // Separate data sets are used because the driver writes its curves into the set it is given.
    ASSERT_EQ(AsymmetryDriver<T>(&a, &up), CalcSuccess);
    ASSERT_EQ(AsymmetryDriver<T>(&b, &down), CalcSuccess);
    for (int i = 0; i < 2; ++i) {
        // A must first be clearly nonzero; otherwise the sign check below would pass trivially.
        EXPECT_GT(std::fabs(a.A[i]), 1e-3) << i;
        // The tolerance follows T's precision but is never tighter than 1e-9.
        EXPECT_TRUE(RelativelyNear(b.A[i], -a.A[i], std::max(10 * Tolerance<T>(), 1e-9))) << i;
        // Rp is the +m beam: it equals the reference's Rparratt with m = +1.
        EXPECT_TRUE(RelativelyNear(a.Rp[i], ParrattAtQz<double>(up, a.qz[i], 1.0),
                                   std::max(Tolerance<T>(), 1e-12)));
        // The same up state evaluated with m = -1 must match Rm.
        EXPECT_TRUE(RelativelyNear(a.Rm[i], ParrattAtQz<double>(up, a.qz[i], -1.0),
                                   std::max(Tolerance<T>(), 1e-12)));
    }
}

TYPED_TEST(AsymmetryPhysics, PiAndSigmaBeamsDifferByCosSquaredTwoTheta)
{
    using T = TypeParam;
    CStateHandler state = StackState({TestLayer(0.0, 1e-5, 0.0)});
    // Ray 1 is pure pi and ray 2 pure sigma, so Rp / Rm is the pi over sigma reflectivity.
    SetRay1(state.polarization, 0.0, 1.0);
    SetRay2(state.polarization, 1.0, 0.0);
    const double k = kTwoPi / kTestLambda;
    // qz = 2k sin 30 degrees = k, so the grazing angle is 30 degrees and cos^2 60 degrees = 0.25.
    // The 2e-5 tolerance also admits 0.25 itself, and A comes out near -0.6.
    CDataSet set = QzSet({2.0 * k * std::sin(30.0 / 180.0 * 3.141592653589793)});
    ASSERT_EQ(AsymmetryDriver<T>(&set, &state), CalcSuccess);
    EXPECT_NEAR(set.Rp[0] / set.Rm[0], 0.250015, 2e-5);
    EXPECT_NEAR(set.A[0], (0.250015 - 1.0) / (0.250015 + 1.0), 2e-5);
}

TEST(AsymmetryDriver, EqualBeamsWithoutMagnetisationGiveNoAsymmetry)
{
    CStateHandler state = MagneticState(1.0);
    // The magnetic constants are still set, but mode 0 ignores them, so both sigma beams must
    // agree exactly, even through the 0.003 resolution.
    state.magnetizationmode = 0;
    state.resolution = 0.003;
    CDataSet set = QzSet({0.04, 0.06});
    ASSERT_EQ(AsymmetryDriver<double>(&set, &state), CalcSuccess);
    EXPECT_EQ(set.Rp[0], set.Rm[0]);
    EXPECT_EQ(set.A[0], 0.0);
    EXPECT_EQ(set.A[1], 0.0);
    EXPECT_EQ(set.R0[0], 1.0); // sized, never computed
}

TEST(AsymmetryDriver, FastModeWithZeroResolutionScalesBothBeams)
{
    CStateHandler up = MagneticState(1.0);
    CDataSet exact = QzSet({0.04, 0.05, 0.06});
    ASSERT_EQ(AsymmetryDriver<double>(&exact, &up), CalcSuccess);
    // With zero resolution the fast path still scales both curves by 0.999999 against the exact
    // path, to within 1e-12 relative.
    up.fastresolution = true;
    CDataSet fast = QzSet({0.04, 0.05, 0.06});
    ASSERT_EQ(AsymmetryDriver<double>(&fast, &up), CalcSuccess);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(fast.Rp[i], 0.999999 * exact.Rp[i], 1e-12 * exact.Rp[i]);
        EXPECT_NEAR(fast.Rm[i], 0.999999 * exact.Rm[i], 1e-12 * exact.Rm[i]);
    }
}

TEST(AsymmetryDriver, NinetyDegreesIsAcceptedOnlyByTheExactKernel)
{
    CStateHandler state = StackState({TestLayer(0.0, 1e-5, 0.0)});
    const double k = WaveNumber(&state.lambda);
    // qz = 2k means sin theta = 1, a grazing angle of 90 degrees.
    CDataSet set = QzSet({0.05, 2.0 * k});
    EXPECT_EQ(AsymmetryDriver<double>(&set, &state), CalcSuccess);
    state.fastresolution = true;
    CDataSet fast = QzSet({0.05, 2.0 * k});
    EXPECT_EQ(AsymmetryDriver<double>(&fast, &state), CalcAngleCriterion);
    EXPECT_NE(fast.Rp[0], 1.0); // computed before the stop
    EXPECT_EQ(fast.Rp[1], 1.0);
    state.fastresolution = false;
    // Here |qz / 2k| = 1.01 > 1 stops even the exact path, and the later point at 0.06 stays at
    // 1.0.
    CDataSet beyond = QzSet({0.05, 2.0 * k * 1.01, 0.06});
    EXPECT_EQ(AsymmetryDriver<double>(&beyond, &state), CalcAngleCriterion);
    EXPECT_EQ(beyond.Rp[2], 1.0);
}

// Unlike R0 in the reflectivity kernel, Rp and Rm are not reset: a point to which no sample adds
// anything keeps what it held.
TEST(AsymmetryDriver, PointsWithoutSamplesKeepTheirValues)
{
    CStateHandler state = StackState({TestLayer(0.0, 1e-5, 0.0)});
    CDataSet negative = QzSet({-0.05, 0.05});
    // A negative qz gets no sample, so both curves keep 1.0 there, while the positive point
    // follows the Fresnel closed form.
    ASSERT_EQ(AsymmetryDriver<double>(&negative, &state), CalcSuccess);
    EXPECT_EQ(negative.Rp[0], 1.0);
    EXPECT_EQ(negative.Rm[0], 1.0);
    EXPECT_TRUE(RelativelyNear(negative.Rp[1], FresnelClosedForm(0.05, 1e-5), 1e-9));

    state.algorithm = 3; // computes nothing
    CDataSet unknown = QzSet({0.04, 0.05});
    // Presized curves show the held values survive, and A is still formed from them: (0.5 - 0.25)
    // / (0.5 + 0.25) = 1/3.
    unknown.Rp.SetSize(2, 0.5);
    unknown.Rm.SetSize(2, 0.25);
    ASSERT_EQ(AsymmetryDriver<double>(&unknown, &state), CalcSuccess);
    EXPECT_EQ(unknown.Rp[1], 0.5);
    EXPECT_EQ(unknown.Rm[1], 0.25);
    EXPECT_NEAR(unknown.A[1], 1.0 / 3.0, 1e-15);
}

TEST(AsymmetryDriver, HandEnteredConstantsStayWithoutAutomaticConstants)
{
    CStateHandler state = StackState({TestLayer(0.0, 2e-5, 0.0)});
    state.layers[0].layer_db = CString("sub");
    CMaterialConstants table(0);
    table.name = CString("sub");
    for (double e : {100.0, 30000.0}) {
        CDeltaBetaEntry entry;
        entry.E = e;
        entry.delta = 9e-6;
        table.db.Add(entry);
    }
    state.materials.Add(table);
    CDataSet set = QzSet({0.1});
    // With ocautomatic off, delta keeps the entered 2e-5 although the table gives 9e-6 at both
    // energies, and Rp follows the Fresnel curve of 2e-5.
    ASSERT_EQ(AsymmetryDriver<double>(&set, &state), CalcSuccess);
    EXPECT_EQ(state.layers[0].delta, 2e-5);
    EXPECT_TRUE(RelativelyNear(set.Rp[0], FresnelClosedForm(0.1, 2e-5), 1e-9));
    // With the flag set, a table missing for the ambient ends the calculation.
    state.ocautomatic = 1;
    EXPECT_EQ(AsymmetryDriver<double>(&set, &state), CalcMissingTables);
}

TEST(AsymmetryDriver, ElementModeIsNotComputedFromTheMaterialLayers)
{
    // The material stack reflects; the element profile of a state without element systems is
    // vacuum throughout and reflects nothing.
    CStateHandler state = StackState({TestLayer(0.0, 1e-5, 0.0)});
    state.mode = 1;
    CDataSet set = QzSet({0.05});
    ASSERT_EQ(AsymmetryDriver<double>(&set, &state), CalcSuccess);
    EXPECT_EQ(set.Rp[0], 0.0);
    EXPECT_EQ(set.Rm[0], 0.0);
    // Running again on the same set shows that the zero came from the mode, not from the stack.
    state.mode = 0;
    ASSERT_EQ(AsymmetryDriver<double>(&set, &state), CalcSuccess);
    EXPECT_GT(set.Rp[0], 0.0);
}

TEST(AsymmetryDriver, RefusesStacksAndWavelengthsItCannotUse)
{
    CStateHandler state = StackState({});
    // StackState always adds an ambient, so Clear is needed to get a state with no layer at all.
    state.layers.Clear();
    CDataSet set = QzSet({0.05});
    EXPECT_EQ(AsymmetryDriver<double>(&set, &state), CalcException);
    CStateHandler dark = StackState({TestLayer(0.0, 1e-5, 0.0)});
    // A zero wavelength is refused with the same code as the empty stack.
    dark.lambda = 0.0;
    EXPECT_EQ(AsymmetryDriver<double>(&set, &dark), CalcException);
    // A general tensor with e22 = 0 has no modes: the full matrix formalism ends with 5.
    CStateHandler matrix = StackState({TestLayer(0.0, 1e-5, 0.0)});
    matrix.algorithm = 1;
    matrix.layers[0].usetensor = 1;
    matrix.layers[0].tensor[0][0] = 1.0;
    matrix.layers[0].tensor[1][1] = 1.0;
    matrix.layers[0].tensor[0][1] = 1e-3;
    EXPECT_EQ(AsymmetryDriver<MpReal>(&set, &matrix), CalcException);
}

} // namespace
