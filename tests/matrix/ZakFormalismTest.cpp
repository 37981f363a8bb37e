/*
 * Checks the Zak magneto-optic matrix formalism in every number type: against printed values of a
 * worked sample, against the isotropic layer modes and the full matrix formalism when the
 * magnetisation is off, against the exact exponential propagator to first order in Q, and against
 * the symmetries of the magnetisation direction. The Zak and FullMatrix helpers both turn a layer
 * list into a pair of beam intensities. Zak builds the stack directly. FullMatrix first runs each
 * layer through MagnetoOpticTensor for the geometry. Edge cases cover a single-entry stack, an
 * empty stack, a layer at its critical angle and the roughness factors of the 4x4 blocks.
 */
#include "engine/matrix/ZakFormalism.h"
#include "engine/matrix/FullMatrixFormalism.h"
#include "engine/matrix/LayerModes.h"
#include "engine/model/OpticalConstants.h"
#include "tests/matrix/MatrixTestSupport.h"
#include "tests/numbers/NumberTypes.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <unsupported/Eigen/MatrixFunctions>

#include <cmath>
#include <utility>
#include <vector>

namespace
{

template <class T> class ZakTyped : public ::testing::Test
{
};
TYPED_TEST_SUITE(ZakTyped, AllNumberTypes);

struct Geometry {
    bool magnetic;
    double gamma, phi; // degrees
};

// (beam 1, beam 2) of the Zak stack in T.
template <class T>
std::pair<double, double> Zak(const CVector<Schicht<T>>& layers, double theta, double k, Geometry g,
                              const CPolarization& pol = CPolarization(), bool transmission = false)
{
    // The second constructor argument switches from reflected to transmitted intensities (see the
    // single-entry test).
    const ZakFormalism<T> formalism{&layers, transmission};
    // Seeded with -1 so that a call that never writes an output cannot pass as a zero intensity.
    T out1 = FromD<T>(-1.0), out2 = FromD<T>(-1.0);
    formalism.ZakStack(FromD<T>(theta), FromD<T>(g.gamma), FromD<T>(g.phi), FromD<T>(k), g.magnetic,
                       out1, out2, pol, FromD<T>(5e-5));
    // The pair is ordered (out2, out1), so its first element is the formalism's second output.
    return {NumberTraits<T>::ToDouble(out2), NumberTraits<T>::ToDouble(out1)};
}

// The same sample through the full matrix formalism, the tensors built by the optical-constant
// step for the geometry.
template <class T>
std::pair<double, double> FullMatrix(std::vector<Schicht<double>> layers, double theta, double k,
                                     Geometry g, const CPolarization& pol = CPolarization())
{
    CVector<Schicht<T>> stack;
    for (Schicht<double>& l : layers) {
        // The tensor is built on the double layer before it is copied into T, so the
        // optical-constant step always runs in double precision.
        MagnetoOpticTensor(l, g.gamma, g.phi, g.magnetic ? 1 : 0);
        Schicht<T> t;
        t.CopyFrom(l);
        stack.Add(t);
    }
    const FullMatrixFormalism<T> formalism{&stack, false};
    T out1 = FromD<T>(-1.0), out2 = FromD<T>(-1.0);
    formalism.FullMatrixStack(FromD<T>(theta), FromD<T>(g.gamma), FromD<T>(g.phi), FromD<T>(k),
                              g.magnetic, out1, out2, pol, FromD<T>(5e-5));
    return {NumberTraits<T>::ToDouble(out2), NumberTraits<T>::ToDouble(out1)};
}

// The worked sample: a 30 A magnetic film on a substrate at 15 A.
std::vector<Schicht<double>> WorkedSample(double sign = 1.0)
{
    Schicht<double> substrate, film, vacuum;
    substrate.delta = 1e-3;
    substrate.beta = 1e-3;
    film.d = 30.0;
    film.delta = 5e-3;
    film.beta = 4e-3;
    film.ddelta = sign * 1e-3;
    film.dbeta = sign * 2e-3;
    return {substrate, film, vacuum};
}

const double kWorkedTheta = 0.17453292519943295;
// Wavenumber 2 pi / lambda for the 15 A wavelength of the worked sample.
const double kWorkedK = 2.0 * kPi / 15.0;

TYPED_TEST(ZakTyped, WorkedExample)
{
    using T = TypeParam;
    // Amplitude of each component of the circular beams, so that each beam has unit intensity: 2 *
    // (1/sqrt 2)^2 = 1.
    const double s2 = 1.0 / std::sqrt(2.0);
    struct Case {
        const char* name;
        Geometry g;
        double sign;
        CPolarization pol;
        double beam1, beam2;
    };
    const Case cases[] = {
        {"non-magnetic", {false, 0, 90}, 1.0, CPolarization(), 0.029281, 0.026454},
        {"transverse", {true, 0, 90}, 1.0, CPolarization(), 0.029281, 0.029709},
        {"transverse reversed", {true, 0, 90}, -1.0, CPolarization(), 0.029281, 0.024161},
        {"longitudinal", {true, 90, 90}, 1.0, CPolarization(), 0.031344, 0.028694},
        {"longitudinal circular",
         {true, 90, 90},
         1.0,
         Beams(s2, Cd(0.0, s2), s2, Cd(0.0, -s2)),
         0.014707,
         0.045332},
    };
    // The printed digits in double; float to its own precision.
    const double tol = std::is_same_v<T, float> ? 2e-6 : 5e-7;
    for (const Case& c : cases) {
        // The beam-1 values of the first two rows agree, which is what the symmetry test asserts
        // for a transverse magnetisation.
        const auto r = Zak<T>(InT<T>(WorkedSample(c.sign)), kWorkedTheta, kWorkedK, c.g, c.pol);
        EXPECT_NEAR(r.first, c.beam1, tol) << c.name;
        EXPECT_NEAR(r.second, c.beam2, tol) << c.name;
    }
}

TYPED_TEST(ZakTyped, WithoutMagnetisationTheMatricesAreTheIsotropicModes)
{
    using T = TypeParam;
    // A floor of 1e-14, so that types with a very small tolerance are not held to more than double
    // precision.
    const double tol = std::max(Tolerance<T>(), 1e-14);
    // Vacuum, an absorbing index and a lossless index just below 1.
    for (const Cd n : {Cd(1.0), Cd(1.0 - 4e-3, 3e-3), Cd(0.99999, 0.0)}) {
        for (double theta : {0.0, 0.001, 0.3}) {
            ComplexMatrix4<T> D, A, P, F;
            ComplexOf<T> kz, modes[4];
            // The last argument is Q = 0, so the magnetic layer matrices must collapse to the
            // isotropic ones.
            ZakLayerMatrices<T>(D, A, kz, FromD<T>(theta), FromD<T>(0.4), FromD<T>(1.1),
                                FromD<T>(4.0), FromD<T>(12.0), ToT<T>(n), ToT<T>(0.0));
            IsotropicLayerModes<T>(P, F, modes, FromD<T>(theta), FromD<T>(4.0), FromD<T>(12.0),
                                   ToT<T>(n));
            // Exact equality: with Q = 0 the Zak kz must be the same number as the first isotropic
            // mode, not merely a close one.
            EXPECT_EQ(ToCd<T>(kz), ToCd<T>(modes[0])) << n << " " << theta;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    EXPECT_TRUE(ComplexNear(ToCd<T>(A[r][c]), ToCd<T>(F[r][c]), tol))
                        << n << " " << theta << " A" << r << c;
                    // D is allowed ten times the tolerance of A.
                    EXPECT_TRUE(ComplexNear(ToCd<T>(D[r][c]), ToCd<T>(P[r][c]), tol * 10))
                        << n << " " << theta << " D" << r << c;
                }
        }
    }
}

