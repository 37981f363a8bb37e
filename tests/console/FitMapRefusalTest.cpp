#include "tests/console/ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace
{

// -fitmap runs that cannot fit anything end with exit code 1, say why, and leave the results of an
// earlier run (test.all and the files of summary/) as they were.
class FitMapRefusal : public ConsoleFolder
{
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        for (const char* name : {"sub", "film", "vacuum"}) {
            const double scale = std::string(name) == "vacuum" ? 0.0 : 1.0;
            std::string table = "# E delta beta\n";
            for (double E : {600.0, 700.0, 800.0}) {
                char line[128];
                std::snprintf(line, sizeof line, "%.1f %.6e %.6e\n", E, 2e-3 * scale, 5e-4 * scale);
                table += line;
            }
            Write(std::string(name) + ".db", table);
        }
        Write("map.all", MapState("film"));
        // The results of an earlier run.
        std::filesystem::create_directory(folder / "summary");
        Write("test.all", kOldState);
        Write("summary/plot.gp", kOldPlot);
        Write("summary/refl.txt", kOldRefl);
    }

    // A film (thickness fitted, Levenberg-Marquardt) on a substrate; `film` names its table,
    // `settings` are further key lines.
    static std::string MapState(const std::string& film, const std::string& settings = "")
    {
        return StateText(
            {{0, 0, 3.0, 0, "sub"}, {0, 0, 2.0, 90.0, film.c_str()}, {}},
            settings + "energy = 700\nfitalgorithm = 1\nocautomatic = 1\n"
                       "fitvariableversion = 1\n fit_variable = 1\n  fit_id = 0\n"
                       "  fit_additional_id = 1\n  fit_value = 95\n  fit_lower_boundary = 50\n"
                       "  fit_upper_boundary = 150\n");
    }

    // `count` points of one qz scan at energy E; the reflectivity of every point is `R`, or a
    // smooth curve when R is 0.
    static std::string Scan(double E, int count, double R = 0.0, const char* letter = "s")
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            const double qz = 0.05 + 0.01 * i;
            char line[128];
            std::snprintf(line, sizeof line, "%.3f %.4f %.6e %s\n", E, qz,
                          R != 0.0 ? R : 1e-2 * std::exp(-30.0 * qz), letter);
            text += line;
        }
        return text;
    }

    // `text` with every line feed replaced by `end`.
    static std::string WithLineEnds(const std::string& text, const std::string& end)
    {
        std::string out;
        for (char c : text)
            out += c == '\n' ? end : std::string(1, c);
        return out;
    }

    // One point at each of `count` energies 0.05 eV apart, over 300 qz values.
    static std::string DistinctEnergies(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            char line[128];
            std::snprintf(line, sizeof line, "%.3f %.4f 1.0e-03 s\n", 500.0 + 0.05 * i,
                          0.05 + 0.003 * (i % 300));
            text += line;
        }
        return text;
    }

    // Lines of a scan whose reflectivities are all `R` (also 0).
    static std::string ConstantScan(double E, int count, double R)
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            char line[128];
            std::snprintf(line, sizeof line, "%.3f %.4f %.6e s\n", E, 0.05 + 0.01 * i, R);
            text += line;
        }
        return text;
    }

    void ExpectEarlierResultsKept(const std::string& context) const
    {
        EXPECT_EQ(ReadWholeFile(folder / "test.all"), kOldState) << context;
        EXPECT_EQ(ReadWholeFile(folder / "summary/plot.gp"), kOldPlot) << context;
        EXPECT_EQ(ReadWholeFile(folder / "summary/refl.txt"), kOldRefl) << context;
        int entries = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(folder / "summary"))
            ++entries;
        EXPECT_EQ(entries, 2) << context;
    }

    static constexpr const char* kOldState = "earlier test.all\n";
    static constexpr const char* kOldPlot = "earlier plot.gp\n";
    static constexpr const char* kOldRefl = "earlier refl.txt\n";
};

