#include "engine/fit/scan/ParallelEScan.h"
#include "engine/calc/CalcResult.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/EScanMap.h"
#include "tests/fit/FitTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sched.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

// Worker counts compared with each other: one worker, an odd count that splits the points
// unevenly, and more workers than the machine has.
const std::vector<int> kWorkerCounts = {1, 3, 16};

CDataSet RunParallel(const CStateHandler& state, const CDataSet& request, int workers,
                     int* result = nullptr)
{
    CStateHandler copy = state;
    CDataSet data = request;
    const int r = CalcEScanParallel(&data, &copy, workers);
    if (result != nullptr)
        *result = r;
    return data;
}

TEST(ParallelEScan, EachPointIsPostProcessedOnItsOwn)
{
    CStateHandler state = FilmOnSubstrateState();
    state.multiplyqz4 = 1;
    state.dividecos2theta = 1;
    CDataSet request = EScanRequest({0.05, 0.1, 0.15}, 8, 610.0, 790.0);
    request.polarization.SetRay1FromName("pi"); // the request's beam decides the division

    for (int workers : kWorkerCounts) {
        int result = 0;
        const CDataSet parallel = RunParallel(state, request, workers, &result);
        ASSERT_EQ(result, CalcSuccess) << workers;
        EXPECT_EQ(parallel.qz, request.qz);
        EXPECT_EQ(parallel.eng, request.eng);
        // Each point equals a serial scan of that point alone, with its own post-processing.
        for (int i = 0; i < request.qz.Count(); ++i) {
            CDataSet point;
            point.polarization = request.polarization;
            point.qz.Add(request.qz[i]);
            point.eng.Add(request.eng[i]);
            point.R0.Add(request.R0[i]);
            CStateHandler pointState = state;
            ASSERT_EQ(CalcEScanDLL(&point, &pointState), CalcSuccess) << i;
            EXPECT_EQ(parallel.R0[i], point.R0[0]) << workers << " " << i;
        }
    }
}

TEST(ParallelEScan, MovingAverageDoesNotMixPoints)
{
    // A moving average over a one-point set changes nothing: the scan with averaging equals the
    // scan without, also where points were skipped (500 eV lies outside the tables).
    CStateHandler plain = FilmOnSubstrateState();
    CDataSet request = EScanRequest({0.05, 0.12}, 7, 500.0, 800.0);
    const CDataSet reference = RunParallel(plain, request, 3);
    ASSERT_EQ(reference.R0[0], request.R0[0]);
    for (int averaging : {1, 2, 100}) {
        CStateHandler smoothed = plain;
        smoothed.averaging = averaging;
        for (int workers : kWorkerCounts)
            EXPECT_EQ(RunParallel(smoothed, request, workers).R0, reference.R0)
                << averaging << " " << workers;
    }
    // The q^4 scaling is the one post-processing step a single point shows.
    CStateHandler scaled = plain;
    scaled.multiplyqz4 = 1;
    const CDataSet q4 = RunParallel(scaled, request, 3);
    for (int i = 0; i < request.qz.Count(); ++i) {
        const double q = request.qz[i];
        if (request.eng[i] < 600.0) // skipped: keeps the preset value
            EXPECT_EQ(q4.R0[i], request.R0[i]) << i;
        else
            EXPECT_NEAR(q4.R0[i], reference.R0[i] * q * q * q * q, 1e-15 * q4.R0[i]) << i;
    }
}

TEST(ParallelEScan, ResultDoesNotDependOnWorkersWhenTheScriptAccumulates)
{
    // Start() thickens the film at every run; each point must start from the caller's film.
    CStateHandler state = FilmOnSubstrateState();
    state.scriptline.Add(CString("thickness[1] = thickness[1] + 7"));
    const CDataSet request = EScanRequest({0.06, 0.12}, 9, 600.0, 800.0);

    const CDataSet one = RunParallel(state, request, 1);
    for (int workers : kWorkerCounts) {
        const CDataSet many = RunParallel(state, request, workers);
        EXPECT_EQ(many.R0, one.R0) << workers;
    }
    // Every point sees the film after exactly the same number of script runs, so points of equal
    // energy and qz agree wherever they stand in the list.
    const CDataSet repeated = RunParallel(state, EScanRequest({0.06, 0.06}, 9, 600.0, 800.0), 1);
    for (int j = 0; j < 9; ++j)
        EXPECT_EQ(repeated.R0[j], repeated.R0[9 + j]) << j;
}

