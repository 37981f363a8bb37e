/*
 * Tests the loaders for the .db, .m, .e and .cff optical-constant tables, the
 * LoadMaterialConstants dispatcher, the range tests and the interpolation functions, by writing
 * each table into a TempFolder and reading it back. Loaded entries are compared with expected
 * vectors, and captured stdout and stderr are compared with exact text, so the loaders' message
 * wording is part of what these tests fix. The four shared Check functions run twice, once plainly
 * and once through the CommaDecimalLocaleTest fixture, so number reading must not follow the
 * process locale. Every refusal case also requires that all four tables of the record stay empty.
 * Some tests change file permissions, read through UnprivilegedFileAccess and link to /dev/zero,
 * so they need a POSIX system.
 */
#include "engine/model/OpticalConstants.h"
#include "engine/model/TextInput.h"

#include "tests/support/CommaLocale.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UnprivilegedFileAccess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

// Copies a CVector into a std::vector, so a whole table can be checked with one EXPECT_EQ against
// a brace list of entries.
std::vector<CDeltaBetaEntry> Entries(const CVector<CDeltaBetaEntry>& table)
{
    return std::vector<CDeltaBetaEntry>(table.begin(), table.end());
}

struct LineCase {
    const char* label;
    std::string content;
    std::vector<CDeltaBetaEntry> expected;
};

// The rules that decide which lines of a table are data and what they hold.
void CheckLineRules()
{
    // Blanks after the numbers of a data line, far more than any real comment but under the
    // 4194304-character line limit that a later test checks, so only text past the numbers grows.
    const std::string longTail(100000, ' ');
    // Lines shorter than six characters are not data ("1 2 3" is skipped, "1 2 3 " is read), and a
    // blank before a hash does not make a line a comment. A short or comma-decimal line anywhere
    // refuses the whole table, so even the good 690 line before it is not kept.
    const std::vector<LineCase> cases = {
        {"five characters skipped", "1 2 3\n", {}},
        {"six characters read", "1 2 3 \n", {{1, 2, 3}}},
        {"hash line skipped", "#700 1 2\n", {}},
        {"blank before hash: no energy, no entry", " #700 1 2\n", {}},
        {"column header adds nothing", "E delta beta\n", {}},
        {"missing number refuses the table", "690 1 2\n700 0.001\n", {}},
        {"exponents and signs", "700 1e-3 -2.5E-4 text\n", {{700, 0.001, -0.00025}}},
        {"tab before a trailing comment", "700 1e-3 2e-3\tcomment\n", {{700, 0.001, 0.002}}},
        {"decimal comma refuses the table", "690 1 2\n700,5 1 2\n", {}},
        {"last line without line feed", "700 1 2", {{700, 1, 2}}},
        {"LF lines",
         "700 0.001 0.002\n710 0.003 0.004\n",
         {{700, 0.001, 0.002}, {710, 0.003, 0.004}}},
        {"CRLF lines read like LF",
         "700 0.001 0.002\r\n710 0.003 0.004\r\n",
         {{700, 0.001, 0.002}, {710, 0.003, 0.004}}},
        {"CRLF five characters skipped", "1 2 3\r\n", {}},
        {"CRLF hash line skipped", "#1 2 3\r\n700 1 2\r\n", {{700, 1, 2}}},
        {"very long line", "700 1 2" + longTail + "\n710 3 4\n", {{700, 1, 2}, {710, 3, 4}}},
    };
    // One folder serves every case; each case writes over lines.db and lines.m with the same base
    // name.
    TempFolder dir;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.label);
        // WriteTable returns the path without its extension, and the loaders add ".db" or ".m"
        // themselves, as the error messages later in this file show.
        const std::string name = dir.WriteTable("lines", ".db", c.content);
        CMaterialConstants record;
        EXPECT_EQ(LoadDbFile(record, name.c_str()), !c.expected.empty());
        EXPECT_EQ(Entries(record.db), c.expected);
        // record.name keeps the base path exactly as it was passed in, without the extension.
        EXPECT_EQ(record.name.Str(), name);

        // The .m loader follows the same rules into its own table.
        dir.WriteTable("lines", ".m", c.content);
        CMaterialConstants magnetic;
        EXPECT_EQ(LoadMFile(magnetic, name.c_str()), !c.expected.empty());
        EXPECT_EQ(Entries(magnetic.m), c.expected);
        // LoadMFile fills only the m table, so reading the same rules through it must not touch
        // db.
        EXPECT_TRUE(magnetic.db.IsEmpty());
    }
}

// A .e line whose 19 numbers all differ: E = 700, then number k (2..19) is k / 100.
std::string DistinctELine(double E)
{
    // int(E) drops any fraction. For k = 2 the word is "0.02", and for k = 10 it is "0.10",
    // because the leading zero is added only below 10. The whole line is "700 0.02 0.03 … 0.19".
    std::string line = std::to_string(int(E));
    for (int k = 2; k <= 19; ++k)
        line += " 0." + std::string(k < 10 ? "0" : "") + std::to_string(k);
    return line;
}