// Maps from which nothing can be fitted are refused before anything is written.
TEST_F(FitMapRefusal, NothingToFitIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        std::string map;
        std::string state;               // empty: the fixture's state
        std::vector<std::string> errors; // standard error holds each
    };
    const std::string crOnly = WithLineEnds(Scan(700.0, 20), "\r");
    std::string longCrOnly;
    while (longCrOnly.size() <= (std::size_t(4) << 20))
        longCrOnly += crOnly;
    const Case cases[] = {
        {"no line of a point",
         "# nothing\n",
         "",
         {"Number of points: 0\n",
          "Error: no qz scan of Map.dat holds 16 points or more; nothing is fitted, and test.all "
          "and summary/ are left as they were\n"}},
        {"every scan shorter than 16 points",
         Scan(700.0, 15) + Scan(710.0, 15, 0.0, "p"),
         "",
         {"delete numnber 0\ndelete numnber 0\n", "Error: no qz scan of Map.dat holds 16 points"}},
        {"a layer without table",
         Scan(700.0, 20),
         MapState("nothing"),
         {"You need .db-files or .e-files for all layers\n", "Not found: nothing.db or nothing.e"}},
        {"every energy outside the tables",
         Scan(900.0, 20) + Scan(590.0, 20, 0.0, "p"),
         "",
         {"Error: Check if you chose the right energy!\n",
          "Error: no energy of Map.dat lies inside the energy range of the optical-constant "
          "tables\n"}},
        {"a state from which no key is read",
         Scan(700.0, 20),
         "\n\n",
         {"Error: no key was read from map.all; it is no state file\n"}},
        // Carriage returns alone end no line: the file is one line of one point, or one line too
        // long to read.
        {"carriage returns without line feeds",
         crOnly,
         "",
         {"Number of points: 1\n", "Error: no qz scan of Map.dat holds 16 points",
          "Error: Map.dat holds carriage returns without line feeds, which end no line of a map "
          "file\n"}},
        {"carriage returns without line feeds, over 4 MiB",
         longCrOnly,
         "",
         {"Error: Map.dat line 1 is longer than 4194304 characters\n",
          "Error: Map.dat holds carriage returns without line feeds, which end no line of a map "
          "file\n"}},
        {"20,000 energies of one point each",
         DistinctEnergies(20000),
         "",
         {"Number of Reflectivities found: 20000\n",
          "Error: no qz scan of Map.dat holds 16 points or more"}},
    };
    for (const Case& c : cases) {
        Write("Map.dat", c.map);
        Write("map.all", c.state.empty() ? MapState("film") : c.state);
        const ProgramRun run = Run("map.all -fitmap");
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.err;
        for (const std::string& error : c.errors)
            EXPECT_NE(run.err.find(error), std::string::npos) << c.what << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err.find("save state"), std::string::npos) << c.what;
        ExpectEarlierResultsKept(c.what);
    }
}

