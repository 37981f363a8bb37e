#include "engine/calc/Parratt.h"
#include "engine/matrix/FullMatrixFormalism.h"
#include "engine/model/OpticalConstants.h"
#include "tests/matrix/MatrixTestSupport.h"
#include "tests/numbers/NumberTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{

const double kDeg = kPi / 180.0;

template <class T> class FullMatrixTyped : public ::testing::Test
{
};
TYPED_TEST_SUITE(FullMatrixTyped, AllNumberTypes);

// (beam 1, beam 2) of the full-matrix stack in T.
template <class T>
std::pair<double, double> Stack(const CVector<Schicht<T>>& layers, double theta, double k,
                                const CPolarization& pol = CPolarization(),
                                bool transmission = false, double epsilon = 5e-5)
{
    const FullMatrixFormalism<T> formalism{&layers, transmission};
    T out1 = FromD<T>(-1.0);
    T out2 = FromD<T>(-1.0);
    formalism.FullMatrixStack(FromD<T>(theta), FromD<T>(0.0), FromD<T>(0.0), FromD<T>(k), false,
                              out1, out2, pol, FromD<T>(epsilon));
    return {NumberTraits<T>::ToDouble(out2), NumberTraits<T>::ToDouble(out1)};
}

// The Parratt recursion in double: ray 1 of the polarisation (the ray's sigma and pi parts each
// with their own Fresnel coefficients).
double Parratt(CVector<Schicht<double>> layers, double theta, double k, const CPolarization& pol,
               int ray)
{
    std::vector<Cd> kz, rp, rs;
    ParrattWaveVectors(&layers, k, theta, 0.0, &kz);
    ParrattInterfaces(&layers, &kz, &rp, &rs);
    return ParrattRecursion(&layers, &kz, &rp, &rs, &pol, ray);
}

// Relative agreement for a matrix result in T against a double reference. float keeps delta to
// about 1e-7 / delta of its digits in 1 - delta, so it is held to 1e-3.
template <class T> double StackTolerance()
{
    return std::is_same_v<T, float> ? 1e-3 : 1e-10;
}

TYPED_TEST(FullMatrixTyped, IsotropicStackEqualsParrattInBothPolarisations)
{
    using T = TypeParam;
    const double k = 2.0 * kPi / 15.0;
    const auto stack = MakeStack<double>(
        {{1e-3, 1e-3, 0.0, 5.0}, {5e-3, 4e-3, 30.0, 3.0}, {2e-3, 5e-4, 55.0, 7.0}, {0, 0, 0, 0}});
    const auto stackT = MakeStack<T>(
        {{1e-3, 1e-3, 0.0, 5.0}, {5e-3, 4e-3, 30.0, 3.0}, {2e-3, 5e-4, 55.0, 7.0}, {0, 0, 0, 0}});
    const CPolarization pol; // beam 1 pure sigma, beam 2 pure pi
    for (double deg : {0.3, 1.0, 3.0, 10.0}) {
        const double theta = deg * kDeg;
        const auto r = Stack<T>(stackT, theta, k, pol);
        const double sigma = Parratt(stack, theta, k, pol, 1);
        const double pi = Parratt(stack, theta, k, pol, 2);
        EXPECT_NEAR(r.first, sigma, StackTolerance<T>() * sigma) << deg << " deg sigma";
        EXPECT_NEAR(r.second, pi, StackTolerance<T>() * pi) << deg << " deg pi";
    }
}

