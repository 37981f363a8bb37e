#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/FitVariable.h"
#include "engine/model/StateFile.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/Units.h"
#include "tests/console/ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{

const StateFileOptions kConsoleLayout{.scatteringKey = false};

// A 100 Angstrom film on a substrate, constants from flat .db tables around 700 eV.
struct Material {
    const char* name;
    double delta, beta;
};
constexpr Material kMaterials[] = {
    {"vacuum", 0.0, 0.0}, {"sub", 1.2e-3, 2.0e-4}, {"film", 2.5e-3, 1.5e-3}};

CStateHandler FilmState(double thickness)
{
    CStateHandler state;
    state.lambda = EnergyToWavelength(700.0);
    for (int i : {1, 2, 0}) {
        Schicht<double> layer;
        layer.layer_db = CString(kMaterials[i].name);
        layer.delta = kMaterials[i].delta;
        layer.beta = kMaterials[i].beta;
        state.layers.Add(layer);
    }
    state.layers[1].d = thickness;
    state.layers[1].sigma = 2.0;
    state.layers[0].sigma = 3.0;
    return state;
}

// The reflectivity of the 100 Angstrom film at 700 eV for ray 1 sigma or pi.
double Reflectivity(double qz, bool pi)
{
    CStateHandler state = FilmState(100.0);
    if (pi) {
        state.polarization.ray1sigmare = 0.0;
        state.polarization.ray1pire = 1.0;
    }
    CDataSet set;
    set.qz.Add(qz);
    set.R0.Add(0.0);
    set.Rp.Add(0.0);
    EXPECT_EQ(CalcReflectivityDLL(&set, &state), 1);
    return set.R0[0];
}

std::string MapLine(double E, double qz, double R, const char* letter)
{
    char line[128];
    std::snprintf(line, sizeof(line), "%.3f %.4f %.10e %s\n", E, qz, R, letter);
    return line;
}

class ConsoleMapFit : public ConsoleFolder
{
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        for (const Material& m : kMaterials) {
            std::string table = "# E delta beta\n";
            for (double E : {600.0, 700.0, 800.0}) {
                char line[128];
                std::snprintf(line, sizeof(line), "%.1f %.6e %.6e\n", E, m.delta, m.beta);
                table += line;
            }
            Write(std::string(m.name) + ".db", table);
        }
        CStateHandler state = FilmState(90.0);
        TFitVariable thickness;
        thickness.kind = FitThickness;
        thickness.index = 1;
        thickness.value = 95.0;
        thickness.lower = 50.0;
        thickness.upper = 150.0;
        state.fitvariables.Add(thickness);
        state.fitalgorithm = 1;
        ASSERT_TRUE(WriteStateFile(state, (folder / "map.all").c_str(), kConsoleLayout));
    }
};

