#include "engine/calc/Drivers.h"
#include "engine/model/OpticalConstants.h"
#include "tests/calc/DriverTestSupport.h"
#include "tests/numbers/NumberTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <type_traits>

namespace
{

// The full matrix formalism (algorithm 1) through the drivers, against the Parratt recursion
// (algorithm 0) in double on isotropic stacks.

template <class T> class FullMatrixDrivers : public ::testing::Test
{
};
TYPED_TEST_SUITE(FullMatrixDrivers, AllNumberTypes);

// float keeps delta to about 1e-7 / delta of its digits in n = 1 - delta: 1e-3 relative.
template <class T> double AgreementTolerance()
{
    return std::is_same_v<T, float> ? 1e-3 : 1e-10;
}

CStateHandler RoughStack()
{
    CStateHandler state =
        StackState({TestLayer(0.0, 7.6e-6, 1.8e-7, 4.0), TestLayer(85.0, 2.2e-5, 2.9e-6, 6.0),
                    TestLayer(31.0, 1.1e-5, 4.0e-7, 3.0)});
    state.resolution = 0.002;
    return state;
}

TYPED_TEST(FullMatrixDrivers, ReflectivityEqualsParratt)
{
    using T = TypeParam;
    for (bool fast : {false, true}) {
        CStateHandler parratt = RoughStack();
        parratt.fastresolution = fast;
        CStateHandler matrix = parratt;
        matrix.algorithm = 1;
        CDataSet reference = QzSet({0.01, 0.04, 0.09, 0.17, 0.3});
        CDataSet set = reference;
        ASSERT_EQ(ReflectivityDriver<double>(&reference, &parratt), CalcSuccess);
        ASSERT_EQ(ReflectivityDriver<T>(&set, &matrix), CalcSuccess);
        for (int i = 0; i < set.qz.Count(); ++i)
            EXPECT_TRUE(RelativelyNear(set.R0[i], reference.R0[i], AgreementTolerance<T>()))
                << "fast " << fast << " q " << set.qz[i];
    }
}

TYPED_TEST(FullMatrixDrivers, AsymmetryDriverStoresRayOneInRpAndRayTwoInRm)
{
    using T = TypeParam;
    // Soft X-rays (15 A) at angles up to 25 degrees, where sigma and pi differ.
    CStateHandler parratt =
        StackState({TestLayer(0.0, 1e-3, 1e-3, 5.0), TestLayer(30.0, 5e-3, 4e-3, 3.0),
                    TestLayer(55.0, 2e-3, 5e-4, 7.0)});
    parratt.lambda = 15.0;
    // Ray 1 pure pi, ray 2 pure sigma: the two curves differ, so an exchange shows.
    SetRay1(parratt.polarization, 0.0, 1.0);
    SetRay2(parratt.polarization, 1.0, 0.0);
    CStateHandler matrix = parratt;
    matrix.algorithm = 1;
    CDataSet reference = QzSet({0.1, 0.2, 0.35});
    CDataSet set = reference;
    ASSERT_EQ(AsymmetryDriver<double>(&reference, &parratt), CalcSuccess);
    ASSERT_EQ(AsymmetryDriver<T>(&set, &matrix), CalcSuccess);
    for (int i = 0; i < set.qz.Count(); ++i) {
        EXPECT_GT(std::fabs(reference.Rp[i] - reference.Rm[i]), 1e-2 * reference.Rm[i]);
        EXPECT_TRUE(RelativelyNear(set.Rp[i], reference.Rp[i], AgreementTolerance<T>())) << i;
        EXPECT_TRUE(RelativelyNear(set.Rm[i], reference.Rm[i], AgreementTolerance<T>())) << i;
    }
}

// Flagged layers carry their optical constants in the tensor e = n^2 as T: float keeps e - 1 to
// about 1e-7 absolute, a percent of 2 delta at hard X-ray energies.
template <class T> double TensorTolerance()
{
    return std::is_same_v<T, float> ? 2e-2 : 1e-10;
}

TYPED_TEST(FullMatrixDrivers, EnergyScansEqualParratt)
{
    using T = TypeParam;
    // Tables for both layers; with magnetisation switched on every layer carries the tensor
    // n^2 I of the optical-constant step, which the classification hands to the isotropic modes.
    CStateHandler parratt = StackState({TestLayer(0.0, 0.0, 0.0, 3.0), TestLayer(60.0, 0, 0, 2.0)});
    parratt.layers[0].layer_db = CString("sub");
    parratt.layers[1].layer_db = CString("film");
    parratt.materials.Add(FlatTable("sub", 8e-6, 2e-7));
    parratt.materials.Add(FlatTable("film", 2e-5, 3e-6));
    parratt.materials.Add(FlatTable("vacuum", 0.0, 0.0));
    parratt.magnetizationmode = 1;
    CStateHandler matrix = parratt;
    matrix.algorithm = 1;
    CDataSet reference;
    for (double e : {6000.0, 7000.0, 9000.0}) {
        reference.qz.Add(0.08);
        reference.eng.Add(e);
    }
    CDataSet set = reference;
    ASSERT_EQ(EScanDriver<double>(&reference, &parratt), CalcSuccess);
    ASSERT_EQ(EScanDriver<T>(&set, &matrix), CalcSuccess);
    EXPECT_EQ(matrix.layers[1].usetensor, 1);
    for (int i = 0; i < set.qz.Count(); ++i)
        EXPECT_TRUE(RelativelyNear(set.R0[i], reference.R0[i], TensorTolerance<T>())) << i;
    CDataSet dicReference = reference;
    CDataSet dic = reference;
    ASSERT_EQ(DicEScanDriver<double>(&dicReference, &parratt), CalcSuccess);
    ASSERT_EQ(DicEScanDriver<T>(&dic, &matrix), CalcSuccess);
    for (int i = 0; i < dic.qz.Count(); ++i) {
        EXPECT_TRUE(RelativelyNear(dic.Rp[i], dicReference.Rp[i], TensorTolerance<T>())) << i;
        EXPECT_TRUE(RelativelyNear(dic.Rm[i], dicReference.Rm[i], TensorTolerance<T>())) << i;
    }
}

TEST(FullMatrixDrivers, ScatteringSettingGivesTheTransmittedIntensity)
{
    // A bare substrate in sigma light: |t|^2 = |2 kappa_a / (kappa_a + kappa_s)|^2, and the
    // Parratt recursion (which has no transmission) is not asked.
    const double delta = 1e-5, beta = 4e-7;
    CStateHandler state = StackState({TestLayer(0.0, delta, beta)});
    state.algorithm = 1;
    state.scattering = 1;
    CDataSet set = QzSet({0.02, 0.05, 0.1});
    ASSERT_EQ(ReflectivityDriver<double>(&set, &state), CalcSuccess);
    const double k = 2.0 * std::acos(-1.0) / kTestLambda;
    for (int i = 0; i < set.qz.Count(); ++i) {
        const double theta = std::asin(set.qz[i] / (2.0 * k));
        const std::complex<double> n(1.0 - delta, beta);
        const double ka = std::sin(theta);
        const std::complex<double> ks = std::sqrt(n * n - std::cos(theta) * std::cos(theta));
        EXPECT_TRUE(RelativelyNear(set.R0[i], std::norm(2.0 * ka / (ka + ks)), 1e-9)) << i;
    }
}

TEST(FullMatrixDrivers, TransverseMagneticFilmKeepsSigmaAndMovesPi)
{
    // 30 A film (ddelta 1e-3, dbeta 2e-3) on a substrate at 15 A, 10 degrees: the sigma
    // reflectivity of a transverse magnetisation is that of the bare film, the pi one moves in
    // opposite directions for the two signs of the magnetic constants.
    const double lambda = 15.0;
    const double qz = 4.0 * std::acos(-1.0) / lambda * std::sin(10.0 * std::acos(-1.0) / 180.0);
    auto run = [&](double sign, int mode, double* sigma, double* pi) {
        CStateHandler state = StackState({TestLayer(0.0, 1e-3, 1e-3), TestLayer(30.0, 5e-3, 4e-3)});
        state.lambda = lambda;
        state.layers[1].ddelta = sign * 1e-3;
        state.layers[1].dbeta = sign * 2e-3;
        state.magnetizationmode = mode;
        state.magphi = 90.0;
        state.algorithm = 1;
        ApplyMagnetoOpticTensors(state);
        CDataSet set = QzSet({qz});
        ASSERT_EQ(AsymmetryDriver<double>(&set, &state), CalcSuccess);
        *sigma = set.Rp[0];
        *pi = set.Rm[0];
    };
    double s0, p0, s1, p1, s2, p2;
    run(1.0, 0, &s0, &p0);
    run(1.0, 1, &s1, &p1);
    run(-1.0, 1, &s2, &p2);
    EXPECT_NEAR(s0, 0.029281, 5e-7);
    EXPECT_NEAR(p0, 0.026454, 5e-7);
    EXPECT_NEAR(s1, s0, 1e-12);
    EXPECT_NEAR(s2, s0, 1e-12);
    EXPECT_LT((p1 - p0) * (p2 - p0), 0.0);
}

} // namespace

