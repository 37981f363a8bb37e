#include "engine/calc/Parratt.h"
#include "engine/calc/CalcTraits.h"
#include "engine/calc/Drivers.h"
#include "tests/calc/DriverTestSupport.h"
#include "tests/numbers/NumberTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{

using Complex = std::complex<double>;

template <class T> class ParrattPhysics : public ::testing::Test
{
};
TYPED_TEST_SUITE(ParrattPhysics, AllNumberTypes);

// The same quantity in T agrees with double within the type's tolerance.
template <class T> void ExpectAgreesWithDouble(CStateHandler state, double q)
{
    const double reference = ParrattAtQz<double>(state, q);
    EXPECT_TRUE(RelativelyNear(ParrattAtQz<T>(state, q), reference, Tolerance<T>())) << "q " << q;
}

TYPED_TEST(ParrattPhysics, FresnelSubstrateReflectsTotallyBelowCriticalAngle)
{
    using T = TypeParam;
    CStateHandler state = StackState({TestLayer(0.0, 1e-5, 0.0)});
    const double qc = CriticalQz(1e-5);
    EXPECT_NEAR(qc, 0.0364925, 1e-7);
    for (double f : {0.1, 0.5, 0.9, 0.999})
        EXPECT_NEAR(ParrattAtQz<T>(state, f * qc), 1.0, Tolerance<T>()) << f;
    EXPECT_LT(ParrattAtQz<T>(state, 1.001 * qc), 0.9);
}

TYPED_TEST(ParrattPhysics, FresnelSubstrateAtTwiceCriticalQz)
{
    using T = TypeParam;
    CStateHandler state = StackState({TestLayer(0.0, 1e-5, 0.0)});
    const double q = 2.0 * CriticalQz(1e-5);
    const double closed = FresnelClosedForm(q, 1e-5);
    EXPECT_NEAR(closed, 0.005154776, 1e-9);
    // n^2 - cos^2 theta cancels to 1e-4 of its terms: the closed form in q avoids that, so the
    // two agree to the cancellation's precision in double.
    EXPECT_TRUE(RelativelyNear(ParrattAtQz<double>(state, q), closed, 1e-9));
    ExpectAgreesWithDouble<T>(state, q);
    for (double f : {1.2, 3.0, 6.0})
        EXPECT_TRUE(RelativelyNear(ParrattAtQz<double>(state, f * CriticalQz(1e-5)),
                                   FresnelClosedForm(f * CriticalQz(1e-5), 1e-5), 1e-8));
}

TYPED_TEST(ParrattPhysics, AbsorbingSubstrateNeverReflectsMoreThanItReceives)
{
    using T = TypeParam;
    CStateHandler state = StackState({TestLayer(0.0, 1e-5, 2e-7)});
    for (int i = 0; i <= 20; ++i) {
        const double q = 0.005 * i;
        const double r = ParrattAtQz<T>(state, q);
        EXPECT_LE(r, 1.0) << q;
        EXPECT_GE(r, 0.0) << q;
    }
    // Absorption takes the edge off total reflection.
    EXPECT_LT(ParrattAtQz<T>(state, 0.9 * CriticalQz(1e-5)), 0.99);
}

TYPED_TEST(ParrattPhysics, NevotCroceFactorOfRoughSubstrate)
{
    using T = TypeParam;
    CStateHandler smooth = StackState({TestLayer(0.0, 1e-5, 0.0, 0.0)});
    CStateHandler rough = StackState({TestLayer(0.0, 1e-5, 0.0, 5.0)});
    const double q = 0.2;
    const double ratio = ParrattAtQz<T>(rough, q) / ParrattAtQz<T>(smooth, q);
    // |exp(-2 sigma^2 kz0 kz1)|^2 with kz0 = q/2 and kz1 the substrate's wave-vector component;
    // a Debye-Waller factor exp(-q^2 sigma^2) would give 0.367879.
    const double qc = CriticalQz(1e-5);
    const double kz0 = q / 2.0;
    const double kz1 = std::sqrt(kz0 * kz0 - qc * qc / 4.0);
    const double closed = std::exp(-4.0 * 25.0 * kz0 * kz1);
    EXPECT_NEAR(closed, 0.374107, 1e-6);
    EXPECT_TRUE(RelativelyNear(ratio, closed, std::max(Tolerance<T>(), 1e-9)));
    EXPECT_GT(std::fabs(ratio - std::exp(-q * q * 25.0)), 5e-3);
    // Only the square of sigma enters.
    CStateHandler negative = StackState({TestLayer(0.0, 1e-5, 0.0, -5.0)});
    EXPECT_EQ(ParrattAtQz<T>(negative, q), ParrattAtQz<T>(rough, q));
}

