#include "engine/calc/FastMatrix.h"
#include "engine/calc/CalcResult.h"
#include "engine/calc/CalcStack.h"
#include "engine/matrix/ModeAngle.h"
#include "engine/model/OpticalConstants.h"
#include "tests/calc/DriverTestSupport.h"
#include "tests/calc/FastPathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

// The vectorised full-matrix and Zak paths of float and double against the scalar per-point
// path, which computes the same stack loop sample by sample with the library's complex arithmetic.

namespace
{

// The layers carry the magneto-optic tensors of the magnetisation direction (degrees) as the
// state reader builds them; with epsilon 1e-9 the magnetic films' tensors count as general
// (their modes come from the quartic), with the default 5e-5 as isotropic.
CStateHandler Magnetised(CStateHandler state, double gamma, double phi, double epsilon)
{
    state.maggamma = gamma;
    state.magphi = phi;
    state.epsilon = epsilon;
    ApplyMagnetoOpticTensors(state);
    return state;
}

// The rough multilayer with a magnetic contrast of resonant size: in the transverse geometry the
// sigma and pi roots of a film split by a term of second order in Q, which the tiny contrast of
// RoughMultilayer leaves below the rounding of the quartic's roots.
CStateHandler StrongMagneticMultilayer()
{
    CStateHandler state = RoughMultilayer(10, true);
    for (Schicht<double>& layer : state.layers)
        if (layer.ddelta != 0.0) {
            layer.ddelta = 4e-5;
            layer.dbeta = -2.5e-5;
        }
    return state;
}

// A film with a diagonal tensor whose zz element differs (the tetragonal class), on a substrate
// of the same kind, so that a half-space takes that class too.
CStateHandler TetragonalFilms()
{
    CStateHandler state =
        StackState({TestLayer(0.0, 7.6e-6, 1.75e-7, 2.0), TestLayer(150.0, 2.2e-5, 3.2e-6, 3.0)});
    for (int j : {0, 1}) {
        Schicht<double>& layer = state.layers[j];
        const std::complex<double> n(1.0 - layer.delta, layer.beta);
        layer.usetensor = 1;
        for (int r = 0; r < 3; ++r)
            layer.tensor.e[r][r] = n * n;
        layer.tensor.e[2][2] *= 1.0 + 4e-4 * (j + 1);
    }
    return state;
}

// The rough multilayer whose absorbing films are birefringent with a tilted optic axis:
// e = n^2 I + anisotropy a a^T with a the unit vector at 35 degrees from the normal, 20 degrees out
// of the plane of incidence: a tensor of the general class whose modes lie apart.
// (Near grazing incidence, below about 0.3 degrees, the transfer matrices of such films amplify
// last-place differences of the phase factors beyond 1e-12 whoever computes the modes: the
// tests take them from 0.5 degrees.)
CStateHandler TiltedAxisFilms(std::complex<double> anisotropy)
{
    CStateHandler state = RoughMultilayer(10, false);
    const double polar = 35.0 * kTwoPi / 360.0;
    const double azimuth = 20.0 * kTwoPi / 360.0;
    const double a[3] = {std::sin(polar) * std::sin(azimuth), std::sin(polar) * std::cos(azimuth),
                         std::cos(polar)};
    for (int j = 1; j + 1 < state.layers.Count(); j += 2) {
        Schicht<double>& layer = state.layers[j];
        const std::complex<double> n(1.0 - layer.delta, layer.beta);
        layer.usetensor = 1;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                layer.tensor.e[r][c] = (r == c ? n * n : 0.0) + anisotropy * a[r] * a[c];
    }
    state.epsilon = 1e-9;
    return state;
}

const StackCase kMatrixStacks[] = {
    {"smooth absorbing film",
     [] {
         return StackState({TestLayer(0.0, 7.6e-6, 1.75e-7), TestLayer(180.0, 2.2e-5, 3.2e-6)});
     }},
    {"lossless film, total reflection",
     [] {
         return StackState({TestLayer(0.0, 1.5e-5, 0.0), TestLayer(120.0, 6.0e-6, 0.0)});
     }},
    {"rough multilayer", [] { return RoughMultilayer(10, false); }},
    {"magnetic multilayer, transverse",
     [] { return Magnetised(StrongMagneticMultilayer(), 0.0, 90.0, 1e-9); }},
    {"magnetic multilayer, longitudinal",
     [] { return Magnetised(RoughMultilayer(10, true), 90.0, 90.0, 1e-9); }},
    {"magnetic multilayer, polar",
     [] { return Magnetised(RoughMultilayer(10, true), 0.0, 0.0, 1e-9); }},
    {"magnetic multilayer, oblique",
     [] { return Magnetised(RoughMultilayer(10, true), 30.0, 60.0, 1e-9); }},
    {"magnetic multilayer, tensors below epsilon",
     [] { return Magnetised(RoughMultilayer(10, true), 90.0, 90.0, 5e-5); }},
    {"tetragonal films", TetragonalFilms},
    // Phases of a hundred radians and more; thin enough that the growing mode's factor
    // exp(k d Im kz) stays inside float's range in the scalar path.
    {"thick rough film",
     [] {
         return StackState(
             {TestLayer(0.0, 7.6e-6, 1.75e-7, 2.0), TestLayer(1500.0, 1.2e-5, 4.0e-7, 6.0)});
     }},
    {"transmission",
     [] {
         CStateHandler state = RoughMultilayer(4, false);
         state.scattering = 1;
         return state;
     }},
};

// Glancing angles first, first + step, ... with cos theta and sin^2 theta as the layer modes form
// them (raised to the mode floor), the kernel's sample inputs.
template <class T> struct ModeSamples {
    ModeSamples(double first, double step, int count)
    {
        for (int i = 0; i < count; ++i) {
            theta.push_back(NumberTraits<T>::FromDouble(first + step * i));
            const ModeAngle<T> angle(theta.back());
            cosTheta.push_back(angle.c);
            sinTheta2.push_back(angle.s2);
        }
    }
    std::vector<T> theta, cosTheta, sinTheta2;
};

template <class T> class FastMatrixAgreement : public ::testing::Test
{
};
using HardwareTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FastMatrixAgreement, HardwareTypes);

