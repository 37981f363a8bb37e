/*
 * Tests the console program end to end, through its command line, files and exit codes. Console's
 * SetUp prepares a folder and writes fresnel.all, a bare substrate built by FresnelState, before
 * every test. Each test may write further state files and then calls Run with the words of a
 * command line. It compares the exit code, standard output and standard error, exactly or by a
 * part of the text. Several tests reuse one file name inside a loop, so every Write replaces the
 * previous state before the next Run.
 */
#include "tests/console/ConsoleTestSupport.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <locale.h>
#include <string>
#include <vector>

namespace
{

// Usage text that the program prints on standard output, with exit code 1, whenever the command
// line does not name both a state file and an action. CommandLineTable compares it byte for byte,
// tabs included, so every change to the program's usage text must be made here as well.
const char* const kUsage = "usage: Ombrix [options] statefile\n"
                           "options\n"
                           "\t-refl \t\tReflectivity\n"
                           "\t-dicrefl \tDichroic Reflectivity\n"
                           "\t-map  \t\t2D reflectivity map\n"
                           "\t-fitmap  \tfitting of a 2D reflectivity map\n"
                           "\t-convert\tconvert .db and .m file to .e file\n"
                           "\t-v\t\t\tprint version info\n"
                           "-map usage\n"
                           "\t-map [type1] [type2] [min1] [max1] [min1] [max1] [n1] [n2]\n"
                           "\t[type1] must be E for energy\n"
                           "\t[type2] must be Q for Qz\n"
                           "\t[min1] lowest value for parameter 1\n"
                           "\t[max1] highest value for parameter 1\n"
                           "\t[min1] lowest value for parameter 2\n"
                           "\t[max1] highest value for parameter 2\n"
                           "\t[n1] number of points to calculate for parameter 1\n"
                           "\t[n2] number of points to calculate for parameter 2\n"
                           "-convert usage\n"
                           "\t-convert [filename without extension]\n";

// Has no line end: the tests expect it as the last text on standard error, straight after the
// loading line.
const char* const kWrongPoints = "Error: Wrong data points in measurement. Please remove all data "
                                 "points that fulfill the condition qz/2/k0 > 1.";

// Output of -refl for FresnelState() in %e with six digits: qz 0 gives R 1, total reflection. The
// locale, command-line, action-order and measured-qz tests all expect these lines, so a change to
// FresnelState's defaults changes every one of them.
const char* const kFresnelLines = "0.000000e+00 1.000000e+00\n"
                                  "1.000000e-01 1.273545e-03\n"
                                  "2.000000e-01 7.155104e-05\n";

// A bare substrate at Cu K-alpha, three points from qz 0 to qzmax.
std::string FresnelState(const std::string& extra = "", const char* qzmax = "0.2",
                         const char* points = "3")
{
    // StateText takes one brace list per layer, substrate first and ambient last, in the order
    // delta, beta, sigma, d, as the refused-settings cases show. The settings text follows.
    // `extra` is appended after qzmax, so FresnelState("qzmax = nan\n") writes "qzmax = 0.2" and
    // then "qzmax = nan", and the refusal tests expect the later value to take effect.
    return StateText({{1e-5, 1e-7}, {}}, std::string("lambda = 1.54056\nresolution = 0\nqzmax = ") +
                                             qzmax + "\nnumberofpoints = " + points + "\n" + extra);
}

class Console : public ConsoleFolder
{
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        // Written before every test, so tests that only read fresnel.all need no Write of their
        // own.
        Write("fresnel.all", FresnelState());
    }
};

TEST_F(Console, ReflectivityOfBareSubstrate)
{
    const ProgramRun run = Run("fresnel.all -refl");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, kFresnelLines);
    // Standard error holds only the loading line: a successful run adds nothing after it.
    EXPECT_EQ(run.err, "# Loading state fresnel.all\n");
}