TEST(ParallelEScan, LeavesTheCallersStateAsItWas)
{
    CStateHandler state = FilmOnSubstrateState();
    state.scriptline.Add(CString("thickness[1] = thickness[1] + 7"));
    state.multiplyqz4 = 1;
    const CStateHandler before = state;
    CDataSet data = EScanRequest({0.05, 0.1}, 6, 600.0, 800.0);
    ASSERT_EQ(CalcEScanParallelDLL(&data, &state), CalcSuccess);
    EXPECT_TRUE(state == before);
    EXPECT_EQ(state.lambda, before.lambda);
}

TEST(ParallelEScan, PointWithoutOpticalConstantsKeepsItsValue)
{
    // 500 eV and 900 eV lie outside every table: those points are skipped and keep 0.25.
    const CStateHandler state = FilmOnSubstrateState();
    CDataSet request = EScanRequest({0.1}, 5, 500.0, 900.0, 0.25);
    for (int workers : kWorkerCounts) {
        int result = 0;
        const CDataSet data = RunParallel(state, request, workers, &result);
        EXPECT_EQ(result, CalcSuccess);
        EXPECT_EQ(data.R0[0], 0.25);
        EXPECT_EQ(data.R0[4], 0.25);
        for (int i = 1; i < 4; ++i) {
            EXPECT_NE(data.R0[i], 0.25) << i;
            EXPECT_GT(data.R0[i], 0.0) << i;
        }
    }
}

TEST(ParallelEScan, ScanWithoutAnyOpticalConstantsReportsMissingTables)
{
    const CStateHandler state = FilmOnSubstrateState();
    const CDataSet request = EScanRequest({0.1}, 3, 400.0, 500.0, 0.25);
    CDataSet serial = request;
    CStateHandler serialState = state;
    const int serialResult = CalcEScanDLL(&serial, &serialState);
    for (int workers : kWorkerCounts) {
        int result = 0;
        const CDataSet data = RunParallel(state, request, workers, &result);
        EXPECT_EQ(result, serialResult) << workers;
        EXPECT_EQ(result, CalcMissingTables) << workers;
        EXPECT_EQ(data.R0, request.R0) << workers;
    }
}

TEST(ParallelEScan, FirstFailingPointDecidesTheResult)
{
    // qz 2.0 lies beyond 2 k at these energies (angle criterion, code 2); a negative energy has
    // no wavelength (code 5); 500 eV lies outside the tables, a point that is skipped, not failed.
    struct Case {
        const char* name;
        std::initializer_list<double> qz; // rows of four energies from 620 to 780 eV
        int negativeEnergyPoint;          // -1: none
        int belowTablesPoint;             // -1: none
        int expected;
    };
    const Case cases[] = {
        {"angle row in the middle", {0.05, 2.0, 0.1}, -1, -1, CalcAngleCriterion},
        {"exception before the angle row", {0.05, 0.1, 2.0}, 5, -1, CalcException},
        {"angle row before the exception", {2.0, 0.05, 0.1}, 9, -1, CalcAngleCriterion},
        {"skipped point before the angle row", {0.05, 2.0}, -1, 0, CalcAngleCriterion},
    };
    const CStateHandler state = FilmOnSubstrateState();
    for (const Case& c : cases) {
        CDataSet request = EScanRequest(c.qz, 4, 620.0, 780.0);
        if (c.negativeEnergyPoint >= 0)
            request.eng[c.negativeEnergyPoint] = -1.0;
        if (c.belowTablesPoint >= 0)
            request.eng[c.belowTablesPoint] = 500.0;
        CDataSet serial = request;
        CStateHandler serialState = state;
        EXPECT_EQ(CalcEScanDLL(&serial, &serialState), c.expected) << c.name;
        std::vector<double> first;
        for (int workers : kWorkerCounts) {
            int result = 0;
            const CDataSet data = RunParallel(state, request, workers, &result);
            EXPECT_EQ(result, c.expected) << c.name << " " << workers;
            std::vector<double> r0(data.R0.begin(), data.R0.end());
            if (first.empty())
                first = r0;
            EXPECT_EQ(r0, first) << c.name << " " << workers;
        }
    }
}