TEST_F(ConsoleMapFit, GroupsFitsAndSummarisesTheScans)
{
    std::string map = "# a map\n"
                      "--- a rule\n"
                      "1 2 3\n";
    // One sigma scan of 40 points at 700 eV ("v" is sigma, 700.005 lies within 0.01 eV), one
    // pi scan of 16 points; 15 points at 710 eV and a point at -5 eV are too few.
    for (int i = 0; i < 20; ++i)
        map += MapLine(700.0, 0.06 + 0.01 * i, Reflectivity(0.06 + 0.01 * i, false), "s");
    for (int i = 0; i < 20; ++i)
        map += MapLine(700.005, 0.065 + 0.01 * i, Reflectivity(0.065 + 0.01 * i, false), "v");
    for (int i = 0; i < 16; ++i)
        map += MapLine(700.0, 0.06 + 0.01 * i, Reflectivity(0.06 + 0.01 * i, true), "p");
    map += "not a point at all\n";
    for (int i = 0; i < 15; ++i)
        map += MapLine(710.0, 0.06 + 0.01 * i, 1e-4, "s");
    map += "-5 0.1 1e-3 s\n";
    Write("Map.dat", map);

    const ProgramRun run = Run("map.all -fitmap");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::string loaded = "Map.dat: line 60 skipped, it does not begin with energy, qz and "
                               "reflectivity\n"
                               "Number of points: 72\n"
                               "Number of Reflectivities found: 4\n"
                               // ordered: -5 s, 700 s, 710 s, 700 p
                               "delete numnber 0\n"
                               "Warning: the qz scan e=-5.000000 p=sigma holds 1 point, fewer "
                               "than 16; it is not fitted\n"
                               "delete numnber 1\n"
                               "Warning: the qz scan e=710.000000 p=sigma holds 15 points, fewer "
                               "than 16; it is not fitted\n";
    EXPECT_NE(run.err.find(loaded), std::string::npos) << run.err.substr(0, 500);
    EXPECT_NE(run.err.find("0: n=40, e=700.000000, p=sigma\n"
                           "1: n=16, e=700.000000, p=pi\n"
                           "save state\n"
                           "Fit thickness 1\n"
                           "Fit e=700.000000 p=sigma\n"),
              std::string::npos);
    EXPECT_NE(run.err.find("Fit e=700.000000 p=pi\n"), std::string::npos);

    // Two fit lines of 17 values, the thickness of the film recovered from either scan.
    int fitLines = 0;
    for (const std::string& line : Lines(run.out)) {
        double v[17];
        int n = 0;
        const int read = std::sscanf(
            line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %i %lf %lf %lf",
            &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11],
            &v[12], &n, &v[14], &v[15], &v[16]);
        if (read != 17)
            continue;
        EXPECT_EQ(v[0], 700.0);
        EXPECT_NEAR(v[2], 100.0, 1e-3) << line;
        EXPECT_EQ(v[4], 2.0);    // film roughness, not fitted
        EXPECT_EQ(v[8], 2.5e-3); // film delta from the table
        EXPECT_LT(v[12], 1e-12); // chi-square of the fitted model
        EXPECT_EQ(n, fitLines == 0 ? 40 : 16);
        ++fitLines;
    }
    EXPECT_EQ(fitLines, 2);

    // Measured scans 0 and 1, fitted curves 2 and 3, all at 700 eV: each picture shows all four.
    std::string overlay = "plot [0.05:0.4] [0.0000001:0.01] sqrt(-1) title\"\"";
    const char* names[] = {"sigma", "pi", "sigma", "pi"};
    for (int j = 0; j < 4; ++j)
        overlay += ", \"refl.txt\" every :::" + std::to_string(j) + "::" + std::to_string(j) +
                   " w lp title \"700.000000eV p=" + names[j] + "\"";
    std::string plot = "set term png\nset logscale y\nset xlabel \"qz\"\nset ylabel \"R\"\n";
    for (int i = 0; i < 4; ++i)
        plot += "set output \"pic000" + std::to_string(i) + ".png\" \n" + overlay + "\n";
    EXPECT_EQ(ReadWholeFile(folder / "summary" / "plot.gp"), plot);

    // refl.txt: four blocks; the sigma scan's 40 points in rising qz.
    const std::vector<std::string> refl = Lines(ReadWholeFile(folder / "summary" / "refl.txt"));
    ASSERT_EQ(refl.size(), 40u + 1u + 16u + 1u + 40u + 1u + 16u + 1u);
    EXPECT_EQ(refl[0].substr(0, 9), "0.060000 ");
    EXPECT_EQ(refl[1].substr(0, 9), "0.065000 ");
    EXPECT_EQ(refl[39].substr(0, 9), "0.255000 ");
    EXPECT_EQ(refl[40], "");
}

TEST_F(ConsoleMapFit, EnergyScanReachesTheStateFile)
{
    // Sixteen energies at one qz: one energy scan, and sixteen one-point qz scans, all removed;
    // a qz scan of sixteen points at 700 eV gives the fit something to fit, and its point at qz
    // 0.1 joins the energy scan.
    std::string map;
    for (int i = 0; i < 16; ++i)
        map += MapLine(690.0 + i, 0.1, 1e-3, "l");
    for (int i = 0; i < 16; ++i)
        map += MapLine(700.0, 0.1 + 0.01 * i, 1e-3, "l");
    Write("Map.dat", map);
    const ProgramRun run = Run("map.all -fitmap");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Number of points: 32\nNumber of Reflectivities found: 16\n"),
              std::string::npos);

    CStateHandler written;
    ASSERT_TRUE(ReadStateFile(written, (folder / "test.all").c_str(), kConsoleLayout));
    ASSERT_EQ(written.datasets.Count(), 2); // the reader's set 0 and the energy scan
    EXPECT_EQ(written.datasets[1].qz.Count(), 17);
    EXPECT_EQ(written.datasets[1].eng[16], 705.0);
    EXPECT_EQ(written.datasets[1].title, CString("from map 0.100000"));
}

