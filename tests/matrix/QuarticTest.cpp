#include "engine/matrix/Quartic.h"
#include "engine/matrix/LayerModes.h"
#include "tests/matrix/MatrixTestSupport.h"
#include "tests/numbers/NumberTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

template <class T> class Quartic : public ::testing::Test
{
};
TYPED_TEST_SUITE(Quartic, AllNumberTypes);

// The roots in T of the polynomial with the double coefficients (fourth power first).
template <class T> std::vector<Cd> Roots(const std::vector<Cd>& a, bool* ok = nullptr)
{
    ComplexOf<T> r[4];
    const bool solved =
        SolveQuartic<T>(ToT<T>(a[0]), ToT<T>(a[1]), ToT<T>(a[2]), ToT<T>(a[3]), ToT<T>(a[4]), r);
    if (ok)
        *ok = solved;
    return {ToCd<T>(r[0]), ToCd<T>(r[1]), ToCd<T>(r[2]), ToCd<T>(r[3])};
}

// Accuracy of a root in T: float keeps about four digits of a root that the closed form forms
// through cube roots; the others reach the double test tolerance.
template <class T> double RootTolerance()
{
    return std::max(Tolerance<T>(), 1e-12) * (std::is_same_v<T, float> ? 10.0 : 1.0);
}

struct OrderedCase {
    const char* name;
    std::vector<Cd> coefficients;
    std::vector<Cd> roots; // in the solver's order
};

TYPED_TEST(Quartic, ExamplesComeOutInTheFixedOrder)
{
    using T = TypeParam;
    const std::vector<OrderedCase> cases = {
        {"complex roots",
         {1.0, {2.0, -0.5}, {0.5, -1.5}, {13.0, 2.5}, {17.5, -12.5}},
         {{1.0, 2.0}, {1.0, -2.0}, {-1.0, 1.0}, {-3.0, -0.5}}},
        // Root 0 has the smaller real part: the pair is ordered by imaginary part.
        {"exchange by imaginary part",
         {1.0, -2.0, {-6.0, -4.0}, {6.0, 8.0}, {9.0, 12.0}},
         {{2.0, 1.0}, 3.0, -1.0, {-2.0, -1.0}}},
        // alpha = 6, gamma = -3: the resolvent's P is 0.
        {"resolvent P = 0",
         {1.0, 0.0, 6.0, {1.5, 0.5}, -3.0},
         {{0.57899, -0.03139}, {0.11194, -2.51254}, {0.10372, 2.58352}, {-0.79465, -0.03958}}},
    };
    for (const OrderedCase& c : cases) {
        const double tol = std::string(c.name) == "resolvent P = 0" ? 2e-5 : RootTolerance<T>();
        for (const Cd factor : {Cd(1.0), Cd(2.0, 1.0)}) {
            std::vector<Cd> scaled;
            for (const Cd& a : c.coefficients)
                scaled.push_back(a * factor);
            const std::vector<Cd> r = Roots<T>(scaled);
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(ComplexNear(r[i], c.roots[i], tol))
                    << c.name << " x " << factor << " root " << i;
        }
    }
}

TYPED_TEST(Quartic, NearlyEqualRootsStayInTheirPairs)
{
    using T = TypeParam;
    // Real roots 5, 3 | 2, 1: within a pair the order is left to the rounding.
    std::vector<Cd> r = Roots<T>({1.0, -11.0, 41.0, -61.0, 30.0});
    auto pair = [](Cd a, Cd b) {
        return std::make_pair(std::max(a.real(), b.real()), std::min(a.real(), b.real()));
    };
    const double tol = RootTolerance<T>() * 5.0;
    EXPECT_NEAR(pair(r[0], r[1]).first, 5.0, tol);
    EXPECT_NEAR(pair(r[0], r[1]).second, 3.0, tol);
    EXPECT_NEAR(pair(r[2], r[3]).first, 2.0, tol);
    EXPECT_NEAR(pair(r[2], r[3]).second, 1.0, tol);
    // (x^2 - 1)^2 is biquadratic with two double roots.
    r = Roots<T>({1.0, 0.0, -2.0, 0.0, 1.0});
    const double expected[4] = {1.0, 1.0, -1.0, -1.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ComplexNear(r[i], expected[i], RootTolerance<T>())) << i;
}

