#include "engine/calc/Drivers.h"
#include "tests/calc/DriverTestSupport.h"
#include "tests/calc/WideReference.h"
#include "tests/numbers/NumberTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The drivers in each number type against references evaluated in 200 bits (WideReference.h),
// each within the type's own tolerance: roughness, magnetism and energy-dependent constants,
// which the Fresnel and symmetry checks alone do not see.

namespace
{

template <class T> class PhysicsReference : public ::testing::Test
{
};
TYPED_TEST_SUITE(PhysicsReference, AllNumberTypes);

// sin(theta) = q / 2k of a point, from the same double k the drivers use.
MpReal SineOfPoint(double q, double k)
{
    return MpReal(q) / (2.0 * MpReal(k));
}

std::vector<ReferenceLayer> ReferenceStack(const CStateHandler& state)
{
    std::vector<ReferenceLayer> stack;
    for (const Schicht<double>& layer : state.layers)
        stack.push_back(PlainLayer(layer.d, layer.delta, layer.beta, layer.sigma));
    return stack;
}

// Five layers with roughness on every interface (the substrate's included), absorbing, in s and
// p light, from below the first critical edge to R ~ 1e-6.
TYPED_TEST(PhysicsReference, RoughMultilayerAgreesWithTransferMatrix)
{
    using T = TypeParam;
    CStateHandler state =
        StackState({TestLayer(0.0, 7.6e-6, 1.7e-7, 4.0), TestLayer(57.0, 2.2e-5, 3e-6, 3.0),
                    TestLayer(31.0, 1.2e-5, 1.5e-7, 6.5), TestLayer(110.0, 5e-6, 1e-8, 2.0),
                    TestLayer(23.0, 1.6e-5, 9e-7, 5.0)});
    const std::vector<ReferenceLayer> stack = ReferenceStack(state);
    const double k = WaveNumber(&state.lambda);
    const std::vector<double> points = {0.01, 0.03, 0.047, 0.08, 0.13, 0.21, 0.33};
    for (bool p : {false, true}) {
        SetRay1(state.polarization, p ? 0.0 : 1.0, p ? 1.0 : 0.0);
        CDataSet set;
        for (double q : points)
            set.qz.Add(q);
        ASSERT_EQ(ReflectivityDriver<T>(&set, &state), CalcSuccess);
        for (int i = 0; i < set.qz.Count(); ++i) {
            const double reference =
                TransferMatrixReflectivity(stack, MpReal(k), SineOfPoint(set.qz[i], k), p)
                    .ToDouble();
            EXPECT_TRUE(RelativelyNear(set.R0[i], reference, Tolerance<T>()))
                << (p ? "p" : "s") << " q " << set.qz[i];
        }
    }
    // The roughness matters at these points: the smooth stack differs by far more than the
    // tolerance (a kernel that dropped the factor could not pass).
    std::vector<ReferenceLayer> smooth = stack;
    for (ReferenceLayer& layer : smooth)
        layer.sigma = MpReal(0.0);
    const MpReal s = SineOfPoint(0.21, k);
    const double ratio = (TransferMatrixReflectivity(stack, MpReal(k), s, false) /
                          TransferMatrixReflectivity(smooth, MpReal(k), s, false))
                             .ToDouble();
    EXPECT_LT(ratio, 0.9);
}

// A magnetic film on a magnetic substrate: Rp (ray 1) sees n = 1 - delta + i beta
// + cos(theta)(ddelta - i dbeta), Rm (ray 2) the same with -cos(theta); A = (Rp - Rm)/(Rp + Rm).
TYPED_TEST(PhysicsReference, MagneticFilmRpAndRmAgreeWithClosedForm)
{
    using T = TypeParam;
    struct Film {
        double d, delta, beta, sigma, ddelta, dbeta;
    };
    const Film substrate{0.0, 1.1e-5, 4e-7, 3.0, -2e-6, 6e-7};
    const Film film{95.0, 2.4e-5, 3.1e-6, 4.5, 4e-6, -1.5e-6};
    CStateHandler state;
    for (const Film& f : {substrate, film}) {
        Schicht<double> layer = TestLayer(f.d, f.delta, f.beta, f.sigma);
        layer.ddelta = f.ddelta;
        layer.dbeta = f.dbeta;
        state.layers.Add(layer);
    }
    state.layers.Add(TestLayer(0.0, 0.0, 0.0));
    state.lambda = 17.7119; // 700 eV, near an absorption edge
    state.resolution = 0.0;
    state.magnetizationmode = 1;
    const double k = WaveNumber(&state.lambda);
    for (bool p : {false, true}) {
        SetRay1(state.polarization, p ? 0.0 : 1.0, p ? 1.0 : 0.0);
        SetRay2(state.polarization, p ? 0.0 : 1.0, p ? 1.0 : 0.0);
        CDataSet set = QzSet({0.02, 0.045, 0.07, 0.12});
        ASSERT_EQ(AsymmetryDriver<T>(&set, &state), CalcSuccess);
        for (int i = 0; i < set.qz.Count(); ++i) {
            const MpReal sine = SineOfPoint(set.qz[i], k);
            const MpReal cosine = sqrt(1.0 - sine * sine);
            double r[2];
            for (int ray = 0; ray < 2; ++ray) {
                const MpReal m(ray == 0 ? 1.0 : -1.0);
                std::vector<ReferenceLayer> stack;
                for (const Film& f : {substrate, film})
                    stack.push_back(
                        MagneticLayer(f.d, f.delta, f.beta, f.sigma, f.ddelta, f.dbeta, m, cosine));
                stack.push_back(PlainLayer(0.0, 0.0, 0.0));
                r[ray] = TransferMatrixReflectivity(stack, MpReal(k), sine, p).ToDouble();
            }
            EXPECT_TRUE(RelativelyNear(set.Rp[i], r[0], Tolerance<T>())) << "q " << set.qz[i];
            EXPECT_TRUE(RelativelyNear(set.Rm[i], r[1], Tolerance<T>())) << "q " << set.qz[i];
            const double asymmetry = (r[0] - r[1]) / (r[0] + r[1]);
            EXPECT_GT(std::fabs(asymmetry), 1e-3) << "q " << set.qz[i];
            EXPECT_NEAR(set.A[i], asymmetry, 10.0 * Tolerance<T>()) << "q " << set.qz[i];
        }
    }
}

// Piecewise-linear tables with a different slope on each segment, and their interpolation written
// out here: delta(E) = delta_j + (E - E_j) (delta_(j+1) - delta_j) / (E_(j+1) - E_j).
struct SlopedTable {
    std::vector<double> E, delta, beta;