// Elliptical light (sigma and pi in both beams, with different amplitudes) on every stack, one
// sample and the nine-sample kernel, ray 1 alone and both beams.
TYPED_TEST(FastMatrixAgreement, CurvesAgreeWithTheScalarPath)
{
    using T = TypeParam;
    const CDataSet curve = TestCurve(60);
    for (int algorithm : {1, 2}) {
        for (const StackCase& stack : kMatrixStacks) {
            for (double resolution : {0.0, 0.003}) {
                for (bool dichroic : {false, true}) {
                    SCOPED_TRACE(std::string(algorithm == 1 ? "full matrix, " : "Zak, ") +
                                 stack.name + (resolution > 0 ? ", nine samples" : ", one sample") +
                                 (dichroic ? ", both beams" : ", ray 1"));
                    CStateHandler state = stack.build();
                    state.algorithm = algorithm;
                    SetPolarization(state, kPolarizations[3]);
                    state.resolution = resolution;
                    const CurveRun scalar = RunCurve<T>(state, curve, dichroic, false);
                    const CurveRun fast = RunCurve<T>(state, curve, dichroic, true);
                    ASSERT_EQ(scalar.result, CalcSuccess);
                    ASSERT_EQ(fast.result, CalcSuccess);
                    // The float tolerance needs the double result (see AllowedDifference).
                    CurveRun exact;
                    if constexpr (std::is_same_v<T, float>)
                        exact = RunCurve<double>(state, curve, dichroic, false);
                    else
                        exact = scalar;
                    if (dichroic) {
                        EXPECT_LE(MaxRelativeDifference(fast.set.Rp, scalar.set.Rp),
                                  AllowedDifference<T>(scalar.set.Rp, exact.set.Rp));
                        EXPECT_LE(MaxRelativeDifference(fast.set.Rm, scalar.set.Rm),
                                  AllowedDifference<T>(scalar.set.Rm, exact.set.Rm));
                    } else {
                        EXPECT_LE(MaxRelativeDifference(fast.set.R0, scalar.set.R0),
                                  AllowedDifference<T>(scalar.set.R0, exact.set.R0));
                    }
                }
            }
        }
    }
}