// Element mode: every element system has its own layers, so an element other than the first may
// reach higher. An iron film of 50 Angstrom in an oxygen film of 200 Angstrom under vacuum gives
// one curve whichever element comes first, with total reflection at qz 0.
TEST_F(Console, ElementSystemsInEitherOrderGiveOneCurve)
{
    // Each el_layer entry gives that element's thickness, density and roughness for one of the
    // three layers. Iron occupies 50 Angstrom of layer 1, and oxygen occupies 200 Angstrom of it
    // and also fills the substrate.
    const std::string fe = " element = Fe\n el_f1 = 20\n el_f2 = 8\n"
                           "  el_layer = 0\n  el_d = 0\n  el_density = 0\n  el_sigma = 0\n"
                           "  el_layer = 1\n  el_d = 50\n  el_density = 0.14\n  el_sigma = 3\n"
                           "  el_layer = 2\n  el_d = 0\n  el_density = 0\n  el_sigma = 0\n";
    const std::string o = " element = O\n el_f1 = 7\n el_f2 = 1\n"
                          "  el_layer = 0\n  el_d = 0\n  el_density = 0.05\n  el_sigma = 3\n"
                          "  el_layer = 1\n  el_d = 200\n  el_density = 0.02\n  el_sigma = 3\n"
                          "  el_layer = 2\n  el_d = 0\n  el_density = 0\n  el_sigma = 0\n";
    // mode = 1 switches the state to element systems. lambda 12.398326 is ScriptTestState's
    // 12398.326 divided by 1000.
    const std::string settings = "lambda = 12.398326\nresolution = 0\nqzmax = 0.3\n"
                                 "numberofpoints = 7\nmode = 1\nelementlayerversion = 1\n";
    // The layer lists match: an empty substrate, a middle layer of d 50 and an empty ambient. The
    // two files differ only in the order of the element blocks.
    Write("feo.all", StateText({{}, {0, 0, 0, 50.0}, {}}, settings + fe + o));
    Write("ofe.all", StateText({{}, {0, 0, 0, 50.0}, {}}, settings + o + fe));
    const ProgramRun feFirst = Run("feo.all -refl");
    const ProgramRun oFirst = Run("ofe.all -refl");
    EXPECT_EQ(feFirst.exitCode, 0) << feFirst.err;
    EXPECT_EQ(oFirst.exitCode, 0) << oFirst.err;
    // The seven lines and the first point are checked on one run only. The byte comparison below
    // carries them over to the other run.
    const std::vector<std::string> lines = Lines(oFirst.out);
    ASSERT_EQ(lines.size(), 7u) << oFirst.out;
    EXPECT_EQ(lines[0], "0.000000e+00 1.000000e+00");
    EXPECT_EQ(feFirst.out, oFirst.out);
}

TEST_F(Console, ExampleOfTheReadmeRuns)
{
    // Quoted, because Run hands the words to a shell and the examples directory may contain
    // spaces.
    const ProgramRun run = Run(std::string("'") + OMBRIX_EXAMPLES_DIR + "/fe-film.all' -refl");
    EXPECT_EQ(run.exitCode, 0);
    std::istringstream in(run.out);
    std::string line;
    int count = 0;
    double previousQz = -1.0;
    while (std::getline(in, line)) {
        double qz = 0, r = 0;
        // Every line must read as exactly two numbers: qz, then R.
        ASSERT_EQ(std::sscanf(line.c_str(), "%le %le", &qz, &r), 2) << line;
        EXPECT_GT(qz, previousQz);
        EXPECT_TRUE(r > 0.0 && r <= 1.0) << line;
        previousQz = qz;
        ++count;
    }
    // 251 points that end at qz 0.5 follow from the example file's settings, so editing that file
    // means updating both numbers.
    EXPECT_EQ(count, 251);
    EXPECT_DOUBLE_EQ(previousQz, 0.5);
}

TEST_F(Console, NumbersIgnoreTheEnvironmentsLocale)
{
    // The comma-decimal locale must exist, or neither check below would change anything.
    const locale_t comma = newlocale(LC_ALL_MASK, kCommaLocaleName, locale_t(0));
    // If the locale is missing, newlocale returns the null locale_t and the test stops here
    // instead of passing without testing anything.
    ASSERT_NE(comma, locale_t(0)) << kCommaLocaleName << " is not installed; run scripts/setup.sh";
    freelocale(comma);
    // A comma-decimal locale in the environment changes neither what is read nor what is
    // printed.
    const ProgramRun run = Run("fresnel.all -refl", std::string("LC_ALL=") + kCommaLocaleName);
    EXPECT_EQ(run.out, kFresnelLines);
    // Nor does a script that switches the process locale before the curve is printed.
    Write("switch.all", FresnelState(std::string("scriptline = assert(os.setlocale('") +
                                     kCommaLocaleName + "'))\n"));
    EXPECT_EQ(Run("switch.all -refl").out, kFresnelLines);
}

