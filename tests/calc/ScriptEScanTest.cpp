#include "engine/calc/Drivers.h"
#include "tests/calc/ScriptTestSupport.h"
#include "tests/support/CaseNames.h"
#include "tests/support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct EScanCase {
    std::vector<double> energies; // eV, one per point
    double runs;                  // runs of the script: once before the scan, once per point
};

class ScriptInEnergyScan : public ::testing::TestWithParam<EScanCase>
{
};

// The energy scan keeps one interpreter and runs Start before the first point and again at
// every point whose optical constants were found; a point outside the tables is skipped.
TEST_P(ScriptInEnergyScan, RunsOncePerComputedPointPlusOnce)
{
    CStateHandler state = ScriptTestState();
    state.elementsystems.Clear(); // an element without a table would skip every point
    for (Schicht<double>& layer : state.layers)
        layer.layer_db = CString("film");
    state.layers.Last().layer_db = CString("vacuum");
    state.materials.Add(FlatTable("film", 1e-5, 1e-7, 600.0, 800.0));
    state.materials.Add(FlatTable("vacuum", 0.0, 0.0, 600.0, 800.0));
    state.scriptline.Add(CString("par[0] = par[0] + 1"));
    state.scriptline.Add(CString("par[1] = energy"));

    CDataSet set;
    for (double E : GetParam().energies) {
        set.qz.Add(0.05);
        set.eng.Add(E);
    }
    EXPECT_EQ(EScanDriver<double>(&set, &state), 1);
    EXPECT_EQ(state.scriptparameters[0], GetParam().runs);
    if (GetParam().runs > 1.0) {
        // The last run saw the energy of the last computed point.
        EXPECT_DOUBLE_EQ(state.scriptparameters[1], GetParam().energies.back());
    }
}

INSTANTIATE_TEST_SUITE_P(Scans, ScriptInEnergyScan,
                         ::testing::Values(EScanCase{{650.0, 700.0, 750.0}, 4.0},
                                           EScanCase{{650.0, 900.0, 750.0}, 3.0},
                                           EScanCase{{}, 1.0}),
                         [](const auto& info) {
                             if (info.param.energies.empty())
                                 return std::string("NoPoints");
                             std::ostringstream name;
                             name.imbue(std::locale::classic());
                             name << "Energies";
                             for (double E : info.param.energies)
                                 name << ' ' << E;
                             return CaseName(name.str());
                         });

} // namespace
