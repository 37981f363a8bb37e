/*
 * Checks the state-file syntax step by step: how ParseKeyValueLine splits a line, how text and
 * script values are trimmed and unescaped, how ReadStateLine ends lines, and how reals, counts,
 * unsigned values and flags are read from the start of a value. kKeyEffects then pairs input lines
 * with a function that makes the expected change on a default CStateHandler. Whole states are
 * compared, so a key that reaches a wrong field or a second field fails. Later tests cover derived
 * values, record keys, version keys that empty tables, refused values and reading twice.
 */
#include "engine/model/OpticalConstants.h"
#include "engine/model/StateFile.h"
#include "engine/numbers/Units.h"
#include "tests/model/StateFileTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace statefiletest;

namespace
{

// One input line, whether it is a key line, and the key, value and raw text ParseKeyValueLine
// should give.
struct LineCase {
    const char* line;
    bool isKeyLine;
    const char* key;
    const char* value;
    const char* raw;
};

TEST(StateFileSyntax, KeyLinesAreSplitIntoKeyValueAndRawText)
{
    // Spaces are removed from key and value, but a tab is kept, so "layer_d\t" is a different key.
    // The value ends at '#', while raw is everything after the first '=', unchanged. A '#' before
    // the first '=' makes the line no key line, and a trailing carriage return is dropped.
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
        // key, value and raw start empty in every case, so a line that is no key line must leave
        // them empty.
        EXPECT_EQ(ParseKeyValueLine(in, key, value, raw), c.isKeyLine) << c.line;
        EXPECT_EQ(key, c.key) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
        EXPECT_EQ(raw, c.raw) << c.line;
    }
}

TEST(StateFileSyntax, TextAndScriptValuesKeepTheirInnerCharacters)
{
    // StateTextValue trims spaces at both ends but not tabs, ends at '#', and turns %23, %0A, %0D
    // and %25 back into their characters. A '%' that starts none of these codes is kept as it is.
    EXPECT_EQ(StateTextValue(" my file # note"), "my file");
    EXPECT_EQ(StateTextValue("   Fe film at  the edge   "), "Fe film at  the edge");
    EXPECT_EQ(StateTextValue(" \tC:\\a b\\c.dat"), "\tC:\\a b\\c.dat");
    EXPECT_EQ(StateTextValue("   "), "");
    EXPECT_EQ(StateTextValue(" a%23b%0Ac%0Dd%25e%2x%"), "a#b\nc\rd%e%2x%");
    // StateScriptValue drops only the one space after '=' and keeps '#' and everything else.
    EXPECT_EQ(StateScriptValue(" for i=1,#t do"), "for i=1,#t do");
    EXPECT_EQ(StateScriptValue("   x  "), "  x  ");
    EXPECT_EQ(StateScriptValue("x"), "x");
    EXPECT_EQ(StateScriptValue(""), "");
}

TEST(StateFileSyntax, EscapedTextsReadBackUnchanged)
{
    // Several texts already look like escape codes or put '%' next to '#', so the escaping must
    // turn them into text that reads back exactly.
    const char* texts[] = {"plain",      "a # b",    "50% Fe", "%23",    "%2523", "%%23",
                           "%#",         "%2#",      "%0\n",   "x\r\ny", "%",     "%2",
                           "C:\\new\\x", "trail%25", "%0a%0d", ""};
    for (const char* t : texts) {
        const std::string escaped = EscapeStateText(t);
        // An escaped text holds no '#', line feed or carriage return, so it can end neither a
        // value nor a line.
        EXPECT_EQ(escaped.find_first_of("#\n\r"), std::string::npos) << t;
        EXPECT_EQ(UnescapeStateText(escaped), t) << t;
    }
    // Ordinary texts are written as they are.
    EXPECT_EQ(EscapeStateText("50% Fe, C:\\data\\x.dat"), "50% Fe, C:\\data\\x.dat");
}