TEST_F(Console, PointBeyondTheAngleCriterionPrintsTheErrorText)
{
    // With lambda 1.54056, k0 = 2 pi / lambda is about 4.078, so at qzmax 10 the ratio qz/2/k0 is
    // about 1.23, above 1. The last grid point breaks the criterion.
    Write("far.all", FresnelState("", "10"));
    const ProgramRun run = Run("far.all -refl");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "#error\n");
    EXPECT_EQ(run.err, std::string("# Loading state far.all\n") + kWrongPoints);
}

// The exit codes and outputs of the command line, one row per situation.
struct CommandCase {
    // One shell command line: the words are split by the shell before the program sees them.
    const char* arguments;
    int exitCode;
    const char* out; // exact standard output
    const char* err; // exact standard error
};

TEST_F(Console, CommandLineTable)
{
    const char* const loading = "# Loading state fresnel.all\n";
    const std::string loadingTwice = std::string(loading) + loading;
    const std::string missing = "# Loading state missing.all\n"
                                "Error: Could not open file missing.all\n";
    // The first file loads, then the second cannot be opened, and both loading lines appear in
    // command-line order.
    const std::string missingSecond = loading + missing;
    // Rules the rows fix: -v prints the version and ends with 1 even with an action; -test ends
    // with 0 and prints nothing. Unknown words are warned about before loading, in command-line
    // order. A file without a valid action is loaded but nothing is computed, and a repeated file
    // is loaded once per mention but computed once. The -map counts are checked before any file is
    // read.
    const CommandCase cases[] = {
        {"", 1, kUsage, ""},
        {"fresnel.all", 1, kUsage, ""}, // one argument: usage, the file is not read
        {"-refl", 1, kUsage, ""},
        {"-refl -escan", 1, kUsage, ""},
        {"-refl -fast", 1, kUsage, "Warning: -fast is no option and is ignored\n"}, // no file
        {"-convert", 1, kUsage, ""},
        {"fresnel.all -convert", 1, kUsage, ""},
        {"fresnel.all -map E Q 700 720 0.01 0.2 21", 1, kUsage, ""},    // seven words after -map
        {"-map e Q 700 720 0.01 0.2 21 50 fresnel.all", 1, kUsage, ""}, // lower-case e
        {"-map E q 700 720 0.01 0.2 21 50 fresnel.all", 1, kUsage, ""}, // lower-case q
        {"-v", 1, "Ombrix version 1.8.0 (build 43)\n", ""},
        {"fresnel.all -v -refl", 1, "Ombrix version 1.8.0 (build 43)\n", ""},
        {"-test", 0, "", ""},
        {"fresnel.all -refl -test", 0, "", ""},
        {"missing.all -refl", 1, "", missing.c_str()},
        {"fresnel.all missing.all -refl", 1, "", missingSecond.c_str()},
        {"-convert nothing fresnel.all", 1, "load nothing\n",
         "Error: Could not find file nothing.db\n"},
        {"fresnel.all -refl", 0, kFresnelLines, loading},
        {"-refl fresnel.all -refl", 0, kFresnelLines, loading}, // a repeated flag runs once
        // Words that are no options are ignored, each named.
        {"fresnel.all -fast -Refl -refl2 -refl", 0, kFresnelLines,
         "Warning: -fast is no option and is ignored\nWarning: -Refl is no option and is ignored\n"
         "Warning: -refl2 is no option and is ignored\n# Loading state fresnel.all\n"},
        {"fresnel.all --refl", 0, "",
         "Warning: --refl is no option and is ignored\n# Loading state fresnel.all\n"},
        {"fresnel.all -rfl", 0, "",
         "Warning: -rfl is no option and is ignored\n# Loading state fresnel.all\n"},
        {"fresnel.all - -refl", 0, kFresnelLines,
         "Warning: - is no option and is ignored\n# Loading state fresnel.all\n"},
        // A map count that "%i" reads only in part is refused, named, before anything is loaded.
        {"fresnel.all -map E Q 700 720 0.01 0.2 2.5 50", 1, "",
         "Error: -map n1 = \"2.5\" is not a whole number\n"},
        {"fresnel.all -map E Q 700 720 0.01 0.2 21 1e2", 1, "",
         "Error: -map n2 = \"1e2\" is not a whole number\n"},
        {"fresnel.all -map E Q 700 720 0.01 0.2 10x 50", 1, "",
         "Error: -map n1 = \"10x\" is not a whole number\n"},
        {"fresnel.all -map E Q 700 720 0.01 0.2 0x1g 50", 1, "",
         "Error: -map n1 = \"0x1g\" is not a whole number\n"},
        // Nor can a count that does not fit an int be read.
        {"fresnel.all -map E Q 700 720 0.01 0.2 2147483648 50", 1, "",
         "Error: -map n1 = \"2147483648\" is not a whole number from -2147483648 to "
         "2147483647\n"},
        {"fresnel.all -map E Q 700 720 0.01 0.2 21 -2147483649", 1, "",
         "Error: -map n2 = \"-2147483649\" is not a whole number from -2147483648 to "
         "2147483647\n"},
        {"fresnel.all -map E Q 700 720 0.01 0.2 99999999999999999999 50", 1, "",
         "Error: -map n1 = \"99999999999999999999\" is not a whole number from -2147483648 to "
         "2147483647\n"},
        {"fresnel.all fresnel.all -refl", 0, kFresnelLines, loadingTwice.c_str()},
    };
    // Every expectation is tagged with the arguments, so a failing row names itself.
    for (const CommandCase& c : cases) {
        const ProgramRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(run.out, c.out) << c.arguments;
        EXPECT_EQ(run.err, c.err) << c.arguments;
    }
}