// Every instruction set this processor runs computes the samples itself (no lane left to the
// scalar path) and gives the scalar path's intensities of both beams.
TYPED_TEST(FastMatrixAgreement, EveryInstructionSetAgreesWithTheScalarPath)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    for (int algorithm : {1, 2}) {
        for (const StackCase& stack : kMatrixStacks) {
            CStateHandler state = stack.build();
            state.algorithm = algorithm;
            SetPolarization(state, kPolarizations[3]);
            CVector<Schicht<T>> layers;
            const CVector<CGaussFunc> nogauss;
            ASSERT_EQ(BuildCalculationStack<T>(&state, &layers, &nogauss, false), CalcSuccess);
            const T k = N::FromDouble(WaveNumber(&state.lambda));
            // 37 samples from 0 to 3.4 degrees: full vectors of every width and a partial one.
            const ModeSamples<T> samples(0.0, 0.00165, 37);
            const std::vector<T>& theta = samples.theta;
            const std::vector<T>& cosTheta = samples.cosTheta;
            const std::vector<T>& sinTheta2 = samples.sinTheta2;
            std::vector<T> expected1(theta.size()), expected2(theta.size());
            CVector<double> scalarCurve, exactCurve;
            CVector<Schicht<double>> exactLayers;
            ASSERT_EQ(BuildCalculationStack<double>(&state, &exactLayers, &nogauss, false),
                      CalcSuccess);
            SampleWork<T> work;
            SampleWork<double> exactWork;
            for (std::size_t i = 0; i < theta.size(); ++i) {
                bool computed = false;
                ASSERT_EQ(EvaluateAngleSample(state, layers, k, theta[i], true, work, expected1[i],
                                              expected2[i], computed),
                          CalcSuccess);
                double e1 = 0.0, e2 = 0.0;
                ASSERT_EQ(EvaluateAngleSample(state, exactLayers, WaveNumber(&state.lambda),
                                              double(theta[i]), true, exactWork, e1, e2, computed),
                          CalcSuccess);
                scalarCurve.Add(double(expected1[i]));
                scalarCurve.Add(double(expected2[i]));
                exactCurve.Add(e1);
                exactCurve.Add(e2);
            }
            const double tolerance = AllowedDifference<T>(scalarCurve, exactCurve);
            FastMatrixStack<T> packed;
            packed.Assign(state, layers, k);
            for (FastParrattIsa isa : SupportedFastParrattIsas()) {
                SCOPED_TRACE(std::string(algorithm == 1 ? "full matrix, " : "Zak, ") + stack.name +
                             ", instruction set " + std::to_string(int(isa)));
                std::vector<T> r1, r2;
                std::vector<unsigned char> scalar;
                FastMatrixIntensities<T>(packed, theta, cosTheta, sinTheta2, &r1, &r2, &scalar,
                                         isa);
                for (std::size_t i = 0; i < theta.size(); ++i) {
                    ASSERT_EQ(scalar[i], 0) << "sample " << i;
                    EXPECT_NEAR(double(r1[i]), double(expected1[i]),
                                tolerance * std::abs(double(expected1[i])))
                        << "sample " << i;
                    EXPECT_NEAR(double(r2[i]), double(expected2[i]),
                                tolerance * std::abs(double(expected2[i])))
                        << "sample " << i;
                }
            }
        }
    }
}

