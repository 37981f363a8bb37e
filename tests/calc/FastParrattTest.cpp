#include "engine/calc/FastParratt.h"
#include "engine/calc/CalcResult.h"
#include "engine/calc/CalcStack.h"
#include "engine/calc/Drivers.h"
#include "tests/calc/DriverTestSupport.h"
#include "tests/calc/FastPathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

// The vectorised Parratt path of float and double against the scalar per-point path, which
// computes the same recursion sample by sample with the library's complex arithmetic.

namespace
{

const StackCase kStacks[] = {
    {"smooth absorbing film",
     [] {
         return StackState({TestLayer(0.0, 7.6e-6, 1.75e-7), TestLayer(180.0, 2.2e-5, 3.2e-6)});
     }},
    // No absorption anywhere: below the critical angles the substrate's kz is purely imaginary
    // (the guarded real part) and R = 1.
    {"lossless film, total reflection",
     [] {
         return StackState({TestLayer(0.0, 1.5e-5, 0.0), TestLayer(120.0, 6.0e-6, 0.0)});
     }},
    {"rough multilayer", [] { return RoughMultilayer(10, false); }},
    {"magnetic rough multilayer", [] { return RoughMultilayer(10, true); }},
    // Phases of several hundred radians.
    {"thick rough film",
     [] {
         return StackState(
             {TestLayer(0.0, 7.6e-6, 1.75e-7, 2.0), TestLayer(6000.0, 1.2e-5, 4.0e-7, 6.0)});
     }},
    {"100 layers", [] { return RoughMultilayer(49, true); }},
};

template <class T> class FastParrattAgreement : public ::testing::Test
{
};
using HardwareTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FastParrattAgreement, HardwareTypes);

