/*
 * Checks the library entry points that take a data set and a state and return a code: computed
 * reflectivity against the closed-form Fresnel value, the precision setting choosing the number
 * type, the angle criterion and null arguments as codes, refusal of curves of the wrong length,
 * single against dichroic energy scans, and the start script. Each case builds a fresh state from
 * a helper, fills the qz or energy curves of a data set, calls the entry point and checks the
 * returned code and the curves it wrote.
 */
#include "engine/calc/CalcResult.h"
#include "engine/fit/OmbrixApi.h"
#include "tests/fit/FitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// A bare substrate (delta 1e-5, beta 1e-7) at Cu K-alpha: the Fresnel reflectivity in closed
// form, R = |(kz - kz') / (kz + kz')|^2.
CStateHandler FresnelState()
{
    // Two layers: the substrate with the constants below, then a default-constructed layer added
    // after it.
    CStateHandler state;
    state.lambda = 1.54056;
    Schicht<double> substrate;
    substrate.delta = 1e-5;
    substrate.beta = 1e-7;
    state.layers.Add(substrate);
    state.layers.Add(Schicht<double>());
    return state;
}

// Only qz is filled; the reflectivity driver sizes R0 itself to the number of qz values.
CDataSet QzSet(std::initializer_list<double> values)
{
    CDataSet set;
    for (double qz : values)
        set.qz.Add(qz);
    return set;
}

TEST(EntryPoints, ReflectivityMatchesFresnelFormula)
{
    CStateHandler state = FresnelState();
    CDataSet data = QzSet({0.0, 0.1, 0.2});
    ASSERT_EQ(CalcReflectivityDLL(&data, &state), CalcSuccess);
    ASSERT_EQ(data.R0.Count(), 3);
    // At qz 0, kz is 0, so the formula gives |-kz'/kz'|^2 = 1: total reflection.
    EXPECT_NEAR(data.R0[0], 1.0, 1e-12);
    EXPECT_NEAR(data.R0[1], 1.273545e-03, 1e-9);
    EXPECT_NEAR(data.R0[2], 7.155104e-05, 1e-11);
}

TEST(EntryPoints, PrecisionPicksTheNumberType)
{
    CDataSet reference = QzSet({0.05, 0.1, 0.15});
    CStateHandler state = FresnelState();
    ASSERT_EQ(CalcReflectivityDLL(&reference, &state), CalcSuccess);
    // Every value but 0, 2 and 3 runs double: identical results.
    for (int precision : {1, 4, 17, -1}) {
        CStateHandler s = FresnelState();
        s.precision = precision;
        CDataSet data = QzSet({0.05, 0.1, 0.15});
        ASSERT_EQ(CalcReflectivityDLL(&data, &s), CalcSuccess) << precision;
        EXPECT_EQ(data.R0, reference.R0) << precision;
    }
    // float, long double and MpReal agree with double to their own accuracy.
    for (auto [precision, tolerance] : {std::pair{0, 1e-4}, {2, 1e-12}, {3, 1e-12}}) {
        CStateHandler s = FresnelState();
        s.precision = precision;
        CDataSet data = QzSet({0.05, 0.1, 0.15});
        ASSERT_EQ(CalcReflectivityDLL(&data, &s), CalcSuccess) << precision;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(data.R0[i], reference.R0[i], tolerance * reference.R0[i]) << precision;
    }
}

TEST(EntryPoints, AngleCriterionReachesTheCaller)
{
    // 2 k = 8.157 / Angstrom at 1.54056 Angstrom: qz 10 has no angle.
    CStateHandler state = FresnelState();
    // qz 5 lies below 2k and has an angle; qz 10 alone exceeds 8.157, and one such point is enough
    // for the whole call to return the criterion code.
    CDataSet refl = QzSet({0.0, 5.0, 10.0});
    EXPECT_EQ(CalcReflectivityDLL(&refl, &state), CalcAngleCriterion);
    CDataSet asym = QzSet({0.0, 5.0, 10.0});
    EXPECT_EQ(CalcAsymmetryDLL(&asym, &state), CalcAngleCriterion);
}

TEST(EntryPoints, NullArgumentsGiveFive)
{
    CStateHandler state = FresnelState();
    CDataSet data = QzSet({0.1});
    for (auto entry : {CalcReflectivityDLL, CalcAsymmetryDLL, CalcEScanDLL, CalcDicEScanDLL,
                       CalcEScanParallelDLL}) {
        // Either argument null gives CalcException for each of the five calculation entry points.
        EXPECT_EQ(entry(nullptr, &state), CalcException);
        EXPECT_EQ(entry(&data, nullptr), CalcException);
    }
    EXPECT_EQ(StartScriptDLL(nullptr), CalcException);
}