// The modes of films with general tensors are computed in the lanes, and agree with the scalar
// path on every instruction set; where the sigma and pi modes of a film are nearly degenerate (a
// transverse magnetisation with a small magneto-optic constant splits them only at second order),
// every such film takes the scalar layer modes, lane by lane, within the vector kernel.
TYPED_TEST(FastMatrixAgreement, GeneralModesTakeTheLanesAwayFromDegeneratePairs)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    // Where the general films' modes come from: the lanes in float (a case for float only: in
    // double these strongly birefringent films amplify the phase factors' last-place differences
    // to about 1e-11, R reaching 12), the lanes in double (float's wider margin counts these pairs
    // as nearly degenerate), the scalar layer modes.
    enum Modes { FloatLanes, LanesInDouble, Scalar };
    struct Case {
        const char* name;
        std::function<CStateHandler()> build;
        Modes modes;
    };
    const Case cases[] = {
        {"strongly birefringent", [] { return TiltedAxisFilms(std::complex<double>(2e-2, 1e-3)); },
         FloatLanes},
        {"tilted optic axis", [] { return TiltedAxisFilms(std::complex<double>(1e-4, 5e-6)); },
         LanesInDouble},
        {"oblique", [] { return Magnetised(StrongMagneticMultilayer(), 30.0, 60.0, 1e-9); },
         LanesInDouble},
        {"longitudinal", [] { return Magnetised(StrongMagneticMultilayer(), 90.0, 90.0, 1e-9); },
         LanesInDouble},
        {"polar", [] { return Magnetised(StrongMagneticMultilayer(), 0.0, 0.0, 1e-9); },
         LanesInDouble},
        {"in plane, 45 degrees",
         [] { return Magnetised(StrongMagneticMultilayer(), 45.0, 90.0, 1e-9); }, LanesInDouble},
        {"transverse, small constant",
         [] { return Magnetised(RoughMultilayer(10, true), 0.0, 90.0, 1e-9); }, Scalar},
    };
    for (const Case& c : cases) {
        if (c.modes == FloatLanes && !std::is_same_v<T, float>)
            continue;
        CStateHandler state = c.build();
        state.algorithm = 1;
        SetPolarization(state, kPolarizations[3]);
        CVector<Schicht<T>> layers;
        const CVector<CGaussFunc> nogauss;
        ASSERT_EQ(BuildCalculationStack<T>(&state, &layers, &nogauss, false), CalcSuccess);
        const T k = N::FromDouble(WaveNumber(&state.lambda));
        // 41 samples from 0.5 to 6 degrees (qz 0.07 to 0.85 1/Angstrom). (Near grazing
        // incidence, below about 0.3 degrees, this strong longitudinal contrast amplifies the
        // last-place differences of the phase factors beyond 1e-12 whoever computes the modes.)
        const ModeSamples<T> samples(0.0087, 0.0024, 41);
        const std::vector<T>& theta = samples.theta;
        const std::vector<T>& cosTheta = samples.cosTheta;
        const std::vector<T>& sinTheta2 = samples.sinTheta2;
        // The scalar path's intensities in T, and in double for float's tolerance.
        struct Expected {
            bool ok;
            double r1, r2;
        };
        std::vector<Expected> expected;
        CVector<double> scalarCurve, exactCurve;
        CVector<Schicht<double>> exactLayers;
        ASSERT_EQ(BuildCalculationStack<double>(&state, &exactLayers, &nogauss, false),
                  CalcSuccess);
        SampleWork<T> work;
        SampleWork<double> exactWork;
        for (const T& t : theta) {
            T e1 = T(0), e2 = T(0);
            double x1 = 0.0, x2 = 0.0;
            bool computed = false;
            const bool ok =
                EvaluateAngleSample(state, layers, k, t, true, work, e1, e2, computed) ==
                    CalcSuccess &&
                EvaluateAngleSample(state, exactLayers, WaveNumber(&state.lambda), double(t), true,
                                    exactWork, x1, x2, computed) == CalcSuccess;
            expected.push_back({ok, double(e1), double(e2)});
            if (ok) {
                scalarCurve.Add(double(e1));
                scalarCurve.Add(double(e2));
                exactCurve.Add(x1);
                exactCurve.Add(x2);
            }
        }
        ASSERT_EQ(scalarCurve.Count(), 2 * int(theta.size())) << c.name;
        const double tolerance = AllowedDifference<T>(scalarCurve, exactCurve);
        FastMatrixStack<T> packed;
        packed.Assign(state, layers, k);
        long general = 0;
        for (FastMatrixEntry kind : packed.kind)
            general += kind == FastMatrixEntry::General ? 1 : 0;
        ASSERT_EQ(general, 10) << c.name; // the ten magnetic films
        for (FastParrattIsa isa : SupportedFastParrattIsas()) {
            SCOPED_TRACE(std::string(c.name) + ", instruction set " + std::to_string(int(isa)));
            std::vector<T> r1, r2;
            std::vector<unsigned char> scalar;
            long scalarModes = -1;
            FastMatrixIntensities<T>(packed, theta, cosTheta, sinTheta2, &r1, &r2, &scalar, isa,
                                     &scalarModes);
            if (c.modes == Scalar) {
                EXPECT_EQ(scalarModes, general * long(theta.size()));
            } else if (c.modes == FloatLanes || std::is_same_v<T, double>) {
                EXPECT_EQ(scalarModes, 0);
            }
            for (std::size_t i = 0; i < theta.size(); ++i) {
                ASSERT_EQ(scalar[i], 0) << "sample " << i;
                EXPECT_NEAR(double(r1[i]), expected[i].r1, tolerance * std::abs(expected[i].r1))
                    << "sample " << i;
                EXPECT_NEAR(double(r2[i]), expected[i].r2, tolerance * std::abs(expected[i].r2))
                    << "sample " << i;
            }
        }
    }
}

