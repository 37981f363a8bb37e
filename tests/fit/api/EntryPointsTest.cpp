#include "engine/calc/CalcResult.h"
#include "engine/calc/Drivers.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/fit/scan/ParallelEScan.h"
#include "tests/fit/FitTestSupport.h"
#include "tests/support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{

TEST(EntryPoints, ReflectivityMatchesFresnelFormula)
{
    CStateHandler state = FresnelState();
    CDataSet data = QzSet({0.0, 0.1, 0.2});
    ASSERT_EQ(CalcReflectivityDLL(&data, &state), CalcSuccess);
    ASSERT_EQ(data.R0.Count(), 3);
    EXPECT_NEAR(data.R0[0], 1.0, 1e-12);
    EXPECT_NEAR(data.R0[1], 1.273545e-03, 1e-9);
    EXPECT_NEAR(data.R0[2], 7.155104e-05, 1e-11);
}

TEST(EntryPoints, PrecisionPicksTheNumberType)
{
    CDataSet reference = QzSet({0.05, 0.1, 0.15});
    CStateHandler state = FresnelState();
    ASSERT_EQ(CalcReflectivityDLL(&reference, &state), CalcSuccess);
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

// Each entry point runs its own driver in the number type that `precision` selects: its result,
// curves and state are exactly those of that driver instance called directly.
using DriverFunction = int (*)(CDataSet*, CStateHandler*);

struct Route {
    const char* name;
    DriverFunction entry;
    DriverFunction drivers[4]; // float, double, long double, MpReal
    bool scan;                 // energy scan: film with tables, (qz, eng) points
};

TEST(EntryPoints, EachEntryPointRunsItsDriverInTheSelectedType)
{
    const Route routes[] = {
        {"CalcReflectivityDLL",
         CalcReflectivityDLL,
         {ReflectivityDriver<float>, ReflectivityDriver<double>, ReflectivityDriver<long double>,
          ReflectivityDriver<MpReal>},
         false},
        {"CalcAsymmetryDLL",
         CalcAsymmetryDLL,
         {AsymmetryDriver<float>, AsymmetryDriver<double>, AsymmetryDriver<long double>,
          AsymmetryDriver<MpReal>},
         false},
        {"CalcEScanDLL",
         CalcEScanDLL,
         {EScanDriver<float>, EScanDriver<double>, EScanDriver<long double>, EScanDriver<MpReal>},
         true},
        {"CalcDicEScanDLL",
         CalcDicEScanDLL,
         {DicEScanDriver<float>, DicEScanDriver<double>, DicEScanDriver<long double>,
          DicEScanDriver<MpReal>},
         true},
    };
    // precision -> index into Route::drivers; every value but 0, 2 and 3 means double.
    const std::pair<int, int> precisions[] = {{0, 0}, {1, 1},  {2, 2}, {3, 3},
                                              {4, 1}, {17, 1}, {-1, 1}};
    for (const Route& route : routes) {
        CStateHandler state = route.scan ? FilmOnSubstrateState() : FresnelState();
        state.polarization.SetRay2FromName("pi");
        const CDataSet request = route.scan ? EScanRequest({0.04, 0.11}, 3, 620.0, 780.0)
                                            : QzSet({0.0, 0.03, 0.07, 0.12});
        for (auto [precision, type] : precisions) {
            state.precision = precision;
            CDataSet viaEntry = request;
            CStateHandler entryState = state;
            CDataSet direct = request;
            CStateHandler directState = state;
            const int expected = route.drivers[type](&direct, &directState);
            ASSERT_EQ(expected, CalcSuccess) << route.name << " " << precision;
            EXPECT_EQ(route.entry(&viaEntry, &entryState), expected) << route.name << precision;
            EXPECT_TRUE(viaEntry == direct) << route.name << " " << precision;
            EXPECT_TRUE(entryState == directState) << route.name << " " << precision;
        }
        // The comparison tells the types apart: each gives other last digits than double.
        CDataSet asDouble = request;
        CStateHandler doubleState = state;
        ASSERT_EQ(route.drivers[1](&asDouble, &doubleState), CalcSuccess);
        for (int type : {0, 2, 3}) {
            CDataSet other = request;
            CStateHandler otherState = state;
            ASSERT_EQ(route.drivers[type](&other, &otherState), CalcSuccess);
            EXPECT_FALSE(other == asDouble) << route.name << " type " << type;
        }
    }
}

TEST(EntryPoints, AngleCriterionReachesTheCaller)
{
    // 2 k = 8.157 / Angstrom at 1.54056 Angstrom: qz 10 has no angle.
    CStateHandler state = FresnelState();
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
        CDataSet data = EScanRequest({0.05, 0.1}, 3, 620.0, 780.0);
        c.cut(data);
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
        EXPECT_EQ(StartScriptDLL(&state), CalcSuccess) << c.line;
        EXPECT_NEAR(state.lambda, c.lambda, 1e-9) << c.line;
    }
}

