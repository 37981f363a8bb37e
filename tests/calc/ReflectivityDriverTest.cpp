#include "engine/calc/Drivers.h"
#include "engine/numbers/Units.h"
#include "tests/calc/DriverTestSupport.h"
#include "tests/numbers/NumberTypes.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

constexpr double kDelta = 1e-5;

CStateHandler SubstrateState()
{
    return StackState({TestLayer(0.0, kDelta, 0.0)});
}

// The nine samples of the resolution kernel, written out here rather than taken from the engine's
// table, so that a changed offset or weight there shows as a changed curve: the offset in units of
// `resolution` and the weight, which sample a Gaussian of standard deviation resolution / 2 and
// sum to 0.999999.
struct KernelSample {
    double offset;
    double weight;
};
constexpr KernelSample kKernel[] = {{1.0, 0.027607},   {-1.0, 0.027607},  {0.75, 0.066462},
                                    {-0.75, 0.066462}, {0.5, 0.123722},   {-0.5, 0.123722},
                                    {0.25, 0.179959},  {-0.25, 0.179959}, {0.0, 0.204499}};

// The exact kernel by hand: the weighted sum of closed-form Fresnel values over the samples at
// q >= 0.
double KernelByHand(double qz, double resolution)
{
    double sum = 0.0;
    for (const KernelSample& sample : kKernel) {
        const double q = qz + sample.offset * resolution;
        if (q >= 0.0)
            sum += sample.weight * FresnelClosedForm(q, kDelta);
    }
    return sum;
}

template <class T> class ReflectivityKernel : public ::testing::Test
{
};
TYPED_TEST_SUITE(ReflectivityKernel, AllNumberTypes);

TYPED_TEST(ReflectivityKernel, SamplesBelowZeroDropOutWithoutRenormalisation)
{
    using T = TypeParam;
    CStateHandler state = SubstrateState();
    state.resolution = 0.01; // every sample at q >= 0 lies below qc = 0.0365: R = 1
    CDataSet set = QzSet({0.0});
    ASSERT_EQ(ReflectivityDriver<T>(&set, &state), CalcSuccess);
    ASSERT_EQ(set.R0.Count(), 1);
    EXPECT_TRUE(RelativelyNear(set.R0[0], 0.602249, std::max(Tolerance<T>(), 1e-9)));
}

TYPED_TEST(ReflectivityKernel, NineSamplesAgreeWithFresnelByHand)
{
    using T = TypeParam;
    CStateHandler state = SubstrateState();
    state.resolution = 0.004;
    CDataSet set = QzSet({0.06, 0.08, 0.1});
    ASSERT_EQ(ReflectivityDriver<T>(&set, &state), CalcSuccess);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(RelativelyNear(set.R0[i], KernelByHand(set.qz[i], 0.004),
                                   std::max(Tolerance<T>(), 1e-9)))
            << i;
}

TYPED_TEST(ReflectivityKernel, ZeroResolutionGivesPlainFresnel)
{
    using T = TypeParam;
    CStateHandler state = SubstrateState();
    CDataSet set = QzSet({0.02, 0.05, 0.073, 0.2});
    set.R0.SetSize(4, 7.0); // right count: no trace of the old values may stay
    ASSERT_EQ(ReflectivityDriver<T>(&set, &state), CalcSuccess);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(RelativelyNear(set.R0[i], FresnelClosedForm(set.qz[i], kDelta),
                                   std::max(Tolerance<T>(), 1e-9)))
            << i;
    // The exact mode leaves Rp as sized.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(set.Rp[i], 1.0);
}

TYPED_TEST(ReflectivityKernel, FastModeWithZeroResolutionScalesUnconvolvedCurve)
{
    using T = TypeParam;
    CStateHandler state = SubstrateState();
    state.fastresolution = true;
    CDataSet set = QzSet({0.05, 0.06, 0.07, 0.08});
    ASSERT_EQ(ReflectivityDriver<T>(&set, &state), CalcSuccess);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(RelativelyNear(set.Rp[i], FresnelClosedForm(set.qz[i], kDelta),
                                   std::max(Tolerance<T>(), 1e-9)));
        EXPECT_TRUE(
            RelativelyNear(set.R0[i], 0.999999 * set.Rp[i], std::max(Tolerance<T>(), 1e-12)))
            << i;
    }
}