TYPED_TEST(FullMatrixTyped, SingleEntryAndBareSubstrate)
{
    using T = TypeParam;
    const double theta = 0.02;
    const double k = 4.0;
    const double tol = std::max(Tolerance<T>(), 1e-12);
    // One entry is ambient and substrate at once: nothing reflected, everything transmitted.
    const CPolarization pol = Beams({0.6, 0.2}, {0.3, -0.5}, {0.0, 1.0}, {2.0, 0.0});
    const auto one = MakeStack<T>({{1e-3, 1e-4, 0, 0}});
    const auto r = Stack<T>(one, theta, k, pol);
    EXPECT_NEAR(r.first, 0.0, tol);
    EXPECT_NEAR(r.second, 0.0, tol);
    const auto t = Stack<T>(one, theta, k, pol, true);
    EXPECT_NEAR(t.first, 0.36 + 0.04 + 0.09 + 0.25, tol);
    EXPECT_NEAR(t.second, 5.0, tol * 5);
    // Vacuum over a substrate: the Fresnel coefficients of kappa = sqrt(n^2 - cos^2).
    const Cd n(1.0 - 2e-4, 5e-5);
    const auto bare = MakeStack<T>({{2e-4, 5e-5, 0, 0}, {0, 0, 0, 0}});
    const double ka = std::sin(theta);
    const Cd ks = std::sqrt(n * n - std::cos(theta) * std::cos(theta));
    const double rs = std::norm((ka - ks) / (ka + ks));
    const double rp = std::norm((n * n * ka - ks) / (n * n * ka + ks));
    const double ts = std::norm(2.0 * ka / (ka + ks));
    const auto fr = Stack<T>(bare, theta, k);
    EXPECT_NEAR(fr.first, rs, rs * StackTolerance<T>());
    EXPECT_NEAR(fr.second, rp, rp * StackTolerance<T>());
    EXPECT_NEAR(Stack<T>(bare, theta, k, CPolarization(), true).first, ts,
                ts * StackTolerance<T>());
    // An empty vector gives 0.
    const CVector<Schicht<T>> none;
    EXPECT_EQ(Stack<T>(none, theta, k).first, 0.0);
}

TYPED_TEST(FullMatrixTyped, IntensityFollowsTheBeamAmplitudes)
{
    using T = TypeParam;
    const auto stack = MakeStack<T>({{1e-3, 1e-3, 0, 4}, {5e-3, 4e-3, 30, 2}, {0, 0, 0, 0}});
    const double theta = 2.0 * kDeg;
    const double k = 2.0 * kPi / 15.0;
    const double unit = Stack<T>(stack, theta, k, Beams(1.0, 0.0, 0.0, 0.0)).first;
    const auto r = Stack<T>(stack, theta, k, Beams(2.0, 0.0, 0.0, 0.0));
    EXPECT_NEAR(r.first, 4.0 * unit, 4.0 * unit * std::max(Tolerance<T>(), 1e-13));
    EXPECT_EQ(r.second, 0.0); // a beam of four zeros
}

TYPED_TEST(FullMatrixTyped, EmptyInnerLayerAndFlaggedIsotropicTensorsChangeNothing)
{
    using T = TypeParam;
    const double k = 2.0 * kPi / 15.0;
    const double theta = 4.0 * kDeg;
    const CPolarization pol = Beams({0.6, 0.0}, {0.0, 0.8}, {1.0, 0.0}, {0.0, -1.0});
    const auto plain = MakeStack<T>({{1e-3, 1e-3, 0, 0}, {5e-3, 4e-3, 30, 0}, {0, 0, 0, 0}});
    const auto withEmpty =
        MakeStack<T>({{1e-3, 1e-3, 0, 0}, {5e-3, 4e-3, 30, 0}, {9e-3, 9e-3, 0, 0}, {0, 0, 0, 0}});
    const auto a = Stack<T>(plain, theta, k, pol);
    const auto b = Stack<T>(withEmpty, theta, k, pol);
    const double tol = StackTolerance<T>();
    EXPECT_NEAR(b.first, a.first, a.first * tol);
    EXPECT_NEAR(b.second, a.second, a.second * tol);

    // Every entry flagged with n^2 I: the isotropic class with epsilon > 0, and the general path
    // (degenerate pairs of roots) with epsilon = 0.
    auto rough = MakeStack<T>({{1e-3, 1e-3, 0, 5}, {5e-3, 4e-3, 30, 3}, {0, 0, 0, 0}});
    const auto reference = Stack<T>(rough, theta, k, pol);
    for (int i = 0; i < rough.Count(); ++i) {
        const ComplexOf<T> n(FromD<T>(1.0) - rough[i].delta, rough[i].beta);
        rough[i].usetensor = 1;
        for (int j = 0; j < 3; ++j)
            rough[i].tensor[j][j] = n * n;
    }
    for (double epsilon : {5e-5, 0.0}) {
        const auto flagged = Stack<T>(rough, theta, k, pol, false, epsilon);
        const double t = epsilon > 0.0 ? tol : std::max(tol, 1e-8);
        EXPECT_NEAR(flagged.first, reference.first, reference.first * t) << epsilon;
        EXPECT_NEAR(flagged.second, reference.second, reference.second * t) << epsilon;
    }
}

