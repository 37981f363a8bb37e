/*
 * Checks the PeriodicTable array and FindElement against a fixed symbol list, xraylib's symbols
 * and atomic weights, and hand-picked masses and names. Every test indexes PeriodicTable by Z - 1,
 * so the entries must run in atomic-number order starting at hydrogen. FindElement fills a
 * CElementInfo, and the tests check its contents both on a hit and on a miss.
 */
#include "gui/shell/materials/PeriodicTable.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Splits on whitespace by stream extraction, so runs of spaces and the joins between the string
// literals add no empty tokens; empty text gives an empty vector.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

TEST(PeriodicTable, SymbolsRunInTheOrderOfTheAtomicNumber)
{
    const std::vector<std::string> expected = Words(
        "H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge "
        "As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm "
        "Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U "
        "Np Pu Am Cm Bk Cf Es Fm Md No Lr Rf Db Sg Bh Hs Mt Ds Rg Uub Uut Uuq Uup Uuh Uus Uuo");
    // Asserting the size first stops the test before the loop could index past the end of a
    // shorter table.
    ASSERT_EQ(expected.size(), PeriodicTable.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], PeriodicTable[i].symbol) << "Z " << i + 1;
}

// xraylib, an independent library of the field, numbers the elements up to bohrium.
TEST(PeriodicTable, SymbolsAgreeWithXraylibAsFarAsItNamesElements)
{
    // Index z - 1 maps Z = 1 to entry 0, hydrogen.
    for (int z = 1; z <= 107; ++z) {
        // The null second argument passes no error slot; the returned string is released with
        // xrlFree, and a null result is asserted away so it never reaches EXPECT_STREQ or xrlFree.
        char* symbol = AtomicNumberToSymbol(z, nullptr);
        ASSERT_NE(symbol, nullptr) << "Z " << z;
        EXPECT_STREQ(symbol, PeriodicTable[z - 1].symbol) << "Z " << z;
        xrlFree(symbol);
    }
}

// xraylib carries an older two-decimal table of atomic weights. Where both give a standard
// weight they agree within the rounding and revisions of the older table; the differences
// listed here are deliberate or are faults of the older table.
TEST(PeriodicTable, MassesAgreeWithXraylibBarTheListedDifferences)
{
    // A listed element must differ from xraylib by more than 0.2 and any other by at most 0.1, so
    // a difference between 0.1 and 0.2 fails either way. For technetium, 98 against 99 differs by
    // 1.0.
    const std::map<int, const char*> differences = {
        {43, "Tc: mass number 98 here, 99 in xraylib"},
        {61, "Pm: mass number 145 here, 147 in xraylib"},
        {69, "Tm: xraylib gives erbium's 167.27; the standard weight is 168.93421"},
        {79, "Au: xraylib's old 197.2; the standard weight is 196.96655"},
        {94, "Pu: mass number 244 here, 239.1 in xraylib"},
        {97, "Bk: mass number 247 here, 249 in xraylib"},
        {99, "Es: mass number 252 here, 254 in xraylib"},
        {100, "Fm: mass number 257 here, 253 in xraylib"},
        {101, "Md: mass number 258 here, 256 in xraylib"},
        {102, "No: mass number 259 here, 254 in xraylib"},
        {103, "Lr: mass number 262 here, 257 in xraylib"},
    };
    // The loop stops at lawrencium, the last element checked here against xraylib's weights.
    for (int z = 1; z <= 103; ++z) {
        const double reference = AtomicWeight(z, nullptr);
        const double mass = PeriodicTable[z - 1].mass;
        const double difference = std::fabs(mass - reference);
        if (differences.count(z))
            EXPECT_GT(difference, 0.2) << differences.at(z);
        else
            EXPECT_LE(difference, 0.1) << "Z " << z << ": " << mass << " against " << reference;
    }
}