void CheckEDerivation()
{
    TempFolder dir;
    // The file has a hash title, a column header that must be skipped, the line of distinct
    // numbers, and a CRLF line whose diagonal real parts are 1 and whose other parts are 0.
    const std::string name =
        dir.WriteTable("tensor", ".e",
                       "# E xx xy xz yx yy yz zx zy zz\nE xx_re xx_im\n" + DistinctELine(700) +
                           "\n" + "710 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1 0\r\n");
    CMaterialConstants record;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(LoadEFile(record, name.c_str()));
    // The only stdout is one load line naming the base path; the header line and the CRLF ending
    // print nothing more.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Load .e file " + name + "\n");

    // Each .e entry also yields one derived .db entry and one .m entry, so all three tables have
    // two entries.
    ASSERT_EQ(record.e.Count(), 2);
    ASSERT_EQ(record.db.Count(), 2);
    ASSERT_EQ(record.m.Count(), 2);
    // Row by row: number 2 + 2 (3 row + col) is the real part, the next the imaginary part.
    const CEpsilonEntry& first = record.e[0];
    EXPECT_EQ(first.E, 700.0);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // For row 1, col 0, k = 2 + 2·3 = 8, so yx must be 0.08 + 0.09i. The order runs xx,
            // xy, xz, yx and so on, each as a real then an imaginary part.
            const int k = 2 + 2 * (3 * row + col);
            EXPECT_EQ(first.tensor.e[row][col], std::complex<double>(k / 100.0, (k + 1) / 100.0))
                << row << "," << col;
        }
    EXPECT_EQ(first.tensor.e[1][0].real(), 0.08); // number 8
    EXPECT_EQ(first.tensor.e[1][2].real(), 0.12); // number 12
    // The fourth row and column of the 4×4 tensor are not given by the file and must stay zero.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(first.tensor.e[3][i], std::complex<double>(0.0));
        EXPECT_EQ(first.tensor.e[i][3], std::complex<double>(0.0));
    }

    // n = 1 - delta + i beta squares back to eps_xx, with a non-negative real part.
    const std::complex<double> n(1.0 - record.db[0].delta, record.db[0].beta);
    EXPECT_EQ(record.db[0].E, 700.0);
    EXPECT_GE(n.real(), 0.0);
    EXPECT_NEAR(std::abs(n * n - std::complex<double>(0.02, 0.03)), 0.0, 1e-15);
    EXPECT_EQ(record.db[1], (CDeltaBetaEntry{710, 0, 0})); // eps_xx = 1: delta = beta = 0
    // The derived magnetic entries are zero at both energies, even though the 700 row has nonzero
    // off-diagonal parts such as xy = 0.04 + 0.05i.
    EXPECT_EQ(record.m[0], (CDeltaBetaEntry{700, 0, 0}));
    EXPECT_EQ(record.m[1], (CDeltaBetaEntry{710, 0, 0}));
    EXPECT_EQ(record.e[1].tensor.e[1][1], std::complex<double>(1.0));
}