TEST(FullMatrixRoughness, FactorsCoupleSameAndOppositeDirections)
{
    ComplexMatrix4<double> B;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            B[r][c] = Cd(1.0 + r, c);
    const ComplexMatrix4<double> original = B;
    const Cd a(0.05, 0.001), s(0.03, 0.004);
    const Cd kzA[4] = {a, a, -a, -a};
    const Cd kzB[4] = {s, s, -s, -s};
    FullMatrixFormalism<double>::FullMatrixRoughness(B, 0.0, 4.0, kzA, kzB);
    EXPECT_EQ(B, original);
    const double sigma = 6.0, k = 4.0;
    FullMatrixFormalism<double>::FullMatrixRoughness(B, sigma, k, kzA, kzB);
    const Cd same = std::exp(-0.5 * k * k * sigma * sigma * (a - s) * (a - s));
    const Cd opposite = std::exp(-0.5 * k * k * sigma * sigma * (a + s) * (a + s));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const Cd f = (r < 2) == (c < 2) ? same : opposite;
            EXPECT_TRUE(ComplexNear(B[r][c], f * original[r][c], 1e-14)) << r << c;
        }
}

// A layer with the magneto-optic tensor of the optical-constant step.
Schicht<double> Magnetic(double delta, double beta, double d, double ddelta, double dbeta,
                         double gamma, double phi)
{
    Schicht<double> layer;
    layer.delta = delta;
    layer.beta = beta;
    layer.d = d;
    layer.ddelta = ddelta;
    layer.dbeta = dbeta;
    MagnetoOpticTensor(layer, gamma, phi, 1);
    return layer;
}

TYPED_TEST(FullMatrixTyped, TransverseMagnetisationLeavesSigmaAlone)
{
    using T = TypeParam;
    // 30 A of a magnetic film on a substrate at 15 A, 10 degrees.
    const double k = 2.0 * kPi / 15.0;
    const double theta = 0.17453292519943295;
    Schicht<double> substrate;
    substrate.delta = 1e-3;
    substrate.beta = 1e-3;
    const Schicht<double> vacuum;
    const Schicht<double> plainFilm = Magnetic(5e-3, 4e-3, 30.0, 0.0, 0.0, 0.0, 0.0);
    const auto plain = Stack<T>(InT<T>({substrate, plainFilm, vacuum}), theta, k);
    EXPECT_NEAR(plain.first, 0.029281, 5e-7);
    EXPECT_NEAR(plain.second, 0.026454, 5e-7);
    double shift[2] = {0.0, 0.0};
    for (int i = 0; i < 2; ++i) {
        const double sign = i == 0 ? 1.0 : -1.0;
        const Schicht<double> film =
            Magnetic(5e-3, 4e-3, 30.0, sign * 1e-3, sign * 2e-3, 0.0, 90.0);
        const auto r = Stack<T>(InT<T>({substrate, film, vacuum}), theta, k);
        EXPECT_NEAR(r.first, plain.first, plain.first * StackTolerance<T>()) << sign;
        EXPECT_TRUE(std::isfinite(r.second));
        EXPECT_LE(r.second, 1.0);
        shift[i] = r.second - plain.second;
        EXPECT_GT(std::fabs(shift[i]), 1e-2 * plain.second) << sign;
    }
    // The pi intensity moves, in opposite directions for opposite magnetisations.
    EXPECT_LT(shift[0] * shift[1], 0.0);
}