// A script that does not compile never reaches Start: nothing is published or read back, so the
// state stays bit for bit as it was. (Reading the energy back would give 12398.326 / (12398.326 /
// 1.3725) = 1.3724999999999998 Angstrom.)
TEST(EntryPoints, StartScriptLeavesTheStateAloneWhenTheScriptDoesNotCompile)
{
    CStateHandler state = FilmOnSubstrateState();
    state.lambda = 1.3725;
    state.scriptline.Add(CString("energy = = 3"));
    const CStateHandler before = state;
    EXPECT_EQ(StartScriptDLL(&state), CalcSuccess);
    EXPECT_TRUE(state == before);
    EXPECT_EQ(state.lambda, 1.3725);
    // The same state with a script that compiles does read the energy back.
    state.scriptline.Clear();
    state.scriptline.Add(CString("x = 1"));
    EXPECT_EQ(StartScriptDLL(&state), CalcSuccess);
    EXPECT_EQ(state.lambda, 12398.326 / (12398.326 / 1.3725));
}

// What the script does inside a calculation decides its result on every route: the curves, the
// energy scans and the parallel scan with one and with many workers. os.exit ends the calculation
// as a script failure (4) instead of the process; settings that the script makes unusable, and
// element mode without element layers, are refused (5) as the entry points refuse them before
// the script, instead of a flat curve. Each case runs in a child process that ends with the
// route's result as its status, so that a script that ends the process (with its status 3) fails
// that case alone and the other cases and tests still run.
TEST(EntryPointsDeathTest, ScriptsAndSettingsThatCannotGiveACurveAreRefusedOnEveryRoute)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        int mode; // the state's mode
        int expected;
    };
    const Case cases[] = {
        {"os.exit", {"os.exit(3)"}, 0, CalcScriptExecution},
        {"os.exit at one energy", {"if energy > 700 then os.exit(3) end"}, 0, CalcScriptExecution},
        {"resolution 0/0", {"resolution = 0/0"}, 0, CalcException},
        {"resolution inf at one energy",
         {"if energy > 700 then resolution = 1/0 end"},
         0,
         CalcException},
        {"thickness nan", {"thickness[1] = 0/0"}, 0, CalcException},
        {"element mode without element layers", {}, 1, CalcException},
        {"a harmless script", {"epsilon = 1e-5"}, 0, CalcSuccess},
    };
    const struct {
        const char* name;
        DriverFunction entry;
        bool scan;
    } routes[] = {
        {"reflectivity", CalcReflectivityDLL, false},
        {"asymmetry", CalcAsymmetryDLL, false},
        {"energy scan", CalcEScanDLL, true},
        {"dichroic energy scan", CalcDicEScanDLL, true},
        {"parallel scan, one worker",
         [](CDataSet* d, CStateHandler* s) { return CalcEScanParallel(d, s, 1); }, true},
        {"parallel scan, many workers",
         [](CDataSet* d, CStateHandler* s) { return CalcEScanParallel(d, s, 8); }, true},
    };
    for (const Case& c : cases) {
        for (const auto& route : routes) {
            CStateHandler state = FilmOnSubstrateState();
            state.mode = c.mode;
            for (const char* line : c.lines)
                state.scriptline.Add(CString(line));
            // The curves run at 720 eV, the scans from 620 to 780 eV.
            state.lambda = 12398.326 / 720.0;
            CDataSet data =
                route.scan ? EScanRequest({0.05, 0.1}, 5, 620.0, 780.0) : QzSet({0.05, 0.1, 0.15});
            EXPECT_EXIT(std::exit(route.entry(&data, &state)),
                        ::testing::ExitedWithCode(c.expected), "")
                << c.name << ", " << route.name;
        }
    }
}

} // namespace