TEST(ParallelEScan, EmptyRequestLeavesTheDataSetAlone)
{
    CStateHandler state = FilmOnSubstrateState();
    CDataSet data;
    data.energy = 321.0;
    const CDataSet before = data;
    EXPECT_EQ(CalcEScanParallelDLL(&data, &state), CalcSuccess);
    EXPECT_TRUE(data == before);
}

TEST(ParallelEScan, AcceptsRpAndRmWithoutA)
{
    // A empty, Rp and Rm of full length: accepted, and R0 is the same as without them.
    const CStateHandler state = FilmOnSubstrateState();
    const CDataSet plain = EScanRequest({0.08}, 6, 600.0, 800.0);
    CDataSet withBeams = plain;
    withBeams.Rp.SetSize(plain.qz.Count(), 1.0);
    withBeams.Rm.SetSize(plain.qz.Count(), 1.0);
    int result = 0;
    const CDataSet a = RunParallel(state, plain, 3, &result);
    ASSERT_EQ(result, CalcSuccess);
    const CDataSet b = RunParallel(state, withBeams, 3, &result);
    ASSERT_EQ(result, CalcSuccess);
    EXPECT_EQ(a.R0, b.R0);
}

TEST(ParallelEScan, RefusesCurvesShorterThanQz)
{
    CStateHandler state = FilmOnSubstrateState();
    const CDataSet good = EScanRequest({0.05, 0.1}, 4, 600.0, 800.0);
    struct Case {
        const char* name;
        void (*cut)(CDataSet&);
    };
    const Case cases[] = {
        {"eng", [](CDataSet& d) { d.eng.Delete(d.eng.Count() - 1); }},
        {"eng empty", [](CDataSet& d) { d.eng.Clear(); }},
        {"R0", [](CDataSet& d) { d.R0.Delete(0); }},
        {"R0 empty", [](CDataSet& d) { d.R0.Clear(); }},
        {"Rp", [](CDataSet& d) { d.Rp.SetSize(3, 1.0); }},
        {"A", [](CDataSet& d) { d.A.SetSize(1, 0.0); }},
    };
    for (const Case& c : cases) {
        CDataSet data = good;
        c.cut(data);
        const CDataSet before = data;
        EXPECT_EQ(CalcEScanParallelDLL(&data, &state), CalcException) << c.name;
        EXPECT_TRUE(data == before) << c.name;
    }
    CDataSet data = good;
    EXPECT_EQ(CalcEScanParallelDLL(nullptr, &state), CalcException);
    EXPECT_EQ(CalcEScanParallelDLL(&data, nullptr), CalcException);
}

TEST(ParallelEScan, MapIsIdenticalWithOneWorkerAndWithMany)
{
    CStateHandler state = FilmOnSubstrateState();
    state.scriptline.Add(CString("thickness[1] = thickness[1] + 2"));
    state.averaging = 2;
    MapParameters parameters;
    parameters.min1 = 610.0;
    parameters.max1 = 790.0;
    parameters.min2 = 0.02;
    parameters.max2 = 0.2;
    parameters.n1 = 11;
    parameters.n2 = 5;
    const auto runMap = [&](int workers) {
        CStateHandler copy = state;
        MapParameters p = parameters;
        CDataSet set;
        const int result = RunEScanMap(copy, p, set, [workers](CDataSet* d, CStateHandler* s) {
            return CalcEScanParallel(d, s, workers);
        });
        EXPECT_EQ(result, CalcSuccess) << workers;
        return set;
    };
    const CDataSet one = runMap(1);
    ASSERT_EQ(one.R0.Count(), 55);
    for (int workers : {2, 7, 32}) {
        const CDataSet many = runMap(workers);
        EXPECT_EQ(many.R0, one.R0) << workers;
        EXPECT_EQ(many.eng, one.eng) << workers;
        EXPECT_EQ(many.qz, one.qz) << workers;
    }
}