TEST_F(Console, ActionsRunInFixedOrder)
{
    // -dicrefl written first still prints after -refl. Its three columns are qz with the sigma
    // (beam 1) and pi (beam 2) Fresnel reflectivities, R = |(e kz - kz') / (e kz + kz')|^2 for pi.
    Write("both.all", FresnelState("ray2sigmare = 0\nray2pire = 1\n"));
    const ProgramRun run = Run("both.all -dicrefl -refl");
    EXPECT_EQ(run.exitCode, 0);
    // At qz 0.1 pi gives 1.272833e-03, slightly below sigma's 1.273545e-03. Both coincide at qz 0,
    // where each reflects totally.
    EXPECT_EQ(run.out, std::string(kFresnelLines) + "0.000000e+00 1.000000e+00 1.000000e+00\n"
                                                    "1.000000e-01 1.273545e-03 1.272833e-03\n"
                                                    "2.000000e-01 7.155104e-05 7.138197e-05\n");
}

TEST_F(Console, FailedCalculationPrintsTheTextOfItsCode)
{
    // Each failure prints "#error" on standard output and the code's text, without a line end,
    // on standard error (a script's failure adds the interpreter's message on a line of its
    // own); the program goes on with the other actions and ends with 1.
    struct Case {
        const char* state;
        const char* option;
        const char* text;
    };
    // The doubled '=' makes the script fail to compile; error('stop') in the next state compiles
    // but fails when run.
    const std::string brokenScript = FresnelState("scriptline = energy = = 3\n");
    const std::string failingScript = FresnelState("scriptline = error('stop')\n");
    const std::string substrateOnly = StateText({{1e-5, 1e-7}}, "lambda = 1.54056\nqzmax = 0.2\n"
                                                                "numberofpoints = 3\n");
    const std::string beyondAngle = FresnelState("", "10");
    // A one-layer state prints two lines: the engine's generic text first, then the line that
    // explains it.
    const char* kSubstrateOnly = "Error: Unknown Error\nError: the state has 1 layer; a "
                                 "calculation needs at least a substrate and the ambient\n";
    const Case cases[] = {
        {beyondAngle.c_str(), "-dicrefl", kWrongPoints},
        {brokenScript.c_str(), "-refl",
         "Error: Script Compilation\n[string \"line\"]:1: unexpected symbol near '='\n"},
        {failingScript.c_str(), "-refl", "Error: Script Execution\n[string \"line\"]:1: stop\n"},
        {substrateOnly.c_str(), "-refl", kSubstrateOnly},
        {substrateOnly.c_str(), "-dicrefl", kSubstrateOnly},
    };
    for (const Case& c : cases) {
        // All cases share failing.all, which is rewritten before each run.
        Write("failing.all", c.state);
        const ProgramRun run = Run(std::string("failing.all ") + c.option);
        EXPECT_EQ(run.exitCode, 1) << c.text;
        EXPECT_EQ(run.out, "#error\n") << c.text;
        EXPECT_EQ(run.err, std::string("# Loading state failing.all\n") + c.text) << c.option;
    }
}

