/*
 * Checks the energy-scan map: how BuildEScanMapGrid fills a data set, how CheckMapGridSize sorts
 * grid sizes, and how RunEScanMap behaves. RunEScanMap refuses a bad grid or missing material
 * tables with result 6, leaving the set and parameters untouched. Otherwise it loads the tables
 * and calls the scan function once. FakeScan takes the place of the scan function and records its
 * arguments, so the tests can see what RunEScanMap passed to it.
 */
#include "engine/model/EScanMap.h"

#include "engine/model/OpticalConstants.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

std::vector<double> Values(const CVector<double>& v)
{
    return {v.begin(), v.end()};
}

// Energies 700..720 and qz 0.1..0.2. The point counts come from the caller.
MapParameters Request(int n1, int n2)
{
    MapParameters p;
    p.min1 = 700.0;
    p.max1 = 720.0;
    p.min2 = 0.1;
    p.max2 = 0.2;
    p.n1 = n1;
    p.n2 = n2;
    return p;
}

// Stands in for the parallel energy scan: records what it was handed.
struct FakeScan {
    int calls = 0;
    CDataSet* set = nullptr;
    CStateHandler* state = nullptr;
    std::vector<double> eng;
    int materials = 0;
    EScanFunction Function()
    {
        // The set's energies and the material count are copied when the call happens, so they show
        // the state handed to the scan and not any later state.
        return [this](CDataSet* s, CStateHandler* st) {
            ++calls;
            set = s;
            state = st;
            eng = Values(s->eng);
            materials = st->materials.Count();
            // RunEScanMap's result in the run test is this 1, passed through.
            return 1;
        };
    }
};

} // namespace

TEST(EScanMap, GridRunsEnergyFastest)
{
    CDataSet set;
    BuildEScanMapGrid(Request(3, 2), set);
    // With 3 energies and 2 qz values, the energy index runs fastest: qz 0.1 for the first three
    // points, then 0.2.
    EXPECT_EQ(Values(set.eng), (std::vector<double>{700, 710, 720, 700, 710, 720}));
    const std::vector<double> qz = Values(set.qz);
    ASSERT_EQ(qz.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(qz[i], 0.1);
        EXPECT_EQ(qz[3 + i], 0.2);
    }
    EXPECT_EQ(Values(set.R0), (std::vector<double>{0, 1, 1, 1, 1, 1}));
    // Capacity must be exactly the 6 grid points.
    EXPECT_EQ(set.qz.capacity, 6);
    EXPECT_TRUE(set.A.IsEmpty());
    EXPECT_TRUE(set.Rp.IsEmpty());
    EXPECT_TRUE(set.Rm.IsEmpty());
}

TEST(EScanMap, RequestsWithoutAGridAreRefused)
{
    const struct {
        int n1, n2;
        const char* message;
    } cases[] = {
        {1, 2, "The map needs at least 2 energies and 2 qz values (n1 1, n2 2)"},
        {3, 0, "The map needs at least 2 energies and 2 qz values (n1 3, n2 0)"},
        {-5, 4, "The map needs at least 2 energies and 2 qz values (n1 -5, n2 4)"},
        {100000, 100000, "The map of 100000 x 100000 points is too large"},
    };
    TempFolder dir;
    const std::string material = dir.WriteTable("Si", ".db", "600 0.01 0.02\n800 0.03 0.04\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n1 << " x " << c.n2);
        CDataSet set;
        set.qz.Add(0.5);
        // A copy taken before the call, so the test can assert that a refused grid leaves the set
        // untouched.
        const CDataSet before = set;
        testing::internal::CaptureStderr();
        BuildEScanMapGrid(Request(c.n1, c.n2), set);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(set, before);

        CStateHandler state;
        Schicht<double> layer;
        layer.layer_db = CString(material);
        state.layers.Add(layer);
        MapParameters p = Request(c.n1, c.n2);
        FakeScan scan;
        EScanMapRefusal refusal = EScanMapRefusal::None;
        testing::internal::CaptureStderr();
        // Result 6 and the Grid refusal come before any scan call. The stderr message is the same
        // one BuildEScanMapGrid prints.
        EXPECT_EQ(RunEScanMap(state, p, set, scan.Function(), stdout, &refusal), 6);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(refusal, EScanMapRefusal::Grid);
        EXPECT_EQ(scan.calls, 0);
        EXPECT_EQ(set, before);
    }
}