TYPED_TEST(FullMatrixTyped, LosslessStacksConserveEnergy)
{
    using T = TypeParam;
    // No absorption anywhere (Hermitian tensors), no roughness, above every critical angle:
    // reflected plus transmitted flux equals the incident flux. In a vacuum ambient and a
    // lossless isotropic substrate both transmitted modes carry Re(kappa_s) |t|^2 of flux
    // (against sin theta incident), without cross terms between sigma and pi.
    const double k = 2.0 * kPi / 12.0;
    const double theta = 6.0 * kDeg;
    Schicht<double> substrate;
    substrate.delta = 2e-3;
    const Schicht<double> vacuum;
    const double ks = std::sqrt(std::pow(1.0 - 2e-3, 2) - std::pow(std::cos(theta), 2));
    const double weight = ks / std::sin(theta);
    const double s2 = 1.0 / std::sqrt(2.0);
    const CPolarization circular = Beams(s2, Cd(0.0, s2), s2, Cd(0.0, -s2));
    const CPolarization linear = Beams(1.0, 0.0, 0.0, 1.0);
    Schicht<double> uniaxial;
    uniaxial.d = 17.0;
    uniaxial.usetensor = 1;
    uniaxial.tensor[0][0] = 0.994;
    uniaxial.tensor[1][1] = 0.991;
    uniaxial.tensor[2][2] = 0.996;
    struct Geometry {
        const char* name;
        double gamma, phi;
    };
    for (const Geometry g : {Geometry{"transverse", 0, 90}, Geometry{"longitudinal", 90, 90},
                             Geometry{"polar", 0, 0}, Geometry{"oblique", 30, 50}}) {
        const Schicht<double> film = Magnetic(4e-3, 0.0, 40.0, 2e-3, 0.0, g.gamma, g.phi);
        const Schicht<double> film2 = Magnetic(1e-3, 0.0, 25.0, -1e-3, 0.0, g.gamma + 20, g.phi);
        const auto layers = InT<T>({substrate, film, uniaxial, film2, vacuum});
        for (const CPolarization& pol : {linear, circular}) {
            const auto r = Stack<T>(layers, theta, k, pol);
            const auto t = Stack<T>(layers, theta, k, pol, true);
            const double tol = std::is_same_v<T, float> ? 1e-4 : 1e-12;
            EXPECT_NEAR(r.first + weight * t.first, 1.0, tol) << g.name;
            EXPECT_NEAR(r.second + weight * t.second, 1.0, tol) << g.name;
        }
    }
}

TYPED_TEST(FullMatrixTyped, TetragonalSubstrateGivesItsFresnelCoefficients)
{
    using T = TypeParam;
    // An unsliced flagged substrate of the tetragonal class directly under vacuum:
    // r_s = (kappa_a - s) / (kappa_a + s), s^2 = e00 - c^2, and
    // r_p = (e11 kappa_a - p) / (e11 kappa_a + p), p^2 = e11 (e22 - c^2) / e22.
    const Cd e00(0.9962, 0.0021), e11(0.9948, 0.0035), e22(0.9975, 0.0009);
    Schicht<double> substrate;
    substrate.usetensor = 1;
    substrate.tensor[0][0] = e00;
    substrate.tensor[1][1] = e11;
    substrate.tensor[2][2] = e22;
    const Schicht<double> vacuum;
    const auto layers = InT<T>({substrate, vacuum});
    const double k = 2.0 * kPi / 15.0;
    for (double deg : {1.0, 4.0, 9.0}) {
        const double theta = deg * kDeg;
        const double c2 = std::pow(std::cos(theta), 2);
        const double ka = std::sin(theta);
        const Cd s = std::sqrt(e00 - c2);
        const Cd p = std::sqrt(e11 * (e22 - c2) / e22);
        const double rs = std::norm((ka - s) / (ka + s));
        const double rp = std::norm((e11 * ka - p) / (e11 * ka + p));
        const auto r = Stack<T>(layers, theta, k);
        EXPECT_NEAR(r.first, rs, rs * StackTolerance<T>()) << deg;
        EXPECT_NEAR(r.second, rp, rp * StackTolerance<T>()) << deg;
    }
}

} // namespace