// Minimum of R(q) near a grid minimum, refined by a parabola through three points.
double RefineMinimum(double q0, double h, double r0, double r1, double r2)
{
    const double denominator = r0 - 2.0 * r1 + r2;
    return denominator == 0.0 ? q0 : q0 + h * 0.5 * (r0 - r2) / denominator;
}

TYPED_TEST(ParrattPhysics, KiessigFringesOfFilm)
{
    using T = TypeParam;
    const double d = 200.0;
    const double deltaFilm = 1e-5;
    CStateHandler state = StackState({TestLayer(0.0, 2e-5, 0.0), TestLayer(d, deltaFilm, 0.0)});
    const double h = 0.0004;
    std::vector<double> q;
    std::vector<double> r;
    for (double x = 0.07; x < 0.2; x += h) {
        q.push_back(x);
        r.push_back(ParrattAtQz<T>(state, x));
    }
    const double qcFilm = CriticalQz(deltaFilm);
    std::vector<double> u; // sqrt(q^2 - qc^2) of the film at each minimum
    for (std::size_t i = 1; i + 1 < r.size(); ++i) {
        if (r[i] < r[i - 1] && r[i] <= r[i + 1]) {
            const double m = RefineMinimum(q[i], h, r[i - 1], r[i], r[i + 1]);
            u.push_back(std::sqrt(m * m - qcFilm * qcFilm));
        }
    }
    ASSERT_GE(u.size(), 3u);
    const double period = kTwoPi / d;
    for (std::size_t i = 1; i < u.size(); ++i)
        EXPECT_NEAR(u[i] - u[i - 1], period, 0.01 * period) << i;
}

// Independent top-down Airy formula for one film: r = (r01 + r12 P) / (1 + r01 r12 P),
// P = exp(2 i kz1 d), sigma-type coefficients, kz_j^2 = kz0^2 - k^2 (1 - n_j^2).
double AiryFilm(double q, double d, Complex nFilm, Complex nSubstrate)
{
    const double k = kTwoPi / kTestLambda;
    const Complex kz0(q / 2.0, 0.0);
    auto kz = [&](Complex n) { return PrincipalSqrt(kz0 * kz0 - k * k * (1.0 - n * n)); };
    const Complex kz1 = kz(nFilm);
    const Complex kz2 = kz(nSubstrate);
    const Complex r01 = (kz0 - kz1) / (kz0 + kz1);
    const Complex r12 = (kz1 - kz2) / (kz1 + kz2);
    const Complex p = std::exp(Complex(0.0, 2.0) * kz1 * d);
    return std::norm((r01 + r12 * p) / (1.0 + r01 * r12 * p));
}

TYPED_TEST(ParrattPhysics, AbsorbingFilmAgreesWithAiryFormula)
{
    using T = TypeParam;
    CStateHandler state = StackState({TestLayer(0.0, 7e-6, 1e-7), TestLayer(120.0, 1.5e-5, 5e-7)});
    for (double q : {0.02, 0.05, 0.11}) {
        const double airy =
            AiryFilm(q, 120.0, Complex(1.0 - 1.5e-5, 5e-7), Complex(1.0 - 7e-6, 1e-7));
        EXPECT_TRUE(RelativelyNear(ParrattAtQz<double>(state, q), airy, 1e-8)) << q;
        ExpectAgreesWithDouble<T>(state, q);
    }
}