// The one size check of a map, at its edges: 46340 x 46341 points still fit a curve's 32-bit
// count (2147441940), 46341 x 46341 (2147488281) and 65536 x 32768 (2^31) do not.
TEST(EScanMap, GridSizeCheck)
{
    const struct {
        int n1, n2;
        MapGridSize expected;
    } cases[] = {
        {2, 2, MapGridSize::Fits},
        {1, 2, MapGridSize::TooFewPoints},
        {2, 1, MapGridSize::TooFewPoints},
        {0, 0, MapGridSize::TooFewPoints},
        {-3, 5, MapGridSize::TooFewPoints},
        {46340, 46341, MapGridSize::Fits},
        {46341, 46341, MapGridSize::TooManyPoints},
        {65536, 32768, MapGridSize::TooManyPoints},
        {INT32_MAX, INT32_MAX, MapGridSize::TooManyPoints},
        {INT32_MAX, 1, MapGridSize::TooFewPoints},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckMapGridSize(Request(c.n1, c.n2)), c.expected) << c.n1 << " x " << c.n2;
}

TEST(EScanMap, MissingTablesGiveResult6)
{
    TempFolder dir;
    const std::string present = dir.WriteTable("Si", ".db", "600 0.01 0.02\n800 0.03 0.04\n");
    CStateHandler state;
    Schicht<double> a;
    a.layer_db = CString(present);
    Schicht<double> b;
    // Points into the temporary folder but is never written, so the table is missing.
    b.layer_db = CString((dir / "Missing").string());
    state.layers.Add(a);
    state.layers.Add(b);
    CDataSet set;
    set.qz.Add(0.3);
    const CDataSet before = set;
    MapParameters p = Request(3, 2);
    const MapParameters requested = p;
    FakeScan scan;

    EScanMapRefusal refusal = EScanMapRefusal::None;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunEScanMap(state, p, set, scan.Function(), stdout, &refusal), 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "You need db-files for all layers");
    EXPECT_EQ(refusal, EScanMapRefusal::MissingTables);
    EXPECT_EQ(scan.calls, 0);
    EXPECT_EQ(set, before);
    // Neither the set nor the parameters are touched on refusal.
    EXPECT_EQ(p, requested);
    // What did load stays in the cache.
    ASSERT_EQ(state.materials.Count(), 1);
    EXPECT_EQ(state.materials[0].name.Str(), present);
}

TEST(EScanMap, RunLoadsTheTablesAndHandsTheGridToTheScan)
{
    TempFolder dir;
    const std::string material = dir.WriteTable("Si", ".db", "710 0.01 0.02\n715 0.03 0.04\n");
    CStateHandler state;
    Schicht<double> layer;
    layer.layer_db = CString(material);
    state.layers.Add(layer);
    // The same layer is added twice, so both layers share one table file.
    state.layers.Add(layer);
    CDataSet set;
    MapParameters p = Request(3, 2);
    FakeScan scan;

    // Preset to Grid so the test can see the run reset it to None.
    EScanMapRefusal refusal = EScanMapRefusal::Grid;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunEScanMap(state, p, set, scan.Function(), stdout, &refusal), 1);
    EXPECT_EQ(refusal, EScanMapRefusal::None);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(scan.calls, 1);
    EXPECT_EQ(scan.set, &set);
    EXPECT_EQ(scan.state, &state);
    EXPECT_EQ(scan.materials, 1); // loaded before the scan, once for both layers
    // The energy range is kept although the table covers only 710..715 eV.
    EXPECT_EQ(scan.eng, (std::vector<double>{700, 710, 720, 700, 710, 720}));
    EXPECT_EQ(p, Request(3, 2));
}
