#include "engine/model/StateFile.h"
#include "tests/model/StateFileTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace statefiletest;

namespace
{

TEST(StateFileLegacy, FixtureOfAnEarlierLayout)
{
    CStateHandler s;
    const std::string path = (FixtureDir() / "legacy.all").string();
    ASSERT_TRUE(ReadStateFile(s, path.c_str()));

    // Layer version 2: the depths were saved, the thicknesses are derived from them.
    ASSERT_EQ(s.layers.Count(), 3);
    EXPECT_EQ(s.layers[1].layer_db.Str(), "Fe");
    EXPECT_EQ(s.layers[1].z, 100.0);
    EXPECT_EQ(s.layers[1].d, 100.0);
    EXPECT_EQ(s.layers[2].d, 50.0);
    EXPECT_EQ(s.layers[0].d, 0.0);
    EXPECT_EQ(s.layers[1].dbeta, -5e-7);
    EXPECT_EQ(s.layers[0].sigma, 3.5);

    // Magnetic version 3.
    ASSERT_EQ(s.gaussfunctions.Count(), 2);
    const CGaussFunc& g0 = s.gaussfunctions[0];
    EXPECT_EQ(g0.delta, 0.5);
    EXPECT_EQ(g0.beta, 0.25);
    EXPECT_EQ(g0.variance, 12.0);
    EXPECT_EQ(g0.z, 60.0);
    EXPECT_FALSE(g0.fit);
    EXPECT_TRUE(g0.fita);
    EXPECT_TRUE(g0.fitz);
    EXPECT_EQ(g0.bindtolayer, -1);
    const CGaussFunc& g1 = s.gaussfunctions[1];
    EXPECT_TRUE(g1.usespline);
    EXPECT_EQ(g1.acoupling, 0);
    ASSERT_EQ(g1.spline.PointCount(), 4);
    EXPECT_EQ(g1.spline.x[3], 100.0);
    EXPECT_EQ(g1.spline.y[3], 0.3);

    // "fitmz = 5" then "calcmode = 3".
    EXPECT_EQ(s.magnetizationmode, 2);
    EXPECT_EQ(s.layersegmentationmode, 3);
    EXPECT_EQ(s.polarization.Ray1Name().Str(), "left circular");
    EXPECT_EQ(s.polarization.Ray2Name().Str(), "right circular");

    // Measurement version 1, then two listed sets that take the legacy multiplicator and shift.
    ASSERT_EQ(s.datasets.Count(), 4);
    const CDataSet& d1 = s.datasets[1];
    EXPECT_EQ(d1.title.Str(), "data1");
    EXPECT_EQ(d1.file.Str(), path);
    EXPECT_EQ(d1.comment.Str(), "Measurement data from state file. (version 1)");
    EXPECT_EQ(d1.energy, 12398.326 / 1.54056);
    EXPECT_EQ(d1.resolution, 0.001);
    EXPECT_EQ(d1.multiplicator, 1.0);
    ASSERT_EQ(d1.qz.Count(), 3);
    EXPECT_EQ(d1.R0[1], 0.5);
    EXPECT_EQ(d1.A[2], 0.02);
    EXPECT_EQ(s.activedatasetindex, 1);
    EXPECT_EQ(s.datasets[2].multiplicator, 2.0);
    EXPECT_EQ(s.datasets[2].qztranslation, 0.004);
    EXPECT_DOUBLE_EQ(s.datasets[2].energy, 1000.0);
    EXPECT_EQ(s.datasets[2].title.Str(), "second");
    EXPECT_EQ(s.datasets[3].multiplicator, 3.0); // its own key overrides
    EXPECT_EQ(s.datasets[3].qztranslation, 0.004);

    // Saved again, the state is a file of the current layout that reads back unchanged.
    CStateHandler again;
    ASSERT_TRUE(ReadFromText(again, StateFileText(s)));
    EXPECT_TRUE(again == s);
}

TEST(StateFileLegacy, LayerVersion1SkipsItsTrailingIntegers)
{
    const CStateHandler s = Read("layerversion = 1\n"
                                 "# layers\n"
                                 "2 trailing words on the count line\n"
                                 "# header 1\n"
                                 "# header 2\n"
                                 "0 Si 1e-05 1e-07 0 0 2\n"
                                 "40 Co 2e-05 3e-06 1e-06 2e-07 3\n"
                                 "# header of the integers\n"
                                 "7 8\n"
                                 "lambda = 2\n");
    ASSERT_EQ(s.layers.Count(), 2);
    EXPECT_EQ(s.layers[1].layer_db.Str(), "Co");
    EXPECT_EQ(s.layers[1].d, 40.0);
    EXPECT_EQ(s.layers[1].ddelta, 1e-6);
    EXPECT_EQ(s.layers[1].sigma, 3.0);
    // The key lines after the block are read again.
    EXPECT_EQ(s.lambda, 2.0);
}

struct GaussCase {
    const char* version;
    const char* record;
    double delta, beta;
    bool fit, usespline;
    int acoupling, varcoupling;
};

TEST(StateFileLegacy, MagneticVersionsOneToThree)
{
    const GaussCase cases[] = {
        // delta variance z fit fita fitvar fitz dropped usespline
        {"1", "0.4 5 30 1 0 1 0 1 1", 0.4, 0.4, true, true, -1, -1},
        // ... then acoupling varcoupling
        {"2", "0.4 5 30 1 0 1 0 0 0 2 3", 0.4, 0.4, true, false, 2, 3},
        // delta beta variance z fit fita fitvar fitz usespline acoupling varcoupling
        {"3", "0.4 0.1 5 30 0 0 1 0 1 1 0", 0.4, 0.1, false, true, 1, 0},
    };
    for (const GaussCase& c : cases) {
        const std::string text = std::string("magneticversion = ") + c.version +
                                 "\n# count\n1\n#\n#\n#\n#\n#\n" + c.record +
                                 "\n2\n-1 0.5 1 0.25\n# end\nmaggamma = 7\n";
        const CStateHandler s = Read(text);
        ASSERT_EQ(s.gaussfunctions.Count(), 1) << c.version;
        const CGaussFunc& g = s.gaussfunctions[0];
        EXPECT_EQ(g.delta, c.delta) << c.version;
        EXPECT_EQ(g.beta, c.beta) << c.version;
        EXPECT_EQ(g.variance, 5.0) << c.version;
        EXPECT_EQ(g.z, 30.0) << c.version;
        EXPECT_EQ(g.fit, c.fit) << c.version;
        EXPECT_TRUE(g.fitvar) << c.version;
        EXPECT_EQ(g.usespline, c.usespline) << c.version;
        EXPECT_EQ(g.acoupling, c.acoupling) << c.version;
        EXPECT_EQ(g.varcoupling, c.varcoupling) << c.version;
        EXPECT_EQ(g.bindtolayer, -1) << c.version;
        ASSERT_EQ(g.spline.PointCount(), 2) << c.version;
        EXPECT_EQ(g.spline.x[1], 1.0) << c.version;
        EXPECT_EQ(g.spline.y[1], 0.25) << c.version;
        EXPECT_EQ(s.maggamma, 7.0) << c.version;
    }
}

struct LegacyKeyCase {
    const char* lines;
    int layersegmentationmode;
    int magnetizationmode;
};

TEST(StateFileLegacy, CalcModeAndFitMz)
{
    const LegacyKeyCase cases[] = {
        {"calcmode = 2\n", 1, 2}, {"calcmode = 3\n", 3, 1}, {"calcmode = 0\n", 0, 1},
        {"fitmz = 5\n", 7, 2},    {"fitmz = 0\n", 7, 0},    {"calcmode = 2\nfitmz = 0\n", 1, 0},
    };
    for (const LegacyKeyCase& c : cases) {
        CStateHandler before;
        before.layersegmentationmode = 7;
        before.magnetizationmode = 1;
        const CStateHandler s = Read(c.lines, before);
        EXPECT_EQ(s.layersegmentationmode, c.layersegmentationmode) << c.lines;
        EXPECT_EQ(s.magnetizationmode, c.magnetizationmode) << c.lines;
    }
}

TEST(StateFileLegacy, PiPolRatioSetsBothRays)
{
    CStateHandler s = Read("pipolratio = 0.5\n");
    EXPECT_EQ(s.polarization.Ray1Name().Str(), "left circular");
    EXPECT_EQ(s.polarization.Ray2Name().Str(), "right circular");
    s = Read("pipolratio = 0\n");
    EXPECT_EQ(s.polarization.Ray1Name().Str(), "sigma");
    EXPECT_EQ(s.polarization.Ray2Name().Str(), "sigma");
}

TEST(StateFileLegacy, MeasureMultAppliesToLaterSetsOnly)
{
    const CStateHandler s = Read("measurementdataversion = 2\n"
                                 "datasetnumber = 1\n  dataset_qz = 0.1\n"
                                 "measuremult = 2\n"
                                 "datasetnumber = 2\n  dataset_qz = 0.1\n"
                                 "datasetnumber = 3\n datasetmultiplicator = 5\n"
                                 "  dataset_qz = 0.1\n");
    ASSERT_EQ(s.datasets.Count(), 4);
    EXPECT_EQ(s.datasets[1].multiplicator, 1.0);
    EXPECT_EQ(s.datasets[2].multiplicator, 2.0);
    EXPECT_EQ(s.datasets[3].multiplicator, 5.0);
}

TEST(StateFileLegacy, MeasurementVersion1WithoutRowsAddsNoSet)
{
    CStateHandler before;
    before.activedatasetindex = 0;
    const CStateHandler s = Read("measurementdataversion = 1\n#\n0\n#\n#\nlambda = 3\n", before);
    ASSERT_EQ(s.datasets.Count(), 1);
    EXPECT_EQ(s.activedatasetindex, 0);
    EXPECT_EQ(s.lambda, 3.0);
}

} // namespace
