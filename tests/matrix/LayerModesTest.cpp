#include "engine/matrix/LayerModes.h"
#include "engine/matrix/Quartic.h"
#include "tests/matrix/MatrixTestSupport.h"
#include "tests/numbers/NumberTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace
{

template <class T> class LayerModesTyped : public ::testing::Test
{
};
TYPED_TEST_SUITE(LayerModesTyped, AllNumberTypes);

struct Modes {
    Cd kz[4];
    Cd F[4][4];
    Cd P[4][4];
};

template <class T>
Modes Collect(const ComplexMatrix4<T>& P, const ComplexMatrix4<T>& F, const ComplexOf<T>* kz)
{
    Modes m;
    for (int i = 0; i < 4; ++i) {
        m.kz[i] = ToCd<T>(kz[i]);
        for (int j = 0; j < 4; ++j) {
            m.F[i][j] = ToCd<T>(F[i][j]);
            m.P[i][j] = ToCd<T>(P[i][j]);
        }
    }
    return m;
}

template <class T> Modes Isotropic(double theta, double k, double d, Cd n)
{
    ComplexMatrix4<T> P, F;
    ComplexOf<T> kz[4];
    IsotropicLayerModes<T>(P, F, kz, FromD<T>(theta), FromD<T>(k), FromD<T>(d), ToT<T>(n));
    return Collect<T>(P, F, kz);
}

template <class T>
Modes General(double theta, double k, double d, const ComplexMatrix4<T>& e, double epsilon,
              TensorClass* cls = nullptr, bool halfspace = false)
{
    ComplexMatrix4<T> P, F;
    ComplexOf<T> kz[4];
    const TensorClass c = LayerModes<T>(P, F, kz, FromD<T>(theta), FromD<T>(k), FromD<T>(d),
                                        ToT<T>(Cd(0.5, 0.5)), e, FromD<T>(epsilon), halfspace);
    if (cls)
        *cls = c;
    return Collect<T>(P, F, kz);
}

double Tol(double typeTolerance)
{
    return std::max(typeTolerance, 1e-13);
}

TYPED_TEST(LayerModesTyped, VacuumModesAreTheFreeWaves)
{
    using T = TypeParam;
    const double theta = 0.2;
    const double s = std::sin(theta);
    const Modes m = Isotropic<T>(theta, 4.0, 25.0, 1.0);
    const double tol = Tol(Tolerance<T>());
    const Cd rows[4][4] = {{1, 0, 0, s}, {0, s, -1, 0}, {1, 0, 0, -s}, {0, -s, -1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(ComplexNear(m.kz[i], i < 2 ? s : -s, tol));
        for (int j = 0; j < 4; ++j)
            EXPECT_TRUE(ComplexNear(m.F[i][j], rows[i][j], tol)) << i << j;
    }
    // A lossless wave only turns its phase: exp(-i k d sin theta) on the unit circle.
    EXPECT_TRUE(ComplexNear(m.P[0][0], std::exp(Cd(0.0, -4.0 * 25.0 * s)), tol * 100));
    EXPECT_NEAR(std::abs(m.P[2][2]), 1.0, tol);
    EXPECT_EQ(m.P[0][1], Cd(0.0));
    // kz[1] equals kz[0] bit for bit, F[2][3] = -F[0][3].
    EXPECT_EQ(m.kz[1], m.kz[0]);
    EXPECT_EQ(m.F[2][3], -m.F[0][3]);
}

TYPED_TEST(LayerModesTyped, TotalReflectionAndAbsorptionGiveDecayingModes)
{
    using T = TypeParam;
    // Lossless, below the critical angle (cos theta > n): kappa = +i sqrt(c^2 - n^2).
    const Modes below = Isotropic<T>(0.001, 4.0, 10.0, Cd(0.99999, 0.0));
    const double expected = std::sqrt(1e-5 * (2.0 - 1e-5) - std::sin(0.001) * std::sin(0.001));
    EXPECT_NEAR(below.kz[0].real(), 0.0, 1e-12);
    EXPECT_NEAR(below.kz[0].imag(), expected, expected * std::max(Tolerance<T>() * 100, 1e-9));
    EXPECT_GT(std::abs(below.P[0][0]), 1.0);
    EXPECT_LT(std::abs(below.P[2][2]), 1.0);
    // Absorbing layer: Im kappa > 0, the incident pair grows towards the ambient side.
    const Modes absorbing = Isotropic<T>(0.05, 4.0, 10.0, Cd(1.0 - 1e-3, 1e-3));
    EXPECT_GT(absorbing.kz[0].imag(), 0.0);
    EXPECT_GT(std::abs(absorbing.P[0][0]), 1.0);
    EXPECT_LT(std::abs(absorbing.P[3][3]), 1.0);
    // d = 0: the identity.
    const Modes thin = Isotropic<T>(0.05, 4.0, 0.0, Cd(1.0 - 1e-3, 1e-3));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(thin.P[i][j], Cd(i == j ? 1.0 : 0.0));
}

TYPED_TEST(LayerModesTyped, AngleFloorKeepsTheVacuumMatrixRegular)
{
    using T = TypeParam;
    // theta = 0, a negative theta and the floor itself give the same modes, and the vacuum's F
    // stays invertible there in every type (float's cos 1e-4 is 1).
    const Modes floor = Isotropic<T>(1e-4, 4.0, 5.0, 1.0);
    for (double theta : {0.0, -0.3}) {
        const Modes m = Isotropic<T>(theta, 4.0, 5.0, 1.0);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(m.F[i][j], floor.F[i][j]);
    }
    EXPECT_TRUE(ComplexNear(floor.kz[0], std::sin(1e-4), 1e-4 * Tol(Tolerance<T>())));
    ComplexMatrix4<T> F;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            F[i][j] = ToT<T>(floor.F[i][j]);
    InvertMatrix4(F);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_TRUE(std::isfinite(std::abs(ToCd<T>(F[i][j]))));
}

TYPED_TEST(LayerModesTyped, UniaxialVacuumTensorAndDispersion)
{
    using T = TypeParam;
    const double theta = 0.3;
    const double s = std::sin(theta);
    const double tol = Tol(Tolerance<T>());
    ComplexMatrix4<T> P, F;
    ComplexOf<T> kz[4];
    const Cd vac[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    UniaxialLayerModes<T>(P, F, kz, FromD<T>(theta), FromD<T>(4.0), FromD<T>(0.0), ToT<T>(7.0),
                          MakeTensor<T>(vac));
    const Cd expected[4] = {s, -s, s, -s};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ComplexNear(ToCd<T>(kz[i]), expected[i], tol)) << i;
    const Cd row2[4] = {0, s * s, -s, 0};
    const Cd row3[4] = {0, s * s, s, 0};
    for (int j = 0; j < 4; ++j) {
        EXPECT_TRUE(ComplexNear(ToCd<T>(F[2][j]), row2[j], tol)) << j;
        EXPECT_TRUE(ComplexNear(ToCd<T>(F[3][j]), row3[j], tol)) << j;
    }
    // A birefringent tensor: sigma sees e00, pi obeys e22 kz^2 = e11 (e22 - c^2).
    const Cd e00(0.98, 0.01), e11(0.97, 0.02), e22(0.995, 0.005);
    const Cd uni[3][3] = {{e00, 0, 0}, {0, e11, 0}, {0, 0, e22}};
    UniaxialLayerModes<T>(P, F, kz, FromD<T>(theta), FromD<T>(4.0), FromD<T>(0.0), ToT<T>(7.0),
                          MakeTensor<T>(uni));
    const double c2 = std::cos(theta) * std::cos(theta);
    EXPECT_TRUE(ComplexNear(ToCd<T>(kz[0]) * ToCd<T>(kz[0]), e00 - c2, tol * 10));
    EXPECT_TRUE(ComplexNear(e22 * ToCd<T>(kz[2]) * ToCd<T>(kz[2]), e11 * (e22 - c2), tol * 10));
    // The pi field is transverse to D: c e11 Ey + kz e22 Ez = 0 with Ez from Hx = c Ez - kz Ey.
    const Cd kz2 = ToCd<T>(kz[2]);
    const Cd ey = ToCd<T>(F[2][1]);
    const Cd ez = (ToCd<T>(F[2][2]) + kz2 * ey) / std::cos(theta);
    EXPECT_LT(std::abs(std::cos(theta) * e11 * ey + kz2 * e22 * ez), tol * 10);
}

TYPED_TEST(LayerModesTyped, ClassificationBoundaries)
{
    using T = TypeParam;
    const double eps = 5e-5;
    struct Case {
        const char* name;
        Cd off;      // e01
        Cd diagonal; // e11 - e00
        double epsilon;
        TensorClass expected;
    };
    const Case cases[] = {
        {"all equal", 0.0, 0.0, eps, ISOTROPIC},
        {"off-diagonal exactly epsilon", eps, 0.0, eps, ANISOTROPIC},
        {"off-diagonal just below", eps * 0.999, 0.0, eps, ISOTROPIC},
        {"complex off-diagonal reaching epsilon", Cd(3e-5, 4e-5), 0.0, eps, ANISOTROPIC},
        {"diagonal difference exactly epsilon", 0.0, eps, eps, TETRAGONAL},
        {"diagonal difference just below", 0.0, eps * 0.999, eps, ISOTROPIC},
        {"off-diagonal wins over the diagonal", 1e-3, 1e-2, eps, ANISOTROPIC},
        {"epsilon 0: diagonal tensor is general", 0.0, 0.0, 0.0, ANISOTROPIC},
        {"epsilon below 0", 0.0, 1e-3, -1.0, ANISOTROPIC},
    };
    for (const Case& c : cases) {
        // Row 3 and column 3 are not part of the tensor.
        // Zero diagonal base: the differences are the case's values exactly.
        const Cd e[3][3] = {{0.0, c.off, 0}, {0, c.diagonal, 0}, {0, 0, 0.0}};
        ComplexMatrix4<T> t = MakeTensor<T>(e);
        t[3][0] = ToT<T>(1.0);
        t[0][3] = ToT<T>(1.0);
        t[3][3] = ToT<T>(9.0);
        EXPECT_EQ(ClassifyLayerTensor<T>(FromD<T>(c.epsilon), t), c.expected) << c.name;
    }
    // NaN elements never raise a maximum.
    const double nan = std::nan("");
    const Cd e[3][3] = {{1.0, Cd(nan, 0.0), 0}, {0, 1.0, 0}, {0, 0, Cd(nan, nan)}};
    EXPECT_EQ(ClassifyLayerTensor<T>(FromD<T>(eps), MakeTensor<T>(e)), ISOTROPIC);
}

TYPED_TEST(LayerModesTyped, IsotropicTensorTakesTheIsotropicModesOfItsRoot)
{
    using T = TypeParam;
    const Cd n(1.0 - 3e-3, 2e-3);
    const Cd e[3][3] = {{n * n, 0, 0}, {0, n * n, 0}, {0, 0, n * n}};
    TensorClass cls;
    const Modes viaTensor = General<T>(0.1, 4.0, 20.0, MakeTensor<T>(e), 5e-5, &cls);
    EXPECT_EQ(cls, ISOTROPIC);
    const Modes direct = Isotropic<T>(0.1, 4.0, 20.0, n);
    const double tol = Tol(Tolerance<T>());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_TRUE(ComplexNear(viaTensor.F[i][j], direct.F[i][j], tol));
            EXPECT_TRUE(ComplexNear(viaTensor.P[i][j], direct.P[i][j], tol * 100));
        }
    // An all-zero tensor is isotropic too: n' = 0 makes the modes non-finite.
    const Cd zero[3][3] = {};
    General<T>(0.1, 4.0, 20.0, MakeTensor<T>(zero), 5e-5, &cls);
    EXPECT_EQ(cls, ISOTROPIC);
}

// |M(q) E| against |M| |E| for the general path's rows of F: E comes back from (Ex, Ey, Hx) as
// Ez = (Hx + q Ey) / c.
template <class T> double NullResidual(const Cd (&e)[3][3], double theta, const Modes& m, int i)
{
    const double c = std::cos(theta);
    const Cd q = m.kz[i];
    const Cd E[3] = {m.F[i][0], m.F[i][1], (m.F[i][2] + q * m.F[i][1]) / c};
    const Cd M[3][3] = {{e[0][0] - c * c - q * q, e[0][1], e[0][2]},
                        {e[1][0], e[1][1] - q * q, e[1][2] + c * q},
                        {e[2][0], e[2][1] + c * q, e[2][2] - c * c}};
    double worst = 0.0, scale = 0.0;
    for (int r = 0; r < 3; ++r) {
        Cd sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            sum += M[r][k] * E[k];
            scale = std::max(scale, std::abs(M[r][k]));
        }
        worst = std::max(worst, std::abs(sum));
    }
    // Hy = q Ex and unit length in the real sense.
    EXPECT_LT(std::abs(m.F[i][3] - q * m.F[i][0]), 1e-6);
    EXPECT_NEAR(std::norm(E[0]) + std::norm(E[1]) + std::norm(E[2]), 1.0, 1e-5);
    return worst / scale;
}