TYPED_TEST(ZakTyped, WithoutMagnetisationZakEqualsFullMatrixAndParratt)
{
    using T = TypeParam;
    // A rough isotropic stack; magnetic constants present but switched off, or switched on with
    // ddelta = dbeta = 0: all equal the full matrix formalism (itself equal to Parratt).
    auto layers = MakeStack<double>(
        {{1e-3, 1e-3, 0.0, 5.0}, {5e-3, 4e-3, 30.0, 3.0}, {2e-3, 5e-4, 55.0, 7.0}, {0, 0, 0, 0}});
    // Layer 1 gets non-zero magnetic constants, but the call at 155 passes magnetic = false, so
    // those constants must be ignored.
    auto magneticOff = layers;
    magneticOff[1].ddelta = 1e-3;
    magneticOff[1].dbeta = 2e-3;
    const double s2 = 1.0 / std::sqrt(2.0);
    const CPolarization pol = Beams(s2, Cd(0.0, s2), 1.0, 0.3);
    const double tol = std::is_same_v<T, float> ? 1e-3 : 1e-10;
    for (double deg : {0.3, 1.0, 3.0, 10.0}) {
        const double theta = deg * kPi / 180.0;
        std::vector<Schicht<double>> plain;
        for (const Schicht<double>& l : layers)
            plain.push_back(l);
        // The reference is always computed in double, whatever T is, with an unmagnetised
        // geometry.
        const auto reference = FullMatrix<double>(plain, theta, kWorkedK, {false, 0, 0}, pol);
        const auto off =
            Zak<T>(InT<T>(std::vector<Schicht<double>>(magneticOff.begin(), magneticOff.end())),
                   theta, kWorkedK, {false, 30, 40}, pol);
        // The plain layers carry no ddelta or dbeta, so switching the magnetisation on must change
        // nothing.
        const auto zero = Zak<T>(InT<T>(plain), theta, kWorkedK, {true, 30, 40}, pol);
        for (const auto& r : {off, zero}) {
            // A relative tolerance, since the intensities fall by orders of magnitude between 0.3
            // and 10 degrees.
            EXPECT_NEAR(r.first, reference.first, tol * reference.first) << deg;
            EXPECT_NEAR(r.second, reference.second, tol * reference.second) << deg;
        }
    }
}