TEST_F(Console, PointCountsOfTheQzGrid)
{
    struct Case {
        const char* points;
        const char* option;
        int lines; // -1: refused
    };
    // 0 points prints nothing and ends with 0. A single point is refused, since one point cannot
    // span the range up to qzmax. Otherwise exactly numberofpoints lines appear.
    const Case cases[] = {
        {"0", "-refl", 0},     {"0", "-dicrefl", 0}, {"1", "-refl", -1},
        {"1", "-dicrefl", -1}, {"2", "-refl", 2},    {"200", "-refl", 200},
    };
    for (const Case& c : cases) {
        Write("grid.all", FresnelState("", "0.5", c.points));
        const ProgramRun run = Run(std::string("grid.all ") + c.option);
        EXPECT_EQ(run.exitCode, c.lines < 0 ? 1 : 0) << c.points << c.option;
        if (c.lines < 0) {
            EXPECT_EQ(run.out, "#error\n") << c.points << c.option;
            EXPECT_NE(run.err.find("Error: numberofpoints"), std::string::npos) << run.err;
            continue;
        }
        size_t count = 0;
        for (char ch : run.out)
            count += ch == '\n';
        EXPECT_EQ(count, size_t(c.lines)) << c.points << c.option;
        // The grid of 200 starts at 0 and includes qzmax 0.5 itself, a step of 0.5/199.
        if (c.lines == 200) {
            EXPECT_EQ(run.out.substr(0, 13), "0.000000e+00 ");
            EXPECT_NE(run.out.find("\n5.000000e-01 "), std::string::npos);
        }
    }
}

TEST_F(Console, MeasuredQzWithAndWithoutADataSet)
{
    // One data set at qz 0.05 and 0.15 with a translation of 0.05. The expected output at qz 0.1
    // and 0.2 shows the translation is added before the calculation, and the measured R0 values do
    // not appear in it.
    const std::string measured = "usemeasurementqz = 1\nactivedatasetindex = 1\n"
                                 "measurementdataversion = 2\n"
                                 "datasetnumber = 1\n datasetqztranslation = 0.05\n"
                                 " datasetpoints = 2\n"
                                 "  dataset_qz = 0.05\n  dataset_R0 = 0.5\n"
                                 "  dataset_qz = 0.15\n  dataset_R0 = 0.5\n\n";
    Write("measured.all", FresnelState(measured));
    ProgramRun run = Run("measured.all -refl");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "1.000000e-01 1.273545e-03\n2.000000e-01 7.155104e-05\n");

    // Index 3 names no data set.
    Write("noset.all", FresnelState("usemeasurementqz = 1\nactivedatasetindex = 3\n"));
    // -escan is included only for its exit code, because it fails for another reason before
    // reaching the data set.
    for (const char* option : {"-refl", "-dicrefl", "-escan"}) {
        run = Run(std::string("noset.all ") + option);
        EXPECT_EQ(run.exitCode, 1) << option;
        if (std::string(option) == "-escan") // -escan first needs tables, which are missing
            continue;
        EXPECT_EQ(run.out, "#error\n") << option;
        EXPECT_NE(run.err.find("names no data set"), std::string::npos) << option << run.err;
    }
}