TEST(EntryPoints, ShortCurvesAreRefusedUntouched)
{
    struct Case {
        const char* name;
        int (*entry)(CDataSet*, CStateHandler*);
        void (*cut)(CDataSet&);
    };
    const Case cases[] = {
        {"escan without energies", CalcEScanDLL, [](CDataSet& d) { d.eng.Clear(); }},
        {"escan short eng", CalcEScanDLL, [](CDataSet& d) { d.eng.Delete(0); }},
        {"escan short Rm", CalcEScanDLL, [](CDataSet& d) { d.Rm.SetSize(2, 1.0); }},
        {"dicescan short eng", CalcDicEScanDLL, [](CDataSet& d) { d.eng.SetSize(1, 700.0); }},
        {"refl short eng", CalcReflectivityDLL, [](CDataSet& d) { d.eng.SetSize(2, 700.0); }},
        {"refl short A", CalcReflectivityDLL, [](CDataSet& d) { d.A.SetSize(1, 0.0); }},
        {"asym short eng", CalcAsymmetryDLL, [](CDataSet& d) { d.eng.SetSize(2, 700.0); }},
    };
    for (const Case& c : cases) {
        CStateHandler state = FilmOnSubstrateState();
        // Two qz values and 3 energies from 620 to 780 eV; each cut leaves one curve with a length
        // or content that the entry point refuses.
        CDataSet data = EScanRequest({0.05, 0.1}, 3, 620.0, 780.0);
        c.cut(data);
        // A copy taken before the call lets the test prove that a refused call leaves every curve
        // unchanged.
        const CDataSet before = data;
        EXPECT_EQ(c.entry(&data, &state), CalcException) << c.name;
        EXPECT_TRUE(data == before) << c.name;
    }
}

TEST(EntryPoints, CurvesTheDriverSizesMayHaveAnyLength)
{
    // R0 of another length is resized by the reflectivity driver, not refused.
    CStateHandler state = FresnelState();
    CDataSet data = QzSet({0.0, 0.1, 0.2});
    // A one-element R0 holding 7 is replaced by three computed values, so a stale length is not an
    // error here.
    data.R0.SetSize(1, 7.0);
    ASSERT_EQ(CalcReflectivityDLL(&data, &state), CalcSuccess);
    ASSERT_EQ(data.R0.Count(), 3);
    EXPECT_NEAR(data.R0[1], 1.273545e-03, 1e-9);
}

TEST(EntryPoints, EnergyScanAndDichroicScanAgreeForUnmagneticSample)
{
    // Without magnetisation both beams of the dichroic scan see the film as the single-beam
    // scan with beam 1 sigma does.
    CStateHandler state = FilmOnSubstrateState();
    CDataSet scan = EScanRequest({0.05, 0.1}, 5, 620.0, 780.0);
    CDataSet dic = scan;
    CStateHandler dicState = state;
    dicState.polarization.SetRay2FromName("sigma");
    ASSERT_EQ(CalcEScanDLL(&scan, &state), CalcSuccess);
    ASSERT_EQ(CalcDicEScanDLL(&dic, &dicState), CalcSuccess);
    ASSERT_EQ(dic.Rp.Count(), scan.R0.Count());
    ASSERT_EQ(dic.Rm.Count(), scan.R0.Count());
    for (int i = 0; i < scan.R0.Count(); ++i) {
        // Relative tolerance of 1e-12 on each point, for both Rp and Rm.
        EXPECT_NEAR(dic.Rp[i], scan.R0[i], 1e-12 * scan.R0[i]) << i;
        EXPECT_NEAR(dic.Rm[i], scan.R0[i], 1e-12 * scan.R0[i]) << i;
    }
}

TEST(EntryPoints, StartScriptRunsStartOnceAndAlwaysReturnsOne)
{
    struct Case {
        const char* line;
        double lambda; // expected afterwards
    };
    // 12398.326 / E in eV gives lambda in Angstrom: 700 eV gives about 17.712 Angstrom, the
    // wavelength the state starts at.
    const double start = 12398.326 / 700.0;
    const Case cases[] = {
        {"", start},
        {"energy = 620", 12398.326 / 620.0},
        {"energy = energy + 10", 12398.326 / 710.0}, // Start() ran exactly once
        {"energy = = 3", start},                     // does not compile: state untouched
        {"error('stop')", start},                    // fails while running
    };
    for (const Case& c : cases) {
        CStateHandler state = FilmOnSubstrateState();
        if (c.line[0] != '\0')
            state.scriptline.Add(CString(c.line));
        // The return is CalcSuccess even when the script does not compile or fails while running;
        // only lambda shows whether Start() changed the state.
        EXPECT_EQ(StartScriptDLL(&state), CalcSuccess) << c.line;
        EXPECT_NEAR(state.lambda, c.lambda, 1e-9) << c.line;
    }
}

} // namespace