TYPED_TEST(LayerModesTyped, GeneralPathFieldsAreNullVectorsOfTheWaveMatrix)
{
    using T = TypeParam;
    const double theta = 0.25;
    const double tol = std::max(Tolerance<T>() * 10, 1e-11);
    const Cd e0(0.985, 0.01);
    const Cd Q(4e-3, 2e-3);
    const double half = std::acos(-1.0) / 2.0;
    struct Tensor {
        const char* name;
        Cd e[3][3];
    };
    // The transverse magneto-optic tensor (only e12, e21) makes rows 0 and 2 parallel at the
    // sigma roots; a general tensor and the longitudinal one do not.
    const double mz = std::cos(half);
    const Tensor tensors[] = {
        {"transverse", {{e0, -mz * Q, 0}, {mz * Q, e0, -Q}, {0, Q, e0}}},
        {"longitudinal", {{e0, 0, Q}, {0, e0, 0}, {-Q, 0, e0}}},
        {"polar", {{e0, -Q, 0}, {Q, e0, 0}, {0, 0, e0}}},
        {"general",
         {{{1.02, 0.01}, {0.01, 0.0}, {0.02, 0.01}},
          {{-0.01, 0.005}, {0.97, 0.02}, {0.015, 0.0}},
          {{0.01, 0.0}, {-0.02, 0.01}, {0.99, 0.003}}}},
    };
    for (const Tensor& t : tensors) {
        TensorClass cls;
        const Modes m = General<T>(theta, 4.0, 12.0, MakeTensor<T>(t.e), 5e-5, &cls);
        ASSERT_EQ(cls, ANISOTROPIC) << t.name;
        ComplexOf<T> a[5];
        EigenmodeQuartic<T>(MakeTensor<T>(t.e), FromD<T>(theta), a);
        ComplexOf<T> roots[4];
        SolveQuartic<T>(a[0], a[1], a[2], a[3], a[4], roots);
        for (int i = 0; i < 4; ++i) {
            // The solver's roots in its order; only a pair it returns as one root (float's
            // transverse pair, split by Q^2) is split from the wave matrix instead.
            const int partner = i ^ 1;
            if (!(roots[i] == roots[partner])) {
                EXPECT_EQ(m.kz[i], ToCd<T>(roots[i])) << t.name << " " << i;
            }
            EXPECT_LT(NullResidual<T>(t.e, theta, m, i), tol) << t.name << " mode " << i;
            EXPECT_TRUE(ComplexNear(m.P[i][i], std::exp(Cd(0.0, -4.0 * 12.0) * m.kz[i]), 1e-4))
                << t.name;
        }
    }
}