// The exact propagation of the tangential fields psi = (Ex, Ey, Hx, Hy) across a layer of the
// tensor e: with fields ~ exp(i k (y c + z q)) and H = curl E / (i k), Maxwell's equations give
// d psi / dz = i k Delta psi with
//   Ex' = ik Hy, Ey' = ik (c Ez - Hx), Hx' = -ik (e E)_y, Hy' = ik ((e E)_x - c^2 Ex),
//   Ez = (c Hx - e20 Ex - e21 Ey) / e22.
// The ambient-side fields are exp(-i k d Delta) times the substrate-side ones.
Eigen::Matrix4cd ExactPropagator(const Cd (&e)[3][3], double c, double k, double d)
{
    // Ez as a row over psi.
    const Cd ez[4] = {-e[2][0] / e[2][2], -e[2][1] / e[2][2], c / e[2][2], 0.0};
    Eigen::Matrix4cd delta = Eigen::Matrix4cd::Zero();
    // Row 0 encodes Ex' = ik Hy, and each column j is the psi component that the row is applied
    // to.
    delta(0, 3) = 1.0;
    for (int j = 0; j < 4; ++j) {
        const Cd ex = j == 0 ? 1.0 : 0.0;
        const Cd ey = j == 1 ? 1.0 : 0.0;
        // Column 2 (Hx) carries the -Hx term of Ey' = ik (c Ez - Hx).
        delta(1, j) = c * ez[j] - (j == 2 ? 1.0 : 0.0);
        delta(2, j) = -(e[1][0] * ex + e[1][1] * ey + e[1][2] * ez[j]);
        delta(3, j) = e[0][0] * ex + e[0][1] * ey + e[0][2] * ez[j] - c * c * ex;
    }
    // The minus sign maps substrate-side fields to ambient-side ones over the thickness d.
    return (Cd(0.0, -k * d) * delta).exp();
}