TYPED_TEST(ReflectivityKernel, PointBeyondTwiceTheWaveNumberStopsTheCalculation)
{
    using T = TypeParam;
    CStateHandler state = SubstrateState();
    state.multiplyqz4 = 1; // must not run after a failure
    const double k = kTwoPi / kTestLambda;
    CDataSet set = QzSet({0.05, 0.06, 2.0 * k * 1.001, 0.07});
    EXPECT_EQ(ReflectivityDriver<T>(&set, &state), CalcAngleCriterion);
    EXPECT_TRUE(
        RelativelyNear(set.R0[0], FresnelClosedForm(0.05, kDelta), std::max(Tolerance<T>(), 1e-9)));
    EXPECT_TRUE(
        RelativelyNear(set.R0[1], FresnelClosedForm(0.06, kDelta), std::max(Tolerance<T>(), 1e-9)));
    EXPECT_EQ(set.R0[2], 0.0); // reset before its first sample failed
    EXPECT_EQ(set.R0[3], 1.0); // as sized

    CDataSet fast = QzSet({0.05, 2.0 * k * 1.001, 0.07});
    state.fastresolution = true;
    EXPECT_EQ(ReflectivityDriver<T>(&fast, &state), CalcAngleCriterion);
    EXPECT_TRUE(RelativelyNear(fast.Rp[0], FresnelClosedForm(0.05, kDelta),
                               std::max(Tolerance<T>(), 1e-9)));
    EXPECT_EQ(fast.Rp[2], 1.0);
}

// The fast mode's second pass by hand: on a grid of spacing resolution / 4 every sample falls on a
// grid point, so R0[i] is the weighted sum of the first-pass values there, samples below qz = 0
// dropping out without renormalisation. Points whose samples reach the first or the last grid
// point are not checked: there the interpolation gives the value at the sampled point itself.
TYPED_TEST(ReflectivityKernel, FastModeConvolvesTheFirstPassCurve)
{
    using T = TypeParam;
    CStateHandler state = StackState({TestLayer(0.0, 2e-5, 1e-7), TestLayer(150.0, 1e-5, 0.0)});
    state.fastresolution = true;
    state.resolution = 0.004;
    const double h = state.resolution / 4.0;
    CDataSet set;
    for (int i = 0; i <= 62; ++i)
        set.qz.Add((i - 22) * h); // qz = 0 at point 22; the negative points keep Rp = 1
    ASSERT_EQ(ReflectivityDriver<T>(&set, &state), CalcSuccess);
    EXPECT_EQ(set.Rp[21], 1.0);
    for (int i = 5; i + 4 < 62; ++i) {
        double expected = 0.0;
        for (const KernelSample& sample : kKernel) {
            const int at = i + int(std::lround(sample.offset * 4.0));
            if (set.qz[i] + sample.offset * state.resolution >= 0.0)
                expected += sample.weight * set.Rp[at];
        }
        EXPECT_TRUE(RelativelyNear(set.R0[i], expected, std::max(Tolerance<T>(), 1e-7))) << i;
    }
    // Rp itself is the unconvolved reflectivity.
    EXPECT_TRUE(RelativelyNear(set.Rp[50], ParrattAtQz<double>(state, set.qz[50]),
                               std::max(Tolerance<T>(), 1e-9)));
}

