/*
 * Tests reading, writing and round-tripping the state file through ReadStateFile, WriteStateFile,
 * StateFileText and ReadFromText. The checks use the fixture current.all, states built to stress
 * the line syntax, and the exact literal layout the writer produces. Some tests cover the console
 * layout selected by StateFileOptions{false}, and others confirm that reals format and parse
 * exactly, whatever the C locale. The remaining tests cover failures: a failed save must leave the
 * old file and its folder byte for byte as they were, and a failed read must leave the caller's
 * state untouched.
 */
#include "engine/model/StateFile.h"
#include "engine/model/OpticalConstants.h"
#include "tests/model/StateFileTestUtil.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace statefiletest;

namespace
{

// Uses EXPECT rather than ASSERT so that a failed read is reported but still returns the handler.
// The callers' ASSERT_EQ on counts then stops the test before it indexes into empty lists.
CStateHandler ReadFixture(const char* name)
{
    CStateHandler s;
    EXPECT_TRUE(ReadStateFile(s, (FixtureDir() / name).c_str()));
    return s;
}

TEST(StateFile, CurrentFixtureReadsEveryPart)
{
    const CStateHandler s = ReadFixture("current.all");
    ASSERT_EQ(s.layers.Count(), 3);
    EXPECT_EQ(s.layers[0].layer_db.Str(), "Si substrate"); // inner blank kept
    EXPECT_EQ(s.layers[1].d, 125.5);
    EXPECT_EQ(s.layers[1].z, 125.5); // z derived from the thicknesses
    EXPECT_EQ(s.layers[2].z, 125.5);
    EXPECT_EQ(s.layers[1].ddelta, 1e-6);
    EXPECT_EQ(s.layers[2].layer_material.Str(), "");
    // Magnetisation mode 2: every layer got its tensor from delta, beta, ddelta and dbeta.
    EXPECT_EQ(s.layers[1].usetensor, 1);

    ASSERT_EQ(s.elementsystems.Count(), 2);
    EXPECT_EQ(s.elementsystems[1].element.Str(), "Si");
    ASSERT_EQ(s.elementsystems[0].layers.Count(), 3);
    EXPECT_EQ(s.elementsystems[0].layers[1].el_density, 0.141);
    EXPECT_EQ(s.selectedelement, 0); // mode 1

    ASSERT_EQ(s.gaussfunctions.Count(), 2);
    EXPECT_EQ(s.gaussfunctions[0].variance, 12.0);
    EXPECT_EQ(s.gaussfunctions[0].bindtolayer, 1);
    EXPECT_TRUE(s.gaussfunctions[0].fita);
    EXPECT_TRUE(s.gaussfunctions[1].usespline);
    ASSERT_EQ(s.gaussfunctions[1].spline.PointCount(), 5);
    EXPECT_EQ(s.gaussfunctions[1].spline.y[2], 0.8);
    EXPECT_EQ(s.selectedgauss, 0);

    ASSERT_EQ(s.fitvariables.Count(), 3);
    EXPECT_EQ(s.fitvariables[2].kind, 14);
    EXPECT_EQ(s.fitvariables[2].elementindex, 0);
    EXPECT_EQ(s.fitvariables[1].delta, 0.05);
    EXPECT_EQ(s.fitvariables[0].dataset1, -1);

    EXPECT_EQ(s.lambda, 17.5365);
    // 4000000000 is above the largest signed 32-bit value, so this only passes if the reader takes
    // evo_random as unsigned.
    EXPECT_EQ(s.evo_random, 4000000000u);
    EXPECT_EQ(s.polarization.ray2piim, -0.707107);
    EXPECT_EQ(s.maggamma, 90.0);
    EXPECT_EQ(s.magphi, 45.0);

    ASSERT_EQ(s.scriptline.Count(), 4);
    // A '#' after the key is part of the script text, not a comment, and the inner quotes and the
    // two leading blanks on the next line are kept as written.
    EXPECT_EQ(s.scriptline[1].Str(), "for i=1,#t do -- length of t, \"#\" is Lua");
    EXPECT_EQ(s.scriptline[2].Str(), "  par[i] = t[i] # not a comment here");
    ASSERT_EQ(s.defaultscriptline.Count(), 1);
    EXPECT_EQ(s.defaultscriptline[0].Str(), "-- default # script");
    ASSERT_EQ(s.scriptparameters.Count(), 2);

    ASSERT_EQ(s.datasets.Count(), 3);
    EXPECT_EQ(s.datasets[0].title.Str(), "Empty");
    EXPECT_EQ(s.datasets[1].title.Str(), "Fe film at the L3 edge");
    // Backslashes and blanks inside a path come through without any quoting in the expected value.
    EXPECT_EQ(s.datasets[1].file.Str(), "C:\\data\\Fe film\\scan 12.dat");
    EXPECT_EQ(s.datasets[1].comment.Str(), "sample 42, run 7");
    ASSERT_EQ(s.datasets[1].qz.Count(), 3);
    EXPECT_EQ(s.datasets[1].R0.Count(), 3);
    // Rp is empty while R0 has three points, so each curve of a data set is saved and restored on
    // its own.
    EXPECT_TRUE(s.datasets[1].Rp.IsEmpty());
    EXPECT_EQ(s.datasets[2].Rm[1], 0.0022);
    EXPECT_EQ(s.activedatasetindex, 2);
    // ActiveDataSet is checked for null before it is dereferenced on the next line.
    ASSERT_NE(s.ActiveDataSet(), nullptr);
    EXPECT_EQ(s.ActiveDataSet()->title.Str(), "circular pair");
}

TEST(StateFile, CurrentFixtureRoundTripsLosslessly)
{
    TempFolder dir;
    const CStateHandler a = ReadFixture("current.all");
    const std::string first = (dir / "first.all").string();
    ASSERT_TRUE(WriteStateFile(a, first.c_str()));
    // The fixture is written as the writer writes, so the text comes back unchanged.
    EXPECT_EQ(ReadWholeFile(first), ReadWholeFile(FixtureDir() / "current.all"));

    // Reading the written text back must give an equal state, and writing that state again must
    // give the same bytes.
    CStateHandler b;
    ASSERT_TRUE(ReadStateFile(b, first.c_str()));
    EXPECT_TRUE(a == b);
    const std::string second = (dir / "second.all").string();
    ASSERT_TRUE(WriteStateFile(b, second.c_str()));
    EXPECT_EQ(ReadWholeFile(second), ReadWholeFile(first));
}

// A state whose reals need all 17 digits and whose texts hold every character that the line
// syntax gives a meaning to.
CStateHandler DemandingState()
{
    CStateHandler s = ReadFixture("current.all");
    // The shortest exact text of this quotient is long; the locale test below expects it as
    // 15.94229908705156.
    s.lambda = 12398.326 / 777.7;
    s.resolution = 0.1 + 0.2;
    s.layers[1].d = 1.0 / 3.0;
    s.layers[1].sigma = 5e-324; // smallest subnormal
    s.layers[1].delta = -0.0;
    s.layers[1].layer_density = 1.7976931348623157e308; // largest double
    // Literal sequences such as %23 and %25 must come back unchanged, so whatever escaping the
    // writer applies must not confuse them with escaped characters.
    s.layers[1].layer_material = CString("Fe#2 \\ 50% Co %23 %25");
    // A raw newline or carriage return in a title would otherwise end the key's line.
    s.datasets[1].title = CString("two\nlines\r and a # mark");
    s.datasets[1].comment = CString("tab\tinside %0A literal");
    s.datasets[1].qz[0] = std::nextafter(0.05, 1.0);
    s.scriptline[0] = CString(" x = #t  -- two trailing blanks  ");
    // 4294967295 is the largest unsigned 32-bit value.
    s.evo_random = 4294967295u;
    s.activedatasetindex = 1;
    // The fields the file does not save but the reader derives: tensors, depths and the energy
    // of data set 0.
    ApplyMagnetoOpticTensors(s);
    // The loop starts at 1, so layer 0 keeps its depth as read, and each later z is the previous z
    // plus its own d.
    for (int i = 1; i < s.layers.Count(); ++i)
        s.layers[i].z = s.layers[i - 1].z + s.layers[i].d;
    // Uses the same constant the writer relies on. The layout test expects energy
    // 8047.934517318377 for lambda 1.54056, which is 12398.326 / 1.54056.
    s.datasets[0].energy = 12398.326 / s.lambda;
    return s;
}

TEST(StateFile, DemandingStateRoundTripsLosslessly)
{
    TempFolder dir;
    const CStateHandler a = DemandingState();
    const std::string path = (dir / "s.all").string();
    ASSERT_TRUE(WriteStateFile(a, path.c_str()));
    CStateHandler b;
    ASSERT_TRUE(ReadStateFile(b, path.c_str()));
    // The equality covers the derived fields too, which is why DemandingState computes them before
    // the write.
    EXPECT_TRUE(a == b);
    EXPECT_EQ(b.layers[1].layer_material.Str(), "Fe#2 \\ 50% Co %23 %25");
    EXPECT_EQ(b.datasets[1].title.Str(), "two\nlines\r and a # mark");
    // -0.0 == 0.0 is true, so the equality above cannot see a lost sign; signbit checks it.
    EXPECT_TRUE(std::signbit(b.layers[1].delta));
    // The in-memory writer and the file writer must produce the same bytes.
    EXPECT_EQ(StateFileText(b), ReadWholeFile(path));
}

TEST(StateFile, RoundTripIgnoresCommaDecimalLocale)
{
    const CStateHandler a = DemandingState();
    std::string text;
    CStateHandler b;
    bool read = false;
    {
        // Writing and reading both happen inside this block, while the comma-decimal locale object
        // is alive; the checks run after it.
        const CommaDecimalLocale comma;
        text = StateFileText(a);
        read = ReadFromText(b, text);
    }
    ASSERT_TRUE(read);
    EXPECT_TRUE(a == b);
    // The expected text uses a dot, so the writer's output does not follow the locale. Streaming
    // text prints the whole file when the check fails.
    EXPECT_NE(text.find("lambda = 15.94229908705156\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  layer_d = 0.3333333333333333\n"), std::string::npos);
}

struct RealCase {
    double x;
    const char* text;
};

TEST(StateFile, RealsAreWrittenAsPercentGWhenThatIsExact)
{
    // Plain "%g" with its default precision of 6 would turn 12398.326 into 12398.3 and 1234567
    // into 1.23457e+06. Those cases therefore show that the formatter keeps every digit needed to
    // be exact.
    const RealCase cases[] = {
        {0.1, "0.1"},
        {1e10, "1e+10"},
        {-1e-10, "-1e-10"},
        {1.54056, "1.54056"},
        {200.0, "200"},
        {0.0, "0"},
        {-0.0, "-0"},
        {12398.326, "12398.326"}, // "%g" would give 12398.3
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1234567.0, "1234567"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const RealCase& c : cases) {
        EXPECT_EQ(FormatStateReal(c.x), c.text) << c.text;
        // back starts at a nonzero value, so a parse that leaves it untouched cannot pass the 0
        // and -0 cases.
        double back = 12345.0;
        ASSERT_TRUE(ParseStateReal(FormatStateReal(c.x), back)) << c.text;
        // Needed for the -0 case, because equality alone treats -0 and 0 as the same.
        EXPECT_EQ(std::signbit(back), std::signbit(c.x));
        EXPECT_EQ(back, c.x);
    }
}

TEST(StateFile, WriterLiteralsOfTheCurrentLayout)
{
    // A default state plus one fit variable and one Gauss function, so that each section has a
    // fixed, known text.
    CStateHandler s;
    s.lambda = 1.54056;
    TFitVariable v;
    v.kind = 14;
    s.fitvariables.Add(v);
    s.gaussfunctions.Add(CGaussFunc());
    const std::string text = StateFileText(s);
    // rfind with position 0 checks that the text starts with the header.
    EXPECT_EQ(text.rfind("# Complete Status of Ombrix\n# File Version\nfileversion = 1\n\n", 0),
              0u);
    // No layers: the version line, one blank line, then the element section.
    EXPECT_NE(text.find("layerversion = 3\n\n# element configuration\n"), std::string::npos);
    // Kind 14 has no comment line.
    EXPECT_NE(text.find("fitvariableversion = 1\n fit_variable = 1\n  fit_id = 14\n"),
              std::string::npos);
    // The Gauss keys have no blank before '=', and the expected literal keeps that spacing.
    EXPECT_NE(text.find(" gauss_variance= 1\n"), std::string::npos);
    // With zero spline points, the Gauss block ends with two blank lines before the next section's
    // comment.
    EXPECT_NE(text.find(" gauss_splinepoints= 0\n\n\n# fit variables"), std::string::npos);
    EXPECT_NE(text.find("# energy (saved for compatibility)\nenergy = 8047.934517318377\n\n"
                        "# lambda\nlambda = 1.54056\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("# magnetization direction\nmaggamma = 0\n\nmagphi = 0\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("ray2pire = 1\nray2piim = 0\n\n# minimal layer thickness"),
              std::string::npos);
    EXPECT_NE(text.find("scattering = 0\n"), std::string::npos);
    // No data set beyond set 0: the file ends with the version line.
    EXPECT_TRUE(text.ends_with("activedatasetindex = 0\n# measurement data\n"
                               "measurementdataversion = 2\n"));

    // The console program's layout has neither the comment, the key nor the blank line.
    const std::string console = StateFileText(s, StateFileOptions{false});
    EXPECT_EQ(console.find("scattering"), std::string::npos);
    std::string expected = text;
    const std::string block =
        "# scattering type (0=reflection, 1=transmission)\nscattering = 0\n\n";
    // Removing exactly the scattering block from the full text must give the console text, so that
    // block is the only difference between the layouts.
    expected.erase(expected.find(block), block.size());
    EXPECT_EQ(console, expected);
}

TEST(StateFile, ConsoleLayoutNeitherReadsNorWritesScattering)
{
    CStateHandler s;
    // With console options the scattering key is skipped and the field keeps its default 0. The
    // second read, with default options, sets it to 1 on the same state.
    ASSERT_TRUE(ReadFromText(s, Keys("scattering = 1\n"), StateFileOptions{false}));
    EXPECT_EQ(s.scattering, 0);
    ASSERT_TRUE(ReadFromText(s, Keys("scattering = 1\n")));
    EXPECT_EQ(s.scattering, 1);
}

TEST(StateFile, DataSetsAndActiveIndexSurviveSaveAndLoad)
{
    CStateHandler a = ReadFixture("current.all");
    // A set without points between two others, and the active index on the last one.
    CDataSet empty;
    empty.title = CString("no points yet");
    // Copies set 2 to the end and then puts the empty set in slot 2. The order becomes 0, 1,
    // empty, "circular pair", and active index 3 points at the moved set.
    a.datasets.Add(a.datasets[2]);
    a.datasets[2] = empty;
    a.activedatasetindex = 3;
    CStateHandler b;
    ASSERT_TRUE(ReadFromText(b, StateFileText(a)));
    ASSERT_EQ(b.datasets.Count(), 4);
    EXPECT_TRUE(b.datasets[1] == a.datasets[1]);
    EXPECT_TRUE(b.datasets[2] == a.datasets[2]);
    EXPECT_TRUE(b.datasets[3] == a.datasets[3]);
    ASSERT_NE(b.ActiveDataSet(), nullptr);
    EXPECT_EQ(b.ActiveDataSet()->title.Str(), "circular pair");
}

TEST(StateFile, ScriptLineWithLineFeedsIsWrittenAsSeveralLines)
{
    CStateHandler a;
    a.lambda = 2.0;
    a.scriptline.Add(CString("a = 1\r\nb = #t\nlambda = 3"));
    const std::string text = StateFileText(a);
    // A CR LF pair splits the text just as a lone LF does, and the CR does not appear in the
    // written lines.
    EXPECT_NE(text.find("scriptline = a = 1\nscriptline = b = #t\nscriptline = lambda = 3\n"),
              std::string::npos);
    CStateHandler b;
    ASSERT_TRUE(ReadFromText(b, text));
    ASSERT_EQ(b.scriptline.Count(), 3);
    EXPECT_EQ(b.scriptline[2].Str(), "lambda = 3");
    EXPECT_EQ(b.lambda, 2.0); // the script's text set no setting
}

TEST(StateFile, WriteIntoMissingFolderFailsAndCreatesNothing)
{
    TempFolder dir;
    const auto missing = dir / "missing";
    const std::string path = (missing / "s.all").string();
    EXPECT_FALSE(WriteStateFile(CStateHandler(), path.c_str()));
    // The writer must not create the missing folder, and it must leave no temporary file in dir.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // A null path and an empty path are both refused.
    EXPECT_FALSE(WriteStateFile(CStateHandler(), nullptr));
    EXPECT_FALSE(WriteStateFile(CStateHandler(), ""));
}

// Old file and folder content, as bytes, before and after a save that fails.
void ExpectOldFileSurvives(const TempFolder& dir, const std::string& path, const std::string& old)
{
    // Exactly one entry means the folder holds only the old file, so no temporary file was left
    // behind.
    EXPECT_EQ(ReadWholeFile(path), old);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1) << "a temporary file was left behind";
}

TEST(StateFile, OldFileSurvivesAWriteError)
{
    TempFolder dir;
    const std::string path = (dir / "s.all").string();
    const std::string old = "# an old state\nlambda = 2\n";
    WriteWholeFile(path, old);
    // A file-size limit makes the write itself fail (EFBIG), as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going over the size limit makes the write return an error instead of
    // ending the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 1000 bytes: the save of the fixture is expected to cross this limit.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteStateFile(ReadFixture("current.all"), path.c_str());
    // The limit and the handler are restored straight after the call, before any check, so the
    // reads that follow run without the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    ExpectOldFileSurvives(dir, path, old);
}

TEST(StateFile, OldFileSurvivesAFailedRename)
{
    TempFolder dir;
    // The target is a folder that holds a file: the rename over it fails after the text was
    // written, and the temporary file must go.
    const auto target = dir / "s.all";
    std::filesystem::create_directories(target);
    WriteWholeFile(target / "inner", "x");
    EXPECT_FALSE(WriteStateFile(CStateHandler(), target.c_str()));
    // The folder's own content stays, and dir holds only that folder, so the temporary file was
    // removed.
    EXPECT_EQ(ReadWholeFile(target / "inner"), "x");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// The permission checks of ProtectedFileOrFolderIsNotWritten, in a child process of the death
// test: nothing reports from there but the exit code and standard error. A super-user first
// becomes the unprivileged user 65534 (for whom permissions hold) and hands the folder to it.
void SaveOverProtectedFileOrFolder(const std::filesystem::path& folder, const std::string& path,
                                   const std::string& old)
{
    // _Exit ends the child at once, without exit handlers; only the message on standard error and
    // the exit code reach the parent.
    auto fail = [](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        std::_Exit(1);
    };
    const uid_t nobody = 65534;
    // The super-user ignores permission bits, so the chmod checks below would prove nothing
    // without the switch. Ownership changes first, while the privilege is still held, and
    // setgroups and setgid come before setuid for the same reason.
    if (::geteuid() == 0) {
        if (::chown(folder.c_str(), nobody, nobody) != 0 ||
            ::chown(path.c_str(), nobody, nobody) != 0 || ::setgroups(0, nullptr) != 0 ||
            ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            fail("cannot become an unprivileged user");
    }
    auto oldFileAlone = [&] {
        int entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
            ++entries;
        return ReadWholeFile(path) == old && entries == 1;
    };
    // The folder is still writable at this point, so only the file's own mode stands in the way of
    // the save.
    if (::chmod(path.c_str(), 0444) != 0)
        fail("chmod of the file failed");
    if (WriteStateFile(CStateHandler(), path.c_str()))
        fail("a read-only file was written");
    if (!oldFileAlone())
        fail("the read-only file or its folder changed");
    // A folder mode of 0555 keeps listing possible but forbids creating or renaming entries in it.
    if (::chmod(path.c_str(), 0644) != 0 || ::chmod(folder.c_str(), 0555) != 0)
        fail("chmod of the folder failed");
    if (WriteStateFile(CStateHandler(), path.c_str()))
        fail("a file in a read-only folder was written");
    ::chmod(folder.c_str(), 0755);
    if (!oldFileAlone())
        fail("the file in the read-only folder or the folder changed");
    std::_Exit(0);
}

TEST(StateFile, ProtectedFileOrFolderIsNotWritten)
{
    TempFolder dir;
    // A "folder" that is a regular file stops every user, the super-user too.
    const std::string plain = dir.Write("plain", "not a folder\n");
    // The path goes through a regular file as if it were a folder.
    EXPECT_FALSE(WriteStateFile(CStateHandler(), (plain + "/s.all").c_str()));
    ExpectOldFileSurvives(dir, plain, "not a folder\n");

    TempFolder protectedDir;
    const std::string path = (protectedDir / "s.all").string();
    const std::string old = "lambda = 2\n";
    WriteWholeFile(path, old);
    // An empty pattern matches any standard error; exit code 0 comes only from the final _Exit(0)
    // once every check has passed.
    EXPECT_EXIT(SaveOverProtectedFileOrFolder(protectedDir.path(), path, old),
                ::testing::ExitedWithCode(0), "");
    // The child's view is what counts; the file is still the old one here too.
    EXPECT_EQ(ReadWholeFile(path), old);
}

TEST(StateFile, SaveReplacesTheOldFileAndKeepsItsPermissions)
{
    TempFolder dir;
    const std::string path = (dir / "s.all").string();
    WriteWholeFile(path, "old text that is much longer than nothing at all\n");
    // 0640 is not what a new file gets under the usual 022 umask, so keeping it shows the old
    // file's permissions were carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const CStateHandler s = ReadFixture("current.all");
    ASSERT_TRUE(WriteStateFile(s, path.c_str()));
    EXPECT_EQ(ReadWholeFile(path), StateFileText(s));
    struct stat st = {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(StateFile, SaveThroughASymbolicLinkUpdatesTheLinkedFile)
{
    TempFolder dir;
    const auto real = dir / "real.all";
    const auto link = dir / "link.all";
    WriteWholeFile(real, "old\n");
    std::filesystem::create_symlink(real, link);
    const CStateHandler s = ReadFixture("current.all");
    ASSERT_TRUE(WriteStateFile(s, link.c_str()));
    // The link must stay a link rather than be replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(real), StateFileText(s));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // Two entries, the real file and the link, so no temporary file remains.
    EXPECT_EQ(entries, 2);
}

TEST(StateFile, FailedReadLeavesTheCallersStateAsItWas)
{
    TempFolder dir;
    CStateHandler before = ReadFixture("current.all");
    // These fields are changed from the fixture so that a reader that reset the state to defaults
    // on failure would be caught.
    before.selectedgauss = 3;
    before.occamq = 0.25;
    const struct {
        const char* name;
        const char* text; // nullptr: no file of that name
    } cases[] = {
        {"missing.all", nullptr},
        {"version2.all", "fileversion = 2\n"},
        {"late.all", "layerversion = 3\n layer = 0\nlambda = 9\nscriptline = x\n"
                     "fileversion = 1.0\n"},
    };
    for (const auto& c : cases) {
        const std::string path = (dir / c.name).string();
        if (c.text)
            WriteWholeFile(path, c.text);
        // Each case starts from its own copy, so one case's damage cannot hide another's.
        CStateHandler s = before;
        EXPECT_FALSE(ReadStateFile(s, path.c_str())) << c.name;
        EXPECT_TRUE(s == before) << c.name;
    }
    CStateHandler s = before;
    // A folder path and a null path must both fail without touching s.
    EXPECT_FALSE(ReadStateFile(s, dir.path().c_str())); // a folder is no state file
    EXPECT_FALSE(ReadStateFile(s, nullptr));
    EXPECT_TRUE(s == before);
}

} // namespace