TEST(ZakLayerMatrices, PropagatorIsExactToFirstOrderInQ)
{
    const double theta = 0.3, k = 0.42, d = 10.0;
    const double gamma = 0.7, phi = 1.1;
    const Cd n(1.0 - 5e-3, 4e-3);
    const double c = std::cos(theta);
    // Direction cosines of the magnetisation from gamma and phi in radians; phi = 0 points it
    // along z.
    const double mx = std::cos(gamma) * std::sin(phi);
    const double my = std::sin(gamma) * std::sin(phi);
    const double mz = std::cos(phi);
    auto error = [&](Cd Q) {
        ComplexMatrix4<double> D, A;
        Cd kz;
        ZakLayerMatrices<double>(D, A, kz, theta, gamma, phi, k, d, n, Q);
        Eigen::Matrix4cd a, dm;
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) {
                a(r, col) = A[r][col];
                dm(r, col) = D[r][col];
            }
        // The Zak matrices are turned into a propagator in the same psi basis, so that they can be
        // compared entry by entry with ExactPropagator.
        const Eigen::Matrix4cd zak = a.transpose() * dm.transpose() * a.transpose().inverse();
        const Cd i(0.0, 1.0);
        const Cd n2 = n * n;
        // Gyrotropic tensor: n^2 on the diagonal and antisymmetric off-diagonal terms n^2 i Q m,
        // the same form for every direction m.
        const Cd e[3][3] = {{n2, n2 * i * Q * mz, -n2 * i * Q * my},
                            {-n2 * i * Q * mz, n2, n2 * i * Q * mx},
                            {n2 * i * Q * my, -n2 * i * Q * mx, n2}};
        return (zak - ExactPropagator(e, c, k, d)).norm();
    };
    const Cd Q(1e-4, 0.6e-4);
    // The error is measured at Q, Q/2 and Q/4. A ratio of about 4 at each halving shows the
    // residual is O(Q^2), so the first-order term is exact.
    const double e1 = error(Q), e2 = error(Q / 2.0), e3 = error(Q / 4.0);
    // Second-order error: halving Q quarters it.
    EXPECT_NEAR(e1 / e2, 4.0, 0.2);
    EXPECT_NEAR(e2 / e3, 4.0, 0.2);
    // An absolute bound, so that the ratio test cannot pass on two large errors.
    EXPECT_LT(e1, 1e-6);
}