TEST(ParallelEScan, WorkersReleaseTheMultiplePrecisionCache)
{
    // In 200-bit precision MPFR caches constants per thread; a worker that ended without
    // releasing them lost about 1.5 KB per call. Forty calls of eight workers would hold about
    // 500 KB; the heap in use must not grow by a fraction of that.
    CStateHandler state = FilmOnSubstrateState();
    state.precision = 3;
    const CDataSet request = EScanRequest({0.05, 0.1}, 8, 620.0, 780.0);
    RunParallel(state, request, 8); // first use: caches of the calling thread, the runtime
    const std::size_t before = mallinfo2().uordblks;
    for (int call = 0; call < 40; ++call) {
        int result = 0;
        RunParallel(state, request, 8, &result);
        ASSERT_EQ(result, CalcSuccess);
    }
    const std::size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + 64 * 1024) << before << " -> " << after;
}

TEST(ParallelEScan, WorkerCountFollowsTheProcessorsTheProcessMayUse)
{
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(ProcessorCount(), CPU_COUNT(&saved));
    int first = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu)
        if (CPU_ISSET(cpu, &saved))
            first = cpu;
    ASSERT_GE(first, 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    EXPECT_EQ(ProcessorCount(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
}

} // namespace

namespace
{

// The material tables and data sets of the caller reach every point, also the later points of a
// worker: the script of every point computes a reflectivity on the active data set's qz (an error,
// code 4, when that set is missing), and every point needs its tables (else it is skipped).
TEST(ParallelEScan, EveryPointSeesTheCallersTablesAndDataSets)
{
    CStateHandler state = FilmOnSubstrateState();
    CDataSet measured;
    for (int i = 0; i < 5; ++i)
        measured.qz.Add(0.02 + 0.03 * i);
    state.datasets.Add(measured);
    state.activedatasetindex = 0;
    state.usemeasurementqz = true;
    state.scriptline.Add(CString("CalculateReflectivity()"));
    const CDataSet request = EScanRequest({0.05, 0.1, 0.15, 0.2}, 10, 610.0, 790.0);

    // Each point alone, as a serial one-point scan on a fresh copy of the caller's state.
    std::vector<double> expected;
    for (int i = 0; i < request.qz.Count(); ++i) {
        CStateHandler copy = state;
        CDataSet point;
        point.qz.Add(request.qz[i]);
        point.eng.Add(request.eng[i]);
        point.R0.Add(request.R0[i]);
        ASSERT_EQ(CalcEScanDLL(&point, &copy), CalcSuccess) << i;
        expected.push_back(point.R0[0]);
    }
    for (int workers : kWorkerCounts) {
        int result = 0;
        const CDataSet data = RunParallel(state, request, workers, &result);
        ASSERT_EQ(result, CalcSuccess) << workers;
        for (int i = 0; i < request.qz.Count(); ++i)
            EXPECT_EQ(data.R0[i], expected[std::size_t(i)]) << workers << " point " << i;
    }
}

} // namespace

namespace
{

// Point i of a request as the energy scan of that point alone on a fresh copy of the state:
// its code and the R0 it leaves.
struct PointOnItsOwn {
    int result = 0;
    double r0 = 0.0;
};
PointOnItsOwn ComputeAlone(const CStateHandler& state, const CDataSet& request, int i)
{
    CStateHandler copy = state;
    CDataSet point;
    point.polarization = request.polarization;
    point.qz.Add(request.qz[i]);
    point.eng.Add(request.eng[i]);
    point.R0.Add(request.R0[i]);
    PointOnItsOwn alone;
    alone.result = CalcEScanDLL(&point, &copy);
    alone.r0 = point.R0[0];
    return alone;
}

// A script that changes what every later point would see if a point did not start from the
// caller's state: the film from the energy and from itself, and every kind of target the
// script reaches (layers, parameters, the magnetisation profile, the settings).
const char* const kAccumulatingScript[] = {
    "thickness[1] = thickness[1] + energy / 50",
    "sigma[1] = sigma[1] + 0.5",
    "par[0] = par[0] + 3",
    "thickness[1] = thickness[1] + par[0]",
    "gauss_z[0] = gauss_z[0] + 1",
    "sigma[0] = sigma[0] + gauss_z[0] / 4",
    "resolution = resolution + 0.0004",
    "epsilon = epsilon * 2",
    "energyscan_qz = energyscan_qz + 1",
};

TEST(ParallelEScan, EveryMapPointIsThatOfTheScanOfThePointAlone)
{
    // Maps of several energies with qz rows that fail (2.0 lies beyond 2 k), energies outside the
    // tables (skipped) and without a wavelength, with and without a script, in the hardware types
    // and in long double, with the angles at each point's energy and at the start's
    // (`staticenergy`); one energy with more points than a worker takes at once; and energies
    // closer than one electronvolt, down to one unit in the last place, each of which must be
    // computed at its own energy. Every point's value and the scan's code are those of the points
    // computed one by one on fresh copies.
    struct Case {
        const char* name;
        int precision;
        bool script;
        int multiplyqz4;
        int staticenergy;
    };
    const Case cases[] = {
        {"double, no script", 1, false, 0, 0},
        {"double, script", 1, true, 0, 0},
        {"float, no script", 0, false, 1, 0},
        {"float, script", 0, true, 0, 0},
        {"long double, no script", 2, false, 0, 0},
        {"double, static energy, no script", 1, false, 0, 1},
        {"float, static energy, no script", 0, false, 0, 1},
        {"long double, static energy, no script", 2, false, 0, 1},
    };
    CDataSet map = EScanRequest({0.02, 0.07, 0.15, 0.3, 2.0, 0.11}, 7, 610.0, 790.0);
    map.eng[3] = 500.0;   // below the tables
    map.eng[22] = -700.0; // no wavelength
    CDataSet oneEnergy;
    for (int i = 0; i < 600; ++i) {
        oneEnergy.qz.Add(0.005 + 0.0005 * i);
        oneEnergy.eng.Add(655.5);
        oneEnergy.R0.Add(0.25);
    }
    oneEnergy.qz[300] = 2.0; // a failing point amid the others of its energy
    oneEnergy.qz[301] = 2.5;
    // Steps of 0.1 eV, then 650.3 eV and the next double above it, alternating.
    CDataSet closeEnergies = EScanRequest({0.03, 0.08, 0.14}, 31, 700.0, 703.0);
    const double lastBits[] = {650.3, std::nextafter(650.3, 1000.0)};
    for (int i = 0; i < 8; ++i) {
        closeEnergies.qz.Add(0.02 + 0.015 * i);
        closeEnergies.eng.Add(lastBits[i % 2]);
        closeEnergies.R0.Add(0.5);
    }
    for (const Case& c : cases) {
        CStateHandler state = FilmOnSubstrateState();
        state.precision = c.precision;
        state.resolution = 0.002;
        state.multiplyqz4 = c.multiplyqz4;
        state.mapparameters.staticenergy = c.staticenergy;
        state.scriptparameters.Add(1.0);
        state.gaussfunctions.Add(CGaussFunc(1e-5));
        if (c.script)
            for (const char* line : kAccumulatingScript)
                state.scriptline.Add(CString(line));
        for (const CDataSet* request : {&map, &oneEnergy, &closeEnergies}) {
            SCOPED_TRACE(request == &map         ? "map"
                         : request == &oneEnergy ? "one energy"
                                                 : "close energies");
            // The code of a serial scan: its first failing point's, skipped points aside.
            std::vector<PointOnItsOwn> alone;
            int expected = CalcMissingTables;
            bool failed = false;
            for (int i = 0; i < request->qz.Count(); ++i) {
                alone.push_back(ComputeAlone(state, *request, i));
                const int r = alone.back().result;
                if (failed || r == CalcMissingTables)
                    continue;
                if (r == CalcSuccess) {
                    expected = CalcSuccess;
                } else {
                    expected = r;
                    failed = true;
                }
            }
            for (int workers : {1, 5}) {
                int result = 0;
                const CDataSet data = RunParallel(state, *request, workers, &result);
                EXPECT_EQ(result, expected) << c.name << " " << workers;
                for (int i = 0; i < request->qz.Count(); ++i)
                    ASSERT_EQ(data.R0[i], alone[std::size_t(i)].r0)
                        << c.name << ", " << workers << " workers, point " << i;
            }
        }
    }
}

TEST(ParallelEScan, RestoreUndoesWhatAScriptAndItsCalculationsChange)
{
    // A working copy after a point whose script writes an element of every array, every global
    // and runs a reflectivity of its own equals the caller's state again after the restore.
    CStateHandler caller = FilmOnSubstrateState();
    caller.scriptparameters.Add(2.0);
    caller.gaussfunctions.Add(CGaussFunc(1e-5, 2e-6, 3.0, 10.0));
    ElementLayerSystem system;
    system.element = CString("fe");
    for (int i = 0; i < 3; ++i)
        system.layers.Add(ElementLayer<double>{0.0, 10.0 * i, 2.0, 0.05, CString()});
    caller.elementsystems.Add(system);
    const char* const arrays[] = {
        "delta",       "beta",       "sigma",          "thickness", "deltam", "betam",
        "gauss_delta", "gauss_beta", "gauss_variance", "gauss_z",   "exx_r",  "exy_r",
        "exz_r",       "eyx_r",      "eyy_r",          "eyz_r",     "ezx_r",  "ezy_r",
        "ezz_r",       "exx_i",      "exy_i",          "exz_i",     "eyx_i",  "eyy_i",
        "eyz_i",       "ezx_i",      "ezy_i",          "ezz_i",     "par",    "f1",
        "f2"};
    for (const char* name : arrays)
        caller.scriptline.Add(CString(std::string(name) + "[0] = " + name + "[0] + 0.25"));
    caller.scriptline.Add(CString("thickness[1] = thickness[1] + 5"));
    caller.scriptline.Add(CString("epsilon = epsilon * 3"));
    caller.scriptline.Add(CString("resolution = resolution + 0.001"));
    caller.scriptline.Add(CString("energyscan_qz = energyscan_qz + 1"));
    caller.scriptline.Add(CString("energy = energy + 5"));
    caller.scriptline.Add(CString("CalculateReflectivity()"));

    CStateHandler work = caller;
    CDataSet point = EScanRequest({0.05}, 2, 650.0, 700.0);
    ASSERT_EQ(CalcEScanDLL(&point, &work), CalcSuccess);
    ASSERT_FALSE(work == caller); // the point changed the copy
    RestoreWorkingState(work, caller);
    EXPECT_TRUE(work == caller);
    EXPECT_TRUE(work.layers == caller.layers);
    EXPECT_TRUE(work.gaussfunctions == caller.gaussfunctions);
    EXPECT_TRUE(work.elementsystems == caller.elementsystems);
    EXPECT_TRUE(work.scriptparameters == caller.scriptparameters);
    EXPECT_EQ(work.lambda, caller.lambda);
    EXPECT_EQ(work.epsilon, caller.epsilon);
    EXPECT_EQ(work.resolution, caller.resolution);
    EXPECT_EQ(work.engscanqz, caller.engscanqz);

    // Lists whose count the calculation changed come back whole.
    work.materials.Clear();
    work.datasets.Add(CDataSet());
    work.layers.Add(Schicht<double>());
    RestoreWorkingState(work, caller);
    EXPECT_TRUE(work == caller);
}

} // namespace
