// The field details against closed forms (Fresnel, normal incidence, Nevot-Croce, evanescent
// decay, flux conservation, continuity at the interfaces) and against the engine's reflectivity.

#include "gui/views/ReflDetails.h"
#include "engine/calc/CalcResult.h"
#include "engine/fit/api/OmbrixApi.h"
#include "tests/gui/views/ViewsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

using namespace viewstest;
using C = std::complex<double>;

namespace
{

constexpr double kLambda = 1.54;

double WaveNumber(double lambda = kLambda)
{
    return 2.0 * std::numbers::pi / lambda;
}

// kz of a medium n = 1 - delta + i beta under the vacuum's kz0: kz^2 = kz0^2 - k^2 (1 - n^2),
// with 1 - n^2 = -(2u + u^2) for n = 1 + u, written out so nothing near 1 is subtracted.
C KzOf(double kz0, double delta, double beta, double lambda = kLambda)
{
    const double k = WaveNumber(lambda);
    const C u(-delta, beta);
    C kz = std::sqrt(C(kz0 * kz0, 0.0) + k * k * (2.0 * u + u * u));
    if (kz.real() < 0.0)
        kz = -kz;
    return kz;
}

// |r|^2 of a substrate under vacuum with the Nevot-Croce factor exp(-2 kz0 kz1 sigma^2).
double RoughFresnel(double qz, double delta, double beta, double sigma)
{
    const double kz0 = qz / 2.0;
    const C kz1 = KzOf(kz0, delta, beta);
    const C r = (kz0 - kz1) / (kz0 + kz1);
    return std::norm(r) * std::exp(-4.0 * (kz0 * kz1).real() * sigma * sigma);
}

struct DetailsCase {
    const char* name;
    std::vector<LayerSpec> layers;
    double qz;
    std::vector<double> heights; // z_0 .. z_N
    double R;                    // NaN: not computed
    double thetaDegrees;         // NaN: not computed
    double tolerance = 1e-12;    // relative, of R
};

bool SameOrBothNaN(double a, double b, double relative)
{
    if (std::isnan(b))
        return std::isnan(a);
    return std::fabs(a - b) <= relative * std::fabs(b) + 1e-300;
}

TEST(ReflDetails, CasesAgainstClosedForms)
{
    const double k = WaveNumber();
    const double nan = std::nan("");
    const double thetaAt01 = std::asin(0.1 / (2.0 * k)) * 180.0 / std::numbers::pi;
    // Normal incidence (qz = 2k): R = |(1 - n) / (1 + n)|^2.
    const C nSi(1.0 - Si().delta, Si().beta);
    const double normal = std::norm((1.0 - nSi) / (1.0 + nSi));
    const DetailsCase cases[] = {
        {"one layer", {Vacuum()}, 0.1, {-40.0, 0.0}, 0.0, thetaAt01},
        {"smooth substrate",
         {Si(), Vacuum()},
         0.1,
         {-40.0, 0.0, 40.0},
         RoughFresnel(0.1, Si().delta, Si().beta, 0.0),
         thetaAt01},
        {"rough substrate",
         {Si(7.0), Vacuum()},
         0.1,
         {-40.0, 0.0, 40.0},
         RoughFresnel(0.1, Si().delta, Si().beta, 7.0),
         thetaAt01},
        // kz of the substrate and of the vacuum agree to 5 digits: their difference keeps 11.
        {"qz at the limit", {Si(), Vacuum()}, 2.0 * k, {-40.0, 0.0, 40.0}, normal, 90.0, 1e-9},
        {"qz 0 over vacuum", {Si(), Vacuum()}, 0.0, {-40.0, 0.0, 40.0}, 1.0, 0.0},
        {"film heights",
         {Si(), Fe(123.5), Al2O3(50.25), Vacuum()},
         1.5 * 2.0 * k,
         {-40.0, 0.0, 123.5, 173.75, 213.75},
         nan,
         nan},
    };
    for (const DetailsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CReflDetails d(Stack(c.layers), c.qz);
        const std::size_t n = c.layers.size();
        ASSERT_EQ(d.z.size(), n + 2);
        ASSERT_EQ(d.kz.size(), n);
        for (std::size_t i = 0; i < c.heights.size(); ++i)
            EXPECT_DOUBLE_EQ(d.z[i], c.heights[i]) << "z_" << i;
        EXPECT_EQ(d.z[n + 1], 0.0);
        EXPECT_EQ(d.qz, c.qz);
        EXPECT_TRUE(SameOrBothNaN(d.R, c.R, c.tolerance)) << d.R << " expected " << c.R;
        EXPECT_TRUE(SameOrBothNaN(d.theta * 180.0 / std::numbers::pi, c.thetaDegrees, 1e-12))
            << d.theta * 180.0 / std::numbers::pi << " expected " << c.thetaDegrees;
        // Above the ambient's interface: incoming 1, reflected = the top ratio; no wave comes up
        // out of the substrate.
        if (!std::isnan(c.R)) {
            EXPECT_EQ(d.incoming[n - 1], C(1.0, 0.0));
            EXPECT_EQ(d.reflected[n - 1], d.ratio[n >= 2 ? n - 2 : 0]);
            EXPECT_NEAR(std::abs(d.reflected[0]), 0.0, 1e-12);
            EXPECT_EQ(d.fresnel[n - 1], C(0.0, 0.0));
        } else {
            for (const auto* v : {&d.kz, &d.fresnel, &d.incoming, &d.reflected, &d.ratio})
                for (const C& x : *v)
                    EXPECT_EQ(x, C(0.0, 0.0));
        }
    }
}

TEST(ReflDetails, TwoLayersGiveTheFresnelAmplitudes)
{
    // The interface lies at height 0: the substrate's wave is the transmitted 1 + r.
    const CReflDetails d(Stack({Si(4.0), Vacuum()}), 0.07);
    const double kz0 = 0.07 / 2.0;
    const C kz1 = KzOf(kz0, Si().delta, Si().beta);
    const C r = (kz0 - kz1) / (kz0 + kz1) * std::exp(-2.0 * kz0 * kz1 * 16.0);
    EXPECT_NEAR(std::abs(d.fresnel[0] - r), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(d.kz[1] - kz0), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(d.kz[0] - kz1), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(d.reflected[1] - r), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(d.incoming[0] - (1.0 + r)), 0.0, 1e-12);
    EXPECT_EQ(d.reflected[0], C(0.0, 0.0));
    EXPECT_NEAR(d.R, std::norm(r), 1e-12 * std::norm(r));
}

TEST(ReflDetails, AZeroRoughnessGivesAFactorOfExactlyOne)
{
    const CReflDetails smooth(Stack({Si(0.0), Fe(80.0, 0.0), Vacuum()}), 0.12);
    const CReflDetails rough(Stack({Si(3.0), Fe(80.0, 0.0), Vacuum()}), 0.12);
    for (std::size_t j = 0; j < 2; ++j) {
        const C plain = (smooth.kz[j + 1] - smooth.kz[j]) / (smooth.kz[j + 1] + smooth.kz[j]);
        EXPECT_EQ(smooth.fresnel[j], plain) << j;
    }
    EXPECT_EQ(rough.fresnel[1], smooth.fresnel[1]); // the Fe layer itself is smooth
    EXPECT_NE(rough.fresnel[0], smooth.fresnel[0]);
}

// The engine's reflectivity driver on the same stack: exact kernel, no resolution, sigma light,
// no slicing, no magnetisation, no script, constants as given, double precision.
double EngineReflectivity(CStateHandler state, double qz)
{
    state.resolution = 0.0;
    state.fastresolution = false;
    state.layersegmentationmode = 0;
    state.ocautomatic = 0;
    state.magnetizationmode = 0;
    state.precision = 1;
    state.algorithm = 0;
    CDataSet data;
    data.resolution = 0.0;
    data.qz.Add(qz);
    EXPECT_EQ(CalcReflectivityDLL(&data, &state), CalcSuccess);
    return data.R0.Count() == 1 ? data.R0[0] : std::nan("");
}

TEST(ReflDetails, ReflectivityEqualsTheEngineDriver)
{
    const std::vector<LayerSpec> stacks[] = {
        {Si(5.0), Vacuum()},
        {Si(3.0), Fe(200.0, 4.0), Al2O3(30.0, 2.5), Vacuum()},
        {Si(), Fe(17.0), Al2O3(9.5, 1.0), Fe(17.0, 2.0), Al2O3(9.5), Vacuum()},
    };
    for (const auto& layers : stacks) {
        const CStateHandler state = Stack(layers);
        for (double qz : {0.01, 0.035, 0.08, 0.2, 0.45}) {
            const CReflDetails d(state, qz);
            const double engine = EngineReflectivity(state, qz);
            EXPECT_NEAR(d.R, engine, 1e-12 * engine) << layers.size() << " layers, qz " << qz;
        }
    }
}

// The field and its height derivative just below and just above height z.
struct FieldAt {
    C value;
    C slope;
};
FieldAt Field(const CReflDetails& d, std::size_t layer, double z)
{
    const C I(0.0, 1.0);
    const C down = d.incoming[layer] * std::exp(-I * d.kz[layer] * z);
    const C up = d.reflected[layer] * std::exp(I * d.kz[layer] * z);
    return {down + up, -I * d.kz[layer] * down + I * d.kz[layer] * up};
}

TEST(ReflDetails, TheFieldIsContinuousAtEveryInterfaceAndSoIsItsSlopeWhenSmooth)
{
    // sigma-polarised light: E and dE/dz are continuous at a sharp interface; a rough
    // interface's coefficients keep E continuous only.
    for (double sigma : {0.0, 3.0}) {
        const CStateHandler state =
            Stack({Si(sigma), Fe(60.0, sigma), Al2O3(25.0, sigma), Fe(40.0, sigma), Vacuum()});
        for (double qz : {0.02, 0.05, 0.15}) {
            const CReflDetails d(state, qz);
            for (std::size_t j = 0; j + 1 < std::size_t(state.layers.Count()); ++j) {
                const double z = d.z[j + 1];
                const FieldAt below = Field(d, j, z);
                const FieldAt above = Field(d, j + 1, z);
                const double scale = std::abs(above.value) + 1e-3;
                EXPECT_NEAR(std::abs(below.value - above.value), 0.0, 1e-11 * scale)
                    << "sigma " << sigma << " qz " << qz << " interface " << j;
                if (sigma == 0.0) {
                    const double slopeScale = std::abs(above.slope) + 1e-3 * qz;
                    EXPECT_NEAR(std::abs(below.slope - above.slope), 0.0, 1e-10 * slopeScale)
                        << "qz " << qz << " interface " << j;
                }
            }
        }
    }
}

TEST(ReflDetails, ALosslessSmoothStackConservesTheFlux)
{
    // sigma light: the flux through a plane is Re(kz) |amplitude|^2, so
    // 1 = R + Re(kz_substrate) / kz_ambient |incoming_substrate|^2 above every critical angle.
    const CStateHandler state =
        Stack({{0.0, 7.6e-6, 0.0, 0.0, "Si"}, {90.0, 2.2e-5, 0.0, 0.0, "Fe"}, Vacuum()});
    for (double qz : {0.06, 0.1, 0.3}) {
        const CReflDetails d(state, qz);
        const double transmitted = d.kz[0].real() / d.kz[2].real() * std::norm(d.incoming[0]);
        EXPECT_NEAR(d.R + transmitted, 1.0, 1e-12) << qz;
        EXPECT_GT(transmitted, 0.01);
    }
}

TEST(ReflDetails, BelowTheCriticalAngleTheSubstrateFieldDecays)
{
    // A lossless substrate below its critical angle: total reflection, and the wave inside decays
    // as exp(kappa z) with kappa = k sqrt(2 delta - delta^2 - sin^2 theta).
    const double delta = 7.6e-6;
    const CStateHandler state = Stack({{0.0, delta, 0.0, 0.0, "Si"}, Vacuum()});
    const double k = WaveNumber();
    const double qc = 2.0 * k * std::sqrt(2.0 * delta - delta * delta);
    const double qz = 0.5 * qc;
    const CReflDetails d(state, qz);
    EXPECT_NEAR(d.R, 1.0, 1e-13);
    const double s = qz / (2.0 * k);
    const double kappa = k * std::sqrt(2.0 * delta - delta * delta - s * s);
    EXPECT_EQ(d.kz[0].real(), 0.0);
    EXPECT_NEAR(d.kz[0].imag(), kappa, 1e-13 * kappa);
    const double ratio = std::abs(Field(d, 0, -40.0).value) / std::abs(Field(d, 0, 0.0).value);
    EXPECT_NEAR(ratio, std::exp(-40.0 * kappa), 1e-12);
    // The transmitted amplitude at the surface, 2 kz0 / (kz0 + kz1).
    const C t = 2.0 * (qz / 2.0) / (qz / 2.0 + C(0.0, kappa));
    EXPECT_NEAR(std::abs(d.incoming[0] - t), 0.0, 1e-12);
}

TEST(ReflDetails, AStateWithoutLayersComputesNothing)
{
    const CReflDetails d(Stack({}), 0.1);
    EXPECT_TRUE(d.z.empty());
    EXPECT_TRUE(d.kz.empty());
    EXPECT_TRUE(d.incoming.empty());
    EXPECT_TRUE(d.reflected.empty());
    EXPECT_TRUE(d.ratio.empty());
    EXPECT_TRUE(d.fresnel.empty());
    EXPECT_TRUE(std::isnan(d.R));
    EXPECT_TRUE(std::isnan(d.theta));
    EXPECT_EQ(d.qz, 0.1);
}

} // namespace