// |det F| over the product of its row lengths: 1 for orthogonal rows, 0 for a singular F.
// Gaussian elimination with partial pivoting in double.
double HadamardRatio(const Cd (&F)[4][4])
{
    Cd a[4][4];
    double rows = 1.0;
    for (int i = 0; i < 4; ++i) {
        double n = 0.0;
        for (int j = 0; j < 4; ++j) {
            a[i][j] = F[i][j];
            n += std::norm(F[i][j]);
        }
        rows *= std::sqrt(n);
    }
    double det = 1.0;
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::abs(a[r][c]) > std::abs(a[p][c]))
                p = r;
        for (int j = 0; j < 4; ++j)
            std::swap(a[c][j], a[p][j]);
        det *= std::abs(a[c][c]);
        if (a[c][c] == Cd(0.0))
            return 0.0;
        for (int r = c + 1; r < 4; ++r) {
            const Cd f = a[r][c] / a[c][c];
            for (int j = c; j < 4; ++j)
                a[r][j] -= f * a[c][j];
        }
    }
    return det / rows;
}

// Pairs of modes the quartic does not tell apart: a diagonal tensor taken as general (an exact
// double root), a transverse magnetisation with a hard X-ray magneto-optic constant (sigma and
// pi split at second order in Q, below the solver's resolution) and a longitudinal one near
// normal incidence (split in proportion to cos theta). Each pair must take two independent
// fields, so that F is as well conditioned as the isotropic modes of the same medium.
TYPED_TEST(LayerModesTyped, NearlyDegeneratePairsKeepTheBoundaryMatrixInvertible)
{
    using T = TypeParam;
    const Cd n(1.0 - 2.2e-5, 3.2e-6);
    const Cd e0 = n * n;
    // Q = 2 e0 (dbeta + i ddelta) of an Fe film with ddelta 4e-7, dbeta -2.5e-7.
    const Cd Q = 2.0 * e0 * Cd(-2.5e-7, 4e-7);
    struct Case {
        const char* name;
        Cd e[3][3];
        double theta;
        double epsilon;
        bool exact; // an exact double root: the sigma-like field comes first in each pair
    };
    const Case cases[] = {
        {"diagonal tensor, epsilon 0", {{e0, 0, 0}, {0, e0, 0}, {0, 0, e0}}, 0.2, 0.0, true},
        {"transverse, grazing", {{e0, 0, 0}, {0, e0, -Q}, {0, Q, e0}}, 0.01, 1e-9, false},
        {"transverse, steep", {{e0, 0, 0}, {0, e0, -Q}, {0, Q, e0}}, 0.5, 1e-9, false},
        {"longitudinal, near normal incidence",
         {{e0, 0, Q}, {0, e0, 0}, {-Q, 0, e0}},
         1.5,
         1e-9,
         false},
    };
    const double tol = std::max(Tolerance<T>() * 10, 1e-11);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        TensorClass cls;
        const Modes m = General<T>(t.theta, 4.0, 25.0, MakeTensor<T>(t.e), t.epsilon, &cls);
        ASSERT_EQ(cls, ANISOTROPIC);
        // The solver's roots in its order where it tells them apart.
        ComplexOf<T> a[5];
        EigenmodeQuartic<T>(MakeTensor<T>(t.e), FromD<T>(t.theta), a);
        ComplexOf<T> roots[4];
        SolveQuartic<T>(a[0], a[1], a[2], a[3], a[4], roots);
        for (int i = 0; i < 4; ++i) {
            if (t.exact || !(roots[i] == roots[i ^ 1])) {
                EXPECT_EQ(m.kz[i], ToCd<T>(roots[i])) << i;
            }
        }
        // The split pairs against the closed forms: with a = e0 - cos^2, the transverse
        // tensor has kz^2 = a (sigma) and a + Q^2 / e0 (pi), the longitudinal one
        // kz^2 = a + Q^2 / (2 e0) +- Q sqrt(Q^2 - 4 e0 cos^2) / (2 e0). Float does not resolve
        // splittings of 1e-9 and keeps the degenerate limit.
        const double c = std::cos(t.theta);
        const Cd aa = (e0 - 1.0) + std::sin(t.theta) * std::sin(t.theta);
        Cd exact[2] = {std::sqrt(aa), std::sqrt(aa)};
        if (t.e[1][2] != Cd(0.0))
            exact[1] = std::sqrt(aa + Q * Q / e0);
        if (t.e[0][2] != Cd(0.0)) {
            const Cd r = Q * std::sqrt(Q * Q - 4.0 * e0 * c * c) / (2.0 * e0);
            exact[0] = std::sqrt(aa + Q * Q / (2.0 * e0) + r);
            exact[1] = std::sqrt(aa + Q * Q / (2.0 * e0) - r);
        }
        const double split = std::abs(exact[0] - exact[1]);
        const bool resolves = !std::is_same_v<T, float> && !t.exact;
        for (int i = 0; i < 4; ++i) {
            const double sign = i < 2 ? 1.0 : -1.0;
            const double miss =
                std::min(std::abs(m.kz[i] - sign * exact[0]), std::abs(m.kz[i] - sign * exact[1]));
            if (resolves)
                EXPECT_LT(miss, 0.01 * split + 1e-14) << "mode " << i;
            else
                EXPECT_LT(miss, 10.0 * Tolerance<T>() * std::abs(exact[0])) << "mode " << i;
        }
        if (resolves) {
            EXPECT_NEAR(std::abs(m.kz[0] - m.kz[1]), split, 0.01 * split);
            EXPECT_NEAR(std::abs(m.kz[2] - m.kz[3]), split, 0.01 * split);
        }
        // Null vectors of the wave matrix; where the pair is not split, up to its splitting.
        for (int i = 0; i < 4; ++i)
            EXPECT_LT(NullResidual<T>(t.e, t.theta, m, i),
                      resolves ? tol : std::max(tol, 10.0 * std::abs(Q)))
                << "mode " << i;
        const Modes iso = Isotropic<T>(t.theta, 4.0, 25.0, n);
        const double reference = HadamardRatio(iso.F);
        EXPECT_GT(HadamardRatio(m.F), 0.5 * reference) << "isotropic limit " << reference;
        // The inverse the stack takes is finite and inverts F.
        ComplexMatrix4<T> G;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                G[i][j] = ToT<T>(m.F[i][j]);
        InvertMatrix4(G);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                Cd sum = 0.0;
                for (int l = 0; l < 4; ++l)
                    sum += m.F[i][l] * ToCd<T>(G[l][j]);
                EXPECT_TRUE(ComplexNear(sum, i == j ? 1.0 : 0.0, 1e3 * tol)) << i << j;
            }
        if (t.exact) {
            // Sigma-like (E along x) before pi-like within each pair, as the isotropic modes.
            for (int i : {0, 2}) {
                EXPECT_GT(std::norm(m.F[i][0]), 0.99) << i;
                EXPECT_LT(std::norm(m.F[i + 1][0]), 0.01) << i + 1;
            }
        }
    }
}

TYPED_TEST(LayerModesTyped, GeneralPathWithoutQuarticIsNaN)
{
    using T = TypeParam;
    // e22 = 0 leaves no quartic: the modes are NaN, which the stack turns into a failed sample.
    const Cd e[3][3] = {{1.0, 1e-3, 0}, {-1e-3, 1.0, 0}, {0, 0, 0.0}};
    const Modes m = General<T>(0.2, 4.0, 10.0, MakeTensor<T>(e), 5e-5);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isnan(m.kz[i].real())) << i;
}

} // namespace