// A script that fails in every scan's calculation is named once, with the interpreter's message
// at the script's own line, as -fit names it.
TEST_F(ConsoleMapFit, FailingScriptIsNamedOnceWithTheInterpretersMessage)
{
    std::string map;
    for (int e : {700, 720})
        for (int i = 0; i < 20; ++i)
            map += MapLine(e, 0.06 + 0.01 * i, Reflectivity(0.06 + 0.01 * i, false), "s");
    Write("Map.dat", map);
    CStateHandler state;
    ASSERT_TRUE(ReadStateFile(state, (folder / "map.all").c_str(), kConsoleLayout));
    state.scriptline.Add(CString("local why = 'map stop'"));
    state.scriptline.Add(CString("error(why)"));
    ASSERT_TRUE(WriteStateFile(state, (folder / "map.all").c_str(), kConsoleLayout));

    const ProgramRun run = Run("map.all -fitmap");
    // No scan gives a finite fit: the run fails as a whole.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string reason = "Error: Script Execution\n[string \"line\"]:2: map stop\n";
    const std::size_t at = run.err.find(reason);
    ASSERT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(reason, at + 1), std::string::npos) << run.err;
}

// A measurement multiplicator that a fit moves to 0 leaves no measured value with a logarithm:
// that is no perfect fit for the simplex or the annealing to end on. Two scans of 20 points of
// the 100 Angstrom film at 700 eV, one of them labelled 720 eV: every line has about the film's
// thickness, a multiplicator near 1 and a small chi-square that is not 0.
TEST_F(ConsoleMapFit, MultiplicatorFitEndsAtTheData)
{
    std::string map;
    for (int e : {700, 720})
        for (int i = 0; i < 20; ++i)
            map += MapLine(e, 0.06 + 0.01 * i, Reflectivity(0.06 + 0.01 * i, false), "s");
    Write("Map.dat", map);
    for (int algorithm : {0, 2}) {
        SCOPED_TRACE(algorithm);
        CStateHandler state;
        ASSERT_TRUE(ReadStateFile(state, (folder / "map.all").c_str(), kConsoleLayout));
        state.fitalgorithm = algorithm;
        TFitVariable multiplicator;
        multiplicator.kind = FitMeasMult;
        multiplicator.value = 1.0;
        multiplicator.delta = 1.0;
        multiplicator.lower = 0.0;
        multiplicator.upper = 10.0;
        state.fitvariables.Add(multiplicator);
        state.fitvariables[0].delta = 5.0; // the thickness
        ASSERT_TRUE(WriteStateFile(state, (folder / "map.all").c_str(), kConsoleLayout));

        const ProgramRun run = Run("map.all -fitmap");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("The chi-square has no value"), std::string::npos) << run.err;
        int fitLines = 0;
        for (const std::string& line : Lines(run.out)) {
            double v[17];
            int n = 0;
            const int read = std::sscanf(
                line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %i %lf %lf %lf",
                &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                &v[11], &v[12], &n, &v[14], &v[15], &v[16]);
            if (read != 17)
                continue;
            EXPECT_NEAR(v[1], 1.0, 0.2) << line;   // multiplicator
            EXPECT_NEAR(v[2], 100.0, 1.0) << line; // thickness
            EXPECT_GT(v[12], 0.0) << line;         // chi-square
            EXPECT_LT(v[12], 1e-3) << line;
            ++fitLines;
        }
        EXPECT_EQ(fitLines, 2) << run.out;
    }
}

// A line of the map whose reflectivity is `R` as written, with `letter` after a blank (none when
// empty).
std::string RawMapLine(double E, double qz, const std::string& R, const std::string& letter)
{
    char line[128];
    std::snprintf(line, sizeof(line), "%.3f %.4f %s%s%s\n", E, qz, R.c_str(),
                  letter.empty() ? "" : " ", letter.c_str());
    return line;
}