TEST(StateFileSyntax, LinesEndAtLineFeedsAndLoseCarriageReturns)
{
    // A lone carriage return is dropped rather than ending a line, so "b\rc" reads as "bc".
    std::istringstream in("a\r\nb\rc\n\nlast");
    std::string line;
    const char* expected[] = {"a", "bc", "", "last"};
    for (const char* e : expected) {
        ASSERT_TRUE(ReadStateLine(in, line));
        EXPECT_EQ(line, e);
    }
    // At the end of the stream the call fails and leaves line empty.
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
    // Reals are read from the start of the text: "1e" gives 1, "0x10" gives 0 and "1,5" gives 1,
    // while "1e999" overflows and is refused. A refused text leaves x at 777.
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
    // Integers are also read from the start ("3.9" gives 3) and must fit int32: 2147483647 is
    // read, 2147483648 is refused.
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
    // The refused texts leave u at 4294967295, the last value read.
    uint32_t u = 5;
    EXPECT_TRUE(ParseStateUnsigned("4294967295", u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_FALSE(ParseStateUnsigned("-1", u));
    EXPECT_FALSE(ParseStateUnsigned("4294967296", u));
    EXPECT_EQ(u, 4294967295u);
    // Only 0 and 1 are flags; 2 is refused and f keeps true.
    bool f = false;
    EXPECT_TRUE(ParseStateFlag("1", f));
    EXPECT_TRUE(f);
    EXPECT_FALSE(ParseStateFlag("2", f));
    EXPECT_TRUE(f);
    EXPECT_TRUE(ParseStateFlag("0", f));
    EXPECT_FALSE(f);
}

TEST(StateFileSyntax, LastLineWithoutLineFeedIsApplied)
{
    // The last line has no line feed but is still applied.
    EXPECT_EQ(Read("fileversion = 1\nocautomatic = 1").ocautomatic, 1);
    EXPECT_EQ(Read("ocautomatic = 2").ocautomatic, 2); // no "fileversion": read as well
}

TEST(StateFileSyntax, KeyLinesOfTheReaderTable)
{
    // "lay er_d" still names layer_d, because spaces are removed from keys, and "1 2.5" reads as
    // 12.5 for the same reason.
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

// One key line (or a record key and one field key) read into a default state, and the change it
// must make to that state: every other field must stay as it was, so a key that reached a wrong
// field, or a second one, fails. Written out field by field rather than taken from the reader's
// tables, so that a key and its field cannot drift together.
struct KeyEffectCase {
    // The lines are read with ReadFromText into a default state, without Keys.
    const char* lines;
    // Makes on a default state the change the lines must make.
    void (*expect)(CStateHandler&);
};

using S = CStateHandler;
// The record a record key appends, as the reader makes it.
Schicht<double>& NewLayer(S& s)
{
    s.layers.Add(Schicht<double>());
    return s.layers.Last();
}
CGaussFunc& NewGauss(S& s)
{
    s.gaussfunctions.Add(CGaussFunc());
    return s.gaussfunctions.Last();
}
TFitVariable& NewFitVariable(S& s)
{
    // A new fit variable has delta 0.1, as the reader gives it.
    TFitVariable v;
    v.delta = 0.1;
    s.fitvariables.Add(v);
    return s.fitvariables.Last();
}
ElementLayerSystem& NewSystem(S& s)
{
    ElementLayerSystem e;
    // Element Fe matches the element line every element case uses.
    e.element = CString("Fe");
    s.elementsystems.Add(e);
    return s.elementsystems.Last();
}
ElementLayer<double>& NewElementLayer(S& s)
{
    // The el_layer record goes into a new element system, the one that element = Fe made.
    ElementLayerSystem& e = NewSystem(s);
    e.layers.Add(ElementLayer<double>());
    return e.layers.Last();
}
CDataSet& NewSet(S& s)
{
    s.datasets.Add(CDataSet());
    return s.datasets.Last();
}

// In this table, mode = 1 also selects element 0, and energy sets lambda to 12398.326 / energy.
// gauss_splinepoints and datasetpoints add only their record. fitmz = 3 sets magnetizationmode to
// 2. calcmode = 2 sets layersegmentationmode to 1 and magnetizationmode to 2, while calcmode = 3
// only sets layersegmentationmode. In the last case the keys (one with a tab, one unknown, one in
// upper case) change nothing.
const KeyEffectCase kKeyEffects[] = {
    // Scalar settings.
    {"mode = 1\n", [](S& s) { s.mode = 1, s.selectedelement = 0; }},
    {"mode = 2\n", [](S& s) { s.mode = 2; }},
    {"energy = 1000\n", [](S& s) { s.lambda = 12398.326 / 1000.0; }},
    {"lambda = 2.5\n", [](S& s) { s.lambda = 2.5; }},
    {"resolution = 3\n", [](S& s) { s.resolution = 3; }},
    {"qzmax = 3\n", [](S& s) { s.qzmax = 3; }},
    {"numberofpoints = 3\n", [](S& s) { s.numberofpoints = 3; }},
    {"averaging = 3\n", [](S& s) { s.averaging = 3; }},
    {"fittemp = 3\n", [](S& s) { s.fittemp = 3; }},
    {"fitdtemp = 3\n", [](S& s) { s.fitdtemp = 3; }},
    {"fitqzmin = 3\n", [](S& s) { s.fitqzmin = 3; }},
    {"fitqzmax = 3\n", [](S& s) { s.fitqzmax = 3; }},
    {"fastresolution = 1\n", [](S& s) { s.fastresolution = true; }},
    {"usemeasurementqz = 1\n", [](S& s) { s.usemeasurementqz = true; }},
    {"showangle = 3\n", [](S& s) { s.showangle = 3; }},
    {"fitalgorithm = 3\n", [](S& s) { s.fitalgorithm = 3; }},
    {"fiterrorfunction = 3\n", [](S& s) { s.fiterrorfunction = 3; }},
    {"fitresolution = 1\n", [](S& s) { s.fitresolution = true; }},
    {"fitasymmetry = 3\n", [](S& s) { s.fitasymmetry = 3; }},
    {"gausscoupling = 1\n", [](S& s) { s.gausscoupling = true; }},
    {"layersegmentationmode = 3\n", [](S& s) { s.layersegmentationmode = 3; }},
    {"algorithm = 3\n", [](S& s) { s.algorithm = 3; }},
    {"scattering = 3\n", [](S& s) { s.scattering = 3; }},
    {"fitmeasmult = 1\n", [](S& s) { s.fitmeasmult = true; }},
    {"fitdeltaqz = 1\n", [](S& s) { s.fitdeltaqz = true; }},
    {"engscanqz = 3\n", [](S& s) { s.engscanqz = 3; }},
    {"engscanmin = 3\n", [](S& s) { s.engscanmin = 3; }},
    {"engscanmax = 3\n", [](S& s) { s.engscanmax = 3; }},
    {"ray1sigmare = 3\n", [](S& s) { s.polarization.ray1sigmare = 3; }},
    {"ray1sigmaim = 3\n", [](S& s) { s.polarization.ray1sigmaim = 3; }},
    {"ray1pire = 3\n", [](S& s) { s.polarization.ray1pire = 3; }},
    {"ray1piim = 3\n", [](S& s) { s.polarization.ray1piim = 3; }},
    {"ray2sigmare = 3\n", [](S& s) { s.polarization.ray2sigmare = 3; }},
    {"ray2sigmaim = 3\n", [](S& s) { s.polarization.ray2sigmaim = 3; }},
    {"ray2pire = 3\n", [](S& s) { s.polarization.ray2pire = 3; }},
    {"ray2piim = 3\n", [](S& s) { s.polarization.ray2piim = 3; }},
    {"minlayerthickness = 3\n", [](S& s) { s.minlayerthickness = 3; }},
    {"maxlayerthickness = 3\n", [](S& s) { s.maxlayerthickness = 3; }},
    {"gradientscale = 3\n", [](S& s) { s.gradientscale = 3; }},
    {"segmentationmodel = 3\n", [](S& s) { s.segmentationmodel = 3; }},
    {"magnetizationmode = 3\n", [](S& s) { s.magnetizationmode = 3; }},
    {"maggamma = 3\n", [](S& s) { s.maggamma = 3; }},
    {"magphi = 3\n", [](S& s) { s.magphi = 3; }},
    {"evo_random = 3\n", [](S& s) { s.evo_random = 3; }},
    {"evo_population = 3\n", [](S& s) { s.evo_population = 3; }},
    {"evo_elite = 3\n", [](S& s) { s.evo_elite = 3; }},
    {"evo_parents = 3\n", [](S& s) { s.evo_parents = 3; }},
    {"evo_range = 3\n", [](S& s) { s.evo_range = 3; }},
    {"evo_mixing = 3\n", [](S& s) { s.evo_mixing = 3; }},
    {"evo_probability = 3\n", [](S& s) { s.evo_probability = 3; }},
    {"evo_takeeliteasparents = 1\n", [](S& s) { s.evo_takeeliteasparents = true; }},
    {"evo_evorestrictfitparameters = 1\n", [](S& s) { s.evo_evorestrictfitparameters = true; }},
    {"ocautomatic = 3\n", [](S& s) { s.ocautomatic = 3; }},
    {"activedatasetindex = 3\n", [](S& s) { s.activedatasetindex = 3; }},
    {"scriptparameters = 3\n", [](S& s) { s.scriptparameters.Add(3.0); }},
    {"scriptline = x\n", [](S& s) { s.scriptline.Add(CString("x")); }},
    {"defaultscriptline = x\n", [](S& s) { s.defaultscriptline.Add(CString("x")); }},
    // Layer keys.
    {"layer = 0\n", [](S& s) { NewLayer(s); }},
    {"layer = 0\nlayer_z = 3\n", [](S& s) { NewLayer(s).z = 3; }},
    {"layer = 0\nlayer_d = 3\n", [](S& s) { NewLayer(s).d = 3; }},
    {"layer = 0\nlayer_db = Fe\n", [](S& s) { NewLayer(s).layer_db = CString("Fe"); }},
    {"layer = 0\nlayer_material = Fe\n",
     [](S& s) { NewLayer(s).layer_material = CString("Fe"); }},
    {"layer = 0\nlayer_density = 3\n", [](S& s) { NewLayer(s).layer_density = 3; }},
    {"layer = 0\nlayer_delta = 3\n", [](S& s) { NewLayer(s).delta = 3; }},
    {"layer = 0\nlayer_beta = 3\n", [](S& s) { NewLayer(s).beta = 3; }},
    {"layer = 0\nlayer_ddelta = 3\n", [](S& s) { NewLayer(s).ddelta = 3; }},
    {"layer = 0\nlayer_dbeta = 3\n", [](S& s) { NewLayer(s).dbeta = 3; }},
    {"layer = 0\nlayer_sigma = 3\n", [](S& s) { NewLayer(s).sigma = 3; }},
    // Element-layer keys.
    {"element = Fe\n", [](S& s) { NewSystem(s); }},
    {"element = Fe\nel_f1 = 3\n", [](S& s) { NewSystem(s).el_f1 = 3; }},
    {"element = Fe\nel_f2 = 3\n", [](S& s) { NewSystem(s).el_f2 = 3; }},
    {"element = Fe\nel_layer = 0\n", [](S& s) { NewElementLayer(s); }},
    {"element = Fe\nel_layer = 0\nel_d = 3\n", [](S& s) { NewElementLayer(s).el_d = 3; }},
    {"element = Fe\nel_layer = 0\nel_sigma = 3\n", [](S& s) { NewElementLayer(s).el_sigma = 3; }},
    {"element = Fe\nel_layer = 0\nel_density = 3\n",
     [](S& s) { NewElementLayer(s).el_density = 3; }},
    // Gauss-function keys.
    {"gauss_function = 1\n", [](S& s) { NewGauss(s); }},
    {"gauss_function = 1\ngauss_delta = 3\n", [](S& s) { NewGauss(s).delta = 3; }},
    {"gauss_function = 1\ngauss_beta = 3\n", [](S& s) { NewGauss(s).beta = 3; }},
    {"gauss_function = 1\ngauss_variance= 3\n", [](S& s) { NewGauss(s).variance = 3; }},
    {"gauss_function = 1\ngauss_z = 3\n", [](S& s) { NewGauss(s).z = 3; }},
    {"gauss_function = 1\ngauss_fit = 1\n", [](S& s) { NewGauss(s).fit = true; }},
    {"gauss_function = 1\ngauss_fita = 1\n", [](S& s) { NewGauss(s).fita = true; }},
    {"gauss_function = 1\ngauss_fitvar = 1\n", [](S& s) { NewGauss(s).fitvar = true; }},
    {"gauss_function = 1\ngauss_fitz = 1\n", [](S& s) { NewGauss(s).fitz = true; }},
    {"gauss_function = 1\ngauss_usespline = 1\n", [](S& s) { NewGauss(s).usespline = true; }},
    {"gauss_function = 1\ngauss_acoupling = 3\n", [](S& s) { NewGauss(s).acoupling = 3; }},
    {"gauss_function = 1\ngauss_varcoupling = 3\n", [](S& s) { NewGauss(s).varcoupling = 3; }},
    {"gauss_function = 1\ngauss_bindtolayer = 3\n", [](S& s) { NewGauss(s).bindtolayer = 3; }},
    {"gauss_function = 1\ngauss_splinepoints= 3\n", [](S& s) { NewGauss(s); }}, // not read
    {"gauss_function = 1\ngauss_splinex = 3\ngauss_spliney = 4\n",
     [](S& s) { NewGauss(s).spline.AddPoint(3, 4); }},
    // Fit-variable keys.
    {"fit_variable = 1\n", [](S& s) { NewFitVariable(s); }},
    {"fit_variable = 1\nfit_id = 3\n", [](S& s) { NewFitVariable(s).kind = 3; }},
    {"fit_variable = 1\nfit_additional_id = 3\n", [](S& s) { NewFitVariable(s).index = 3; }},
    {"fit_variable = 1\nfit_element_id = 3\n",
     [](S& s) { NewFitVariable(s).elementindex = 3; }},
    {"fit_variable = 1\nfit_value = 3\n", [](S& s) { NewFitVariable(s).value = 3; }},
    {"fit_variable = 1\nfit_delta = 3\n", [](S& s) { NewFitVariable(s).delta = 3; }},
    {"fit_variable = 1\nfit_lower_boundary = 3\n", [](S& s) { NewFitVariable(s).lower = 3; }},
    {"fit_variable = 1\nfit_upper_boundary = 3\n", [](S& s) { NewFitVariable(s).upper = 3; }},
    // Data-set keys.
    {"datasetnumber = 1\n", [](S& s) { NewSet(s); }},
    {"datasetnumber = 1\ndatasettitle = a b\n", [](S& s) { NewSet(s).title = CString("a b"); }},
    {"datasetnumber = 1\ndatasetenergy = 3\n", [](S& s) { NewSet(s).energy = 3; }},
    {"datasetnumber = 1\ndatasetlambda = 2\n",
     [](S& s) { NewSet(s).energy = WavelengthToEnergyValue(2.0); }},
    {"datasetnumber = 1\ndatasetresolution = 3\n", [](S& s) { NewSet(s).resolution = 3; }},
    {"datasetnumber = 1\ndatasetmultiplicator = 3\n", [](S& s) { NewSet(s).multiplicator = 3; }},
    {"datasetnumber = 1\ndatasettranslator = 3\n", [](S& s) { NewSet(s).translator = 3; }},
    {"datasetnumber = 1\ndatasetqztranslation = 3\n", [](S& s) { NewSet(s).qztranslation = 3; }},
    {"datasetnumber = 1\ndatasetray1sigmare = 3\n",
     [](S& s) { NewSet(s).polarization.ray1sigmare = 3; }},
    {"datasetnumber = 1\ndatasetray1sigmaim = 3\n",
     [](S& s) { NewSet(s).polarization.ray1sigmaim = 3; }},
    {"datasetnumber = 1\ndatasetray1pire = 3\n",
     [](S& s) { NewSet(s).polarization.ray1pire = 3; }},
    {"datasetnumber = 1\ndatasetray1piim = 3\n",
     [](S& s) { NewSet(s).polarization.ray1piim = 3; }},
    {"datasetnumber = 1\ndatasetray2sigmare = 3\n",
     [](S& s) { NewSet(s).polarization.ray2sigmare = 3; }},
    {"datasetnumber = 1\ndatasetray2sigmaim = 3\n",
     [](S& s) { NewSet(s).polarization.ray2sigmaim = 3; }},
    {"datasetnumber = 1\ndatasetray2pire = 3\n",
     [](S& s) { NewSet(s).polarization.ray2pire = 3; }},
    {"datasetnumber = 1\ndatasetray2piim = 3\n",
     [](S& s) { NewSet(s).polarization.ray2piim = 3; }},
    {"datasetnumber = 1\ndatasetactive = 3\n", [](S& s) { NewSet(s).active = 3; }},
    {"datasetnumber = 1\ndatasetcomment = a b\n", [](S& s) { NewSet(s).comment = CString("a b"); }},
    {"datasetnumber = 1\ndatasetfile = a b\n", [](S& s) { NewSet(s).file = CString("a b"); }},
    {"datasetnumber = 1\ndatasetpoints = 3\n", [](S& s) { NewSet(s); }}, // not used
    {"dataset_qz = 3\ndataset_R0 = 4\ndataset_A = 5\ndataset_Rp = 6\ndataset_Rm = 7\n"
     "dataset_eng = 8\n",
     [](S& s) {
         // Curve keys with neither a datasetnumber nor a version key make one set of their own,
         // with one point per curve.
         CDataSet& d = NewSet(s);
         d.qz.Add(3), d.R0.Add(4), d.A.Add(5), d.Rp.Add(6), d.Rm.Add(7), d.eng.Add(8);
     }},
    // Version keys without a block.
    {"measurementdataversion = 2\n",
     [](S& s) {
         // measurementdataversion = 2 on its own appends set 0. Its energy comes from the state's
         // lambda, and its title and comment mark it as empty.
         CDataSet& d = NewSet(s);
         d.energy = WavelengthToEnergy(&s.lambda);
         d.title = CString("Empty");
         d.comment = CString("This Dataset contains no data.");
     }},
    {"magneticversion = 4\ngauss_function = 1\n", [](S& s) { NewGauss(s); }},
    // Legacy keys.
    {"measuremult = 3\ndatasetnumber = 1\n", [](S& s) { NewSet(s).multiplicator = 3; }},
    {"deltaqz = 3\ndatasetnumber = 1\n", [](S& s) { NewSet(s).qztranslation = 3; }},
    {"fitmz = 3\n", [](S& s) { s.magnetizationmode = 2; }},
    {"calcmode = 3\n", [](S& s) { s.layersegmentationmode = 3; }},
    {"calcmode = 2\n", [](S& s) { s.layersegmentationmode = 1, s.magnetizationmode = 2; }},
    {"pipolratio = 0.5\n", [](S& s) { s.polarization.SetFromPiRatio(0.5); }},
    // Keys no table lists.
    {"gauss_variance\t= 3\nfoo = 3\nLAMBDA = 3\n", [](S&) {}},
};

TEST(StateFileSyntax, EveryKeyChangesItsOwnFieldOnly)
{
    // Each expected state also goes through ApplyMagnetoOpticTensors, so the values it sets match
    // those of the read state; the whole state is compared.
    for (const KeyEffectCase& c : kKeyEffects) {
        CStateHandler expected;
        c.expect(expected);
        ApplyMagnetoOpticTensors(expected);
        CStateHandler s;
        ASSERT_TRUE(ReadFromText(s, c.lines)) << c.lines;
        // On failure, the text written from the read state shows what changed.
        EXPECT_TRUE(s == expected) << c.lines << StateFileText(s);
    }
}

TEST(StateFileSyntax, EnergyAndLambdaOfZeroBecomeOne)
{
    // energy = 0 is read as 1, which gives lambda 12398.326 / 1; lambda = 0 becomes 1.0.
    EXPECT_EQ(Read(Keys("energy = 0\n")).lambda, 12398.326);
    EXPECT_EQ(Read(Keys("lambda = 0\n")).lambda, 1.0);
    EXPECT_EQ(Read(Keys("energy = 1000\n")).lambda, 12398.326 / 1000.0);
    // Energy and resolution reach data set 0 when the state holds one.
    CStateHandler s;
    s.datasets.Add(CDataSet());
    // Read starts from s, which already holds set 0.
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
    // defaultscriptline is replaced and scriptparameters is emptied. occamq goes to 0, but
    // precision, epsilon and fittemp, which the text does not set, keep their values.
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
    // The second layerversion empties the two layers read so far. A version key that follows a
    // record empties that record's table too.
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
    // lambda = 10 gives set 0 the energy 12398.326 / 10 = 1239.8326. datasetlambda = 12.398326
    // gives set 2 an energy of 1000.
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
    // Set 0 from the version key, then the set of points.
    ASSERT_EQ(t.datasets.Count(), 2);
    EXPECT_EQ(t.datasets[1].qz[0], 0.2);
}

TEST(StateFileSyntax, GaussFunctionsAreCountedFromZero)
{
    // The caller's selectedgauss says nothing about the file: a gauss key before the first
    // "gauss_function" fills a function that is never appended.
    CStateHandler before;
    before.selectedgauss = 5;
    // gauss_delta has no record to act on, and selectedgauss becomes 0 whatever it was before.
    CStateHandler s = Read(Keys("gauss_delta = 3\n"), before);
    EXPECT_TRUE(s.gaussfunctions.IsEmpty());
    EXPECT_EQ(s.selectedgauss, 0);

    // gauss_delta = 9 comes before the first gauss_function and reaches no function, so function 0
    // keeps delta 0.
    s = Read(Keys("magneticversion = 4\ngauss_delta = 9\n gauss_function = 1\n gauss_z = 2\n"
                  " gauss_function = 2\n gauss_delta = 1\n"));
    ASSERT_EQ(s.gaussfunctions.Count(), 2);
    EXPECT_EQ(s.gaussfunctions[0].delta, 0.0);
    EXPECT_EQ(s.gaussfunctions[0].z, 2.0);
    EXPECT_EQ(s.gaussfunctions[1].delta, 1.0);
}

TEST(StateFileSyntax, DepthsOrThicknessesAreDerived)
{
    // Only thicknesses are given. Each z is the sum of the thicknesses up to and including its own
    // layer: 0 + 10 = 10 and 0 + 10 + 20 = 30.
    CStateHandler s = Read(Keys("layerversion = 3\nlayer = 0\nlayer_d = 0\nlayer = 1\n"
                                "layer_d = 10\nlayer = 2\nlayer_d = 20\n"));
    ASSERT_EQ(s.layers.Count(), 3);
    EXPECT_EQ(s.layers[1].z, 10.0);
    EXPECT_EQ(s.layers[2].z, 30.0);
    // Only depths are given. Each thickness is the difference from the depth before it, so 30 - 10
    // = 20, and layer 0's thickness is its depth.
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
    // There is no Keys line here. layer_sigma reaches the last of the caller's two layers, while
    // fit_value, el_d and el_f1 have no record and are dropped.
    CStateHandler s = Read("layer_sigma = 3\nfit_value = 2\nel_d = 4\nel_f1 = 1\n", before);
    EXPECT_EQ(s.layers[1].sigma, 3.0);
    EXPECT_EQ(s.layers[0].sigma, 0.0);
    EXPECT_TRUE(s.fitvariables.IsEmpty());
    EXPECT_TRUE(s.elementsystems.IsEmpty());

    s = Read(Keys("fit_variable = 1\n  fit_value = 2\n"));
    ASSERT_EQ(s.fitvariables.Count(), 1);
    EXPECT_EQ(s.fitvariables[0].kind, -1); // no "fit_id": no kind
    // A new fit variable starts with delta 0.1 and upper 1e10.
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
    before.datasets.Add(CDataSet());
    before.datasets[0].resolution = 0.25;
    // Every value but mode = 1 is refused: not a number, empty, a flag other than 0 or 1, a
    // negative unsigned value.
    CStateHandler s =
        Read(Keys("resolution = abc\naveraging =\nfastresolution = 2\nevo_random = -1\n"
                  "mode = 1\n"),
             before);
    EXPECT_EQ(s.resolution, 0.5);
    // A refused resolution does not reach data set 0 either.
    EXPECT_EQ(s.datasets[0].resolution, 0.25);
    EXPECT_EQ(s.averaging, 3);
    EXPECT_TRUE(s.fastresolution);
    EXPECT_EQ(s.evo_random, 9u);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.selectedelement, 0);

    // A refused value has none of the key's side effects either: no lambda of 0 made 1.0, no
    // element selected by a mode that was not read.
    before.mode = 1;
    before.selectedelement = 4;
    s = Read(Keys("lambda = none\nmode = x\n"), before);
    // lambda keeps before's 0.0, and the refused mode selects no element.
    EXPECT_EQ(s.lambda, 0.0);
    EXPECT_EQ(s.selectedelement, 4);
}

TEST(StateFileSyntax, ReadingTwiceEqualsReadingOnce)
{
    CStateHandler once;
    // Reading the fixture again into a state that already holds its content gives the same state,
    // so no record is appended twice.
    ASSERT_TRUE(ReadStateFile(once, (FixtureDir() / "current.all").c_str()));
    CStateHandler twice = once;
    ASSERT_TRUE(ReadStateFile(twice, (FixtureDir() / "current.all").c_str()));
    EXPECT_TRUE(once == twice);
}

} // namespace
