#pragma once

#include "engine/calc/CalcResult.h"
#include "engine/calc/CalcStack.h"
#include "engine/calc/Drivers.h"
#include "engine/calc/FastParratt.h"
#include "tests/calc/DriverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

// What the agreement tests of the vectorised paths share: stacks, polarisations, a qz curve, the
// qz loop run by the scalar per-point routines or by FastAngleScan, and the tolerances.

namespace
{

// The stacks of the agreement tests, substrate first, ambient added by StackState.
struct StackCase {
    const char* name;
    std::function<CStateHandler()> build;
};

CStateHandler RoughMultilayer(int periods, bool magnetic)
{
    CStateHandler state = StackState({TestLayer(0.0, 7.6e-6, 1.75e-7, 3.0)});
    state.layers.Delete(state.layers.Count() - 1);
    for (int i = 0; i < periods; ++i) {
        Schicht<double> fe = TestLayer(25.0 + 0.3 * i, 2.2e-5, 3.2e-6, 4.5);
        if (magnetic) {
            fe.ddelta = 4e-7;
            fe.dbeta = -2.5e-7;
        }
        state.layers.Add(fe);
        state.layers.Add(TestLayer(35.0 - 0.2 * i, 7.6e-6, 1.75e-7, 3.0));
    }
    state.layers.Add(TestLayer(0.0, 0.0, 0.0));
    state.magnetizationmode = magnetic ? 1 : 0;
    return state;
}

// Ray amplitudes (sigma re, sigma im, pi re, pi im) of ray 1 and ray 2.
struct PolarizationCase {
    const char* name;
    double ray1[4];
    double ray2[4];
};
const PolarizationCase kPolarizations[] = {
    {"sigma", {1, 0, 0, 0}, {1, 0, 0, 0}},
    {"pi", {0, 0, 1, 0}, {0, 0, 0, 1}},
    {"circular", {0.70710678, 0, 0, 0.70710678}, {0.70710678, 0, 0, -0.70710678}},
    {"elliptical", {0.8, 0.1, 0.3, -0.5}, {0.6, 0, 0.2, 0.77}},
};

void SetPolarization(CStateHandler& state, const PolarizationCase& p)
{
    CPolarization& pol = state.polarization;
    pol.ray1sigmare = p.ray1[0];
    pol.ray1sigmaim = p.ray1[1];
    pol.ray1pire = p.ray1[2];
    pol.ray1piim = p.ray1[3];
    pol.ray2sigmare = p.ray2[0];
    pol.ray2sigmaim = p.ray2[1];
    pol.ray2pire = p.ray2[2];
    pol.ray2piim = p.ray2[3];
}

// qz from just above 0 (deep in total reflection) to 0.45 1/Angstrom.
CDataSet TestCurve(int points)
{
    CDataSet set;
    for (int i = 0; i < points; ++i)
        set.qz.Add(0.002 + 0.448 * i / (points - 1));
    return set;
}

struct CurveRun {
    int result = 0;
    CDataSet set;
};

// The qz loop of the drivers, computed by the scalar per-point routines or by FastAngleScan.
template <class T>
CurveRun RunCurve(const CStateHandler& input, const CDataSet& curve, bool dichroic, bool fast)
{
    CStateHandler state = input;
    CurveRun run;
    run.set = curve;
    const int n = curve.qz.Count();
    SizeDichroicCurves(&run.set);
    CVector<Schicht<T>> layers;
    const CVector<CGaussFunc> nogauss;
    EXPECT_EQ(BuildCalculationStack<T>(&state, &layers, &nogauss, false), CalcSuccess);
    const T k = NumberTraits<T>::FromDouble(WaveNumber(&state.lambda));
    SampleWork<T> work;
    if (fast) {
        run.result = FastAngleScan<T>(&run.set, state, layers, k, dichroic, work);
        return run;
    }
    run.result = CalcSuccess;
    for (int i = 0; i < n && run.result == CalcSuccess; ++i)
        run.result = dichroic ? DichroicPoint<T>(&state, &layers, k, i, &run.set, &work)
                              : ReflectivityPoint<T>(&state, &layers, k, i, &run.set, &work);
    return run;
}

// Largest relative difference between two curves; a NaN on one side only counts as infinite.
double MaxRelativeDifference(const CVector<double>& a, const CVector<double>& b)
{
    EXPECT_EQ(a.Count(), b.Count());
    double worst = 0.0;
    for (int i = 0; i < std::min(a.Count(), b.Count()); ++i) {
        if (std::isnan(a[i]) || std::isnan(b[i])) {
            if (std::isnan(a[i]) != std::isnan(b[i]))
                return std::numeric_limits<double>::infinity();
            continue;
        }
        const double scale = std::max(std::abs(a[i]), std::abs(b[i]));
        if (scale > 0.0)
            worst = std::max(worst, std::abs(a[i] - b[i]) / scale);
    }
    return worst;
}

// The agreement asked of the fast path: 1e-12 relative in double. In float the scalar path
// itself is only as exact as the stack's conditioning allows (phases of hundreds of radians keep
// four digits), so the fast path must agree with it to 1e-4 or to twice the scalar float path's
// own distance from the double result, whichever is larger.
template <class T>
double AllowedDifference(const CVector<double>& scalar, const CVector<double>& exact)
{
    if constexpr (std::is_same_v<T, float>)
        return std::max(NumberTraits<float>::kTolerance,
                        2.0 * MaxRelativeDifference(scalar, exact));
    else
        return NumberTraits<T>::kTolerance;
}

} // namespace