TEST(ReflectivityDriver, FastModeConvolvesBothDichroicBeams)
{
    Schicht<double> magnetic = TestLayer(80.0, 1e-5, 1e-6);
    magnetic.ddelta = 3e-6;
    magnetic.dbeta = 1e-6;
    CStateHandler state = StackState({TestLayer(0.0, 2e-5, 1e-7), magnetic});
    state.magnetizationmode = 1;
    state.fastresolution = true;
    state.resolution = 0.004;
    CDataSet set;
    for (int i = 0; i <= 40; ++i)
        set.qz.Add(0.03 + i * 0.001);
    CDataSet first = set; // the first pass alone: zero resolution scales it by 0.999999
    CStateHandler sharp = state;
    sharp.resolution = 0.0;
    ASSERT_EQ(AsymmetryDriver<double>(&set, &state), CalcSuccess);
    ASSERT_EQ(AsymmetryDriver<double>(&first, &sharp), CalcSuccess);
    for (int i = 5; i + 4 < 40; ++i) {
        double rp = 0.0;
        double rm = 0.0;
        for (const KernelSample& sample : kKernel) {
            const int at = i + int(std::lround(sample.offset * 4.0));
            rp += sample.weight * first.Rp[at] / 0.999999;
            rm += sample.weight * first.Rm[at] / 0.999999;
        }
        EXPECT_TRUE(RelativelyNear(set.Rp[i], rp, 1e-9)) << i;
        EXPECT_TRUE(RelativelyNear(set.Rm[i], rm, 1e-9)) << i;
        EXPECT_NE(set.Rp[i], set.Rm[i]);
    }
}

// The wave number is taken after the script: an energy the script sets decides every angle.
TEST(ReflectivityDriver, ScriptEnergySetsTheWaveNumber)
{
    const double energy = 6000.0;
    const double lambda = EnergyToWavelength(energy);
    for (bool dichroic : {false, true}) {
        CStateHandler state = SubstrateState();
        state.scriptline.Add(CString("energy = 6000"));
        CDataSet set = QzSet({0.02, 0.04, 0.05});
        ASSERT_EQ(dichroic ? AsymmetryDriver<double>(&set, &state)
                           : ReflectivityDriver<double>(&set, &state),
                  CalcSuccess);
        EXPECT_NEAR(state.lambda, lambda, 1e-12);
        for (int i = 0; i < 3; ++i) {
            const double r = dichroic ? set.Rp[i] : set.R0[i];
            EXPECT_TRUE(RelativelyNear(r, FresnelClosedForm(set.qz[i], kDelta, lambda), 1e-9))
                << dichroic << " " << i;
        }
    }
}

TEST(ReflectivityDriver, OuterSampleAtTheAngleLimitFails)
{
    CStateHandler state = SubstrateState();
    const double k = kTwoPi / kTestLambda;
    state.resolution = 0.01;
    CDataSet set = QzSet({0.05, 2.0 * k - 0.005});
    EXPECT_EQ(ReflectivityDriver<double>(&set, &state), CalcAngleCriterion);
    EXPECT_TRUE(RelativelyNear(set.R0[0], KernelByHand(0.05, 0.01), 1e-9));
}

TEST(ReflectivityDriver, SingleSampleLiesAtQzPlusResolution)
{
    CStateHandler state = SubstrateState();
    state.resolution = -0.002; // below the threshold: one sample, at qz + resolution, weight 1
    CDataSet set = QzSet({0.06});
    ASSERT_EQ(ReflectivityDriver<double>(&set, &state), CalcSuccess);
    EXPECT_TRUE(RelativelyNear(set.R0[0], FresnelClosedForm(0.058, kDelta), 1e-9));
}

TEST(ReflectivityDriver, NegativeQzAddsNothing)
{
    CStateHandler state = SubstrateState();
    CDataSet set = QzSet({-0.05, 0.05});
    ASSERT_EQ(ReflectivityDriver<double>(&set, &state), CalcSuccess);
    EXPECT_EQ(set.R0[0], 0.0);
    EXPECT_GT(set.R0[1], 0.0);
}