// Lines with a letter that names no polarisation, or whose reflectivity runs into a character: the
// first are points of the default polarisation, sigma, in the scan of their energy; the second
// are skipped and leave the letter in force as it was. The first ten lines of each kind are
// named, the others counted.
TEST_F(ConsoleMapFit, OddLinesAreNamedAndKeepTheScansTogether)
{
    struct Case {
        const char* what;
        std::string map;
        std::vector<std::string> errors; // standard error holds each
        std::vector<std::string> absent; // and none of these
    };
    // 50 sigma points at 700 eV, the one of line 30 with the letter x.
    std::string stray;
    for (int i = 0; i < 50; ++i)
        stray += MapLine(700.0, 0.06 + 0.004 * i, Reflectivity(0.06 + 0.004 * i, false),
                         i + 1 == 30 ? "x" : "s");
    // 20 points at 700 eV, the letter p on line 1 alone; lines 5 and 9 run on into a letter.
    std::string runOn;
    for (int i = 0; i < 20; ++i) {
        const double qz = 0.06 + 0.01 * i;
        if (i + 1 == 5)
            runOn += RawMapLine(700.0, qz, "5.171602e-02x", "");
        else if (i + 1 == 9)
            runOn += RawMapLine(700.0, qz, "5.17l602e-02", "");
        else
            runOn += MapLine(700.0, qz, Reflectivity(qz, true), i == 0 ? "p" : "");
    }
    // 40 sigma points at 700 eV: lines 2 to 13 with the letter x, lines 21 to 32 running on.
    std::string many;
    for (int i = 0; i < 40; ++i) {
        const int line = i + 1;
        const double qz = 0.06 + 0.005 * i;
        if (line >= 21 && line <= 32)
            many += RawMapLine(700.0, qz, "1.0e-03x", "");
        else
            many +=
                MapLine(700.0, qz, Reflectivity(qz, false), line >= 2 && line <= 13 ? "x" : "s");
    }
    // Lines 41 to 52 hold no point.
    for (int line = 41; line <= 52; ++line)
        many += "no point on this line\n";
    std::vector<std::string> manyNamed = {
        "Map.dat: 2 more lines skipped, they do not begin with energy, qz and reflectivity\n",
        "Map.dat: 2 more lines with a letter that is no polarisation letter, their points taken "
        "as sigma\n",
        "Map.dat: 2 more lines skipped, a number of each does not end at a blank or at the end of "
        "the line\n",
        "Number of points: 28\nNumber of Reflectivities found: 1\n",
        "0: n=28, e=700.000000, p=sigma\n"};
    for (int line = 2; line <= 11; ++line)
        manyNamed.push_back("Map.dat: line " + std::to_string(line) +
                            ": x is no polarisation letter (s, p, v, h, l or r); the point is "
                            "taken as sigma\n");
    for (int line = 41; line <= 50; ++line)
        manyNamed.push_back("Map.dat: line " + std::to_string(line) +
                            " skipped, it does not begin with energy, qz and reflectivity\n");
    for (int line = 21; line <= 30; ++line)
        manyNamed.push_back("Map.dat: line " + std::to_string(line) +
                            " skipped, its reflectivity 1.0e-03x does not end at a blank or at "
                            "the end of the line\n");
    const Case cases[] = {
        {"a stray letter",
         stray,
         {"Map.dat: line 30: x is no polarisation letter (s, p, v, h, l or r); the point is taken "
          "as sigma\n",
          "Number of points: 50\nNumber of Reflectivities found: 1\n",
          "0: n=50, e=700.000000, p=sigma\n"},
         {"Warning: the qz scan"}},
        {"reflectivities that run into a letter",
         runOn,
         {"Map.dat: line 5 skipped, its reflectivity 5.171602e-02x does not end at a blank or at "
          "the end of the line\n",
          "Map.dat: line 9 skipped, its reflectivity 5.17l602e-02 does not end at a blank or at "
          "the end of the line\n",
          "Number of points: 18\nNumber of Reflectivities found: 1\n",
          "0: n=18, e=700.000000, p=pi\n"},
         {"Warning: the qz scan", "more lines"}},
        {"more odd lines than are named",
         many,
         manyNamed,
         {"line 12:", "line 31 skipped", "line 51 skipped"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("Map.dat", c.map);
        const ProgramRun run = Run("map.all -fitmap");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        for (const std::string& error : c.errors)
            EXPECT_NE(run.err.find(error), std::string::npos) << error << "\n" << run.err;
        for (const std::string& text : c.absent)
            EXPECT_EQ(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    }
}

// Five energies of 50 points each, whose letter l stands on line 1 alone, and one stray letter x
// on line 111: five left circular scans of 249 points in all, the stray point a sigma scan of its
// own that is named as it is dropped.
TEST_F(ConsoleMapFit, ALetterOnTheFirstLineAloneHoldsForTheWholeMap)
{
    std::string map;
    for (int e = 0; e < 5; ++e) {
        for (int i = 0; i < 50; ++i) {
            const int line = 50 * e + i + 1;
            const double qz = 0.06 + 0.004 * i;
            map += MapLine(700.0 + 5.0 * e, qz, Reflectivity(qz, false),
                           line == 1     ? "l"
                           : line == 111 ? "x"
                                         : "");
        }
    }
    Write("Map.dat", map);
    const ProgramRun run = Run("map.all -fitmap");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* error :
         {"Map.dat: line 111: x is no polarisation letter (s, p, v, h, l or r); the point is taken "
          "as sigma\n",
          "Number of points: 250\nNumber of Reflectivities found: 6\n"
          // sigma before left circular
          "delete numnber 0\nWarning: the qz scan e=710.000000 p=sigma holds 1 point, fewer than "
          "16; it is not fitted\ndelete numnber 0\n",
          // 50 qz values of the left circular points and the stray sigma point's
          "51 energy scans of fewer than 16 points left out of test.all\n"
          "0: n=50, e=700.000000, p=left circular\n"
          "1: n=50, e=705.000000, p=left circular\n"
          "2: n=49, e=710.000000, p=left circular\n"
          "3: n=50, e=715.000000, p=left circular\n"
          "4: n=50, e=720.000000, p=left circular\n"
          "save state\n"})
        EXPECT_NE(run.err.find(error), std::string::npos) << error << "\n" << run.err;
    std::vector<int> counts;
    for (const std::string& line : Lines(run.out)) {
        double E = 0.0;
        int n = 0;
        if (std::sscanf(line.c_str(), "%lf %*f %*f %*f %*f %*f %*f %*f %*f %*f %*f %*f %*f %i", &E,
                        &n) == 2)
            counts.push_back(n);
    }
    EXPECT_EQ(counts, (std::vector<int>{50, 50, 49, 50, 50})) << run.out;
}

// A line of Map.dat whose qz or R is nan is no point the fit compares: the scan's fitted
// thickness, chi-square and standard deviation are those of the scan without that line. Such a
// point is passed over by the moving average too, of the measured and of the calculated curve.
TEST_F(ConsoleMapFit, ALineWithANanIsFittedAsWithoutIt)
{
    const struct {
        const char* value;
        int averaging;
    } cases[] = {{"qz", 2}, {"R", 0}, {"R", 2}};
    constexpr int k = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " averaging " + std::to_string(c.averaging));
        CStateHandler state;
        ASSERT_TRUE(ReadStateFile(state, (folder / "map.all").c_str(), kConsoleLayout));
        state.averaging = c.averaging;
        ASSERT_TRUE(WriteStateFile(state, (folder / "map.all").c_str(), kConsoleLayout));
        // The line that results from the map as it is written, its values in the order printed.
        auto fit = [&](bool withNan) {
            std::string map;
            for (int i = 0; i < 30; ++i) {
                const double qz = 0.06 + 0.008 * i;
                // Data off the model by a few percent, so that the chi-square is no rounding.
                const double R = Reflectivity(qz, false) * (1.0 + 0.03 * ((i * 7) % 5 - 2));
                if (i != k) {
                    map += MapLine(700.0, qz, R, "s");
                } else if (withNan) {
                    char line[128];
                    if (std::string(c.value) == "qz")
                        std::snprintf(line, sizeof(line), "700.000 nan %.10e s\n", R);
                    else
                        std::snprintf(line, sizeof(line), "700.000 %.4f nan s\n", qz);
                    map += line;
                }
            }
            Write("Map.dat", map);
            const ProgramRun run = Run("map.all -fitmap");
            EXPECT_EQ(run.exitCode, 0) << run.err;
            std::vector<double> values;
            for (const std::string& line : Lines(run.out)) {
                double v[17];
                int n = 0;
                const int read = std::sscanf(
                    line.c_str(),
                    "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %i %lf %lf %lf", &v[0],
                    &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11],
                    &v[12], &n, &v[14], &v[15], &v[16]);
                if (read == 17)
                    values = {v[2], v[12], v[14], double(n)};
            }
            EXPECT_EQ(values.size(), 4u) << run.out;
            values.resize(4, 0.0);
            return values;
        };
        const std::vector<double> with = fit(true);
        const std::vector<double> without = fit(false);
        EXPECT_EQ(with[3], 30.0);
        EXPECT_EQ(without[3], 29.0);
        EXPECT_NEAR(with[0], without[0], 1e-6 * without[0]) << "thickness";
        EXPECT_NEAR(with[1], without[1], 1e-5 * without[1]) << "chi-square";
        EXPECT_GT(without[2], 0.0);
        EXPECT_NEAR(with[2], without[2], 1e-4 * without[2]) << "standard deviation";
    }
}

TEST_F(ConsoleMapFit, MissingMapEndsTheProgram)
{
    const ProgramRun run = Run("map.all -fitmap");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.find("Error: Could not open file\n"),
              run.err.size() - std::string("Error: Could not open file\n").size());
}

} // namespace