// Settings that cannot give a curve: refused with "#error", exit code 1 and a line on standard
// error that names the key (and the layer), never printed as a flat curve.
TEST_F(Console, SettingsThatCannotGiveACurveAreRefused)
{
    struct Case {
        std::string state;
        const char* option;
        const char* reason; // part of standard error
        bool unknownError;  // the engine's result 5 with its text
    };
    // Only settings: the layers come from each case's brace lists.
    const std::string twoLayers = "lambda = 1.54056\nqzmax = 0.2\nnumberofpoints = 3\n";
    // unknownError marks refusals that go through the engine and so also print its generic text.
    // qzmax and the energy-scan range are refused without it. energy = inf is reported as lambda =
    // 0, because the wavelength is derived from the energy.
    const Case cases[] = {
        {FresnelState("qzmax = nan\n"), "-refl", "Error: qzmax = nan is not a finite number",
         false},
        {FresnelState("qzmax = inf\n"), "-dicrefl", "Error: qzmax = inf", false},
        {FresnelState("resolution = nan\n"), "-refl", "Error: resolution = nan", true},
        {FresnelState("resolution = -inf\n"), "-dicrefl", "Error: resolution = -inf", true},
        {FresnelState("lambda = nan\n"), "-refl", "Error: lambda = nan", true},
        {FresnelState("energy = inf\n"), "-dicrefl", "Error: lambda = 0", true},
        {FresnelState("algorithm = 7\n"), "-refl", "Error: algorithm = 7 is not 0, 1 or 2", true},
        {FresnelState("algorithm = -1\n"), "-dicrefl", "Error: algorithm = -1", true},
        {StateText({{1e-5, 1e-7}}, twoLayers), "-refl",
         "Error: the state has 1 layer; a calculation needs at least a substrate and the ambient",
         true},
        {StateText({}, twoLayers), "-dicrefl", "Error: the state has 0 layers", true},
        {StateText({{1e-5, 1e-7}, {0, 0, NAN, 10}, {}}, twoLayers), "-refl",
         "Error: layer 1: layer_sigma = nan", true},
        {StateText({{1e-5, 1e-7}, {0, 0, 0, INFINITY}, {}}, twoLayers), "-dicrefl",
         "Error: layer 1: layer_d = inf", true},
        {StateText({{NAN, 1e-7}, {}}, twoLayers), "-refl", "Error: layer 0: layer_delta = nan",
         true},
        {StateText({{1e-5, 1e-7}, {0, -INFINITY}}, twoLayers), "-dicrefl",
         "Error: layer 1: layer_beta = -inf", true},
        {FresnelState("engscanmin = nan\nengscanmax = 700\n"), "-escan", "Error: engscanmin = nan",
         false},
        {FresnelState("engscanmin = 600\nengscanmax = inf\n"), "-escan", "Error: engscanmax = inf",
         false},
        {FresnelState("engscanmin = 600\nengscanmax = 700\nengscanqz = nan\n"), "-escan",
         "Error: engscanqz = nan", false},
        {FresnelState("algorithm = 3\nengscanmin = 600\nengscanmax = 700\n"), "-escan",
         "Error: algorithm = 3", true},
    };
    // -escan reads the "vacuum" table of the layers.
    Write("vacuum.db", "# E delta beta\n500 0 0\n900 0 0\n");
    for (const Case& c : cases) {
        Write("refused.all", c.state);
        const ProgramRun run = Run(std::string("refused.all ") + c.option);
        EXPECT_EQ(run.exitCode, 1) << c.reason;
        EXPECT_EQ(run.out, "#error\n") << c.reason;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.reason << "\n" << run.err;
        // The generic engine line must appear exactly when the case expects it, and be absent
        // otherwise.
        EXPECT_EQ(run.err.find("Error: Unknown Error\n") != std::string::npos, c.unknownError)
            << c.reason << "\n"
            << run.err;
    }
}

TEST_F(Console, ResultsThatCannotBeWrittenEndWithExitCodeOne)
{
    // Standard output goes to /dev/full, where every write fails for lack of space. Standard error
    // is kept in a file so its text can be checked.
    const std::string command = "cd '" + folder.string() + "' && '" + OMBRIX_CONSOLE_PROGRAM +
                                "' fresnel.all -refl >/dev/full 2>stderr.txt";
    const int status = std::system(command.c_str());
    // std::system returns a wait status: the program must end normally rather than by a signal,
    // and its exit code is then extracted.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ReadWholeFile(folder / "stderr.txt").find("Error: the results could not be written"),
              std::string::npos);
}

TEST_F(Console, InputThatIsNoStateFileEndsAtOnce)
{
    // Without the check, /dev/zero was read as one endless line until memory ran out. The address
    // sanitizer reserves far more address space than the limit, so its build runs unlimited.
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit = ScaledTimeout(60);
#else
    // The ulimit caps virtual memory at 1048576 KiB (1 GiB), and the scaled timeout caps time. A
    // program that kept reading would then fail or stop instead of hanging the suite.
    const std::string limit = "ulimit -v 1048576; " + ScaledTimeout(60);
#endif
    // A directory whose name looks like a state file, which must be refused just like the device.
    std::filesystem::create_directory(folder / "folder.all");
    for (const char* name : {"/dev/zero", "folder.all"}) {
        // Neither input is a regular file: the program refuses it before reading, ends with 1 and
        // prints nothing on standard output, not even "#error".
        const ProgramRun run = Run(std::string(name) + " -refl", limit);
        EXPECT_EQ(run.exitCode, 1) << name;
        EXPECT_EQ(run.out, "") << name;
        EXPECT_NE(run.err.find(std::string(name) +
                               " is not a regular file\nError: Could not open "
                               "file " +
                               name + "\n"),
                  std::string::npos)
            << run.err;
    }
}

} // namespace