// Reflectivity of a smooth stack (substrate first, vacuum ambient) by the characteristic-matrix
// method, independent of the recursion: the layer matrices [[cos, -i sin / eta], [-i eta sin, cos]]
// of phase kz d are multiplied from the ambient down, with eta = kz for sigma light and
// eta = kz / n^2 for pi light; r = ((M11 + M12 es) e0 - (M21 + M22 es)) /
// ((M11 + M12 es) e0 + (M21 + M22 es)) with e0 of the ambient and es of the substrate.
double CharacteristicMatrixReflectivity(const std::vector<Schicht<double>>& stack, double q,
                                        bool pi, double lambda = kTestLambda)
{
    const double k = kTwoPi / lambda;
    const double sinTheta = q / (2.0 * k);
    const double cos2 = 1.0 - sinTheta * sinTheta;
    auto eta = [&](const Schicht<double>& layer) {
        const Complex n(1.0 - layer.delta, layer.beta);
        const Complex kz = k * std::sqrt(n * n - cos2);
        return pi ? kz / (n * n) : kz;
    };
    auto kz = [&](const Schicht<double>& layer) {
        const Complex n(1.0 - layer.delta, layer.beta);
        return k * std::sqrt(n * n - cos2);
    };
    Complex m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0;
    for (int j = int(stack.size()) - 2; j >= 1; --j) {
        const Complex phase = kz(stack[j]) * stack[j].d;
        const Complex e = eta(stack[j]);
        const Complex a11 = std::cos(phase), a12 = Complex(0.0, -1.0) * std::sin(phase) / e;
        const Complex a21 = Complex(0.0, -1.0) * e * std::sin(phase), a22 = std::cos(phase);
        const Complex n11 = m11 * a11 + m12 * a21, n12 = m11 * a12 + m12 * a22;
        const Complex n21 = m21 * a11 + m22 * a21, n22 = m21 * a12 + m22 * a22;
        m11 = n11, m12 = n12, m21 = n21, m22 = n22;
    }
    const Complex e0 = eta(stack.back());
    const Complex es = eta(stack.front());
    const Complex r =
        ((m11 + m12 * es) * e0 - (m21 + m22 * es)) / ((m11 + m12 * es) * e0 + (m21 + m22 * es));
    return std::norm(r);
}

// A four-layer absorbing multilayer in both polarisations, above and below the critical edges:
// the recursion and the matrix method are two formalisms for one quantity.
TYPED_TEST(ParrattPhysics, MultilayerAgreesWithCharacteristicMatrix)
{
    using T = TypeParam;
    CStateHandler state = StackState({TestLayer(0.0, 7.6e-6, 1.7e-7), TestLayer(57.0, 2.2e-5, 3e-6),
                                      TestLayer(31.0, 1.2e-5, 1.5e-7), TestLayer(110.0, 5e-6, 1e-8),
                                      TestLayer(23.0, 1.6e-5, 9e-7)});
    const std::vector<Schicht<double>> stack(state.layers.begin(), state.layers.end());
    SetRay2(state.polarization, 0.0, 1.0);
    for (double q : {0.01, 0.03, 0.047, 0.08, 0.13, 0.21, 0.37}) {
        const double sigma = CharacteristicMatrixReflectivity(stack, q, false);
        const double pi = CharacteristicMatrixReflectivity(stack, q, true);
        EXPECT_TRUE(RelativelyNear(ParrattAtQz<double>(state, q, 0.0, 1), sigma, 1e-8)) << q;
        EXPECT_TRUE(RelativelyNear(ParrattAtQz<double>(state, q, 0.0, 2), pi, 1e-8)) << q;
        ExpectAgreesWithDouble<T>(state, q);
    }
}

TYPED_TEST(ParrattPhysics, PiOverSigmaIsCosSquaredTwoTheta)
{
    using T = TypeParam;
    CStateHandler state = StackState({TestLayer(0.0, 1e-5, 0.0)});
    const double k = kTwoPi / kTestLambda;
    const double theta = 30.0 / 180.0 * 3.141592653589793;
    const double q = 2.0 * k * std::sin(theta);
    SetRay1(state.polarization, 1.0, 0.0);
    const double sigma = ParrattAtQz<T>(state, q);
    SetRay1(state.polarization, 0.0, 1.0);
    const double pi = ParrattAtQz<T>(state, q);
    // Closed form: r_s = (kz0 - kz1)/(kz0 + kz1), r_p = (n^2 kz0 - kz1)/(n^2 kz0 + kz1).
    const double n2 = (1.0 - 1e-5) * (1.0 - 1e-5);
    const double kz0 = k * std::sin(theta);
    const double kz1 = k * std::sqrt(n2 - std::cos(theta) * std::cos(theta));
    const double rs = (kz0 - kz1) / (kz0 + kz1);
    const double rp = (n2 * kz0 - kz1) / (n2 * kz0 + kz1);
    const double closed = rp * rp / (rs * rs);
    EXPECT_NEAR(closed, 0.250015, 1e-6);
    EXPECT_NEAR(std::cos(2.0 * theta) * std::cos(2.0 * theta), 0.25, 1e-12);
    EXPECT_TRUE(RelativelyNear(pi / sigma, closed, std::max(Tolerance<T>(), 1e-7)));
    // A circular ray of norm 1 gives the mean of the two.
    SetRay1(state.polarization, std::sqrt(0.5), std::sqrt(0.5));
    EXPECT_TRUE(RelativelyNear(ParrattAtQz<T>(state, q), 0.5 * (pi + sigma),
                               std::max(Tolerance<T>(), 1e-12)));
}

