#include "engine/calc/CalcResult.h"
#include "engine/calc/Drivers.h"
#include "engine/model/OpticalConstants.h"
#include "tests/calc/DriverTestSupport.h"
#include "tests/calc/FastPathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Full-matrix intensities of magnetic multilayers with a hard X-ray magneto-optic constant
// (ddelta 4e-7, |Q| about 1e-6) and epsilon below it, so that the films' modes come from the
// general (quartic) path, against the Zak formalism (exact to first order in Q), the
// non-magnetic Parratt recursion (the limit Q -> 0) and the 200-bit full matrix.

namespace
{

// RoughMultilayer's Fe films magnetised along (gamma, phi) with the magnetic constants
// ddelta and dbeta = -0.625 ddelta; ddelta 0 gives the non-magnetic stack.
CStateHandler WeakMagneticMultilayer(double gamma, double phi, double ddelta, bool rough)
{
    CStateHandler state = RoughMultilayer(10, true);
    for (Schicht<double>& layer : state.layers) {
        if (!rough)
            layer.sigma = 0.0;
        if (layer.ddelta != 0.0) {
            layer.ddelta = ddelta;
            layer.dbeta = -0.625 * ddelta;
        }
    }
    state.magnetizationmode = ddelta != 0.0 ? 1 : 0;
    state.maggamma = gamma;
    state.magphi = phi;
    state.epsilon = 1e-9;
    ApplyMagnetoOpticTensors(state);
    return state;
}

template <class T>
CVector<double> ReflectivityCurve(CStateHandler state, int algorithm,
                                  const PolarizationCase& polarization, const CDataSet& points)
{
    state.algorithm = algorithm;
    SetPolarization(state, polarization);
    CDataSet set = points;
    EXPECT_EQ(ReflectivityDriver<T>(&set, &state), CalcSuccess);
    for (int i = 0; i < set.R0.Count(); ++i)
        EXPECT_TRUE(std::isfinite(set.R0[i])) << "qz " << set.qz[i];
    return set.R0;
}

TEST(WeakMagnetisation, TransverseFilmsAgreeWithZakAndTheNonMagneticLimit)
{
    const CDataSet points = TestCurve(40);
    const double strong = 4e-7, weak = 4e-8;
    for (bool rough : {false, true}) {
        for (const PolarizationCase& polarization :
             {kPolarizations[0], kPolarizations[1], kPolarizations[3]}) {
            SCOPED_TRACE(std::string(polarization.name) + (rough ? ", rough" : ", smooth"));
            const CVector<double> parratt = ReflectivityCurve<double>(
                WeakMagneticMultilayer(0.0, 90.0, 0.0, rough), 0, polarization, points);
            double toZak[2], signal[2];
            int i = 0;
            for (double ddelta : {strong, weak}) {
                const CStateHandler state = WeakMagneticMultilayer(0.0, 90.0, ddelta, rough);
                const CVector<double> matrix =
                    ReflectivityCurve<double>(state, 1, polarization, points);
                const CVector<double> zak =
                    ReflectivityCurve<double>(state, 2, polarization, points);
                toZak[i] = MaxRelativeDifference(matrix, zak);
                signal[i] = MaxRelativeDifference(matrix, parratt);
                ++i;
            }
            // The two formalisms differ at second order in Q.
            EXPECT_LT(toZak[0], 1e-6);
            EXPECT_LT(toZak[1], toZak[0] / 30.0 + 1e-11);
            if (polarization.ray1[2] == 0.0 && polarization.ray1[3] == 0.0) {
                // A transverse magnetisation leaves sigma light alone: the sigma mode keeps
                // kz^2 = e - cos^2 exactly, although pi lies within 1e-12 of it.
                EXPECT_LT(signal[0], 1e-10);
                EXPECT_LT(signal[1], 1e-10);
            } else {
                // Pi light sees the magnetisation at first order in Q.
                EXPECT_GT(signal[0], 1e-3);
                EXPECT_NEAR(signal[1], signal[0] / 10.0, 0.02 * signal[0]);
            }
        }
    }
}

TEST(WeakMagnetisation, TransverseFilmsAgreeWithThe200BitFullMatrix)
{
    // 200 bits resolve the second-order split of sigma and pi in the quartic's roots; double
    // finds it from the wave matrix.
    const CDataSet points = TestCurve(30);
    for (double ddelta : {4e-7, 4e-8}) {
        const CStateHandler state = WeakMagneticMultilayer(0.0, 90.0, ddelta, true);
        const CVector<double> exact =
            ReflectivityCurve<MpReal>(state, 1, kPolarizations[3], points);
        const CVector<double> matrix =
            ReflectivityCurve<double>(state, 1, kPolarizations[3], points);
        EXPECT_LT(MaxRelativeDifference(matrix, exact), 1e-11) << ddelta;
    }
}

TEST(WeakMagnetisation, LongitudinalFilmsNearNormalIncidence)
{
    // qz 7 to 8.1 1/Angstrom at 1.54 Angstrom: 59 to 83 degrees, where the longitudinal
    // splitting (proportional to cos theta) drops below what the quartic resolves in double.
    CDataSet points;
    for (int i = 0; i < 12; ++i)
        points.qz.Add(7.0 + 0.1 * i);
    for (bool rough : {false, true}) {
        SCOPED_TRACE(rough ? "rough" : "smooth");
        const CStateHandler state = WeakMagneticMultilayer(90.0, 90.0, 4e-7, rough);
        const CVector<double> matrix =
            ReflectivityCurve<double>(state, 1, kPolarizations[3], points);
        const CVector<double> zak = ReflectivityCurve<double>(state, 2, kPolarizations[3], points);
        const CVector<double> wide =
            ReflectivityCurve<long double>(state, 1, kPolarizations[3], points);
        const CVector<double> parratt = ReflectivityCurve<double>(
            WeakMagneticMultilayer(90.0, 90.0, 0.0, rough), 0, kPolarizations[3], points);
        // Long double resolves the split; without roughness (whose factors the two formalisms
        // form differently) it agrees with Zak to second order in Q.
        if (!rough) {
            EXPECT_LT(MaxRelativeDifference(wide, zak), 1e-6);
        }
        // Double splits the pair from the wave matrix where the quartic returns one root; the
        // quartic's own accuracy at the nearly double roots of the other angles bounds the
        // agreement.
        const double effect = MaxRelativeDifference(wide, parratt);
        EXPECT_GT(effect, 1e-3);
        EXPECT_LT(MaxRelativeDifference(matrix, wide), 1e-4);
    }
}

} // namespace