TYPED_TEST(Quartic, RootListHoldsExactlyTheFourRoots)
{
    using T = TypeParam;
    for (int before : {0, 2, 7}) {
        CVector<ComplexOf<T>> list;
        for (int i = 0; i < before; ++i)
            list.Add(ToT<T>(Cd(99.0, 99.0)));
        SolveQuartic<T>(ToT<T>(1.0), ToT<T>(0.0), ToT<T>(-2.0), ToT<T>(0.0), ToT<T>(1.0), list);
        ASSERT_EQ(list.Count(), 4) << before;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(std::abs(ToCd<T>(list[i])), 1.0, RootTolerance<T>()) << before;
    }
}

TYPED_TEST(Quartic, ZeroLeadingCoefficientGivesNaNRoots)
{
    using T = TypeParam;
    bool ok = true;
    const std::vector<Cd> r = Roots<T>({0.0, 1.0, 2.0, 3.0, 4.0}, &ok);
    EXPECT_FALSE(ok);
    for (const Cd& x : r)
        EXPECT_TRUE(std::isnan(x.real()) && std::isnan(x.imag()));
}

// |p(x)| against the size of its terms, in T.
template <class T> double RelativeResidual(const ComplexOf<T> (&a)[5], const ComplexOf<T>& x)
{
    ComplexOf<T> p = a[0];
    T terms = ComplexAbs(a[0]);
    for (int i = 1; i < 5; ++i) {
        p = p * x + a[i];
        terms = terms * ComplexAbs(x) + ComplexAbs(a[i]);
    }
    return NumberTraits<T>::ToDouble(ComplexAbs(p) / terms);
}

TYPED_TEST(Quartic, NearlyBiquadraticPolynomialsHaveRootsAtRoundingLevel)
{
    using T = TypeParam;
    // Magneto-optic tensors: e_ij = -eps_ijk m_k Q. Their odd coefficients vanish exactly when m
    // lies along one axis; cos(90 deg) = 6e-17 leaves them at rounding level, and a general
    // direction makes them small but real.
    const Cd e0(0.99, 0.004);
    const Cd Q(3e-3, 1e-3);
    const double half = std::acos(-1.0) / 2.0;
    struct Direction {
        double gamma, phi;
    };
    for (const Direction m :
         {Direction{0.0, half}, Direction{half, half}, Direction{0.0, 0.0}, Direction{0.7, 1.1}}) {
        const double mx = std::cos(m.gamma) * std::sin(m.phi);
        const double my = std::sin(m.gamma) * std::sin(m.phi);
        const double mz = std::cos(m.phi);
        const Cd e[3][3] = {{e0, -mz * Q, my * Q}, {mz * Q, e0, -mx * Q}, {-my * Q, mx * Q, e0}};
        for (double theta : {0.002, 0.05, 0.3}) {
            ComplexOf<T> a[5];
            EigenmodeQuartic<T>(MakeTensor<T>(e), FromD<T>(theta), a);
            ComplexOf<T> r[4];
            ASSERT_TRUE(SolveQuartic<T>(a[0], a[1], a[2], a[3], a[4], r));
            for (int i = 0; i < 4; ++i)
                EXPECT_LE(RelativeResidual<T>(a, r[i]), 64.0 * NumberTraits<T>::kEpsilon)
                    << "gamma " << m.gamma << " phi " << m.phi << " theta " << theta << " root "
                    << i;
        }
    }
}

TYPED_TEST(Quartic, CoefficientsAreTheDeterminantOfTheWaveMatrix)
{
    using T = TypeParam;
    // det(e + kappa kappa^T - (kappa . kappa) I) at a few q, kappa = (0, c, q), against the
    // polynomial of the builder; the tensor is general (no symmetry).
    const Cd e[3][3] = {{{1.1, 0.02}, {0.03, 0.01}, {-0.02, 0.04}},
                        {{0.05, -0.01}, {0.95, 0.03}, {0.01, 0.02}},
                        {{0.02, 0.0}, {-0.04, 0.01}, {1.05, 0.01}}};
    const double theta = 0.4;
    const double c = std::cos(theta);
    ComplexOf<T> a[5];
    EigenmodeQuartic<T>(MakeTensor<T>(e), FromD<T>(theta), a);
    for (Cd q : {Cd(0.3, 0.1), Cd(-0.7, 0.2), Cd(1.3, -0.4)}) {
        const Cd m[3][3] = {{e[0][0] - c * c - q * q, e[0][1], e[0][2]},
                            {e[1][0], e[1][1] - q * q, e[1][2] + c * q},
                            {e[2][0], e[2][1] + c * q, e[2][2] - c * c}};
        const Cd det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        Cd p = 0.0;
        for (int i = 0; i < 5; ++i)
            p = p * q + ToCd<T>(a[i]);
        EXPECT_TRUE(ComplexNear(p, det, std::max(Tolerance<T>(), 1e-13))) << q;
    }
}