TYPED_TEST(FastParrattAgreement, CurvesAgreeWithTheScalarPath)
{
    using T = TypeParam;
    const CDataSet curve = TestCurve(160);
    for (const StackCase& stack : kStacks) {
        for (const PolarizationCase& pol : kPolarizations) {
            for (double resolution : {0.0, 0.003}) {
                for (bool dichroic : {false, true}) {
                    SCOPED_TRACE(std::string(stack.name) + ", " + pol.name + " light" +
                                 (resolution > 0 ? ", nine samples" : ", one sample") +
                                 (dichroic ? ", both beams" : ", ray 1"));
                    CStateHandler state = stack.build();
                    SetPolarization(state, pol);
                    state.resolution = resolution;
                    const CurveRun scalar = RunCurve<T>(state, curve, dichroic, false);
                    const CurveRun fast = RunCurve<T>(state, curve, dichroic, true);
                    const CurveRun exact = RunCurve<double>(state, curve, dichroic, false);
                    ASSERT_EQ(scalar.result, CalcSuccess);
                    ASSERT_EQ(fast.result, CalcSuccess);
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

// Where the per-point loop stops (a sample beyond the angle criterion, a failing sample), the
// fast path stops with the same code and leaves the same values: the points before it, the
// partial sum of the failing point, the untouched points after it. Negative angles add nothing.
TYPED_TEST(FastParrattAgreement, StopsAndPartialResultsAreThoseOfTheScalarPath)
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
        {"beyond the criterion after 1500 points", {}, false, CalcAngleCriterion},
    };
    for (const Case& c : cases) {
        for (double resolution : {0.0, 0.003}) {
            for (bool dichroic : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (resolution > 0 ? ", nine samples" : "") +
                             (dichroic ? ", both beams" : ""));
                CStateHandler state = RoughMultilayer(3, true);
                state.resolution = resolution;
                if (c.nanLayer)
                    state.layers[2].delta = std::nan("");
                // The long case spans several of the fast path's chunks of points.
                std::vector<double> qz = c.qz;
                if (qz.empty()) {
                    for (int i = 0; i < 1500; ++i)
                        qz.push_back(0.01 + 0.4 * i / 1499.0);
                    qz.push_back(k2 + 0.5);
                    qz.push_back(0.2);
                }
                CDataSet curve;
                for (double q : qz) {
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

// Every instruction set this processor runs gives the scalar path's intensities (the baseline
// set runs everywhere; the wider ones where the processor has them).
TYPED_TEST(FastParrattAgreement, EveryInstructionSetAgreesWithTheScalarPath)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    for (const StackCase& stack : kStacks) {
        CStateHandler state = stack.build();
        SetPolarization(state, kPolarizations[3]);
        CVector<Schicht<T>> layers;
        const CVector<CGaussFunc> nogauss;
        ASSERT_EQ(BuildCalculationStack<T>(&state, &layers, &nogauss, false), CalcSuccess);
        const T k = N::FromDouble(WaveNumber(&state.lambda));
        // 37 samples from 0 to 3.4 degrees: full vectors of every width and a partial one.
        std::vector<T> theta, cosTheta, sinTheta2;
        for (int i = 0; i < 37; ++i) {
            theta.push_back(N::FromDouble(1e-4 + 0.00165 * i));
            cosTheta.push_back(std::cos(theta.back()));
            sinTheta2.push_back(std::sin(theta.back()) * std::sin(theta.back()));
        }
        std::vector<T> expected1(theta.size()), expected2(theta.size());
        SampleWork<T> work;
        for (std::size_t i = 0; i < theta.size(); ++i) {
            bool computed = false;
            ASSERT_EQ(EvaluateAngleSample(state, layers, k, theta[i], true, work, expected1[i],
                                          expected2[i], computed),
                      CalcSuccess);
        }
        // The float tolerance, as for the curves: the scalar float path's distance from double.
        double tolerance = N::kTolerance;
        if constexpr (std::is_same_v<T, float>) {
            CVector<Schicht<double>> exactLayers;
            ASSERT_EQ(BuildCalculationStack<double>(&state, &exactLayers, &nogauss, false),
                      CalcSuccess);
            SampleWork<double> exactWork;
            CVector<double> scalarCurve, exactCurve;
            for (std::size_t i = 0; i < theta.size(); ++i) {
                double e1 = 0.0, e2 = 0.0;
                bool computed = false;
                ASSERT_EQ(EvaluateAngleSample(state, exactLayers, WaveNumber(&state.lambda),
                                              double(theta[i]), true, exactWork, e1, e2, computed),
                          CalcSuccess);
                scalarCurve.Add(expected1[i]);
                scalarCurve.Add(expected2[i]);
                exactCurve.Add(e1);
                exactCurve.Add(e2);
            }
            tolerance = AllowedDifference<T>(scalarCurve, exactCurve);
        }
        FastParrattStack<T> packed;
        packed.Assign(layers);
        const T m = N::FromDouble(state.magnetizationmode != 0 ? 1.0 : 0.0);
        const CPolarization& p = state.polarization;
        for (FastParrattIsa isa : SupportedFastParrattIsas()) {
            SCOPED_TRACE(std::string(stack.name) + ", instruction set " + std::to_string(int(isa)));
            std::vector<T> r1, r2;
            std::vector<unsigned char> scalar1, scalar2;
            FastParrattIntensities<T>(
                packed, k, m, N::FromDouble(p.ray1pire * p.ray1pire + p.ray1piim * p.ray1piim),
                N::FromDouble(p.ray1sigmare * p.ray1sigmare + p.ray1sigmaim * p.ray1sigmaim),
                cosTheta, sinTheta2, &r1, &scalar1, isa);
            FastParrattIntensities<T>(
                packed, k, -m, N::FromDouble(p.ray2pire * p.ray2pire + p.ray2piim * p.ray2piim),
                N::FromDouble(p.ray2sigmare * p.ray2sigmare + p.ray2sigmaim * p.ray2sigmaim),
                cosTheta, sinTheta2, &r2, &scalar2, isa);
            for (std::size_t i = 0; i < theta.size(); ++i) {
                ASSERT_EQ(scalar1[i], 0) << "sample " << i;
                ASSERT_EQ(scalar2[i], 0) << "sample " << i;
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

// A smaller wave number shrinks every kz, and with them the denominators of the Fresnel
// coefficients and of the recursion's quotients, until they leave the range where the fast path's
// real quotients are exact. At every wave number each lane is either flagged for the scalar path
// or agrees with it, and the sweep reaches both: no denominator escapes the range checks.
TYPED_TEST(FastParrattAgreement, ShrinkingWaveNumbersAreFlaggedOrAgree)
{
    using T = TypeParam;
    using N = NumberTraits<T>;
    // Rough absorbing films on a rough substrate; elliptical light computes both chains.
    CStateHandler state =
        StackState({TestLayer(0.0, 7.6e-6, 1.75e-7, 3.0), TestLayer(50.0, 2.2e-5, 3.2e-6, 4.5),
                    TestLayer(30.0, 7.6e-6, 1.75e-7, 3.0)});
    SetPolarization(state, kPolarizations[3]);
    CVector<Schicht<T>> layers;
    const CVector<CGaussFunc> nogauss;
    ASSERT_EQ(BuildCalculationStack<T>(&state, &layers, &nogauss, false), CalcSuccess);
    FastParrattStack<T> packed;
    packed.Assign(layers);
    const CPolarization& p = state.polarization;
    const T pi2 = N::FromDouble(p.ray1pire * p.ray1pire + p.ray1piim * p.ray1piim);
    const T sigma2 = N::FromDouble(p.ray1sigmare * p.ray1sigmare + p.ray1sigmaim * p.ray1sigmaim);
    // Below, at and above the critical angles.
    std::vector<T> theta, cosTheta, sinTheta2;
    for (double angle : {1e-3, 4e-3, 0.01, 0.05}) {
        theta.push_back(N::FromDouble(angle));
        cosTheta.push_back(std::cos(theta.back()));
        sinTheta2.push_back(std::sin(theta.back()) * std::sin(theta.back()));
    }
    // From k = 1 down to below the smallest normal number, in steps of 2^-1 (float) or 2^-7.
    const int step = std::is_same_v<T, float> ? 1 : 7;
    int flagged = 0;
    int computed = 0;
    for (FastParrattIsa isa : SupportedFastParrattIsas()) {
        for (int e = 0; e >= std::numeric_limits<T>::min_exponent - 10; e -= step) {
            const T k = std::ldexp(T(1), e);
            std::vector<T> r;
            std::vector<unsigned char> scalar;
            FastParrattIntensities<T>(packed, k, T(0), pi2, sigma2, cosTheta, sinTheta2, &r,
                                      &scalar, isa);
            SampleWork<T> work;
            for (std::size_t i = 0; i < theta.size(); ++i) {
                SCOPED_TRACE("k = 2^" + std::to_string(e) + ", sample " + std::to_string(i) +
                             ", instruction set " + std::to_string(int(isa)));
                if (scalar[i] != 0) {
                    ++flagged;
                    continue;
                }
                ++computed;
                T expected = T(0);
                T unused = T(0);
                bool done = false;
                ASSERT_EQ(EvaluateAngleSample(state, layers, k, theta[i], false, work, expected,
                                              unused, done),
                          CalcSuccess);
                EXPECT_NEAR(double(r[i]), double(expected),
                            N::kTolerance * std::abs(double(expected)));
            }
        }
    }
    EXPECT_GT(flagged, 0);
    EXPECT_GT(computed, 0);
}

// Lanes the vector forms cannot take exactly go to the scalar path: an undefined or infinite
// constant, a wave number whose squares overflow, a radicand of exactly 0 (the vacuum ambient at
// theta = 0, where kz = 0).
TYPED_TEST(FastParrattAgreement, LanesOutsideTheExactRangeAreFlagged)
{
    using T = TypeParam;
    struct Input {
        FastParrattStack<T> stack;
        T k = T(4.08);
        T cosTheta = std::cos(T(0.01));
        T sinTheta2 = std::sin(T(0.01)) * std::sin(T(0.01));
    };
    Input plain;
    plain.stack.d = {0, 50, 0};
    plain.stack.delta = {T(1e-5), T(2e-5), 0};
    plain.stack.beta = {T(1e-7), T(1e-6), 0};
    plain.stack.ddelta = plain.stack.dbeta = plain.stack.sigma = {0, 0, 0};
    struct Case {
        const char* name;
        std::function<void(Input&)> change;
        unsigned char flagged;
    };
    const Case cases[] = {
        {"unchanged", [](Input&) {}, 0},
        {"NaN delta", [](Input& in) { in.stack.delta[1] = std::numeric_limits<T>::quiet_NaN(); },
         1},
        {"infinite beta", [](Input& in) { in.stack.beta[0] = std::numeric_limits<T>::infinity(); },
         1},
        {"huge k", [](Input& in) { in.k = std::numeric_limits<T>::max() / T(4); }, 1},
        {"radicand 0",
         [](Input& in) {
             in.cosTheta = T(1);
             in.sinTheta2 = T(0);
         },
         1},
    };
    for (FastParrattIsa isa : SupportedFastParrattIsas()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", instruction set " + std::to_string(int(isa)));
            Input in = plain;
            c.change(in);
            std::vector<T> r;
            std::vector<unsigned char> scalar;
            FastParrattIntensities<T>(in.stack, in.k, T(0), T(0), T(1), {in.cosTheta},
                                      {in.sinTheta2}, &r, &scalar, isa);
            ASSERT_EQ(scalar.size(), 1u);
            EXPECT_EQ(scalar[0], c.flagged);
        }
    }
}

} // namespace
