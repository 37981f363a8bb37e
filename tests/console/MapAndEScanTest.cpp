#include "tests/console/ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// A film on a substrate whose constants come from .db tables covering 600 to 800 eV.
class MapAndEScan : public ConsoleFolder
{
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        WriteTable("sub.db", 1.2e-3, 2.0e-4);
        WriteTable("film.db", 2.5e-3, 1.5e-3);
        WriteTable("vacuum.db", 0.0, 0.0);
        Write("film.all", FilmState(""));
    }

    void WriteTable(const std::string& name, double delta0, double beta0) const
    {
        std::string text = "# E delta beta\n";
        for (int i = 0; i <= 8; ++i) {
            const double s = 1.0 + 0.1 * i - 0.015 * i * i;
            char line[128];
            std::snprintf(line, sizeof(line), "%g %g %g\n", 600.0 + 25.0 * i, delta0 * s,
                          beta0 * (2.0 - s));
            text += line;
        }
        Write(name, text);
    }

    static std::string FilmState(const std::string& extra)
    {
        return StateText({{0, 0, 3.0, 0, "sub"}, {0, 0, 4.0, 60.0, "film"}, {}},
                         "lambda = 17.7119\nresolution = 0\nqzmax = 0.2\nnumberofpoints = 4\n"
                         "engscanqz = 0.05\nengscanmin = 620\nengscanmax = 780\n" +
                             extra);
    }
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

TEST_F(MapAndEScan, MapPrintsBlocksOfEnergiesPerQz)
{
    const ProgramRun run = Run("film.all -map E Q 620 780 0.05 0.1 3 2");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.substr(0, run.err.find("# Loading")),
              "#min1 = 620.000000\n#max2 = 0.100000\n#n1 = 3\n#n2 = 2\n");
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 8u) << run.out;
    const double energies[] = {620.0, 700.0, 780.0};
    const double qzs[] = {0.05, 0.1};
    for (int block = 0; block < 2; ++block) {
        for (int j = 0; j < 3; ++j) {
            double e = 0, qz = 0, r = 0;
            const std::string& line = lines[size_t(block * 4 + j)];
            ASSERT_EQ(std::sscanf(line.c_str(), "%le %le %le", &e, &qz, &r), 3) << line;
            EXPECT_DOUBLE_EQ(e, energies[j]);
            EXPECT_DOUBLE_EQ(qz, qzs[block]);
            EXPECT_GT(r, 0.0);
            EXPECT_LT(r, 1.0);
        }
        EXPECT_EQ(lines[size_t(block * 4 + 3)], "");
    }
}

TEST_F(MapAndEScan, MapIsTheSameOnOneProcessorAndOnAll)
{
    ASSERT_EQ(std::system("command -v taskset >/dev/null 2>&1"), 0)
        << "taskset (util-linux) is missing";
    // A script that changes the model at every run must not make the map depend on the workers.
    Write("script.all", FilmState("scriptline = thickness[1] = thickness[1] + 3\n"));
    for (const char* file : {"film.all", "script.all"}) {
        const std::string arguments = std::string(file) + " -map E Q 610 790 0.02 0.2 13 7";
        const ProgramRun all = Run(arguments);
        const ProgramRun one = Run(arguments, "taskset -c 0");
        ASSERT_EQ(all.exitCode, 0) << all.err;
        ASSERT_EQ(one.exitCode, 0) << one.err;
        EXPECT_EQ(Lines(all.out).size(), 7u * 14u);
        EXPECT_EQ(one.out, all.out) << file;
    }
}