// The quartic's start values are formed in the lanes: Ferrari's closed form for obliquely
// magnetised films, the biquadratic form where the odd term vanishes (polar and in-plane
// magnetisation). Lossless films have a real quartic, whose resolvent has two complex conjugate
// roots of equal |W| wherever its largest |W| is not that of its real root: the choice between
// them must be the scalar solver's. Lanes whose forms the vector code leaves to the scalar solver
// take it, sample by sample: in float the squares of these small coefficients leave the normal
// range in many lanes (in every lane of the longitudinal films), in double none of these does.
// Every sample agrees with the scalar path on every instruction set.
TYPED_TEST(FastMatrixAgreement, QuarticStartValuesInTheLanes)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    enum Starts { AllLanes, SomeScalar, AllScalar };
    struct Case {
        const char* name;
        std::function<CStateHandler()> build;
        Starts inDouble, inFloat;
        bool pairsApart; // no lane near a degenerate pair (in double: all modes in the lanes)
    };
    // The magnetic films of the strong multilayer without absorption.
    auto lossless = [] {
        CStateHandler state = StrongMagneticMultilayer();
        for (Schicht<double>& layer : state.layers)
            if (layer.ddelta != 0.0) {
                layer.beta = 0.0;
                layer.dbeta = 0.0;
            }
        return state;
    };
    const Case cases[] = {
        {"oblique", [] { return Magnetised(StrongMagneticMultilayer(), 30.0, 60.0, 1e-9); },
         AllLanes, SomeScalar, true},
        {"oblique, steep", [] { return Magnetised(StrongMagneticMultilayer(), 70.0, 20.0, 1e-9); },
         AllLanes, SomeScalar, true},
        {"oblique, weak contrast",
         [] { return Magnetised(RoughMultilayer(10, true), 30.0, 60.0, 1e-9); }, AllLanes, AllLanes,
         true},
        {"oblique, lossless films", [lossless] { return Magnetised(lossless(), 30.0, 60.0, 1e-9); },
         AllLanes, SomeScalar, false},
        {"polar", [] { return Magnetised(StrongMagneticMultilayer(), 0.0, 0.0, 1e-9); }, AllLanes,
         AllLanes, true},
        {"longitudinal", [] { return Magnetised(StrongMagneticMultilayer(), 90.0, 90.0, 1e-9); },
         AllLanes, AllScalar, true},
    };
    for (const Case& c : cases) {
        CStateHandler state = c.build();
        state.algorithm = 1;
        SetPolarization(state, kPolarizations[3]);
        CVector<Schicht<T>> layers;
        const CVector<CGaussFunc> nogauss;
        ASSERT_EQ(BuildCalculationStack<T>(&state, &layers, &nogauss, false), CalcSuccess);
        const T k = N::FromDouble(WaveNumber(&state.lambda));
        // 45 samples from 0.5 to 4.9 degrees: full vectors of every width and a partial one.
        const ModeSamples<T> samples(0.0087, 0.00175, 45);
        std::vector<double> expected1, expected2;
        CVector<double> scalarCurve, exactCurve;
        CVector<Schicht<double>> exactLayers;
        ASSERT_EQ(BuildCalculationStack<double>(&state, &exactLayers, &nogauss, false),
                  CalcSuccess);
        SampleWork<T> work;
        SampleWork<double> exactWork;
        for (const T& t : samples.theta) {
            T e1 = T(0), e2 = T(0);
            double x1 = 0.0, x2 = 0.0;
            bool computed = false;
            ASSERT_EQ(EvaluateAngleSample(state, layers, k, t, true, work, e1, e2, computed),
                      CalcSuccess);
            ASSERT_EQ(EvaluateAngleSample(state, exactLayers, WaveNumber(&state.lambda), double(t),
                                          true, exactWork, x1, x2, computed),
                      CalcSuccess);
            expected1.push_back(double(e1));
            expected2.push_back(double(e2));
            scalarCurve.Add(double(e1));
            scalarCurve.Add(double(e2));
            exactCurve.Add(x1);
            exactCurve.Add(x2);
        }
        const double tolerance = AllowedDifference<T>(scalarCurve, exactCurve);
        FastMatrixStack<T> packed;
        packed.Assign(state, layers, k);
        long general = 0;
        for (FastMatrixEntry kind : packed.kind)
            general += kind == FastMatrixEntry::General ? 1 : 0;
        ASSERT_EQ(general, 10) << c.name;
        const long quartics = general * long(samples.theta.size());
        for (FastParrattIsa isa : SupportedFastParrattIsas()) {
            SCOPED_TRACE(std::string(c.name) + ", instruction set " + std::to_string(int(isa)));
            std::vector<T> r1, r2;
            std::vector<unsigned char> scalar;
            long scalarModes = -1;
            long scalarStarts = -1;
            FastMatrixIntensities<T>(packed, samples.theta, samples.cosTheta, samples.sinTheta2,
                                     &r1, &r2, &scalar, isa, &scalarModes, &scalarStarts);
            // Start values that miss a root send lanes to the scalar layer modes (two starts
            // polished into one root give parallel fields); the lossless films' modes meet near
            // their critical angles.
            const Starts starts = std::is_same_v<T, double> ? c.inDouble : c.inFloat;
            if (std::is_same_v<T, double> && c.pairsApart) {
                EXPECT_EQ(scalarModes, 0);
            }
            if (starts == AllLanes) {
                EXPECT_EQ(scalarStarts, 0);
            } else if (starts == SomeScalar) {
                EXPECT_GT(scalarStarts, 0);
                EXPECT_LT(scalarStarts, quartics);
            } else {
                EXPECT_EQ(scalarStarts, quartics);
            }
            for (std::size_t i = 0; i < samples.theta.size(); ++i) {
                ASSERT_EQ(scalar[i], 0) << "sample " << i;
                EXPECT_NEAR(double(r1[i]), expected1[i], tolerance * std::abs(expected1[i]))
                    << "sample " << i;
                EXPECT_NEAR(double(r2[i]), expected2[i], tolerance * std::abs(expected2[i]))
                    << "sample " << i;
            }
        }
    }
}