// Lines that end with "\r\n" are read as lines that end with "\n", and their carriage returns are
// not named.
TEST_F(FitMapRefusal, CarriageReturnsBeforeLineFeedsEndLines)
{
    Write("Map.dat", WithLineEnds(Scan(700.0, 15) + Scan(710.0, 15, 0.0, "p"), "\r\n"));
    const ProgramRun run = Run("map.all -fitmap");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("Number of points: 30\nNumber of Reflectivities found: 2\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("carriage returns"), std::string::npos) << run.err;
    ExpectEarlierResultsKept("CRLF");
}

// Lines joined by carriage returns alone give their first point only: a map that is still fitted
// says that its other points were not read.
TEST_F(FitMapRefusal, CarriageReturnsThatJoinLinesOfAFittedMapAreNamed)
{
    Write("Map.dat", Scan(700.0, 20) + WithLineEnds(Scan(700.0, 3, 1e-3), "\r") + "\n");
    const ProgramRun run = Run("map.all -fitmap");
    EXPECT_NE(run.err.find("Number of points: 21\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Warning: Map.dat holds carriage returns without line feeds, which end "
                           "no line of a map file; of the points such a carriage return joins "
                           "into one line only the first is read\n"),
              std::string::npos)
        << run.err;
}

// Scans whose fit cannot be finite are named; the run fails only when no scan gave a fit, and then
// keeps the earlier summary.
TEST_F(FitMapRefusal, ScansWithoutFiniteFitAreNamed)
{
    // A sigma scan of 20 reflectivities that are no numbers, a pi scan with one infinite one
    // (line 41).
    std::string badScans = Scan(700.0, 20, std::numeric_limits<double>::quiet_NaN());
    std::string pi = Scan(750.0, 20, 1e-3, "p");
    pi += "750.000 0.3000 inf p\n";
    badScans += pi;

    Write("Map.dat", badScans);
    ProgramRun run = Run("map.all -fitmap");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    for (const char* error :
         {"Map.dat: line 1 holds a number that is not finite\n",
          "Map.dat: line 20 holds a number that is not finite\n",
          "Map.dat: line 41 holds a number that is not finite\n",
          "Warning: the scan e=700.000000 p=sigma compares no measured point: none of the 20 "
          "measured points of the active data sets in the fit window fitqzmin = 0 to fitqzmax = "
          "10 has a positive measured reflectivity (multiplicator and translator applied); it is "
          "not fitted\n",
          "Warning: the scan e=750.000000 p=pi gave no finite fit\n",
          "Error: no scan of Map.dat gave a finite fit; summary/ is left as it was\n"})
        EXPECT_NE(run.err.find(error), std::string::npos) << error << "\n" << run.err;
    // The scan that was fitted has its line, the one that compares nothing none; the state with
    // the energy scans was written before.
    int lines = 0;
    for (std::size_t at = run.out.find('\n'); at != std::string::npos;
         at = run.out.find('\n', at + 1))
        ++lines;
    EXPECT_EQ(lines, 1) << run.out;
    EXPECT_NE(ReadWholeFile(folder / "test.all"), kOldState);
    EXPECT_EQ(ReadWholeFile(folder / "summary/plot.gp"), kOldPlot);
    EXPECT_EQ(ReadWholeFile(folder / "summary/refl.txt"), kOldRefl);

    // One scan that fits is enough: the failing one is named, the summary written, exit code 0.
    Write("Map.dat", pi + Scan(700.0, 20));
    run = Run("map.all -fitmap");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Warning: the scan e=750.000000 p=pi gave no finite fit\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Warning: the scan e=700.000000"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Error:"), std::string::npos) << run.err;
    EXPECT_NE(ReadWholeFile(folder / "summary/plot.gp"), kOldPlot);
}