    CMaterialConstants Record(const char* name) const
    {
        CMaterialConstants record(0);
        record.name = CString(name);
        for (std::size_t j = 0; j < E.size(); ++j)
            record.db.Add(CDeltaBetaEntry{E[j], delta[j], beta[j]});
        return record;
    }
    void At(double e, double& d, double& b) const
    {
        std::size_t j = 0;
        while (j + 2 < E.size() && e > E[j + 1])
            ++j;
        const double t = (e - E[j]) / (E[j + 1] - E[j]);
        d = delta[j] + t * (delta[j + 1] - delta[j]);
        b = beta[j] + t * (beta[j + 1] - beta[j]);
    }
};

// An energy scan across an edge-like table: every point at its own k(E) = 2 pi E / hc, with the
// constants interpolated at E, against the transfer-matrix reflectivity of the rough film.
TYPED_TEST(PhysicsReference, EnergyScanOverSlopedTableFollowsInterpolatedConstants)
{
    using T = TypeParam;
    const SlopedTable filmTable{{690.0, 700.0, 706.0, 720.0},
                                {1.0e-3, 2.2e-3, 1.4e-3, 1.6e-3},
                                {4.0e-4, 3.5e-3, 2.5e-3, 2.0e-3}};
    const SlopedTable substrateTable{{680.0, 730.0}, {9.0e-4, 8.0e-4}, {1.0e-4, 1.3e-4}};
    CStateHandler state;
    Schicht<double> substrate = TestLayer(0.0, 0.0, 0.0, 3.0);
    substrate.layer_db = CString("sub");
    Schicht<double> film = TestLayer(42.0, 0.0, 0.0, 5.0);
    film.layer_db = CString("film");
    state.layers.Add(substrate);
    state.layers.Add(film);
    state.layers.Add(TestLayer(0.0, 0.0, 0.0)); // "vacuum"
    state.materials.Add(substrateTable.Record("sub"));
    state.materials.Add(filmTable.Record("film"));
    state.materials.Add(FlatTable("vacuum", 0.0, 0.0));
    state.lambda = kTestLambda;
    state.resolution = 0.0;

    const std::vector<double> energies = {691.5, 699.0, 700.0, 703.25, 711.0, 719.9};
    CDataSet set;
    for (double e : energies) {
        set.qz.Add(0.08);
        set.eng.Add(e);
    }
    ASSERT_EQ(EScanDriver<T>(&set, &state), CalcSuccess);
    for (std::size_t i = 0; i < energies.size(); ++i) {
        const double e = energies[i];
        const double lambda = 12398.326 / e;
        const double k = kTwoPi / lambda;
        double fd, fb, sd, sb;
        filmTable.At(e, fd, fb);
        substrateTable.At(e, sd, sb);
        const std::vector<ReferenceLayer> stack = {
            PlainLayer(0.0, sd, sb, 3.0), PlainLayer(42.0, fd, fb, 5.0), PlainLayer(0.0, 0.0, 0.0)};
        const double reference =
            TransferMatrixReflectivity(stack, MpReal(k), SineOfPoint(0.08, k), false).ToDouble();
        EXPECT_TRUE(RelativelyNear(set.R0[int(i)], reference, Tolerance<T>())) << "E " << e;
    }
}

} // namespace