// Where the per-point loop stops (a sample beyond the angle criterion, a failing sample), the
// fast path stops with the same code and leaves the same values.
TYPED_TEST(FastMatrixAgreement, StopsAndPartialResultsAreThoseOfTheScalarPath)
{
    using T = TypeParam;
    const double k2 = 2.0 * kTwoPi / kTestLambda; // qz of a 90 degree sample
    struct Case {
        const char* name;
        std::vector<double> qz;
        bool nanLayer;
        int expected;
    };
    const Case cases[] = {
        {"beyond the criterion",
         {0.05, 0.1, 0.2, k2 - 0.001, k2 + 0.5, 0.3},
         false,
         CalcAngleCriterion},
        {"negative qz", {-0.2, -0.001, 0.0005, 0.1}, false, CalcSuccess},
        {"undefined constant", {0.05, 0.1, 0.2}, true, CalcException},
    };
    for (int algorithm : {1, 2}) {
        for (const Case& c : cases) {
            for (double resolution : {0.0, 0.003}) {
                for (bool dichroic : {false, true}) {
                    SCOPED_TRACE(std::string(algorithm == 1 ? "full matrix, " : "Zak, ") + c.name +
                                 (resolution > 0 ? ", nine samples" : "") +
                                 (dichroic ? ", both beams" : ""));
                    CStateHandler base = RoughMultilayer(3, true);
                    if (c.nanLayer)
                        base.layers[2].delta = std::nan("");
                    CStateHandler state = Magnetised(base, 90.0, 90.0, 5e-5);
                    state.algorithm = algorithm;
                    state.resolution = resolution;
                    CDataSet curve;
                    for (double q : c.qz) {
                        curve.qz.Add(q);
                        curve.R0.Add(-7.0); // markers for points nothing writes
                        curve.Rp.Add(-7.0);
                        curve.Rm.Add(-7.0);
                        curve.A.Add(0.0);
                    }
                    const CurveRun scalar = RunCurve<T>(state, curve, dichroic, false);
                    const CurveRun fast = RunCurve<T>(state, curve, dichroic, true);
                    EXPECT_EQ(scalar.result, c.expected);
                    EXPECT_EQ(fast.result, scalar.result);
                    const double tolerance = NumberTraits<T>::kTolerance;
                    EXPECT_LE(MaxRelativeDifference(fast.set.R0, scalar.set.R0), tolerance);
                    EXPECT_LE(MaxRelativeDifference(fast.set.Rp, scalar.set.Rp), tolerance);
                    EXPECT_LE(MaxRelativeDifference(fast.set.Rm, scalar.set.Rm), tolerance);
                }
            }
        }
    }
}