// Scans of which the fit would compare no measured point are named with the reason and not
// fitted (their chi-square would be 0, a perfect fit); a run in which no scan was compared keeps
// the earlier summary and ends with exit code 1.
TEST_F(FitMapRefusal, ScansThatCompareNoPointAreNotFitted)
{
    // What summary/ is before the run; after it, as it was.
    enum class Summary {
        Earlier, // the results of an earlier run
        None,    // none: the folder that the run makes goes again
        Empty,   // an empty folder of the user's
    };
    struct Case {
        const char* what;
        std::string map;
        std::string settings;            // key lines of the state
        std::vector<std::string> errors; // standard error holds each
        Summary summary = Summary::Earlier;
    };
    const std::string none = "Error: no scan of Map.dat compares a measured point; summary/ is "
                             "left as it was\n";
    const Case cases[] = {
        {"fit window above the scans",
         Scan(700.0, 20) + Scan(750.0, 20, 0.0, "p"),
         "fitqzmin = 0.5\nfitqzmax = 0.6\n",
         {"Warning: the scan e=700.000000 p=sigma compares no measured point: no measured point of "
          "the active data sets lies in the fit window fitqzmin = 0.5 to fitqzmax = 0.6 (their qz "
          "run from 0.05 to 0.24); it is not fitted\n",
          "Warning: the scan e=750.000000 p=pi compares no measured point: no measured point of "
          "the active data sets lies in the fit window",
          none}},
        {"reflectivities 0",
         ConstantScan(700.0, 20, 0.0),
         "",
         {"Warning: the scan e=700.000000 p=sigma compares no measured point: none of the 20 "
          "measured points of the active data sets in the fit window fitqzmin = 0 to fitqzmax = "
          "10 has a positive measured reflectivity (multiplicator and translator applied); it is "
          "not fitted\n",
          none}},
        {"reflectivities negative",
         ConstantScan(700.0, 20, -1e-3),
         "",
         {"Warning: the scan e=700.000000 p=sigma compares no measured point: none of the 20 "
          "measured points",
          none}},
        // The summary folder that the run made for its results goes again; one that the user
        // made stays.
        {"reflectivities 0 on a first run",
         ConstantScan(700.0, 20, 0.0),
         "",
         {none},
         Summary::None},
        {"reflectivities 0 beside an empty summary/",
         ConstantScan(700.0, 20, 0.0),
         "",
         {none},
         Summary::Empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("Map.dat", c.map);
        Write("map.all", MapState("film", c.settings));
        if (c.summary != Summary::Earlier)
            std::filesystem::remove_all(folder / "summary");
        if (c.summary == Summary::Empty)
            std::filesystem::create_directory(folder / "summary");
        const ProgramRun run = Run("map.all -fitmap");
        if (c.summary != Summary::Earlier) {
            EXPECT_EQ(std::filesystem::is_directory(folder / "summary"),
                      c.summary == Summary::Empty);
            EXPECT_TRUE(!std::filesystem::exists(folder / "summary") ||
                        std::filesystem::is_empty(folder / "summary"));
            std::filesystem::remove_all(folder / "summary");
            std::filesystem::create_directory(folder / "summary");
            Write("summary/plot.gp", kOldPlot);
            Write("summary/refl.txt", kOldRefl);
        }
        EXPECT_EQ(run.exitCode, 1) << run.err;
        for (const std::string& error : c.errors)
            EXPECT_NE(run.err.find(error), std::string::npos) << error << "\n" << run.err;
        // Not fitted: no fit began, no line was printed.
        EXPECT_EQ(run.err.find("Fit e="), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadWholeFile(folder / "summary/plot.gp"), kOldPlot);
        EXPECT_EQ(ReadWholeFile(folder / "summary/refl.txt"), kOldRefl);
    }

    // Beside a scan that is compared, such a scan is one failing scan: the other is fitted and the
    // summary written.
    Write("Map.dat", ConstantScan(700.0, 20, 0.0) + Scan(750.0, 20));
    Write("map.all", MapState("film"));
    const ProgramRun run = Run("map.all -fitmap");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Warning: the scan e=700.000000 p=sigma compares no measured point"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Fit e=700"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Fit e=750.000000 p=sigma\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.rfind("7.500000e+02 ", 0), 0u) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_NE(ReadWholeFile(folder / "summary/refl.txt"), kOldRefl);
}

// The summary folder that a failed run made goes again only as long as it is that folder: what
// took its place during the run (here the state's script, which runs before every calculation,
// replaces it) is the user's and stays.
TEST_F(FitMapRefusal, WhatTookThePlaceOfTheRunsSummaryFolderStays)
{
    enum class Put { File, Link, Folder };
    struct Case {
        const char* what;
        const char* command; // run by the script, once the run made summary/
        Put put;             // a file "user-data\n", a link to user-dir, or an empty folder
    };
    const Case cases[] = {
        {"a file", "rmdir summary && echo user-data > summary", Put::File},
        {"a link to a folder", "rmdir summary && mkdir user-dir && ln -s user-dir summary",
         Put::Link},
        // Made before the run's folder goes, so that it cannot get the same inode.
        {"another folder", "mkdir user-dir && rmdir summary && mv user-dir summary", Put::Folder},
    };
    // Every reflectivity infinite: the scan is fitted, so the script runs, but to no finite fit.
    Write("Map.dat", ConstantScan(700.0, 20, std::numeric_limits<double>::infinity()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder / "summary");
        std::filesystem::remove_all(folder / "user-dir");
        std::filesystem::remove(folder / "replaced");
        // Once: the script runs before each of the fit's many calculations.
        Write("map.all",
              MapState("film", std::string("scriptline = local done = io.open('replaced') "
                                           "if done then done:close() elseif "
                                           "os.execute('") +
                                   c.command +
                                   "') == 0 then io.open('replaced', 'w'):close() "
                                   "end\n"));
        const ProgramRun run = Run("map.all -fitmap");
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("Error: no scan of Map.dat gave a finite fit; summary/ is left as "
                               "it was\n"),
                  std::string::npos)
            << run.err;
        switch (c.put) {
        case Put::File:
            EXPECT_TRUE(std::filesystem::is_regular_file(folder / "summary"));
            EXPECT_EQ(ReadWholeFile(folder / "summary"), "user-data\n");
            break;
        case Put::Link: {
            std::error_code error;
            EXPECT_EQ(std::filesystem::read_symlink(folder / "summary", error),
                      std::filesystem::path("user-dir"));
            EXPECT_TRUE(std::filesystem::is_directory(folder / "user-dir"));
            break;
        }
        case Put::Folder:
            EXPECT_FALSE(std::filesystem::is_symlink(folder / "summary"));
            EXPECT_TRUE(std::filesystem::is_directory(folder / "summary"));
            break;
        }
    }
}