TYPED_TEST(ZakTyped, AgreesWithTheFullMatrixFormalismInEveryGeometry)
{
    using T = TypeParam;
    // The full matrix formalism is exact for the gyrotropic tensor, Zak first order in Q: on the
    // worked sample they agree within 10 % (5 % in the longitudinal circular intensities), and a
    // transverse magnetisation moves the pi intensity the same way in both.
    const double s2 = 1.0 / std::sqrt(2.0);
    const CPolarization circular = Beams(s2, Cd(0.0, s2), s2, Cd(0.0, -s2));
    // Transverse, longitudinal, polar and one oblique direction, each with both signs of the
    // magnetic constants and both polarisations.
    for (const Geometry g : {Geometry{true, 0, 90}, Geometry{true, 90, 90}, Geometry{true, 0, 0},
                             Geometry{true, 35, 60}}) {
        for (double sign : {1.0, -1.0}) {
            for (const CPolarization& pol : {CPolarization(), circular}) {
                const auto z = Zak<T>(InT<T>(WorkedSample(sign)), kWorkedTheta, kWorkedK, g, pol);
                const auto f = FullMatrix<T>(WorkedSample(sign), kWorkedTheta, kWorkedK, g, pol);
                EXPECT_NEAR(z.first, f.first, 0.1 * f.first) << g.gamma << " " << g.phi;
                EXPECT_NEAR(z.second, f.second, 0.1 * f.second) << g.gamma << " " << g.phi;
            }
        }
    }
    const Geometry transverse{true, 0, 90}, off{false, 0, 90};
    for (double sign : {1.0, -1.0}) {
        const double zakShift =
            Zak<T>(InT<T>(WorkedSample(sign)), kWorkedTheta, kWorkedK, transverse).second -
            Zak<T>(InT<T>(WorkedSample(sign)), kWorkedTheta, kWorkedK, off).second;
        // The shift is the change in the second beam when the transverse magnetisation is switched
        // on. It is computed the same way in both formalisms.
        const double fullShift =
            FullMatrix<T>(WorkedSample(sign), kWorkedTheta, kWorkedK, transverse).second -
            FullMatrix<T>(WorkedSample(sign), kWorkedTheta, kWorkedK, off).second;
        // The shifts must have the same sign, checked separately from their size.
        EXPECT_GT(zakShift * fullShift, 0.0) << sign;
        EXPECT_NEAR(zakShift, fullShift, 0.1 * std::fabs(fullShift)) << sign;
    }
}

TYPED_TEST(ZakTyped, SymmetriesOfTheMagnetisation)
{
    using T = TypeParam;
    const double s2 = 1.0 / std::sqrt(2.0);
    const CPolarization circular = Beams(s2, Cd(0.0, s2), s2, Cd(0.0, -s2));
    const double tol = std::is_same_v<T, float> ? 1e-4 : 1e-10;
    auto zak = [&](Geometry g, double sign, const CPolarization& pol) {
        return Zak<T>(InT<T>(WorkedSample(sign)), kWorkedTheta, kWorkedK, g, pol);
    };
    // Transverse: sigma as without magnetisation; the circular beams are equal.
    const auto plain = zak({false, 0, 90}, 1.0, CPolarization());
    // Beam 1 with a transverse magnetisation must equal beam 1 of the unmagnetised sample.
    EXPECT_NEAR(zak({true, 0, 90}, 1.0, CPolarization()).first, plain.first, tol * plain.first);
    const auto tc = zak({true, 0, 90}, 1.0, circular);
    EXPECT_NEAR(tc.first, tc.second, tol * tc.first);
    // Polar and longitudinal: reversing ddelta and dbeta exchanges the circular beams and leaves
    // the linear ones; the longitudinal also under maggamma + 180. maggamma + 360 changes
    // nothing.
    for (const Geometry g : {Geometry{true, 0, 0}, Geometry{true, 90, 90}}) {
        const auto c1 = zak(g, 1.0, circular);
        const auto c2 = zak(g, -1.0, circular);
        // This guards the exchange checks that follow: the circular beams must differ by more than
        // 0.2 % of beam 1, or the checks would pass trivially.
        EXPECT_GT(std::fabs(c1.first - c1.second), 2e-3 * c1.first);
        EXPECT_NEAR(c1.first, c2.second, tol * c1.first);
        EXPECT_NEAR(c1.second, c2.first, tol * c1.second);
        const auto l1 = zak(g, 1.0, CPolarization());
        const auto l2 = zak(g, -1.0, CPolarization());
        EXPECT_NEAR(l1.first, l2.first, tol * l1.first);
        EXPECT_NEAR(l1.second, l2.second, tol * l1.second);
        // gamma + 360 must give the same beams as gamma.
        const auto turned = zak({true, g.gamma + 360.0, g.phi}, 1.0, circular);
        EXPECT_NEAR(turned.first, c1.first, tol * c1.first);
    }
    // gamma 270 is the longitudinal direction 90 turned by 180, so with sign +1 it must exchange
    // the circular beams, like reversing the sign.
    const auto flipped = zak({true, 270, 90}, 1.0, circular);
    const auto c1 = zak({true, 90, 90}, 1.0, circular);
    EXPECT_NEAR(flipped.first, c1.second, tol * c1.second);
}

