#include "tests/console/ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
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

#if defined(__SANITIZE_ADDRESS__)
#define OMBRIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) // clang names it this way only
#define OMBRIX_ADDRESS_SANITIZER 1
#endif
#endif

TEST_F(MapAndEScan, MapRequestsThatCannotBeBuilt)
{
    struct Case {
        const char* arguments;
        const char* err;
        const char* prefix = "";
        const char* absent = nullptr; // a text that standard error must not hold
    };
    const Case cases[] = {
    // A grid that fits the point count but not the memory (the address-space bound makes that
    // so on any machine): the grid's message is the reason, on a line of its own, and no
    // table is blamed. The address sanitizer's shadow memory does not start under the bound.
#if !defined(OMBRIX_ADDRESS_SANITIZER)
        {"film.all -map E Q 620 780 0.05 0.1 46340 46340",
         "\nThe map of 46340 x 46340 points is too large\n", "ulimit -v 4000000;",
         "Check if you chose the right energy"},
#endif
        {"film.all -map E Q 620 780 0.05 0.1 1 2", "Error: a map needs at least 2 points"},
        {"film.all -map E Q 620 780 0.05 0.1 3 0", "Error: a map needs at least 2 points"},
        {"film.all -map E Q 620 780 0.05 0.1 -3 2", "Error: a map needs at least 2 points"},
        {"film.all -map E Q 620 780 0.05 0.1 99999 99999", "Error: the map has too many points"},
        {"nofiles.all -map E Q 620 780 0.05 0.1 3 2", "You need db-files for all layers"},
    };
    Write("nofiles.all", StateText({{0, 0, 0, 0, "absent"}, {}}, "lambda = 17.7119\n"));
    for (const Case& c : cases) {
        const ProgramRun run = Run(c.arguments, c.prefix);
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        EXPECT_EQ(run.out, "#error\n") << c.arguments;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << "\n" << run.err;
        if (c.absent != nullptr) {
            EXPECT_EQ(run.err.find(c.absent), std::string::npos) << c.arguments << "\n" << run.err;
        }
    }
}

TEST_F(MapAndEScan, MapCountsReadLikeScanf)
{
    // "%i" reads 010 as octal eight and 0x3 as three.
    const ProgramRun run = Run("film.all -map E Q 620 780 0.05 0.1 010 0x3");
    EXPECT_NE(run.err.find("#n1 = 8\n#n2 = 3\n"), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 3u * 9u);
}

// The six number words of -map with one of them replaced, each word quoted for the shell.
std::string MapWordsWith(size_t position, const std::string& word)
{
    std::vector<std::string> words = {"620", "780", "0.05", "0.1", "3", "2"};
    words[position] = word;
    std::string text = "film.all -map E Q";
    for (const std::string& w : words)
        text += " '" + w + "'";
    return text;
}

TEST_F(MapAndEScan, MapWordsThatAreNotWhollyANumberAreRefusedByName)
{
    // Each such word, wherever it stands, ends the run before anything is loaded or echoed; read
    // in part or not at all, it would map another grid than the one asked for.
    const char* const names[] = {"min1", "max1", "min2", "max2", "n1", "n2"};
    for (size_t position = 0; position < 6; ++position) {
        const bool count = position >= 4;
        const std::vector<std::string> words =
            count ? std::vector<std::string>{"abc", ""}
                  : std::vector<std::string>{"0,01", "0.2x", "abc", ""};
        for (const std::string& word : words) {
            const std::string arguments = MapWordsWith(position, word);
            SCOPED_TRACE(arguments);
            const ProgramRun run = Run(arguments);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, std::string("Error: -map ") + names[position] + " = \"" + word +
                                   (count ? "\" is not a whole number\n" : "\" is not a number\n"));
        }
    }
}