TEST_F(MapAndEScan, MapRequestsThatCannotBeBuilt)
{
    struct Case {
        const char* arguments;
        const char* err;
    };
    const Case cases[] = {
        {"film.all -map E Q 620 780 0.05 0.1 1 2", "Error: a map needs at least 2 points"},
        {"film.all -map E Q 620 780 0.05 0.1 3 0", "Error: a map needs at least 2 points"},
        {"film.all -map E Q 620 780 0.05 0.1 -3 2", "Error: a map needs at least 2 points"},
        {"film.all -map E Q 620 780 0.05 0.1 x 2", "Error: a map needs at least 2 points"},
        {"film.all -map E Q 620 780 0.05 0.1 99999 99999", "Error: the map has too many points"},
        {"nofiles.all -map E Q 620 780 0.05 0.1 3 2", "You need db-files for all layers"},
    };
    Write("nofiles.all", StateText({{0, 0, 0, 0, "absent"}, {}}, "lambda = 17.7119\n"));
    for (const Case& c : cases) {
        const ProgramRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.arguments;
        EXPECT_EQ(run.out, "#error\n") << c.arguments;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << "\n" << run.err;
    }
}

TEST_F(MapAndEScan, MapCountsReadLikeScanf)
{
    // "%i" reads 010 as octal eight and 0x3 as three.
    const ProgramRun run = Run("film.all -map E Q 620 780 0.05 0.1 010 0x3");
    EXPECT_NE(run.err.find("#n1 = 8\n#n2 = 3\n"), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 3u * 9u);
}

TEST_F(MapAndEScan, EnergyScanPrintsEnergyQzAndReflectivity)
{
    const ProgramRun run = Run("film.all -escan");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // 620 to 780 eV in steps of (780 - 620) / 4, both ends included.
    const double energies[] = {620.0, 660.0, 700.0, 740.0, 780.0};
    ASSERT_EQ(lines.size(), 5u) << run.out;
    for (size_t i = 0; i < 5; ++i) {
        double e = 0, qz = 0, r = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%le %le %le", &e, &qz, &r), 3) << lines[i];
        EXPECT_DOUBLE_EQ(e, energies[i]);
        EXPECT_DOUBLE_EQ(qz, 0.05);
        EXPECT_GT(r, 0.0);
        EXPECT_LT(r, 1.0);
    }
    // The same points of the map agree with the scan.
    const ProgramRun map = Run("film.all -map E Q 620 780 0.05 0.1 5 2");
    const std::vector<std::string> mapLines = Lines(map.out);
    ASSERT_EQ(mapLines.size(), 12u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(mapLines[i], lines[i]);
}

TEST_F(MapAndEScan, EnergyScanRequestsThatCannotBeBuilt)
{
    struct Case {
        const char* settings;
        const char* out;
        const char* err; // exact standard error after the loading line
    };
    const Case cases[] = {
        {"engscanmin = 700\nengscanmax = 700\n", "#error\n",
         "Error: the energy step of the scan is not positive\n"},
        // A step below half the spacing of doubles near 1e12 eV would never advance.
        {"engscanmin = 1000000000000\nengscanmax = 1000000000050\nnumberofpoints = 1000000\n",
         "#error\n", "Error: the energy step of the scan is not positive\n"},
        {"engscanmin = 780\nengscanmax = 620\n", "", ""}, // no point at all
        {"usemeasurementqz = 1\nactivedatasetindex = 1\nmeasurementdataversion = 2\n"
         "datasetnumber = 1\n datasetpoints = 1\n  dataset_qz = 0.05\n\n",
         "Error: No energy values loaded. Either load dataset with energy values or use no "
         "dataset.\n",
         ""},
    };
    for (const Case& c : cases) {
        Write("scan.all", FilmState(c.settings));
        const ProgramRun run = Run("scan.all -escan");
        EXPECT_EQ(run.exitCode, 0) << c.settings;
        EXPECT_EQ(run.out, c.out) << c.settings;
        EXPECT_EQ(run.err, std::string("# Loading state scan.all\n") + c.err) << c.settings;
    }
    Write("nofiles.all", StateText({{0, 0, 0, 0, "absent"}, {}}, "lambda = 17.7119\n"));
    const ProgramRun run = Run("nofiles.all -escan");
    EXPECT_NE(run.out.find("You need .db-files or .e-files for all layers\n"), std::string::npos);
    Write("magnetic.all", FilmState("magnetizationmode = 1\n"));
    const ProgramRun magnetic = Run("magnetic.all -escan");
    EXPECT_NE(magnetic.out.find("You need .m-files or .e files for all layers\n"),
              std::string::npos);
}

} // namespace