// Roots of prod (x - r_i) with known r_i, as far as the type can tell them apart. Rounding the
// coefficients to eps of their size S(r) = sum |a_k| |r|^k moves a simple root by about
// eps S / |p'(r)|, a root of a pair too close for that first-order estimate by up to
// sqrt(eps S / |p''(r) / 2|); the solver has to reach that, whatever the odd terms.
struct ClosedFormCase {
    const char* name;
    Cd roots[4];
    // Added to the roots in T, below double's resolution: odd terms that only the wider types
    // see, as a magnetisation direction with a component cos(90 deg) = 6e-17 leaves them.
    Cd offsets[4];
};

// The bound above for root i, from the double roots.
inline double AttainableError(const Cd (&r)[4], int i, double eps)
{
    Cd a[5] = {1.0, 0.0, 0.0, 0.0, 0.0}; // prod (x - r_j), fourth power first
    for (int j = 0; j < 4; ++j)
        for (int k = j + 1; k > 0; --k)
            a[k] -= r[j] * a[k - 1];
    double size = 0.0;
    for (int k = 0; k < 5; ++k)
        size = size * std::abs(r[i]) + std::abs(a[k]);
    Cd d1 = 1.0, d2 = 0.0; // p'(r_i) and p''(r_i) / 2
    double nearest = std::numeric_limits<double>::infinity();
    for (int j = 0; j < 4; ++j) {
        if (j == i)
            continue;
        Cd others = 1.0;
        for (int k = 0; k < 4; ++k)
            if (k != i && k != j)
                others *= r[i] - r[k];
        d2 += others;
        d1 *= r[i] - r[j];
        nearest = std::min(nearest, std::abs(r[i] - r[j]));
    }
    const double first = eps * size / std::abs(d1);
    if (first < 0.01 * nearest)
        return first;
    return std::sqrt(eps * size / std::abs(d2));
}

TYPED_TEST(Quartic, CloseRootPairsComeOutAsAccurateAsTheTypeAllows)
{
    using T = TypeParam;
    using C = ComplexOf<T>;
    // A film's sigma/pi pair: kz/k = s and s + delta on both sides of the film.
    const Cd s(0.8911826658, 3.5893e-6);
    const Cd split(1.0, 0.4);
    const ClosedFormCase cases[] = {
        {"separated", {{1.0, 2.0}, {1.0, -2.0}, {-1.0, 1.0}, {-3.0, -0.5}}, {}},
        {"close pair among separated roots",
         {{0.9, 0.003}, Cd(0.9, 0.003) + 1e-6 * split, {-0.4, 0.1}, {-1.3, -0.02}},
         {}},
        {"biquadratic, pairs 1e-5 apart", {s, s + 1e-5 * split, -s, -s - 1e-5 * split}, {}},
        {"biquadratic, pairs 5e-8 apart", {s, s + 5e-8 * split, -s, -s - 5e-8 * split}, {}},
        {"odd terms 1e-31, pairs 5e-8 apart",
         {s, s + 5e-8 * split, -s, -s - 5e-8 * split},
         {0.0, 0.0, 1e-31, 0.0}},
        {"odd terms 1e-31, pairs 1e-10 apart",
         {s, s + 1e-10 * split, -s, -s - 1e-10 * split},
         {0.0, 0.0, Cd(1e-31, 1e-31), 0.0}},
        {"odd terms 1e-12, pairs 5e-8 apart",
         {s, s + 5e-8 * split, -s + 1e-12, -s - 5e-8 * split},
         {}},
        {"odd terms 1e-10, pairs 1e-5 apart",
         {s, s + 1e-5 * split, -s + 1e-5, -s - 1e-5 * split},
         {}},
        {"odd terms 1e-12, pairs 1e-6 apart",
         {s, s + 1e-6 * split, -s + 1e-6, -s - 1e-6 * split},
         {}},
        {"odd terms 1e-20, pairs 1e-6 apart",
         {s, s + 1e-6 * split, -s, -s - 1e-6 * split},
         {Cd(0.0, 1e-20), 0.0, 0.0, 0.0}},
    };
    const double eps = NumberTraits<T>::kEpsilon;
    for (const ClosedFormCase& c : cases) {
        SCOPED_TRACE(c.name);
        C r[4];
        C a[5] = {ToT<T>(1.0), ToT<T>(0.0), ToT<T>(0.0), ToT<T>(0.0), ToT<T>(0.0)};
        for (int j = 0; j < 4; ++j) {
            r[j] = ToT<T>(c.roots[j]) + ToT<T>(c.offsets[j]);
            for (int k = j + 1; k > 0; --k)
                a[k] = a[k] - r[j] * a[k - 1];
        }
        C found[4];
        ASSERT_TRUE(SolveQuartic<T>(a[0], a[1], a[2], a[3], a[4], found));
        // The fixed order: the two roots of greater real part first, each pair by imaginary part.
        EXPECT_GE(std::min(real(found[0]), real(found[1])),
                  std::max(real(found[2]), real(found[3])));
        EXPECT_GE(imag(found[0]), imag(found[1]));
        EXPECT_GE(imag(found[2]), imag(found[3]));
        // Each true root against its nearest found root, each found root used once.
        bool used[4] = {false, false, false, false};
        for (int i = 0; i < 4; ++i) {
            int best = -1;
            double miss = std::numeric_limits<double>::infinity();
            for (int j = 0; j < 4; ++j) {
                const double m = NumberTraits<T>::ToDouble(ComplexAbs(found[j] - r[i]));
                if (!used[j] && m < miss) {
                    miss = m;
                    best = j;
                }
            }
            ASSERT_GE(best, 0);
            used[best] = true;
            EXPECT_LE(miss, 64.0 * AttainableError(c.roots, i, eps)) << "root " << i;
        }
    }
}