namespace
{

// One magnetic film on a substrate at 15 A with left (ray 1) and right (ray 2) circular beams,
// through the asymmetry driver with the given algorithm and magnetisation direction.
CDataSet CircularScan(int algorithm, double gamma, double phi, double sign = 1.0)
{
    CStateHandler state = StackState({TestLayer(0.0, 1e-3, 1e-3), TestLayer(30.0, 5e-3, 4e-3)});
    state.lambda = 15.0;
    // Half the magnetic constants of the worked film: Zak's first-order error stays below 10 %.
    state.layers[1].ddelta = sign * 5e-4;
    state.layers[1].dbeta = sign * 1e-3;
    state.magnetizationmode = 1;
    state.maggamma = gamma;
    state.magphi = phi;
    state.algorithm = algorithm;
    state.polarization.SetFromPiRatio(0.5);
    ApplyMagnetoOpticTensors(state);
    CDataSet set;
    for (int i = 1; i <= 40; ++i)
        set.qz.Add(0.02 * i);
    EXPECT_EQ(AsymmetryDriver<double>(&set, &state), CalcSuccess);
    return set;
}

struct Direction {
    const char* name;
    double gamma, phi;
};

TEST(MatrixFormalismAgreement, CircularDichroismOfOneMagneticFilm)
{
    const double lambda = 15.0;
    const Direction longitudinal{"longitudinal", 90.0, 90.0};
    // Longitudinal: the Parratt recursion's magnetic term is of this kind. All three give the
    // same sign of the asymmetry wherever it exceeds 0.1; full matrix and Zak agree within 10 %;
    // Parratt, a grazing-incidence model (n +- cos(theta) (ddelta - i dbeta)), agrees within
    // 10 % below 10 degrees.
    const CDataSet p = CircularScan(0, longitudinal.gamma, longitudinal.phi);
    const CDataSet f = CircularScan(1, longitudinal.gamma, longitudinal.phi);
    const CDataSet z = CircularScan(2, longitudinal.gamma, longitudinal.phi);
    int compared = 0;
    for (int i = 0; i < f.qz.Count(); ++i) {
        if (std::fabs(f.A[i]) <= 0.1)
            continue;
        ++compared;
        EXPECT_GT(p.A[i] * f.A[i], 0.0) << f.qz[i];
        EXPECT_GT(z.A[i] * f.A[i], 0.0) << f.qz[i];
        EXPECT_NEAR(z.A[i], f.A[i], 0.1 * std::fabs(f.A[i])) << f.qz[i];
        const double theta = std::asin(f.qz[i] * lambda / (4.0 * std::acos(-1.0)));
        if (theta < 10.0 * std::acos(-1.0) / 180.0) {
            EXPECT_NEAR(p.A[i], f.A[i], 0.1 * std::fabs(f.A[i])) << f.qz[i];
        }
    }
    EXPECT_GT(compared, 10);
    // Reversing the magnetic constants exchanges the two circular beams in every algorithm.
    for (int algorithm : {0, 1, 2}) {
        const CDataSet a = CircularScan(algorithm, 90.0, 90.0);
        const CDataSet b = CircularScan(algorithm, 90.0, 90.0, -1.0);
        for (int i = 0; i < a.qz.Count(); ++i) {
            EXPECT_NEAR(a.Rp[i], b.Rm[i], 1e-9 * a.Rp[i]) << algorithm << " " << a.qz[i];
            EXPECT_NEAR(a.Rm[i], b.Rp[i], 1e-9 * a.Rm[i]) << algorithm << " " << a.qz[i];
        }
    }
    // Polar and transverse: the full-matrix and Zak intensities of both beams agree within 10 %.
    for (const Direction d : {Direction{"polar", 0.0, 0.0}, Direction{"transverse", 0.0, 90.0}}) {
        const CDataSet fm = CircularScan(1, d.gamma, d.phi);
        const CDataSet zak = CircularScan(2, d.gamma, d.phi);
        for (int i = 0; i < fm.qz.Count(); ++i) {
            EXPECT_NEAR(zak.Rp[i], fm.Rp[i], 0.1 * fm.Rp[i]) << d.name << " " << fm.qz[i];
            EXPECT_NEAR(zak.Rm[i], fm.Rm[i], 0.1 * fm.Rm[i]) << d.name << " " << fm.qz[i];
        }
    }
}

} // namespace