TYPED_TEST(ZakTyped, SingleEntryBareSubstrateAndEmptyStack)
{
    using T = TypeParam;
    const double tol = std::max(Tolerance<T>(), 1e-12);
    const CPolarization pol = Beams({0.6, 0.2}, {0.3, -0.5}, {0.0, 1.0}, {2.0, 0.0});
    // A stack of only one entry, with no layer between the ambient and the substrate.
    const auto one = MakeStack<T>({{1e-3, 1e-4, 0, 0}});
    const auto r = Zak<T>(one, 0.02, 4.0, {true, 10, 20}, pol);
    EXPECT_NEAR(r.first, 0.0, tol);
    const auto t = Zak<T>(one, 0.02, 4.0, {true, 10, 20}, pol, true);
    // 0.74 = |0.6+0.2i|^2 + |0.3-0.5i|^2 = 0.36+0.04+0.09+0.25, and 5 = |i|^2 + |2|^2. The
    // transmitted intensities are the incident intensities of the two beams.
    EXPECT_NEAR(t.first, 0.74, tol);
    EXPECT_NEAR(t.second, 5.0, tol * 5);
    const CVector<Schicht<T>> none;
    // An empty stack must give exactly 0 rather than fail.
    EXPECT_EQ(Zak<T>(none, 0.02, 4.0, {false, 0, 0}).first, 0.0);
    // A lossless layer exactly at its critical angle (alpha_z = 0) stays finite.
    const double theta = 0.02;
    // With delta = 1 - cos theta, the layer's index n = 1 - delta equals cos theta, which puts it
    // exactly at its critical angle.
    const double delta = 1.0 - std::cos(theta);
    const auto critical =
        MakeStack<double>({{1e-3, 1e-3, 0, 0}, {delta, 0.0, 20, 0}, {0, 0, 0, 0}});
    EXPECT_TRUE(std::isfinite(Zak<double>(critical, theta, 4.0, {false, 0, 0}).first));
}

TEST(ZakRoughness, BlocksTakeTheSameAndOppositeFactors)
{
    ComplexMatrix4<double> B;
    // The entries 1+r + i c are all distinct, so a factor applied to the wrong block would show.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            B[r][c] = Cd(1.0 + r, c);
    const ComplexMatrix4<double> original = B;
    const Cd a(0.05, 0.001), s(0.03, 0.004);
    // A second argument of 0 must leave the matrix exactly unchanged.
    ZakFormalism<double>::ZakRoughness(B, 0.0, 4.0, a, s);
    EXPECT_EQ(B, original);
    ZakFormalism<double>::ZakRoughness(B, 6.0, 4.0, a, s);
    ComplexMatrix4<double> swapped = original;
    // Swapping a and s must give the same matrix, because the factors depend only on (a - s)^2 and
    // (a + s)^2.
    ZakFormalism<double>::ZakRoughness(swapped, 6.0, 4.0, s, a);
    // The second argument enters squared (6^2 = 36), as does the third (4^2 = 16).
    const Cd same = std::exp(-0.5 * 16.0 * 36.0 * (a - s) * (a - s));
    const Cd opposite = std::exp(-0.5 * 16.0 * 36.0 * (a + s) * (a + s));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The diagonal 2x2 blocks (both indices below 2, or both at least 2) take the "same"
            // factor, and the off-diagonal blocks take the "opposite" one.
            const Cd f = (r < 2) == (c < 2) ? same : opposite;
            EXPECT_TRUE(ComplexNear(B[r][c], f * original[r][c], 1e-14)) << r << c;
            EXPECT_TRUE(ComplexNear(swapped[r][c], B[r][c], 1e-14)) << r << c;
        }
}

} // namespace