TYPED_TEST(Quartic, LongitudinalFilmSplitsItsPairAsTheClosedForm)
{
    using T = TypeParam;
    // An Fe film magnetised along y, the direction built from angles of 90 deg, so that the
    // other two components are cos(90 deg) = 6e-17 and leave odd terms near 1e-31. With
    // a = e0 - cos^2 the modes are kz^2 = a + Q^2 / (2 e0) +- Q sqrt(Q^2 - 4 e0 cos^2) / (2 e0);
    // the components of 6e-17 move them by about 1e-24.
    const Cd n(1.0 - 2.2e-5, 3.2e-6);
    const Cd e0 = n * n;
    const double right = std::acos(-1.0) / 2.0;
    const double mx = std::cos(right) * std::sin(right);
    const double my = std::sin(right) * std::sin(right);
    const double mz = std::cos(right);
    for (double ddelta : {4e-8, 4e-7}) {
        const Cd Q = 2.0 * e0 * Cd(-0.625 * ddelta, ddelta);
        const Cd e[3][3] = {{e0, -mz * Q, my * Q}, {mz * Q, e0, -mx * Q}, {-my * Q, mx * Q, e0}};
        for (double theta : {0.3, 1.1, 1.5}) {
            SCOPED_TRACE(testing::Message() << "ddelta " << ddelta << " theta " << theta);
            const double c = std::cos(theta);
            const Cd a = (e0 - 1.0) + std::sin(theta) * std::sin(theta);
            const Cd r = Q * std::sqrt(Q * Q - 4.0 * e0 * c * c) / (2.0 * e0);
            const Cd plus = std::sqrt(a + Q * Q / (2.0 * e0) + r);
            const Cd minus = std::sqrt(a + Q * Q / (2.0 * e0) - r);
            const Cd exact[4] = {plus, minus, -plus, -minus};
            ComplexOf<T> coefficients[5];
            EigenmodeQuartic<T>(MakeTensor<T>(e), FromD<T>(theta), coefficients);
            ComplexOf<T> found[4];
            ASSERT_TRUE(SolveQuartic<T>(coefficients[0], coefficients[1], coefficients[2],
                                        coefficients[3], coefficients[4], found));
            for (int i = 0; i < 4; ++i) {
                double miss = std::numeric_limits<double>::infinity();
                for (const ComplexOf<T>& x : found)
                    miss = std::min(miss, std::abs(ToCd<T>(x) - exact[i]));
                // The closed form itself is good to double rounding.
                const double tol =
                    64.0 * AttainableError(exact, i, NumberTraits<T>::kEpsilon) + 1e-15;
                EXPECT_LE(miss, tol) << "mode " << i << ", split " << std::abs(plus - minus);
            }
        }
    }
}

} // namespace