TEST_F(MapAndEScan, MapRangeWordsThatAreWhollyANumberAreRead)
{
    // The grid's first and last points show the four range values as the words give them.
    const struct {
        size_t position;
        const char* word;
        double first[2]; // energy, qz of the first point
        double last[2];  // of the last point
    } cases[] = {
        {0, " 640", {640.0, 0.05}, {780.0, 0.1}},  // a leading blank
        {1, "7.6e2", {620.0, 0.05}, {760.0, 0.1}}, // an exponent
        {2, "1e-2", {620.0, 0.01}, {780.0, 0.1}},
        {2, "+0.01", {620.0, 0.01}, {780.0, 0.1}}, // a sign
        {3, ".5", {620.0, 0.05}, {780.0, 0.5}},    // no digit before the point
    };
    for (const auto& c : cases) {
        const std::string arguments = MapWordsWith(c.position, c.word);
        SCOPED_TRACE(arguments);
        const ProgramRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 8u) << run.out; // two blocks of three energies and a blank line
        double e = 0, qz = 0, r = 0;
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "%le %le %le", &e, &qz, &r), 3) << lines[0];
        EXPECT_DOUBLE_EQ(e, c.first[0]);
        EXPECT_DOUBLE_EQ(qz, c.first[1]);
        ASSERT_EQ(std::sscanf(lines[6].c_str(), "%le %le %le", &e, &qz, &r), 3) << lines[6];
        EXPECT_DOUBLE_EQ(e, c.last[0]);
        EXPECT_DOUBLE_EQ(qz, c.last[1]);
    }
    // A word that is wholly a number but not a finite one is read, and refused by the map.
    const struct {
        size_t position;
        const char* word;
        const char* err;
    } notFinite[] = {
        {2, "nan", "Error: -map min2 = nan is not a finite number"},
        {1, "inf", "Error: -map max1 = inf is not a finite number"},
        {3, "1e999", "Error: -map max2 = inf is not a finite number"},
    };
    for (const auto& c : notFinite) {
        const std::string arguments = MapWordsWith(c.position, c.word);
        SCOPED_TRACE(arguments);
        const ProgramRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "#error\n");
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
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
        // No point at all: nothing printed, and the empty range named.
        {"engscanmin = 780\nengscanmax = 620\n", "",
         "Warning: the energy scan is empty: engscanmin = 780 lies above engscanmax = 620\n"},
        {"usemeasurementqz = 1\nactivedatasetindex = 1\nmeasurementdataversion = 2\n"
         "datasetnumber = 1\n datasetpoints = 1\n  dataset_qz = 0.05\n\n",
         "Error: No energy values loaded. Either load dataset with energy values or use no "
         "dataset.\n",
         ""},
    };
    for (const Case& c : cases) {
        Write("scan.all", FilmState(c.settings));
        const ProgramRun run = Run("scan.all -escan");
        EXPECT_EQ(run.exitCode, std::string(c.out).empty() ? 0 : 1) << c.settings;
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

// A film that cannot be sliced fails every point of an energy scan, each on its own stack (the
// points run on several threads); the reason is named once for the scan.
TEST_F(MapAndEScan, AStackThatCannotBeSlicedIsNamedOnceForTheScan)
{
    // 200,000 Angstrom in the 0.1 Angstrom slices of a state without slice settings.
    Write("thick.all", StateText({{0, 0, 3.0, 0, "sub"}, {0, 0, 4.0, 200000.0, "film"}, {}},
                                 "lambda = 17.7119\nresolution = 0\nnumberofpoints = 8\n"
                                 "engscanqz = 0.05\nengscanmin = 620\nengscanmax = 780\n"
                                 "layersegmentationmode = 1\n"));
    const ProgramRun run = Run("thick.all -escan");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string reason = "Error: the layer segmentation would need more than 1000000 slices";
    const size_t at = run.err.find(reason);
    ASSERT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(reason, at + 1), std::string::npos) << run.err;
}

// A map that cannot be computed names the value at fault on standard error after its reason.
TEST_F(MapAndEScan, MapRefusalsNameTheValueAtFault)
{
    const struct {
        const char* words;
        const char* named;
    } cases[] = {
        {"0 0 0.05 0.1 5 5", "\nError: -map energies run from "},
        {"620 780 0.05 4 3 3", "\nError: -map qz runs from 0.05 to 4 1/Angstrom (min2 and max2)"},
        {"620 780 0.05 0.1 1 5", "Error: a map needs at least 2 points along each axis (n1 = 1, "
                                 "n2 = 5)\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = Run(std::string("film.all -map E Q ") + c.words);
        EXPECT_EQ(run.exitCode, 1) << c.words;
        EXPECT_EQ(run.out, "#error\n") << c.words;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.words << "\n" << run.err;
    }
}

TEST_F(MapAndEScan, SkippedPointsPrintNanAndAreNeverAveraged)
{
    // 560 and 580 eV lie below the tables (600 to 800 eV): those points print "nan"; a moving
    // average over 2 points changes no point, since every point is post-processed on its own.
    const std::string arguments = " -map E Q 560 780 0.05 0.1 12 3";
    Write("smoothed.all", FilmState("averaging = 2\n"));
    const ProgramRun plain = Run("film.all" + arguments);
    const ProgramRun smoothed = Run("smoothed.all" + arguments);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(smoothed.exitCode, 0) << smoothed.err;
    EXPECT_EQ(smoothed.out, plain.out);
    const std::vector<std::string> lines = Lines(smoothed.out);
    ASSERT_EQ(lines.size(), 3u * 13u);
    for (int block = 0; block < 3; ++block) {
        for (int j = 0; j < 12; ++j) {
            const std::string& line = lines[size_t(block * 13 + j)];
            const bool outside = j < 2;
            EXPECT_EQ(line.size() > 4 && line.compare(line.size() - 4, 4, " nan") == 0, outside)
                << line;
        }
        EXPECT_EQ(lines[size_t(block * 13 + 12)], "");
    }
    EXPECT_NE(smoothed.err.find("# 6 of 36 points lie outside the energy range"), std::string::npos)
        << smoothed.err;
    // One worker gives the same bytes as all of them.
    const ProgramRun one = Run("smoothed.all" + arguments, "taskset -c 0");
    EXPECT_EQ(one.out, smoothed.out);
}

TEST_F(MapAndEScan, EnergyScanPrintsNanForPointsOutsideTheTables)
{
    Write("wide.all", FilmState("engscanmin = 500\nengscanmax = 700\nnumberofpoints = 4\n"));
    const ProgramRun run = Run("wide.all -escan");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 5u); // 500, 550, 600, 650, 700 eV
    EXPECT_EQ(lines[0], "5.000000e+02 5.000000e-02 nan");
    EXPECT_EQ(lines[1], "5.500000e+02 5.000000e-02 nan");
    for (size_t i = 2; i < 5; ++i)
        EXPECT_EQ(lines[i].find("nan"), std::string::npos) << lines[i];
    EXPECT_NE(run.err.find("# 2 of 5 points lie outside"), std::string::npos) << run.err;

    // No point inside the tables: the text of result 6.
    Write("below.all", FilmState("engscanmin = 400\nengscanmax = 500\n"));
    const ProgramRun none = Run("below.all -escan");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "#error\n");
    EXPECT_NE(none.err.find("Error: Check if you chose the right energy!"), std::string::npos);
}