// cffheader takes four numbers from the file's third line and otherwise stays at −1 in every
// place; the cases show which third lines count.
void CheckCffHeader()
{
    TempFolder dir;
    struct Case {
        const char* label;
        std::string content;
        double header[4];
        std::vector<CffEntry> entries;
    };
    const std::vector<Case> cases = {
        {"two lines set no header", "#Fe\n700 1 2\n", {-1, -1, -1, -1}, {{700, 1, 2}}},
        {"hash header",
         "#Fe\n#\n#1.5 2.5 3.5 4.5\n700 1 2\n710 3 4\n",
         {1.5, 2.5, 3.5, 4.5},
         {{700, 1, 2}, {710, 3, 4}}},
        {"CRLF header",
         "#Fe\r\n#\r\n#1.5 2.5 3.5 4.5\r\n700 1 2\r\n",
         {1.5, 2.5, 3.5, 4.5},
         {{700, 1, 2}}},
        {"header that is a data line too",
         "#\n#\n 1.5 2.5 3.5 4.5\n700 1 2\n",
         {1.5, 2.5, 3.5, 4.5},
         {{1.5, 2.5, 3.5}, {700, 1, 2}}},
        {"empty third line", "#\n#\n\n700 1 2\n", {-1, -1, -1, -1}, {{700, 1, 2}}},
        {"column header adds nothing",
         "#\n#\n#1.5 2.5 3.5 4.5\nE f1 f2\n700 1 2\n",
         {1.5, 2.5, 3.5, 4.5},
         {{700, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = dir.WriteTable("Fe", ".cff", c.content);
        CMaterialConstants record(1);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(LoadCffFile(record, name.c_str()));
        // The .cff loader prints its load line and then the number of entries it kept, so the
        // count in stdout must match the expected list.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Load .cff file " + name + "\n" +
                                                              std::to_string(c.entries.size()) +
                                                              " entries\n");
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(record.cffheader[i], c.header[i]) << i;
        EXPECT_EQ(std::vector<CffEntry>(record.cff.begin(), record.cff.end()), c.entries);
    }
}

// .db 700..720, .m 700..710, .e 700..710 (xx = 1 + 0.1 (E - 700) i, the rest 0).
std::string LoadInterpolationFixture(const TempFolder& dir, CMaterialConstants& record)
{
    // The .db table runs past the .m table by one entry, which lets the 720 eV case leave the
    // magnetic range while staying inside the .db one.
    const std::string name =
        dir.WriteTable("CoPt", ".db", "700 0.001 0.002\n710 0.003 0.006\n720 0.005 0.008\n");
    dir.WriteTable("CoPt", ".m", "700 0.0001 -0.0002\n710 0.0003 -0.0004\n");
    EXPECT_TRUE(LoadDbFile(record, name.c_str()));
    EXPECT_TRUE(LoadMFile(record, name.c_str()));
    // The .e entries are added by hand, not loaded; the copy b keeps every part of a except xx, xy
    // and E, so all other tensor parts are zero in both.
    CEpsilonEntry a;
    a.E = 700;
    a.tensor.e[0][0] = {1.0, 0.0};
    a.tensor.e[0][1] = {0.0, -0.5};
    CEpsilonEntry b = a;
    b.E = 710;
    b.tensor.e[0][0] = {1.0, 1.0};
    b.tensor.e[0][1] = {0.0, 0.5};
    record.e.Add(a);
    record.e.Add(b);
    return name;
}

void CheckInterpolation()
{
    TempFolder dir;
    CMaterialConstants record;
    LoadInterpolationFixture(dir, record);

    // At 705 eV every quantity is the mean of its 700 and 710 entries. delta = (0.001 + 0.003)/2 =
    // 2e-3, dbeta = (−2e-4 − 4e-4)/2 = −3e-4, xx = (1 + (1 + i))/2 = 1 + 0.5i, and xy = (−0.5i +
    // 0.5i)/2 = 0.
    const InterpolatedConstants mid = InterpolateMaterialConstants(record, 705.0);
    EXPECT_DOUBLE_EQ(mid.delta, 2e-3);
    EXPECT_DOUBLE_EQ(mid.beta, 4e-3);
    EXPECT_DOUBLE_EQ(mid.ddelta, 2e-4);
    EXPECT_DOUBLE_EQ(mid.dbeta, -3e-4);
    EXPECT_EQ(mid.usetensor, 1);
    EXPECT_EQ(mid.tensor.e[0][0], std::complex<double>(1.0, 0.5));
    EXPECT_EQ(mid.tensor.e[0][1], std::complex<double>(0.0, 0.0));
    EXPECT_EQ(mid.tensor.e[2][2], std::complex<double>(0.0, 0.0));

    // Both ends of every table are inside it: the end entries, magnetic parts and tensor kept.
    const InterpolatedConstants low = InterpolateMaterialConstants(record, 700.0);
    // EXPECT_EQ rather than a tolerance: at an end energy the stored entry itself must come back,
    // not a result rounded by interpolation.
    EXPECT_EQ(low.delta, 1e-3);
    EXPECT_EQ(low.beta, 2e-3);
    EXPECT_EQ(low.ddelta, 1e-4);
    EXPECT_EQ(low.dbeta, -2e-4);
    EXPECT_EQ(low.usetensor, 1);
    EXPECT_EQ(low.tensor.e[0][1], std::complex<double>(0.0, -0.5));

    const InterpolatedConstants mEnd = InterpolateMaterialConstants(record, 710.0);
    EXPECT_EQ(mEnd.delta, 3e-3);
    EXPECT_EQ(mEnd.ddelta, 3e-4);
    EXPECT_EQ(mEnd.dbeta, -4e-4);
    EXPECT_EQ(mEnd.usetensor, 1);
    EXPECT_EQ(mEnd.tensor.e[0][0], std::complex<double>(1.0, 1.0));

    // Beyond the .m and .e tables but at the last .db energy: no magnetic parts, no tensor.
    const InterpolatedConstants high = InterpolateMaterialConstants(record, 720.0);
    EXPECT_EQ(high.delta, 5e-3);
    EXPECT_EQ(high.beta, 8e-3);
    EXPECT_EQ(high.ddelta, 0.0);
    EXPECT_EQ(high.dbeta, 0.0);
    EXPECT_EQ(high.usetensor, 0);
    EXPECT_EQ(high.tensor, ComplexMatrix4<double>());

    // Outside the .db table the end entries stand.
    EXPECT_EQ(InterpolateMaterialConstants(record, 650.0).delta, 1e-3);
    EXPECT_EQ(InterpolateMaterialConstants(record, 650.0).ddelta, 0.0);
    EXPECT_EQ(InterpolateMaterialConstants(record, 800.0).beta, 8e-3);
}

// Runs the checks under a comma-decimal process locale and restores "C" afterwards.
class OpticalConstantFilesCommaLocale : public CommaDecimalLocaleTest
{
};

// These four run with the locale the test process starts in; the same Check functions run again
// below under the comma-decimal fixture.
TEST(OpticalConstantFiles, LineRules)
{
    CheckLineRules();
}
TEST(OpticalConstantFiles, EFileDerivesDbAndMEntries)
{
    CheckEDerivation();
}
TEST(OpticalConstantFiles, CffHeader)
{
    CheckCffHeader();
}
TEST(OpticalConstantFiles, InterpolationInsideAndAtBothEnds)
{
    CheckInterpolation();
}

// Under a comma-decimal locale the same expectations hold, including "decimal comma refuses the
// table", so a comma is never taken as a decimal point whatever the locale.
TEST_F(OpticalConstantFilesCommaLocale, LineRules)
{
    CheckLineRules();
}
TEST_F(OpticalConstantFilesCommaLocale, EFileDerivesDbAndMEntries)
{
    CheckEDerivation();
}
TEST_F(OpticalConstantFilesCommaLocale, CffHeader)
{
    CheckCffHeader();
}
TEST_F(OpticalConstantFilesCommaLocale, Interpolation)
{
    CheckInterpolation();
}

TEST(OpticalConstantFiles, MissingFileReturnsFalseSilentlyAndEmptiesItsTable)
{
    TempFolder dir;
    // The path names a file that does not exist under any of the four extensions.
    const std::string name = (dir / "absent").string();
    CMaterialConstants record;
    // Tables are filled first so the test can see a failed load clear them, not just leave them as
    // they were.
    record.db.Add({1, 2, 3});
    record.cff.Add({1, 2, 3});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadDbFile(record, name.c_str()));
    EXPECT_FALSE(LoadEFile(record, name.c_str()));
    EXPECT_FALSE(LoadCffFile(record, name.c_str()));
    // mRefused starts true so the check can tell that LoadMFile wrote false; a missing .m file is
    // not a refused one, unlike the unreadable file later in this file.
    bool mRefused = true;
    EXPECT_FALSE(LoadMFile(record, name.c_str(), &mRefused));
    EXPECT_FALSE(mRefused);
    // A missing file prints nothing on stdout, not even the load line that a present file prints.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(record.db.IsEmpty());
    EXPECT_TRUE(record.cff.IsEmpty());
    // The name is recorded even when no table is found.
    EXPECT_EQ(record.name.Str(), name);
}

TEST(OpticalConstantFiles, FileWithoutDataLinesStillPrintsItsLines)
{
    TempFolder dir;
    // The .cff and .e files share the base name, so one name serves both loaders.
    const std::string name = dir.WriteTable("empty", ".cff", "# nothing\n");
    dir.WriteTable("empty", ".e", "# nothing\n");
    CMaterialConstants record(1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadCffFile(record, name.c_str()));
    EXPECT_FALSE(LoadEFile(record, name.c_str()));
    // A .cff file with no data lines still prints its load line and "0 entries", while a .e file
    // prints only its load line; both return false.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Load .cff file " + name + "\n0 entries\n" + "Load .e file " + name + "\n");
}

// Each case breaks strict rise in its own way: an equal energy, a fall in the middle of a longer
// table, a fall in .m, a fall after the three .cff header lines, and two equal .e energies.
TEST(OpticalConstantFiles, TablesWhoseEnergiesDoNotRiseAreRefused)
{
    TempFolder dir;
    const struct {
        const char* extension;
        std::string content;
    } cases[] = {
        {".db", "700 1 2\n700 3 4\n"},
        {".db", "700 1 2\n690 3 4\n710 5 6\n"},
        {".m", "710 1 2\n700 3 4\n"},
        {".cff", "#\n#\n#\n700 1 2\n690 3 4\n"},
        {".e", "700 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1 0\n"
               "700 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::string name = dir.WriteTable("falling", c.extension, c.content);
        CMaterialConstants record;
        const std::string ext = c.extension;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // This picks the loader by extension, with .e as the fallback; LoadByExtension below
        // repeats the same choice.
        const bool loaded = ext == ".db"    ? LoadDbFile(record, name.c_str())
                            : ext == ".m"   ? LoadMFile(record, name.c_str())
                            : ext == ".cff" ? LoadCffFile(record, name.c_str())
                                            : LoadEFile(record, name.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        // stdout is retrieved only to end its capture, because the load line is not checked here.
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(loaded);
        // The refusal goes to stderr and names the file with its extension. It is the only stderr
        // text, and it is the same for all four loaders.
        EXPECT_EQ(err, "The energies of " + name + ext +
                           " do not rise strictly; the table is not used\n");
        EXPECT_TRUE(record.db.IsEmpty());
        EXPECT_TRUE(record.m.IsEmpty());
        EXPECT_TRUE(record.e.IsEmpty());
        EXPECT_TRUE(record.cff.IsEmpty());
    }
}

// Loads one table file by its extension, returning what the loader returned and its standard
// error.
bool LoadByExtension(CMaterialConstants& record, const std::string& name, const std::string& ext,
                     std::string& err)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool loaded = ext == ".db"    ? LoadDbFile(record, name.c_str())
                        : ext == ".m"   ? LoadMFile(record, name.c_str())
                        : ext == ".cff" ? LoadCffFile(record, name.c_str())
                                        : LoadEFile(record, name.c_str());
    err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return loaded;
}

TEST(OpticalConstantFiles, TablesThatCannotBeReadAsWrittenAreRefused)
{
    TempFolder dir;
    const std::string eRow = " 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1 0\n";
    // One character over the line limit, made only of digits, so nothing but its length can refuse
    // it.
    const std::string tooLong(kMaxTextLineLength + 1, '7');
    // Each message quotes the word in which a comma follows a number, even a whole comma-separated
    // row such as "690.5,0.001,0.002". The .cff case checks only the start, up to "a comma follows
    // a number".
    const struct {
        const char* extension;
        std::string content;
        std::string message; // after the file's name
    } cases[] = {
        {".db", "# E delta beta\n690 1e-3 2e-4\n700 0,5 2\n",
         " line 3: a comma follows a number in \"0,5\""},
        {".db", "690,5 1 2\n", " line 1: a comma follows a number in \"690,5\""},
        {".m", "690 1 2\n700 1 2,5e-4\n", " line 2: a comma follows a number in \"2,5e-4\""},
        {".db", "690.5,0.001,0.002\n",
         " line 1: a comma follows a number in \"690.5,0.001,0.002\""},
        {".cff", "#\n#\n#\n700 1 2\n710 3,1 4\n", " line 5: a comma follows a number"},
        {".e", "700" + eRow + "710 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1,0\n",
         " line 2: a comma follows a number in \"1,0\""},
        {".db", "690 1 2\n" + tooLong + "\n", " line 2 is longer than 4194304 characters"},
        {".e", tooLong, " line 1 is longer than 4194304 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + c.message);
        const std::string name = dir.WriteTable("table", c.extension, c.content);
        CMaterialConstants record;
        std::string err;
        EXPECT_FALSE(LoadByExtension(record, name, c.extension, err));
        // rfind(…, 0) == 0 is a starts-with test, so whatever the loader writes after the fixed
        // start is left free.
        EXPECT_EQ(err.rfind("Error: " + name + c.extension + c.message, 0), 0u) << err;
        EXPECT_TRUE(record.db.IsEmpty());
        EXPECT_TRUE(record.m.IsEmpty());
        EXPECT_TRUE(record.e.IsEmpty());
        EXPECT_TRUE(record.cff.IsEmpty());
        // The file is removed so no table of an earlier case stays beside the next one.
        std::filesystem::remove(name + c.extension);
    }
    // A folder and a device in the place of a table are named and never read from.
    std::filesystem::create_directory((dir / "folder.db").string());
    // Reading /dev/zero would give zero bytes without end, so the .e loader must refuse it by file
    // type before reading.
    std::filesystem::create_symlink("/dev/zero", (dir / "device.e").string());
    for (const auto& [base, ext] :
         {std::pair<const char*, const char*>{"folder", ".db"}, {"device", ".e"}}) {
        const std::string name = (dir / base).string();
        CMaterialConstants record;
        std::string err;
        EXPECT_FALSE(LoadByExtension(record, name, ext, err));
        // For a folder and for the device, the message says only that the path is not a regular
        // file.
        EXPECT_EQ(err, "Error: " + name + ext + " is not a regular file; the table is not used\n");
    }
}

// The words of a table's 720 eV row: the energy and 2 numbers (.db, .m, .cff) or the 18 parts of
// the tensor (.e), each number written as "%e" writes it.
std::vector<std::string> RowWords(const std::string& ext, const std::string& energy)
{
    // For .e the 19 numbers are the energy, then xx real and imaginary from the two shared words,
    // then k = 4..19. Numbers 10 and 18 are the real parts of yy and zz, set to 9.977685e-01, and
    // every other part is 2.5e-4.
    std::vector<std::string> words = {energy, "1.115915e-03", "1.171421e-03"};
    if (ext == ".e")
        for (int k = 4; k <= 19; ++k)
            words.push_back(k == 10 || k == 18 ? "9.977685e-01" : "2.500000e-04");
    return words;
}

std::string Joined(const std::vector<std::string>& words)
{
    // The words are joined by single blanks, with none before the first word or after the last.
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

// Puts a letter l in the place of the digit 1 in the middle of a number ("1.1159l5e-03").
void TypeL(std::string& word)
{
    // This overwrites the seventh character, whatever it is: "1.115915e-03" becomes
    // "1.1159l5e-03", and "2.500000e-04" becomes "2.5000l0e-04". The word needs at least seven
    // characters.
    word[6] = 'l';
}

// A data line that does not give every number of its table, finite, is named with the file, its
// line number and its start, and the table is not used: read as far as it went, the line would
// give constants of 0 or of a number cut short, nan would end a run that reaches it without naming
// the table, an infinite energy would stretch the table's range without end, and a line passed
// over for a mistyped energy would leave a gap in the table that nothing shows.
TEST(OpticalConstantFiles, DataLinesShortOfTheirNumbersAreRefused)
{
    using Words = std::vector<std::string>;
    // Each damage pairs a change to the 720 eV row with the fault text it must cause, so one table
    // drives all four loaders.
    const struct {
        const char* label;
        void (*change)(Words&);
        // The fault as the message names it, for a table of n numbers a line (empty: a guard, the
        // line is read).
        std::string (*fault)(const Words& changed, int n);
    } damages[] = {
        {"a word", [](Words& w) { w[1] = "abc"; },
         [](const Words&, int) { return std::string("number 2, \"abc\", is not a number"); }},
        {"a missing column", [](Words& w) { w.pop_back(); },
         [](const Words&, int n) {
             // A .db row missing its last word reports "2 of 3 numbers"; a .e row reports "18 of
             // 19 numbers".
             return std::to_string(n - 1) + " of " + std::to_string(n) + " numbers";
         }},
        {"a letter in a number", [](Words& w) { TypeL(w[1]); },
         [](const Words& w, int) { return "number 2, \"" + w[1] + "\", is not a number"; }},
        {"a letter in the last number", [](Words& w) { TypeL(w.back()); },
         [](const Words& w, int n) {
             return "number " + std::to_string(n) + ", \"" + w.back() + "\", is not a number";
         }},
        {"Fortran D exponents",
         [](Words& w) {
             // The energy "720.00" has no 'e', so the first word that changes is number 2,
             // "1.115915D-03".
             for (std::string& word : w)
                 std::replace(word.begin(), word.end(), 'e', 'D');
         },
         [](const Words& w, int) { return "number 2, \"" + w[1] + "\", is not a number"; }},
        {"an energy alone", [](Words& w) { w.resize(1); },
         [](const Words&, int n) { return "1 of " + std::to_string(n) + " numbers"; }},
        // The other numbers of the line follow a word where its energy should stand.
        {"a word for the energy", [](Words& w) { w[0] = "abc"; },
         [](const Words&, int) { return std::string("number 1, \"abc\", is not a number"); }},
        {"a letter O for a zero", [](Words& w) { w[0] = "O720.00"; },
         [](const Words&, int) { return std::string("number 1, \"O720.00\", is not a number"); }},
        {"a doubled minus", [](Words& w) { w[0] = "--720"; },
         [](const Words&, int) { return std::string("number 1, \"--720\", is not a number"); }},
        {"nan", [](Words& w) { w[2] = "nan"; },
         [](const Words&, int) {
             // nan is a word that can be parsed, so it has its own fault text, separate from "is
             // not a number".
             return std::string("number 3, \"nan\", is not a finite number");
         }},
        {"an infinite energy", [](Words& w) { w[0] = "inf"; },
         [](const Words&, int) {
             return std::string("number 1, \"inf\", is not a finite number");
         }},
        {"-inf as the last number", [](Words& w) { w.back() = "-inf"; },
         [](const Words&, int n) {
             return "number " + std::to_string(n) + ", \"-inf\", is not a finite number";
         }},
        // Guard: text after the last number and a blank is a comment.
        {"a trailing comment", [](Words& w) { w.push_back("measured,twice"); },
         [](const Words&, int) { return std::string(); }},
    };
    TempFolder dir;
    // n is the count of numbers a data line must hold: 19 for .e, 3 for the others.
    for (const std::string ext : {".db", ".m", ".cff", ".e"}) {
        const int n = ext == ".e" ? 19 : 3;
        for (const auto& damage : damages) {
            SCOPED_TRACE(ext + " " + damage.label);
            // The 720 row sits between the 700 and 740 rows, so in the guard case the file rises
            // strictly and must load.
            Words changed = RowWords(ext, "720.00");
            damage.change(changed);
            const std::string line = Joined(changed);
            // Line 3 is the header of a .cff file; the damaged line is line 5.
            const std::string name =
                dir.WriteTable("Fe", ext,
                               "# E and its numbers\n#\n#\n" + Joined(RowWords(ext, "700.00")) +
                                   "\n" + line + "\n" + Joined(RowWords(ext, "740.00")) + "\n");
            CMaterialConstants record(ext == ".cff" ? 1 : 0);
            std::string err;
            const bool loaded = LoadByExtension(record, name, ext, err);
            // An empty fault marks the guard, where the trailing comment "measured,twice" follows
            // a blank and must not refuse the table, although it holds a comma.
            const std::string fault = damage.fault(changed, n);
            if (fault.empty()) {
                EXPECT_TRUE(loaded);
                EXPECT_EQ(err, "");
                const int count = ext == ".db"    ? record.db.Count()
                                  : ext == ".m"   ? record.m.Count()
                                  : ext == ".cff" ? record.cff.Count()
                                                  : record.e.Count();
                // The guard row stays the middle entry, index 1, with its numbers in their places.
                // For .e the real parts of yy and zz are numbers 10 and 18.
                ASSERT_EQ(count, 3);
                // The intact numbers of the 720 eV row, each in its place.
                if (ext == ".db")
                    EXPECT_EQ(record.db[1], (CDeltaBetaEntry{720, 1.115915e-03, 1.171421e-03}));
                else if (ext == ".m")
                    EXPECT_EQ(record.m[1], (CDeltaBetaEntry{720, 1.115915e-03, 1.171421e-03}));
                else if (ext == ".cff")
                    EXPECT_EQ(record.cff[1], (CffEntry{720, 1.115915e-03, 1.171421e-03}));
                else {
                    EXPECT_EQ(record.e[1].E, 720.0);
                    EXPECT_EQ(record.e[1].tensor.e[0][0],
                              std::complex<double>(1.115915e-03, 1.171421e-03));
                    EXPECT_EQ(record.e[1].tensor.e[1][1],
                              std::complex<double>(9.977685e-01, 2.5e-4));
                    EXPECT_EQ(record.e[1].tensor.e[2][2],
                              std::complex<double>(9.977685e-01, 2.5e-4));
                }
                continue;
            }
            EXPECT_FALSE(loaded);
            // At most the first 40 characters of the line are quoted; substr keeps a shorter line
            // whole. The .db, .m and .cff rows are shorter than that, while .e rows are not.
            const std::string start =
                "Error: " + name + ext + " line 5: " + fault + " in \"" + line.substr(0, 40);
            EXPECT_EQ(err.rfind(start, 0), 0u) << err;
            const std::string end = "the table is not used\n";
            EXPECT_TRUE(err.size() >= end.size() &&
                        err.compare(err.size() - end.size(), end.size(), end) == 0)
                << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            // A long line is named by its start.
            if (line.size() > 120) {
                EXPECT_EQ(err.find(line), std::string::npos) << err;
            }
            EXPECT_TRUE(record.db.IsEmpty());
            EXPECT_TRUE(record.m.IsEmpty());
            EXPECT_TRUE(record.e.IsEmpty());
            EXPECT_TRUE(record.cff.IsEmpty());
        }
    }
}

// Every number a loader took from its file, entry by entry (for a .e file also the .db entries it
// derives).
std::vector<double> LoadedNumbers(const CMaterialConstants& record, const std::string& ext)
{
    std::vector<double> numbers;
    const auto add = [&numbers](std::initializer_list<double> values) {
        numbers.insert(numbers.end(), values);
    };
    if (ext == ".cff")
        for (const CffEntry& entry : record.cff)
            add({entry.E, entry.f1, entry.f2});
    for (const CDeltaBetaEntry& entry : ext == ".m" ? record.m : record.db)
        add({entry.E, entry.delta, entry.beta});
    for (const CEpsilonEntry& entry : record.e) {
        add({entry.E});
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                add({entry.tensor.e[row][col].real(), entry.tensor.e[row][col].imag()});
    }
    return numbers;
}

// Each line followed by `end`.
std::string Lines(const std::vector<std::string>& lines, const std::string& end)
{
    // Every line gets the ending, the last one included.
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

// How a table file is written around its data lines: line ends of other systems, a byte-order
// mark, and lines of text among the data. Line ends that hide where a line ends refuse the table,
// named; the other forms read as the plain table.
TEST(OpticalConstantFiles, TextAroundTheDataLinesReadsAsThePlainTable)
{
    using Rows = std::vector<std::string>;
    const std::string title = "# E and its numbers";
    const struct {
        const char* label;
        std::string (*write)(const Rows& rows, const std::string& title);
        bool refused;
    } forms[] = {
        {"CR-only line ends",
         [](const Rows& rows, const std::string&) { return Lines(rows, "\r"); }, true},
        {"CR-only line ends after a title",
         [](const Rows& rows, const std::string& title) {
             // With CR as the only ending, nothing ends a line, so the loader must refuse the file
             // rather than read one long line.
             return Lines({title, rows[0], rows[1], rows[2]}, "\r");
         },
         true},
        {"a byte-order mark before the first data line",
         [](const Rows& rows, const std::string&) { return "\xEF\xBB\xBF" + Lines(rows, "\n"); },
         false},
        // Guards.
        {"CRLF line ends",
         [](const Rows& rows, const std::string& title) {
             return Lines({title, rows[0], rows[1], rows[2]}, "\r\n");
         },
         false},
        {"CR CR LF line ends",
         [](const Rows& rows, const std::string& title) {
             return Lines({title, rows[0], rows[1], rows[2]}, "\r\r\n");
         },
         false},
        {"a last line ending in CR",
         [](const Rows& rows, const std::string& title) {
             // The last row ends in a CR without an LF, and this must still read like the plain
             // table.
             return Lines({title, rows[0], rows[1]}, "\n") + rows[2] + "\r";
         },
         false},
        {"headers before the data lines",
         [](const Rows& rows, const std::string&) {
             // The second one is a data line but for its first word.
             return Lines({"E delta beta", "Energy" + rows[1].substr(rows[1].find(' ')), rows[0],
                           rows[1], rows[2]},
                          "\n");
         },
         false},
        {"a repeated header, a # line and a closing text line",
         [](const Rows& rows, const std::string& title) {
             // A "#nan …" line is skipped as a comment despite its numbers, and text lines between
             // and after the rows add no entries.
             return Lines({title, rows[0], "Energy delta beta", rows[1],
                           "#nan" + rows[1].substr(rows[1].find(' ')), rows[2],
                           "measured at 300 K by hand, see the notes"},
                          "\n");
         },
         false},
    };
    TempFolder dir;
    for (const std::string ext : {".db", ".m", ".cff", ".e"}) {
        const Rows rows = {Joined(RowWords(ext, "700.00")), Joined(RowWords(ext, "720.00")),
                           Joined(RowWords(ext, "740.00"))};
        std::string err;
        const std::string name =
            dir.WriteTable("Fe", ext, Lines({title, rows[0], rows[1], rows[2]}, "\n"));
        // The plain file is the reference: every accepted form must yield exactly these numbers.
        CMaterialConstants plain(ext == ".cff" ? 1 : 0);
        ASSERT_TRUE(LoadByExtension(plain, name, ext, err));
        const std::vector<double> plainNumbers = LoadedNumbers(plain, ext);
        // .e gives 3 × (19 + 3) numbers, adding the derived .db entries; the others give 3 × 3.
        ASSERT_EQ(plainNumbers.size(), ext == ".e" ? 3u * (19 + 3) : 3u * 3);

        // The exact refusal for CR-only files, used for both CR-only forms and for the long file
        // at the end of the test.
        const std::string crRefusal = "Error: " + name + ext +
                                      " holds carriage returns without line feeds, which end no "
                                      "line of a table; the table is not used\n";
        for (const auto& form : forms) {
            SCOPED_TRACE(ext + " " + form.label);
            // The form is written over Fe with the same extension, so `name` still points at it.
            dir.WriteTable("Fe", ext, form.write(rows, title));
            CMaterialConstants record(ext == ".cff" ? 1 : 0);
            const bool loaded = LoadByExtension(record, name, ext, err);
            if (form.refused) {
                EXPECT_FALSE(loaded);
                EXPECT_EQ(err, crRefusal);
                EXPECT_EQ(LoadedNumbers(record, ext), std::vector<double>());
            } else {
                EXPECT_TRUE(loaded);
                EXPECT_EQ(err, "");
                EXPECT_EQ(LoadedNumbers(record, ext), plainNumbers);
            }
        }

        // A file of CR-only line ends longer than a line may be is named as such too.
        std::string crOnly;
        // Rows ending in CR are added until the text passes kMaxTextLineLength. With no LF the
        // whole file is one line, so two messages are expected: the length refusal first, then the
        // CR refusal.
        while (crOnly.size() <= kMaxTextLineLength)
            crOnly += rows[0] + "\r";
        dir.WriteTable("Fe", ext, crOnly);
        CMaterialConstants record(ext == ".cff" ? 1 : 0);
        EXPECT_FALSE(LoadByExtension(record, name, ext, err));
        EXPECT_EQ(err, "Error: " + name + ext + " line 1 is longer than " +
                           std::to_string(kMaxTextLineLength) +
                           " characters; the table is not used\n" + crRefusal);
    }
}

// A table that is there but cannot be opened is named with the reason, not passed over as a
// missing one: the dispatcher would quietly take the .db and .m tables in place of the .e file,
// and a magnetic material would pass for one without an .m table.
TEST(OpticalConstantFiles, TableThatCannotBeOpenedIsNamedWithTheReason)
{
    // The files are made unreadable one at a time, and the load runs while UnprivilegedFileAccess
    // is in scope. The failure must then be named with the system's reason rather than treated as
    // a missing file.
    TempFolder dir;
    // "nobody" may pass through the test's folder and read what its permissions let it read.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string eLine = "700 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1 0\n";
    const std::string name = dir.WriteTable("Fe", ".db", "700 1e-3 2e-3\n");
    dir.WriteTable("Fe", ".m", "700 1e-4 2e-4\n");
    dir.WriteTable("Fe", ".e", eLine);
    dir.WriteTable("Fe", ".cff", "#\n#\n#\n700 1 2\n");
    const auto refusal = [&name](const std::string& ext) {
        return "Error: " + name + ext +
               " could not be read: Permission denied; the table is not "
               "used\n";
    };
    for (const std::string ext : {".db", ".m", ".e", ".cff"}) {
        SCOPED_TRACE(ext);
        ASSERT_EQ(::chmod((name + ext).c_str(), 0), 0);
        CMaterialConstants record(ext == ".cff" ? 1 : 0);
        std::string err;
        bool loaded = true;
        {
            // The scope ends before the chmod below, so permissions are put back with the test's
            // own rights.
            const UnprivilegedFileAccess unprivileged;
            ASSERT_TRUE(unprivileged.Bound());
            loaded = LoadByExtension(record, name, ext, err);
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(err, refusal(ext));
        ASSERT_EQ(::chmod((name + ext).c_str(), 0644), 0);
    }

    // The dispatcher names the file it cannot open and goes on as for a missing one (the .m file
    // is read when no .e file is asked for).
    for (const std::string ext : {".e", ".m"}) {
        SCOPED_TRACE("dispatcher " + ext);
        ASSERT_EQ(::chmod((name + ext).c_str(), 0), 0);
        CMaterialConstants record;
        bool loaded = false;
        bool mRefused = false;
        {
            const UnprivilegedFileAccess unprivileged;
            ASSERT_TRUE(unprivileged.Bound());
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            // The .e case asks for the .e file, which cannot be read; the dispatcher names it and
            // still returns true with the .db entry and a filled m table. The .m case reads .db
            // and .m, and the unreadable .m leaves m empty.
            loaded = LoadMaterialConstants(record, name.c_str(), ext == ".e");
            if (ext == ".m") {
                CMaterialConstants magnetic;
                EXPECT_FALSE(LoadMFile(magnetic, name.c_str(), &mRefused));
            }
        }
        const std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(loaded);
        EXPECT_EQ(err, ext == ".e" ? refusal(".e") : refusal(".m") + refusal(".m"));
        EXPECT_TRUE(record.e.IsEmpty());
        EXPECT_EQ(Entries(record.db), (std::vector<CDeltaBetaEntry>{{700, 1e-3, 2e-3}}));
        EXPECT_EQ(record.m.IsEmpty(), ext == ".m");
        EXPECT_EQ(mRefused, ext == ".m");
        ASSERT_EQ(::chmod((name + ext).c_str(), 0644), 0);
    }
}

TEST(OpticalConstantFiles, DispatcherPicksTheFiles)
{
    TempFolder dir;
    const std::string eLine = "700 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1 0\n";
    // "both" has its own .db and .m files at 600 eV, and the .e file at 700 eV tells which source
    // the dispatcher used.
    const std::string both = dir.WriteTable("both", ".e", eLine);
    dir.WriteTable("both", ".db", "600 1 2\n");
    dir.WriteTable("both", ".m", "600 3 4\n");
    const std::string dbOnly = dir.WriteTable("dbonly", ".db", "600 1 2\n");
    const std::string mOnly = dir.WriteTable("monly", ".m", "600 3 4\n");
    const std::string element = dir.WriteTable("Fe", ".cff", "#\n#\n#\n700 1 2\n");

    testing::internal::CaptureStdout();
    CMaterialConstants fromE;
    // When .e is asked for and present, db and m hold entries derived at 700 eV, not the 600 eV
    // files beside it.
    EXPECT_TRUE(LoadMaterialConstants(fromE, both.c_str(), true));
    EXPECT_EQ(fromE.e.Count(), 1);
    EXPECT_EQ(fromE.db[0].E, 700.0);
    EXPECT_EQ(fromE.m[0].E, 700.0);

    CMaterialConstants withoutE;
    EXPECT_TRUE(LoadMaterialConstants(withoutE, both.c_str(), false));
    EXPECT_TRUE(withoutE.e.IsEmpty());
    EXPECT_EQ(Entries(withoutE.db), (std::vector<CDeltaBetaEntry>{{600, 1, 2}}));
    EXPECT_EQ(Entries(withoutE.m), (std::vector<CDeltaBetaEntry>{{600, 3, 4}}));

    CMaterialConstants noM;
    EXPECT_TRUE(LoadMaterialConstants(noM, dbOnly.c_str(), true));
    EXPECT_TRUE(noM.m.IsEmpty());

    CMaterialConstants noDb;
    EXPECT_FALSE(LoadMaterialConstants(noDb, mOnly.c_str(), true));

    CMaterialConstants cff(1);
    // For the record built as CMaterialConstants(1), the dispatcher reads the .cff table and
    // leaves db empty.
    EXPECT_TRUE(LoadMaterialConstants(cff, element.c_str(), true));
    EXPECT_EQ(cff.cff.Count(), 1);
    EXPECT_TRUE(cff.db.IsEmpty());
    testing::internal::GetCapturedStdout();
}

TEST(OpticalConstantFiles, RangeTestsIncludeBothEnds)
{
    CMaterialConstants record;
    record.db.Add({700, 0, 0});
    record.db.Add({720, 0, 0});
    record.m.Add({705, 0, 0});
    record.cff.Add({600, 0, 0});
    record.cff.Add({800, 0, 0});
    const struct {
        double E;
        bool db, m, cff;
    } cases[] = {{699.999, false, false, true}, {700, true, false, true},
                 {705, true, true, true},       {720, true, false, true},
                 {720.001, false, false, true}, {800.001, false, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(InDbRange(record, c.E), c.db) << c.E;
        EXPECT_EQ(InMRange(record, c.E), c.m) << c.E;
        EXPECT_EQ(InCffRange(record, c.E), c.cff) << c.E;
    }
    const CMaterialConstants empty;
    // An empty table covers no energy, not even 0.
    EXPECT_FALSE(InDbRange(empty, 0.0));
    EXPECT_FALSE(InMRange(empty, 0.0));
    EXPECT_FALSE(InCffRange(empty, 0.0));
}

TEST(OpticalConstantFiles, ElementSearchPositionGivesTheSameValuesInAnyOrder)
{
    CMaterialConstants table(1);
    // Entry i is at 700 + 10i eV, with f1 = i² and f2 = −2i, so interpolated values are easy to
    // check by hand.
    for (int i = 0; i < 10; ++i)
        table.cff.Add({700.0 + 10.0 * i, 1.0 * i * i, -2.0 * i});

    CMaterialConstants walked = table;
    // `walked` keeps its searchposition from call to call while the energies jump back and forth
    // and repeat; `fresh` starts from the table each time. Equal results show the saved position
    // never changes the values.
    for (double E : {705.0, 785.0, 712.5, 712.5, 790.0, 700.0, 745.0, 701.0, 789.9}) {
        CMaterialConstants fresh = table;
        const InterpolatedConstants a = InterpolateElementConstants(walked, E);
        const InterpolatedConstants b = InterpolateElementConstants(fresh, E);
        EXPECT_EQ(a, b) << E;
        // Independent check: linear between the neighbouring entries.
        const int k = std::min(8, int((E - 700.0) / 10.0));
        const double t = (E - table.cff[k].E) / 10.0;
        EXPECT_NEAR(a.delta, table.cff[k].f1 + t * (table.cff[k + 1].f1 - table.cff[k].f1), 1e-12);
        EXPECT_NEAR(a.beta, table.cff[k].f2 + t * (table.cff[k + 1].f2 - table.cff[k].f2), 1e-12);
        EXPECT_EQ(a.ddelta, 0.0);
        EXPECT_EQ(a.usetensor, 0);
    }
    // 9 is the index of the 790 entry that closes the interval holding 789.9.
    EXPECT_EQ(walked.searchposition[3], 9); // the interval of 789.9
    // A saved position outside the table (it travels with the state) is brought back into it.
    walked.searchposition[3] = 1000;
    // At 705 eV, k = 0 and t = 0.5, so f1 = 0 + 0.5·(1 − 0) = 0.5, whether the saved position was
    // 1000 or −7.
    EXPECT_DOUBLE_EQ(InterpolateElementConstants(walked, 705.0).delta, 0.5);
    walked.searchposition[3] = -7;
    EXPECT_DOUBLE_EQ(InterpolateElementConstants(walked, 705.0).delta, 0.5);
}

TEST(OpticalConstantFiles, ElementInterpolationOfNaNStaysInsideTheTable)
{
    // A table that fills its allocation exactly, searched last at its upper end: a search that
    // stepped past the end would read outside the array (seen under AddressSanitizer).
    CMaterialConstants record(1);
    // SetSize gives the table exactly three entries, and searchposition starts at the last index,
    // 2.
    record.cff.SetSize(3, CffEntry{});
    record.cff[0] = {700, 1, 2};
    record.cff[1] = {710, 3, 4};
    record.cff[2] = {720, 5, 6};
    record.searchposition[3] = 2;
    // A NaN energy fails every comparison, so the search cannot find an interval. The result must
    // be NaN with the position left at 2, and NaN is in no range.
    const InterpolatedConstants c = InterpolateElementConstants(record, std::nan(""));
    EXPECT_TRUE(std::isnan(c.delta));
    EXPECT_TRUE(std::isnan(c.beta));
    EXPECT_EQ(record.searchposition[3], 2);
    EXPECT_FALSE(InCffRange(record, std::nan("")));
}

} // namespace
