#include "engine/model/StateFile.h"
#include "engine/numbers/Units.h"
#include "tests/model/StateFileTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace statefiletest;

namespace
{

struct LineCase {
    const char* line;
    bool isKeyLine;
    const char* key;
    const char* value;
    const char* raw;
};

TEST(StateFileSyntax, KeyLinesAreSplitIntoKeyValueAndRawText)
{
    const LineCase cases[] = {
        {"layer_d = 12.5", true, "layer_d", "12.5", " 12.5"},
        {"lay er_d = 1 2.5", true, "layer_d", "12.5", " 1 2.5"},
        {"layer_d\t= 1", true, "layer_d\t", "1", " 1"},
        {"layer_db = my file # note", true, "layer_db", "myfile", " my file # note"},
        {"scriptline = for i=1,#t do", true, "scriptline", "fori=1,", " for i=1,#t do"},
        {"a=b=c", true, "a", "b=c", "b=c"},
        {"key =", true, "key", "", ""},
        {"= value", true, "", "value", " value"},
        {"# comment = 1", false, "", "", ""},
        {"text # a=1", false, "", "", ""},
        {"no equals sign", false, "", "", ""},
        {"", false, "", "", ""},
        {"a = 1\r", true, "a", "1", " 1"},
    };
    for (const LineCase& c : cases) {
        std::istringstream in(std::string(c.line) + "\n");
        std::string key, value, raw;
        EXPECT_EQ(ParseKeyValueLine(in, key, value, raw), c.isKeyLine) << c.line;
        EXPECT_EQ(key, c.key) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
        EXPECT_EQ(raw, c.raw) << c.line;
    }
}

TEST(StateFileSyntax, TextAndScriptValuesKeepTheirInnerCharacters)
{
    EXPECT_EQ(StateTextValue(" my file # note"), "my file");
    EXPECT_EQ(StateTextValue("   Fe film at  the edge   "), "Fe film at  the edge");
    EXPECT_EQ(StateTextValue(" \tC:\\a b\\c.dat"), "\tC:\\a b\\c.dat");
    EXPECT_EQ(StateTextValue("   "), "");
    EXPECT_EQ(StateTextValue(" a%23b%0Ac%0Dd%25e%2x%"), "a#b\nc\rd%e%2x%");
    EXPECT_EQ(StateScriptValue(" for i=1,#t do"), "for i=1,#t do");
    EXPECT_EQ(StateScriptValue("   x  "), "  x  ");
    EXPECT_EQ(StateScriptValue("x"), "x");
    EXPECT_EQ(StateScriptValue(""), "");
}

TEST(StateFileSyntax, EscapedTextsReadBackUnchanged)
{
    const char* texts[] = {"plain",      "a # b",    "50% Fe", "%23",    "%2523", "%%23",
                           "%#",         "%2#",      "%0\n",   "x\r\ny", "%",     "%2",
                           "C:\\new\\x", "trail%25", "%0a%0d", ""};
    for (const char* t : texts) {
        const std::string escaped = EscapeStateText(t);
        EXPECT_EQ(escaped.find_first_of("#\n\r"), std::string::npos) << t;
        EXPECT_EQ(UnescapeStateText(escaped), t) << t;
    }
    // Ordinary texts are written as they are.
    EXPECT_EQ(EscapeStateText("50% Fe, C:\\data\\x.dat"), "50% Fe, C:\\data\\x.dat");
}

TEST(StateFileSyntax, LinesEndAtLineFeedsAndLoseCarriageReturns)
{
    std::istringstream in("a\r\nb\rc\n\nlast");
    std::string line;
    const char* expected[] = {"a", "bc", "", "last"};
    for (const char* e : expected) {
        ASSERT_TRUE(ReadStateLine(in, line));
        EXPECT_EQ(line, e);
    }
    EXPECT_FALSE(ReadStateLine(in, line));
    EXPECT_EQ(line, "");
    std::istringstream failed("a = 1\n");
    failed.setstate(std::ios::failbit);
    EXPECT_FALSE(ReadStateLine(failed, line));
}

struct NumberCase {
    const char* text;
    bool ok;
    double value;
};

TEST(StateFileSyntax, NumbersAreReadFromTheStartOfTheValue)
{
    const NumberCase reals[] = {
        {"12.5", true, 12.5}, {"+3", true, 3.0},     {"-2e-3xyz", true, -2e-3}, {".5", true, 0.5},
        {"1e", true, 1.0},    {"abc", false, 0.0},   {"", false, 0.0},          {"+-1", false, 0.0},
        {"0x10", true, 0.0},  {"1e999", false, 0.0}, {"1,5", true, 1.0},
    };
    for (const NumberCase& c : reals) {
        double x = 777.0;
        EXPECT_EQ(ParseStateReal(c.text, x), c.ok) << c.text;
        EXPECT_EQ(x, c.ok ? c.value : 777.0) << c.text;
    }
    const NumberCase ints[] = {
        {"42", true, 42},
        {"-7", true, -7},
        {"+7", true, 7},
        {"3.9", true, 3},
        {"2147483647", true, 2147483647.0},
        {"2147483648", false, 0},
        {"99999999999", false, 0},
        {"x1", false, 0},
    };
    for (const NumberCase& c : ints) {
        int32_t x = 777;
        EXPECT_EQ(ParseStateInt(c.text, x), c.ok) << c.text;
        EXPECT_EQ(x, c.ok ? int32_t(c.value) : 777) << c.text;
    }
    uint32_t u = 5;
    EXPECT_TRUE(ParseStateUnsigned("4294967295", u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_FALSE(ParseStateUnsigned("-1", u));
    EXPECT_FALSE(ParseStateUnsigned("4294967296", u));
    EXPECT_EQ(u, 4294967295u);
    bool f = false;
    EXPECT_TRUE(ParseStateFlag("1", f));
    EXPECT_TRUE(f);
    EXPECT_FALSE(ParseStateFlag("2", f));
    EXPECT_TRUE(f);
    EXPECT_TRUE(ParseStateFlag("0", f));
    EXPECT_FALSE(f);
}

CStateHandler Read(const std::string& text, CStateHandler s = CStateHandler())
{
    EXPECT_TRUE(ReadFromText(s, text)) << text;
    return s;
}

TEST(StateFileSyntax, LastLineWithoutLineFeedIsApplied)
{
    EXPECT_EQ(Read("fileversion = 1\nocautomatic = 1").ocautomatic, 1);
    EXPECT_EQ(Read("ocautomatic = 2").ocautomatic, 2); // no "fileversion": read as well
}

TEST(StateFileSyntax, KeyLinesOfTheReaderTable)
{
    CStateHandler s = Read(Keys("layerversion = 3\n layer = 0\nlay er_d = 1 2.5\n"
                                "layer_db = my file # note\nlayer_sigma\t= 4\n"
                                "scriptline = for i=1,#t do\n"));
    ASSERT_EQ(s.layers.Count(), 1);
    EXPECT_EQ(s.layers[0].d, 12.5);
    EXPECT_EQ(s.layers[0].layer_db.Str(), "my file");
    EXPECT_EQ(s.layers[0].sigma, 0.0); // the tab made the key unknown
    ASSERT_EQ(s.scriptline.Count(), 1);
    EXPECT_EQ(s.scriptline[0].Str(), "for i=1,#t do");
}

TEST(StateFileSyntax, EnergyAndLambdaOfZeroBecomeOne)
{
    EXPECT_EQ(Read(Keys("energy = 0\n")).lambda, 12398.326);
    EXPECT_EQ(Read(Keys("lambda = 0\n")).lambda, 1.0);
    EXPECT_EQ(Read(Keys("energy = 1000\n")).lambda, 12398.326 / 1000.0);
    // Energy and resolution reach data set 0 when the state holds one.
    CStateHandler s;
    s.datasets.Add(CDataSet());
    s = Read(Keys("energy = 500\nresolution = 0.01\n"), s);
    EXPECT_EQ(s.datasets[0].energy, 500.0);
    EXPECT_EQ(s.datasets[0].resolution, 0.01);
}

TEST(StateFileSyntax, ReaderClearsScriptsAndKeepsUnlistedFields)
{
    CStateHandler before;
    before.defaultscriptline.Add(CString("one"));
    before.defaultscriptline.Add(CString("two"));
    before.scriptparameters.Add(4.0);
    before.occamq = 2.0;
    before.precision = 3;
    before.epsilon = 1e-3;
    before.fittemp = 7.0;
    const CStateHandler s = Read(Keys("defaultscriptline = only\n"), before);
    ASSERT_EQ(s.defaultscriptline.Count(), 1);
    EXPECT_EQ(s.defaultscriptline[0].Str(), "only");
    EXPECT_TRUE(s.scriptparameters.IsEmpty());
    EXPECT_EQ(s.occamq, 0.0);
    EXPECT_EQ(s.precision, 3);
    EXPECT_EQ(s.epsilon, 1e-3);
    EXPECT_EQ(s.fittemp, 7.0);
}

TEST(StateFileSyntax, VersionKeysEmptyTheirTables)
{
    const CStateHandler s = Read(Keys("layerversion = 3\n layer = 0\n layer = 1\n"
                                      "layerversion = 3\n layer = 0\n  layer_d = 5\n"
                                      "fit_variable = 1\nfitvariableversion = 1\n"
                                      "element = Fe\nelementlayerversion = 1\n"));
    ASSERT_EQ(s.layers.Count(), 1);
    EXPECT_EQ(s.layers[0].d, 5.0);
    EXPECT_TRUE(s.fitvariables.IsEmpty());
    EXPECT_TRUE(s.elementsystems.IsEmpty());
}

TEST(StateFileSyntax, DataSetBlocks)
{
    const CStateHandler s = Read(Keys("lambda = 10\nmeasurementdataversion = 2\n"
                                      "datasetnumber = 1\n datasettitle = only a title\n"
                                      " datasetenergy = 700\n"
                                      "datasetnumber = 2\n datasetlambda = 12.398326\n"
                                      "  dataset_qz = 0.1\n  dataset_R0 = 0.5\n"));
    // Set 0, the set without points (kept: a save must not lose it) and the last block, which
    // no "datasetnumber" follows.
    ASSERT_EQ(s.datasets.Count(), 3);
    EXPECT_EQ(s.datasets[0].energy, 1239.8326);
    EXPECT_EQ(s.datasets[0].comment.Str(), "This Dataset contains no data.");
    EXPECT_EQ(s.datasets[1].title.Str(), "only a title");
    EXPECT_TRUE(s.datasets[1].qz.IsEmpty());
    EXPECT_DOUBLE_EQ(s.datasets[2].energy, 1000.0);
    EXPECT_EQ(s.datasets[2].R0.Count(), 1);

    // Points before any "datasetnumber" still form a set of their own.
    const CStateHandler t = Read(Keys("measurementdataversion = 2\n  dataset_qz = 0.2\n"));
    ASSERT_EQ(t.datasets.Count(), 2);
    EXPECT_EQ(t.datasets[1].qz[0], 0.2);
}

TEST(StateFileSyntax, GaussFunctionsAreCountedFromZero)
{
    // The caller's selectedgauss says nothing about the file: a gauss key before the first
    // "gauss_function" fills a function that is never appended.
    CStateHandler before;
    before.selectedgauss = 5;
    CStateHandler s = Read(Keys("gauss_delta = 3\n"), before);
    EXPECT_TRUE(s.gaussfunctions.IsEmpty());
    EXPECT_EQ(s.selectedgauss, 0);

    s = Read(Keys("magneticversion = 4\ngauss_delta = 9\n gauss_function = 1\n gauss_z = 2\n"
                  " gauss_function = 2\n gauss_delta = 1\n"));
    ASSERT_EQ(s.gaussfunctions.Count(), 2);
    EXPECT_EQ(s.gaussfunctions[0].delta, 0.0);
    EXPECT_EQ(s.gaussfunctions[0].z, 2.0);
    EXPECT_EQ(s.gaussfunctions[1].delta, 1.0);
}

TEST(StateFileSyntax, DepthsOrThicknessesAreDerived)
{
    CStateHandler s = Read(Keys("layerversion = 3\nlayer = 0\nlayer_d = 0\nlayer = 1\n"
                                "layer_d = 10\nlayer = 2\nlayer_d = 20\n"));
    ASSERT_EQ(s.layers.Count(), 3);
    EXPECT_EQ(s.layers[1].z, 10.0);
    EXPECT_EQ(s.layers[2].z, 30.0);
    s = Read(Keys("layerversion = 3\nlayer = 0\nlayer_z = 0\nlayer = 1\nlayer_z = 10\n"
                  "layer = 2\nlayer_z = 30\n"));
    EXPECT_EQ(s.layers[0].d, 0.0);
    EXPECT_EQ(s.layers[1].d, 10.0);
    EXPECT_EQ(s.layers[2].d, 20.0);
}

TEST(StateFileSyntax, KeysActOnTheLastRecordOrAreIgnored)
{
    CStateHandler before;
    before.layers.Add(Schicht<double>());
    before.layers.Add(Schicht<double>());
    CStateHandler s = Read("layer_sigma = 3\nfit_value = 2\nel_d = 4\nel_f1 = 1\n", before);
    EXPECT_EQ(s.layers[1].sigma, 3.0);
    EXPECT_EQ(s.layers[0].sigma, 0.0);
    EXPECT_TRUE(s.fitvariables.IsEmpty());
    EXPECT_TRUE(s.elementsystems.IsEmpty());

    s = Read(Keys("fit_variable = 1\n  fit_value = 2\n"));
    ASSERT_EQ(s.fitvariables.Count(), 1);
    EXPECT_EQ(s.fitvariables[0].kind, -1); // no "fit_id": no kind
    EXPECT_EQ(s.fitvariables[0].delta, 0.1);
    EXPECT_EQ(s.fitvariables[0].value, 2.0);
    EXPECT_EQ(s.fitvariables[0].upper, 1e10);
}

TEST(StateFileSyntax, ValuesThatAreNoNumbersKeepTheOldValue)
{
    CStateHandler before;
    before.resolution = 0.5;
    before.averaging = 3;
    before.fastresolution = true;
    before.evo_random = 9;
    const CStateHandler s =
        Read(Keys("resolution = abc\naveraging =\nfastresolution = 2\nevo_random = -1\n"
                  "mode = 1\n"),
             before);
    EXPECT_EQ(s.resolution, 0.5);
    EXPECT_EQ(s.averaging, 3);
    EXPECT_TRUE(s.fastresolution);
    EXPECT_EQ(s.evo_random, 9u);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.selectedelement, 0);
}

TEST(StateFileSyntax, ReadingTwiceEqualsReadingOnce)
{
    CStateHandler once;
    ASSERT_TRUE(ReadStateFile(once, (FixtureDir() / "current.all").c_str()));
    CStateHandler twice = once;
    ASSERT_TRUE(ReadStateFile(twice, (FixtureDir() / "current.all").c_str()));
    EXPECT_TRUE(once == twice);
}

} // namespace