TYPED_TEST(ParrattPhysics, MagneticTermSwapsWithReversedConstants)
{
    using T = TypeParam;
    Schicht<double> magnetic = TestLayer(0.0, 1e-5, 1e-6);
    magnetic.ddelta = 2e-6;
    magnetic.dbeta = 1e-6;
    Schicht<double> reversed = magnetic;
    reversed.ddelta = -2e-6;
    reversed.dbeta = -1e-6;
    CStateHandler state = StackState({magnetic});
    CStateHandler opposite = StackState({reversed});
    CStateHandler plain = StackState({TestLayer(0.0, 1e-5, 1e-6)});
    for (double q : {0.03, 0.05}) {
        const double plus = ParrattAtQz<T>(state, q, 1.0);
        const double minus = ParrattAtQz<T>(state, q, -1.0);
        EXPECT_GT(std::fabs(plus - minus), 1e-3 * plus) << q;
        EXPECT_TRUE(RelativelyNear(ParrattAtQz<T>(opposite, q, -1.0), plus, Tolerance<T>()));
        EXPECT_TRUE(RelativelyNear(ParrattAtQz<T>(opposite, q, 1.0), minus, Tolerance<T>()));
        // m = 0 ignores the magnetic constants.
        EXPECT_EQ(ParrattAtQz<T>(state, q, 0.0), ParrattAtQz<T>(plain, q, 0.0));
        ExpectAgreesWithDouble<T>(state, q);
    }
}

TEST(ParrattRoutines, MagneticTermMovesRefractiveIndex)
{
    CVector<Schicht<double>> layers;
    Schicht<double> layer = TestLayer(0.0, 1e-5, 2e-6);
    layer.ddelta = 3e-6;
    layer.dbeta = 1e-6;
    layers.Add(layer);
    layers.Add(TestLayer(0.0, 0.0, 0.0));
    std::vector<Complex> kz;
    const double theta = 0.1;
    const double c = std::cos(theta);
    ParrattWaveVectors<double>(&layers, 4.0, theta, 1.0, &kz);
    EXPECT_DOUBLE_EQ(layers[0].n.real(), 1.0 - 1e-5 + c * 3e-6);
    EXPECT_DOUBLE_EQ(layers[0].n.imag(), 2e-6 - c * 1e-6);
    ParrattWaveVectors<double>(&layers, 4.0, theta, -1.0, &kz);
    EXPECT_DOUBLE_EQ(layers[0].n.real(), 1.0 - 1e-5 - c * 3e-6);
    EXPECT_DOUBLE_EQ(layers[0].n.imag(), 2e-6 + c * 1e-6);
    ASSERT_EQ(kz.size(), 2u);
}

TEST(ParrattRoutines, VacuumAtGrazingIncidenceGetsGuardedWaveVector)
{
    CVector<Schicht<double>> layers;
    layers.Add(TestLayer(0.0, 1e-5, 0.0));
    layers.Add(TestLayer(0.0, 0.0, 0.0));
    std::vector<Complex> kz;
    ParrattWaveVectors<double>(&layers, 4.0, 0.0, 0.0, &kz);
    EXPECT_EQ(kz[1], Complex(1e-100, 0.0));
    // Below the critical angle of a lossless layer kz is +i times a positive number.
    EXPECT_GT(kz[0].imag(), 0.0);
    EXPECT_EQ(kz[0].real(), 1e-100);

    CVector<Schicht<float>> floats;
    floats.Add(Schicht<float>());
    floats.Add(Schicht<float>());
    std::vector<std::complex<float>> kzf;
    ParrattWaveVectors<float>(&floats, 4.0f, 0.0f, 0.0f, &kzf);
    EXPECT_GT(kzf[0].real(), 0.0f);
    std::vector<std::complex<float>> rp;
    std::vector<std::complex<float>> rs;
    ParrattInterfaces<float>(&floats, &kzf, &rp, &rs);
    // Two vacuum layers at theta = 0 meet without a 0/0.
    EXPECT_EQ(rs[0], std::complex<float>(0.0f, 0.0f));
    EXPECT_EQ(rp[0], std::complex<float>(0.0f, 0.0f));
}