TEST(PeriodicTable, MassesOfTheNamedExceptionsAndMassNumbers)
{
    // Masses are compared with exact equality, so each literal must be the same double as the
    // table's; Uus and Uuo are expected to carry 0.
    const std::map<std::string, double> expected = {
        {"H", 1.00794}, {"He", 4.002}, {"Be", 9.012},  {"C", 12.0107}, {"N", 14.00674},
        {"O", 15.9994}, {"S", 32.066}, {"Fe", 55.845}, {"Zn", 65.409}, {"Ge", 72.64},
        {"Kr", 83.798}, {"Tc", 98},    {"Pm", 145},    {"Po", 209},    {"At", 210},
        {"Rn", 222},    {"Fr", 223},   {"Ra", 226},    {"Ac", 227},    {"Np", 237},
        {"Pu", 244},    {"Am", 243},   {"Cm", 247},    {"Bk", 247},    {"Cf", 251},
        {"Es", 252},    {"Fm", 257},   {"Md", 258},    {"No", 259},    {"Lr", 262},
        {"Rf", 261},    {"Db", 262},   {"Sg", 266},    {"Bh", 264},    {"Hs", 269},
        {"Mt", 268},    {"Ds", 271},   {"Rg", 272},    {"Uub", 285},   {"Uut", 284},
        {"Uuq", 289},   {"Uup", 288},  {"Uuh", 292},   {"Uus", 0},     {"Uuo", 0},
    };
    for (const auto& [symbol, mass] : expected) {
        CElementInfo info;
        // A missing symbol stops this case before the mass comparison reads an unfilled info.
        ASSERT_TRUE(FindElement(symbol, info)) << symbol;
        EXPECT_EQ(mass, info.mass) << symbol;
    }
}

TEST(PeriodicTable, NamesKeepTheirHouseSpellings)
{
    const std::map<int, std::string> expected = {
        {1, "Hydrogen"},      {13, "Aluminium"},     {16, "Sulphur"},      {26, "Iron"},
        {43, "Techenium"},    {55, "Cesium"},        {61, "Prometium"},    {74, "Tungsten"},
        {105, "Dubinium"},    {110, "Darmstadtium"}, {111, "Roentgenium"}, {112, "Ununbium"},
        {113, "Ununtrium"},   {114, "Ununquadium"},  {115, "Ununpentium"}, {116, "Ununhexium"},
        {117, "Ununseptium"}, {118, "Ununoctium"},
    };
    for (const auto& [z, name] : expected)
        EXPECT_EQ(name, PeriodicTable[z - 1].name) << "Z " << z;
    // Beyond the listed spellings, every entry must have a non-empty name.
    for (const PeriodicTableEntry& e : PeriodicTable)
        EXPECT_FALSE(std::string(e.name).empty()) << e.symbol;
}

TEST(FindElement, ComparesSymbolsExactlyAndCaseSensitively)
{
    struct Case {
        const char* symbol;
        // Kept as a double so it compares directly with info.number; any value above zero marks a
        // case that must be found.
        double number; // -1: not found
        const char* name;
    };
    // The misses are near matches: "TI" against thallium's "Tl", lower-case "fe", "Fe" with a
    // trailing space, and the empty string. "F" must match fluorine alone, not the prefix of "Fe".
    const Case cases[] = {
        {"Tl", 81, "Thallium"},
        {"Ti", 22, "Titanium"},
        {"Fe", 26, "Iron"},
        {"Tc", 43, "Techenium"},
        {"Uuo", 118, "Ununoctium"},
        {"H", 1, "Hydrogen"},
        {"TI", -1, ""},
        {"fe", -1, ""},
        {"Fe ", -1, ""},
        {"F", 9, "Fluorine"},
        {"", -1, ""},
        {"Xx", -1, ""},
    };
    for (const Case& c : cases) {
        CElementInfo info;
        const bool found = FindElement(c.symbol, info);
        EXPECT_EQ(c.number > 0, found) << '"' << c.symbol << '"';
        EXPECT_EQ(c.number, info.number) << c.symbol;
        EXPECT_EQ(c.name, info.name) << c.symbol;
        if (found) {
            EXPECT_EQ(c.symbol, info.symbol);
            // On a hit the reported mass must equal the table entry at index number - 1.
            EXPECT_EQ(PeriodicTable[int(c.number) - 1].mass, info.mass);
        } else {
            // On a miss FindElement must leave info as symbol "", name "", number -1 and mass -1.
            EXPECT_EQ("", info.symbol);
            EXPECT_EQ(-1.0, info.mass);
        }
    }
}

} // namespace