namespace
{

TEST(MatrixFormalismAgreement, SlicedStacksReachTheMatrixFormalisms)
{
    // With layer segmentation the rough interfaces become thin slices without roughness; the
    // matrix formalisms compute on that slice system and equal the Parratt recursion on it.
    CStateHandler parratt =
        StackState({TestLayer(0.0, 1e-3, 1e-3, 5.0), TestLayer(30.0, 5e-3, 4e-3, 3.0),
                    TestLayer(55.0, 2e-3, 5e-4, 7.0)});
    parratt.lambda = 15.0;
    parratt.layersegmentationmode = 1;
    parratt.minlayerthickness = 0.5;
    parratt.maxlayerthickness = 5.0;
    parratt.gradientscale = 1.0;
    CDataSet reference = QzSet({0.05, 0.1, 0.2, 0.35});
    ASSERT_EQ(ReflectivityDriver<double>(&reference, &parratt), CalcSuccess);
    CStateHandler unsliced = parratt;
    unsliced.layersegmentationmode = 0;
    CDataSet rough = reference;
    ASSERT_EQ(ReflectivityDriver<double>(&rough, &unsliced), CalcSuccess);
    for (int algorithm : {1, 2}) {
        CStateHandler matrix = parratt;
        matrix.algorithm = algorithm;
        CDataSet set = reference;
        ASSERT_EQ(ReflectivityDriver<double>(&set, &matrix), CalcSuccess);
        for (int i = 0; i < set.qz.Count(); ++i)
            EXPECT_TRUE(RelativelyNear(set.R0[i], reference.R0[i], 1e-9)) << algorithm << " " << i;
    }
    // The slices are not the Nevot-Croce stack: the comparison above sees the sliced system.
    bool differs = false;
    for (int i = 0; i < rough.qz.Count(); ++i)
        differs = differs || !RelativelyNear(rough.R0[i], reference.R0[i], 1e-6);
    EXPECT_TRUE(differs);
}

} // namespace