// Lanes the vector forms cannot take go to the scalar path: an undefined or infinite constant,
// a wave number whose phases overflow, a radicand of exactly 0 (the vacuum ambient at a glancing
// angle whose sine is 0).
TYPED_TEST(FastMatrixAgreement, LanesOutsideTheExactRangeAreFlagged)
{
    using T = TypeParam;
    struct Input {
        CStateHandler state;
        T k = T(4.08);
        T theta = T(0.01);
        T sinTheta2 = std::sin(T(0.01)) * std::sin(T(0.01));
    };
    Input plain;
    plain.state = StackState({TestLayer(0.0, 1e-5, 1e-7), TestLayer(50.0, 2e-5, 1e-6)});
    struct Case {
        const char* name;
        std::function<void(Input&)> change;
        unsigned char flagged;
    };
    const Case cases[] = {
        {"unchanged", [](Input&) {}, 0},
        {"NaN delta", [](Input& in) { in.state.layers[1].delta = std::nan(""); }, 1},
        {"infinite beta",
         [](Input& in) { in.state.layers[0].beta = std::numeric_limits<double>::infinity(); }, 1},
        {"huge k", [](Input& in) { in.k = std::numeric_limits<T>::max() / T(4); }, 1},
        {"radicand 0", [](Input& in) { in.sinTheta2 = T(0); }, 1},
    };
    for (int algorithm : {1, 2}) {
        for (FastParrattIsa isa : SupportedFastParrattIsas()) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(algorithm == 1 ? "full matrix, " : "Zak, ") + c.name +
                             ", instruction set " + std::to_string(int(isa)));
                Input in = plain;
                in.state.algorithm = algorithm;
                c.change(in);
                CVector<Schicht<T>> layers;
                const CVector<CGaussFunc> nogauss;
                ASSERT_EQ(BuildCalculationStack<T>(&in.state, &layers, &nogauss, false),
                          CalcSuccess);
                FastMatrixStack<T> packed;
                packed.Assign(in.state, layers, in.k);
                std::vector<T> r1, r2;
                std::vector<unsigned char> scalar;
                FastMatrixIntensities<T>(packed, {in.theta}, {ModeAngle<T>(in.theta).c},
                                         {in.sinTheta2}, &r1, &r2, &scalar, isa);
                ASSERT_EQ(scalar.size(), 1u);
                EXPECT_EQ(scalar[0], c.flagged);
            }
        }
    }
}

} // namespace