// A point whose qz is NaN (a value a state file could not give keeps its place so) gets no
// reflectivity: NaN in the curves the driver writes, never a value that looks computed. The
// others are convolved as without it (in the fast mode the interpolation passes over it rather
// than towards it) and averaged as without it (the moving average passes over it too).
TEST(ReflectivityDriver, APointWithANanQzLeavesTheOthersAsWithoutIt)
{
    Schicht<double> magnetic = TestLayer(80.0, 1e-5, 1e-6);
    magnetic.ddelta = 3e-6;
    CStateHandler state = StackState({TestLayer(0.0, 2e-5, 1e-7), magnetic});
    state.magnetizationmode = 1;
    state.resolution = 0.004;
    constexpr int k = 12;
    for (int averaging : {0, 2}) {
        for (bool fast : {true, false}) {
            for (bool dichroic : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "averaging " << averaging << " fast " << fast
                                                  << " dichroic " << dichroic);
                CDataSet without;
                CDataSet withNan;
                for (int i = 0; i <= 24; ++i) {
                    const double qz = 0.03 + i * 0.001;
                    withNan.qz.Add(i == k ? std::numeric_limits<double>::quiet_NaN() : qz);
                    if (i != k)
                        without.qz.Add(qz);
                }
                // Values a curve held before: the point keeps none of them.
                withNan.Rp.SetSize(withNan.qz.Count(), 0.25);
                withNan.Rm.SetSize(withNan.qz.Count(), 0.5);
                state.fastresolution = fast;
                state.averaging = averaging;
                auto run = [&](CDataSet& set) {
                    CStateHandler copy = state;
                    return dichroic ? AsymmetryDriver<double>(&set, &copy)
                                    : ReflectivityDriver<double>(&set, &copy);
                };
                ASSERT_EQ(run(without), CalcSuccess);
                ASSERT_EQ(run(withNan), CalcSuccess);
                if (dichroic) {
                    EXPECT_TRUE(std::isnan(withNan.Rp[k])) << withNan.Rp[k];
                    EXPECT_TRUE(std::isnan(withNan.Rm[k])) << withNan.Rm[k];
                    EXPECT_TRUE(std::isnan(withNan.A[k])) << withNan.A[k];
                } else {
                    EXPECT_TRUE(std::isnan(withNan.R0[k])) << withNan.R0[k];
                }
                for (int i = 0; i < without.qz.Count(); ++i) {
                    const int j = i < k ? i : i + 1;
                    if (dichroic) {
                        EXPECT_EQ(withNan.Rp[j], without.Rp[i]) << i;
                        EXPECT_EQ(withNan.Rm[j], without.Rm[i]) << i;
                        EXPECT_EQ(withNan.A[j], without.A[i]) << i;
                    } else {
                        EXPECT_EQ(withNan.R0[j], without.R0[i]) << i;
                    }
                }
            }
        }
    }
}

TEST(ReflectivityDriver, EmptyDataSetSucceeds)
{
    CStateHandler state = SubstrateState();
    CDataSet set;
    set.R0.SetSize(3, 1.0);
    set.Rp.SetSize(2, 1.0);
    EXPECT_EQ(ReflectivityDriver<double>(&set, &state), CalcSuccess);
    EXPECT_EQ(set.R0.Count(), 0);
    EXPECT_EQ(set.Rp.Count(), 0);
}

TEST(ReflectivityDriver, PostProcessingRunsOnSuccess)
{
    CStateHandler state = SubstrateState();
    state.multiplyqz4 = 1;
    CDataSet set = QzSet({0.1});
    ASSERT_EQ(ReflectivityDriver<double>(&set, &state), CalcSuccess);
    EXPECT_TRUE(RelativelyNear(set.R0[0], FresnelClosedForm(0.1, kDelta) * 1e-4, 1e-9));
}

TEST(ReflectivityDriver, UnknownAlgorithmComputesNothing)
{
    CStateHandler state = SubstrateState();
    state.algorithm = 3;
    CDataSet set = QzSet({0.05, 0.1});
    EXPECT_EQ(ReflectivityDriver<double>(&set, &state), CalcSuccess);
    EXPECT_EQ(set.R0[0], 0.0);
    EXPECT_EQ(set.R0[1], 0.0);
}

