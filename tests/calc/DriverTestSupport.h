#pragma once

#include "engine/calc/CalcStack.h"
#include "engine/calc/CalcTraits.h"
#include "engine/calc/Parratt.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/NumberTraits.h"
#include "engine/numbers/Units.h"
#include "tests/support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>

// Wavelength of the Cu K-alpha line used by the physics tests, Angstrom.
inline constexpr double kTestLambda = 1.54;

inline Schicht<double> TestLayer(double d, double delta, double beta, double sigma = 0.0)
{
    Schicht<double> layer;
    layer.d = d;
    layer.delta = delta;
    layer.beta = beta;
    layer.sigma = sigma;
    return layer;
}

// A state whose stack is `layers` (substrate first) under a vacuum ambient, at 1.54 Angstrom,
// with zero resolution and ray 1 pure sigma.
inline CStateHandler StackState(std::initializer_list<Schicht<double>> layers)
{
    CStateHandler state;
    for (const Schicht<double>& layer : layers)
        state.layers.Add(layer);
    state.layers.Add(TestLayer(0.0, 0.0, 0.0));
    state.lambda = kTestLambda;
    state.resolution = 0.0;
    return state;
}

// Critical momentum transfer of a lossless medium: qc = 2 k sqrt(1 - (1 - delta)^2).
inline double CriticalQz(double delta, double lambda = kTestLambda)
{
    const double k = kTwoPi / lambda;
    return 2.0 * k * std::sqrt(2.0 * delta - delta * delta);
}

// Closed-form Fresnel reflectivity of a bare lossless substrate in the momentum transfer:
// kz0 = q / 2, kz1^2 = kz0^2 - qc^2 / 4, r = (kz0 - kz1) / (kz0 + kz1); total reflection below qc.
inline double FresnelClosedForm(double q, double delta, double lambda = kTestLambda)
{
    const double qc = CriticalQz(delta, lambda);
    if (q <= qc)
        return 1.0;
    const double kz0 = q / 2.0;
    const double kz1 = std::sqrt(kz0 * kz0 - qc * qc / 4.0);
    const double r = (kz0 - kz1) / (kz0 + kz1);
    return r * r;
}

// The three Parratt routines on a copy of the state's stack at momentum transfer q in T.
template <class T> double ParrattAtQz(CStateHandler& state, double q, double m = 0.0, int ray = 1)
{
    using N = NumberTraits<T>;
    CVector<Schicht<T>> layers;
    const CVector<CGaussFunc> nogauss;
    if (BuildCalculationStack<T>(&state, &layers, &nogauss, false) != 1)
        return -1.0;
    const T k = N::FromDouble(WaveNumber(&state.lambda));
    const T x = N::FromDouble(q) / (N::FromDouble(2.0) * k);
    const T theta = CalcTraits<T>::Angle(x);
    SampleWork<T> work;
    ParrattWaveVectors(&layers, k, theta, N::FromDouble(m), &work.kz);
    ParrattInterfaces(&layers, &work.kz, &work.rp, &work.rs);
    return N::ToDouble(
        ParrattRecursion(&layers, &work.kz, &work.rp, &work.rs, &state.polarization, ray));
}

inline void SetRay1(CPolarization& p, double sigma, double pi)
{
    p.ray1sigmare = sigma;
    p.ray1sigmaim = 0.0;
    p.ray1pire = pi;
    p.ray1piim = 0.0;
}

inline void SetRay2(CPolarization& p, double sigma, double pi)
{
    p.ray2sigmare = sigma;
    p.ray2sigmaim = 0.0;
    p.ray2pire = pi;
    p.ray2piim = 0.0;
}

// Relative closeness for the typed tests.
inline ::testing::AssertionResult RelativelyNear(double actual, double expected, double tolerance)
{
    const double scale = std::max(std::fabs(expected), 1e-300);
    if (std::fabs(actual - expected) <= tolerance * scale)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " differs from " << expected
                                         << " by more than " << tolerance << " relative";
}