// Parses the "%e %e" lines of -refl.
std::vector<std::pair<double, double>> PrintedCurve(const std::string& out)
{
    std::vector<std::pair<double, double>> points;
    for (const std::string& line : Lines(out)) {
        double qz = 0.0;
        double r = 0.0;
        if (std::sscanf(line.c_str(), "%le %le", &qz, &r) == 2)
            points.emplace_back(qz, r);
    }
    return points;
}

TEST_F(MapAndEScan, TabulatedConstantsGiveTheCurveOfHandEnteredOnes)
{
    // At 700 eV (table row 4: s = 1 + 0.4 - 0.015 * 16 = 1.16) the tables of the fixture give
    // delta0 * s and beta0 * (2 - s).
    const double s = 1.16;
    const std::string settings = "energy = 700\nresolution = 0.001\nqzmax = 0.3\n"
                                 "numberofpoints = 31\n";
    Write("tables.all", StateText({{0, 0, 3.0, 0, "sub"}, {0, 0, 4.0, 60.0, "film"}, {}},
                                  settings + "ocautomatic = 1\n"));
    Write("hand.all", StateText({{1.2e-3 * s, 2.0e-4 * (2 - s), 3.0, 0, "sub"},
                                 {2.5e-3 * s, 1.5e-3 * (2 - s), 4.0, 60.0, "film"},
                                 {}},
                                settings));
    for (const char* option : {" -refl", " -dicrefl"}) {
        const ProgramRun tables = Run(std::string("tables.all") + option);
        const ProgramRun hand = Run(std::string("hand.all") + option);
        ASSERT_EQ(tables.exitCode, 0) << tables.err;
        ASSERT_EQ(hand.exitCode, 0) << hand.err;
        const auto a = PrintedCurve(tables.out);
        const auto b = PrintedCurve(hand.out);
        ASSERT_EQ(a.size(), 31u);
        ASSERT_EQ(b.size(), 31u);
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].first, b[i].first);
            EXPECT_NEAR(a[i].second, b[i].second, 1e-6 * b[i].second) << option << " " << i;
        }
        EXPECT_GT(a[10].second, 0.0);
        EXPECT_LT(a[10].second, 0.5);
    }

    // A missing table is named; an energy outside the tables gets the energy text.
    std::filesystem::remove(folder / "film.db");
    ProgramRun run = Run("tables.all -refl");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "#error\n");
    EXPECT_NE(run.err.find("Error: You need .db-files or .e-files for all layers\n"
                           "Error: layer 1: neither film.e nor film.db could be read\n"),
              std::string::npos)
        << run.err;
    WriteTable("film.db", 2.5e-3, 1.5e-3);
    Write("far.all", StateText({{0, 0, 3.0, 0, "sub"}, {0, 0, 4.0, 60.0, "film"}, {}},
                               "energy = 900\nocautomatic = 1\n"));
    for (const char* option : {"far.all -refl", "far.all -dicrefl"}) {
        run = Run(option);
        EXPECT_EQ(run.exitCode, 1) << option;
        EXPECT_EQ(run.out, "#error\n") << option;
        EXPECT_NE(run.err.find("Error: Check if you chose the right energy!"), std::string::npos)
            << run.err;
    }
}

} // namespace