TEST(ParrattRoutines, OuterThicknessesAndAmbientRoughnessDoNotEnter)
{
    CStateHandler state =
        StackState({TestLayer(0.0, 1e-5, 1e-7, 3.0), TestLayer(50.0, 2e-5, 0.0, 4.0)});
    const double reference = ParrattAtQz<double>(state, 0.07);
    state.layers[0].d = 1e6;
    state.layers[2].d = 333.0;
    state.layers[2].sigma = 20.0;
    EXPECT_EQ(ParrattAtQz<double>(state, 0.07), reference);
    // A layer of the substrate's own material on top of it changes nothing.
    CStateHandler bare = StackState({TestLayer(0.0, 1e-5, 1e-7)});
    CStateHandler covered = StackState({TestLayer(0.0, 1e-5, 1e-7), TestLayer(80.0, 1e-5, 1e-7)});
    EXPECT_TRUE(
        RelativelyNear(ParrattAtQz<double>(covered, 0.07), ParrattAtQz<double>(bare, 0.07), 1e-12));
}

TEST(ParrattRoutines, RayTwoAndRayNormsWeightTheIntensity)
{
    CStateHandler state = StackState({TestLayer(0.0, 1e-5, 1e-7)});
    SetRay1(state.polarization, 1.0, 0.0);
    SetRay2(state.polarization, 0.0, 1.0);
    const double q = 0.5;
    const double sigma = ParrattAtQz<double>(state, q, 0.0, 1);
    const double pi = ParrattAtQz<double>(state, q, 0.0, 2);
    EXPECT_NE(sigma, pi);
    EXPECT_EQ(ParrattAtQz<double>(state, q, 0.0, 0), pi);
    EXPECT_EQ(ParrattAtQz<double>(state, q, 0.0, 7), pi);
    SetRay1(state.polarization, 2.0, 0.0);
    EXPECT_DOUBLE_EQ(ParrattAtQz<double>(state, q, 0.0, 1), 4.0 * sigma);
}

TEST(ParrattRoutines, WorkArraysAreResizedOnlyWhenTheStackChanges)
{
    CVector<Schicht<double>> layers;
    layers.Add(TestLayer(0.0, 1e-5, 0.0));
    layers.Add(TestLayer(10.0, 2e-5, 0.0));
    layers.Add(TestLayer(0.0, 0.0, 0.0));
    std::vector<Complex> kz(7, Complex(9.0, 9.0));
    std::vector<Complex> rp;
    std::vector<Complex> rs;
    ParrattWaveVectors<double>(&layers, 4.0, 0.05, 0.0, &kz);
    ParrattInterfaces<double>(&layers, &kz, &rp, &rs);
    ASSERT_EQ(kz.size(), 3u);
    ASSERT_EQ(rp.size(), 2u);
    ASSERT_EQ(rs.size(), 2u);
    const Complex* data = kz.data();
    ParrattWaveVectors<double>(&layers, 4.0, 0.06, 0.0, &kz);
    EXPECT_EQ(kz.data(), data);
}

} // namespace

namespace
{

// A medium of n = 0 reflects totally at every angle. Two such layers in contact make the pi
// coefficient of their interface 0/0 (both n^2-weighted terms vanish) while the sigma coefficient
// is 0: pure sigma light carries no weight in the pi chain, which is therefore not computed, and
// sees R = 1; pure pi light fails with the undefined coefficient.
TYPED_TEST(ParrattPhysics, ChainOfZeroWeightIsNotComputed)
{
    using T = TypeParam;
    CStateHandler state = StackState({TestLayer(0.0, 1.0, 0.0), TestLayer(40.0, 1.0, 0.0)});
    for (double q : {0.05, 0.3, 1.2}) {
        EXPECT_NEAR(ParrattAtQz<T>(state, q), 1.0, Tolerance<T>()) << q;
        CDataSet set = QzSet({q});
        ASSERT_EQ(ReflectivityDriver<T>(&set, &state), CalcSuccess);
        EXPECT_NEAR(set.R0[0], 1.0, Tolerance<T>()) << q;
    }
    SetRay1(state.polarization, 0.0, 1.0);
    EXPECT_TRUE(std::isnan(ParrattAtQz<T>(state, 0.3)));
    CDataSet set = QzSet({0.3});
    EXPECT_EQ(ReflectivityDriver<T>(&set, &state), CalcException);
}

} // namespace