// Requests the driver must refuse with a code other than success, without reading outside a
// container.
struct RefusalCase {
    const char* name;
    void (*change)(CStateHandler&, CDataSet&);
    int expected;
};

const RefusalCase kRefusals[] = {
    {"one layer", [](CStateHandler& s, CDataSet&) { s.layers.Delete(1); }, CalcException},
    {"no layer", [](CStateHandler& s, CDataSet&) { s.layers.Clear(); }, CalcException},
    {"zero lambda", [](CStateHandler& s, CDataSet&) { s.lambda = 0.0; }, CalcException},
    {"negative lambda", [](CStateHandler& s, CDataSet&) { s.lambda = -1.54; }, CalcException},
    {"NaN lambda",
     [](CStateHandler& s, CDataSet&) { s.lambda = std::numeric_limits<double>::quiet_NaN(); },
     CalcException},
    {"infinite lambda",
     [](CStateHandler& s, CDataSet&) { s.lambda = std::numeric_limits<double>::infinity(); },
     CalcException},
    {"full matrix, general tensor without quartic (e22 = 0)",
     [](CStateHandler& s, CDataSet&) {
         s.algorithm = 1;
         s.layers[0].usetensor = 1;
         s.layers[0].tensor[0][0] = 1.0;
         s.layers[0].tensor[1][1] = 1.0;
         s.layers[0].tensor[0][1] = 1e-3;
     },
     CalcException},
    // The walk would start at -3e20 Angstrom, where a 0.1 Angstrom step no longer moves it.
    {"slicing that cannot advance",
     [](CStateHandler& s, CDataSet&) {
         s.layersegmentationmode = 1;
         s.layers[0].sigma = 1e20;
     },
     CalcException},
    // The substrate's interface lies below -60 Angstrom: the walk's range is empty.
    {"slicing of an empty range",
     [](CStateHandler& s, CDataSet&) {
         s.layersegmentationmode = 1;
         s.layers[0].z = -100.0;
     },
     CalcException},
    {"element profile beyond the slice cap",
     [](CStateHandler& s, CDataSet&) {
         s.mode = 1;
         ElementLayerSystem system;
         system.layers.SetSize(3, ElementLayer<double>());
         system.layers[1].el_d = 1e12;
         s.elementsystems.Add(system);
     },
     CalcException},
    {"short Rm", [](CStateHandler&, CDataSet& d) { d.Rm.SetSize(1, 0.5); }, CalcException},
    {"non-finite intensity",
     [](CStateHandler& s, CDataSet&) {
         s.layers[0].delta = std::numeric_limits<double>::quiet_NaN();
     },
     CalcException},
    {"missing tables", [](CStateHandler& s, CDataSet&) { s.ocautomatic = 1; }, CalcMissingTables},
};

class ReflectivityRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(ReflectivityRefusal, EndsWithCode)
{
    for (bool fast : {false, true}) {
        CStateHandler state = SubstrateState();
        state.fastresolution = fast;
        CDataSet set = QzSet({0.03, 0.05, 0.07});
        GetParam().change(state, set);
        EXPECT_EQ(ReflectivityDriver<double>(&set, &state), GetParam().expected) << fast;
        EXPECT_EQ(ReflectivityDriver<float>(&set, &state), GetParam().expected) << fast;
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, ReflectivityRefusal, ::testing::ValuesIn(kRefusals),
                         NameFieldCaseName());

TEST(ReflectivityDriver, AutomaticConstantsComeFromTheTables)
{
    CStateHandler state = StackState({TestLayer(0.0, 3e-5, 0.0)});
    state.layers[0].layer_db = CString("sub");
    state.materials.Add(FlatTable("sub", kDelta, 0.0));
    state.materials.Add(FlatTable("vacuum", 0.0, 0.0));
    state.ocautomatic = 1;
    CDataSet set = QzSet({0.073});
    ASSERT_EQ(ReflectivityDriver<double>(&set, &state), CalcSuccess);
    EXPECT_EQ(state.layers[0].delta, kDelta); // left in the caller's state
    EXPECT_TRUE(RelativelyNear(set.R0[0], FresnelClosedForm(0.073, kDelta), 1e-9));
}

TEST(ReflectivityDriver, ScriptRunsBeforeTheLayerCopy)
{
    CStateHandler state = StackState({TestLayer(0.0, 2e-5, 0.0), TestLayer(50.0, 1e-5, 0.0)});
    state.scriptline.Add(CString("thickness[1] = 200"));
    CDataSet set = QzSet({0.08});
    ASSERT_EQ(ReflectivityDriver<double>(&set, &state), CalcSuccess);
    EXPECT_EQ(state.layers[1].d, 200.0);
    EXPECT_DOUBLE_EQ(set.R0[0], ParrattAtQz<double>(state, 0.08));
}

TEST(ReflectivityDriver, ScriptFailuresEndTheCalculation)
{
    CStateHandler state = SubstrateState();
    state.scriptline.Add(CString("this is not a statement"));
    CDataSet set = QzSet({0.08});
    EXPECT_EQ(ReflectivityDriver<double>(&set, &state), CalcScriptCompilation);
    state.scriptline.Clear();
    state.scriptline.Add(CString("error('stop')"));
    EXPECT_EQ(ReflectivityDriver<double>(&set, &state), CalcScriptExecution);
    CDataSet scan;
    scan.qz.Add(0.05);
    scan.eng.Add(8000.0);
    EXPECT_EQ(EScanDriver<double>(&scan, &state), CalcScriptExecution);
}

TEST(ReflectivityDriver, PointRoutinesReuseTheCallersWorkArrays)
{
    CStateHandler state = StackState({TestLayer(0.0, kDelta, 0.0), TestLayer(30.0, 2e-5, 0.0)});
    state.resolution = 0.002;
    CVector<Schicht<double>> layers;
    const CVector<CGaussFunc> nogauss;
    ASSERT_EQ(BuildCalculationStack<double>(&state, &layers, &nogauss, false), CalcSuccess);
    const double k = WaveNumber(&state.lambda);
    CDataSet set = QzSet({0.05, 0.07});
    set.R0.SetSize(2, 1.0);
    set.Rp.SetSize(2, 1.0);
    set.Rm.SetSize(2, 1.0);
    SampleWork<double> work;
    ASSERT_EQ(ReflectivityPoint(&state, &layers, k, 0, &set, &work), CalcSuccess);
    const auto* kz = work.kz.data();
    const auto* rp = work.rp.data();
    ASSERT_EQ(ReflectivityPoint(&state, &layers, k, 1, &set, &work), CalcSuccess);
    ASSERT_EQ(DichroicPoint(&state, &layers, k, 1, &set, &work), CalcSuccess);
    EXPECT_EQ(work.kz.data(), kz);
    EXPECT_EQ(work.rp.data(), rp);
    // The routines with work arrays of their own give the same values.
    CDataSet again = set;
    ASSERT_EQ(ReflectivityPoint(&state, &layers, k, 1, &again), CalcSuccess);
    EXPECT_EQ(again.R0[1], set.R0[1]);
    const double theta = std::asin(0.07 / (2.0 * k));
    ASSERT_EQ(ReflectivityAtAngle(&state, theta, &layers, k, 1, &again), CalcSuccess);
    EXPECT_DOUBLE_EQ(again.Rp[1], ParrattAtQz<double>(state, 0.07));
    ASSERT_EQ(DichroicAtAngle(&state, theta, &layers, k, 0, &again), CalcSuccess);
    EXPECT_EQ(again.Rp[0], again.Rp[1]);
    EXPECT_DOUBLE_EQ(again.Rm[0], ParrattAtQz<double>(state, 0.07, 0.0, 2));
}

} // namespace