// The runner of a console process that must meet the file permissions: when the tests run as
// root, the console runs as the unprivileged user 65534, for whom a read-only file is one.
std::string UnprivilegedRunner()
{
    return ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
}

// Outputs of -fitmap that cannot be written are found before the first fit: the run ends with
// exit code 1 and the reason, fits nothing, and leaves test.all and summary/ byte for byte.
TEST_F(FitMapRefusal, OutputsThatCannotBeWrittenAreRefusedBeforeTheFirstFit)
{
    struct Case {
        const char* what;
        const char* locked; // made read-only ("" the working folder)
        std::string reason;
        bool firstRun = false;      // no summary/ before the run, and none after it
        const char* link = nullptr; // an output made a link to a file of its name in `locked`
    };
    const std::string testAll = "Error: could not write test.all; nothing is fitted, and summary/ "
                                "is left as it was\n";
    const Case cases[] = {
        {"test.all read-only", "test.all", testAll},
        {"working folder read-only", "", testAll},
        {"summary/refl.txt read-only", "summary/refl.txt",
         "Error: summary/refl.txt cannot be written; nothing is fitted, and test.all and "
         "summary/ are left as they were\n"},
        {"summary/plot.gp read-only", "summary/plot.gp",
         "Error: Could not open for summary/plot.gp\nError: summary/plot.gp cannot be written; "
         "nothing is fitted, and test.all and summary/ are left as they were\n"},
        {"summary/ read-only", "summary",
         "Error: Could not open for summary/plot.gp\nError: summary/plot.gp cannot be written; "
         "nothing is fitted, and test.all and summary/ are left as they were\n"},
        // The file a link points to is replaced in its own folder.
        {"summary/plot.gp a link into a read-only folder", "elsewhere",
         "Error: Could not open for summary/plot.gp\nError: summary/plot.gp cannot be written; "
         "nothing is fitted, and test.all and summary/ are left as they were\n",
         false, "summary/plot.gp"},
        // test.all is judged before summary/ is made.
        {"test.all read-only on a first run", "test.all", testAll, true},
        {"working folder read-only on a first run", "", testAll, true},
    };
    Write("Map.dat", Scan(700.0, 20));
    std::filesystem::create_directory(folder / "elsewhere");
    // Everything may be written by the unprivileged user but the one output of the case.
    auto unlock = [this]() {
        for (const char* name : {".", "summary", "elsewhere"})
            ASSERT_EQ(::chmod((folder / name).c_str(), 0777), 0);
        for (const char* name : {"test.all", "summary/plot.gp", "summary/refl.txt"})
            ASSERT_EQ(::chmod((folder / name).c_str(), 0666), 0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlock();
        if (c.link != nullptr) {
            const std::filesystem::path linked =
                folder / c.locked / std::filesystem::path(c.link).filename();
            std::filesystem::rename(folder / c.link, linked);
            ASSERT_EQ(::chmod(linked.c_str(), 0666), 0);
            std::filesystem::create_symlink(
                std::filesystem::relative(linked, (folder / c.link).parent_path()),
                folder / c.link);
        }
        if (c.firstRun)
            std::filesystem::remove_all(folder / "summary");
        const std::filesystem::path locked = folder / c.locked;
        const bool isFolder = std::filesystem::is_directory(locked);
        ASSERT_EQ(::chmod(locked.c_str(), isFolder ? 0555 : 0444), 0);
        const ProgramRun run = Run("map.all -fitmap", UnprivilegedRunner());
        if (c.firstRun) {
            EXPECT_FALSE(std::filesystem::exists(folder / "summary"));
            std::filesystem::create_directory(folder / "summary");
            Write("summary/plot.gp", kOldPlot);
            Write("summary/refl.txt", kOldRefl);
        }
        unlock();
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("save state"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Fit e="), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        ExpectEarlierResultsKept(c.what);
        if (c.link != nullptr) {
            std::filesystem::remove(folder / c.link);
            Write(c.link,
                  ReadWholeFile(folder / c.locked / std::filesystem::path(c.link).filename()));
        }
    }
    // With everything writable the same run fits and replaces both.
    const ProgramRun run = Run("map.all -fitmap", UnprivilegedRunner());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(ReadWholeFile(folder / "test.all"), kOldState);
    EXPECT_EQ(ReadWholeFile(folder / "summary/plot.gp").rfind("set term png\n", 0), 0u);
    EXPECT_NE(ReadWholeFile(folder / "summary/refl.txt"), kOldRefl);
}

// A test.all that fails part way (here: a file-size bound, as a full disk does) after the checks
// passed still ends the run before the first fit; the summary folder it made for the run goes
// again.
TEST_F(FitMapRefusal, TestAllThatFailsPartWayEndsTheRunBeforeTheFirstFit)
{
    Write("Map.dat", Scan(700.0, 20));
    // 2 blocks of 512 bytes hold the run's standard error but not the state. The signal that the
    // limit sends ends the program by default: it fails the write as well when the shell ignores
    // it and when the program gets it with its default action.
    for (const char* prefix :
         {"trap '' XFSZ; ulimit -f 2;", "ulimit -f 2; env --default-signal=XFSZ"}) {
        SCOPED_TRACE(prefix);
        std::filesystem::remove_all(folder / "summary");
        const ProgramRun run = Run("map.all -fitmap", prefix);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("save state\nError: could not write test.all: File too large; "
                               "nothing is fitted, and summary/ is left as it was\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("Fit e="), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadWholeFile(folder / "test.all"), kOldState);
        EXPECT_FALSE(std::filesystem::exists(folder / "summary"));
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << entry.path();
    }
}

// A summary/ that is no folder is named, with the reason, before the first fit.
TEST_F(FitMapRefusal, SummaryThatIsNoFolderIsRefusedBeforeTheFirstFit)
{
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        std::string reason;
    };
    const Case cases[] = {
        {"a regular file", [](const std::filesystem::path& p) { WriteWholeFile(p, "a file\n"); },
         "Error: Could not open for summary/plot.gp\nError: summary is not a folder; nothing is "
         "fitted, and test.all is left as it was\n"},
        {"a dangling link",
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("gone", p); },
         "Error: Could not open for summary/plot.gp\nError: summary is a symbolic link to "
         "nothing; nothing is fitted, and test.all is left as it was\n"},
        {"a link in a loop",
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("summary", p); },
         "Error: the output summary/plot.gp lies in a folder that leads round in a loop of links, "
         "to no folder; it is not written\nError: the output summary/refl.txt lies in a folder"},
    };
    Write("Map.dat", Scan(700.0, 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder / "summary");
        c.make(folder / "summary");
        const ProgramRun run = Run("map.all -fitmap");
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("save state"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Fit e="), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadWholeFile(folder / "test.all"), kOldState);
        std::error_code error;
        EXPECT_FALSE(std::filesystem::is_directory(folder / "summary", error));
    }
}

} // namespace
