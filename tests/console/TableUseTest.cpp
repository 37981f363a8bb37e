// What the tables leave out of a calculation without failing it is told once for the action: a
// magnetic table that does not reach an energy, a .e tensor whose magnetic part the algorithm
// does not use.

#include "tests/console/ConsoleTestSupport.h"
#include "tests/console/FitTestSupport.h"
#include "tests/support/TableText.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <complex>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// A 60 A magnetic film on a substrate under vacuum. The .db tables cover 600 to 800 eV, the
// film's .m table only 625 to 700 eV.
class TableUse : public ConsoleFolder
{
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        WriteTable("sub.db", 600.0, 800.0, 1.2e-3, 2.0e-4);
        WriteTable("film.db", 600.0, 800.0, 2.5e-3, 1.5e-3);
        WriteTable("vacuum.db", 600.0, 800.0, 0.0, 0.0);
        WriteTable("sub.m", 600.0, 800.0, 0.0, 0.0);
        WriteTable("film.m", 625.0, 700.0, -2.0e-4, 3.0e-4);
        WriteTable("vacuum.m", 600.0, 800.0, 0.0, 0.0);
    }

    // Rows every 25 eV from `from` to `to`; each number rises a little with the energy.
    void WriteTable(const std::string& name, double from, double to, double a, double b) const
    {
        std::string text = "# E a b\n";
        for (double E = from; E <= to; E += 25.0) {
            const double s = 1.0 + (E - 600.0) * 1e-3;
            char line[128];
            std::snprintf(line, sizeof(line), "%g %g %g\n", E, a * s, b * s);
            text += line;
        }
        Write(name, text);
    }

    // The energies, both included, at which the film's .e tensor has a magneto-optic part.
    struct MagneticEnergies {
        double from;
        double to;
    };

    // A .e table of the film every 50 eV from 600 to 800 eV, with a magneto-optic part at the
    // energies of `magnetic` and a diagonal tensor elsewhere.
    void WriteETable(MagneticEnergies magnetic) const
    {
        std::string text = "# E and the tensor\n";
        for (double E = 600.0; E <= 800.0; E += 50.0) {
            const std::complex<double> q =
                E >= magnetic.from && E <= magnetic.to ? std::complex<double>(3e-4, -2e-4) : 0.0;
            const std::string entry = EpsilonTableText({E}, 2.5e-3, 1.5e-3, q);
            text += entry.substr(entry.find('\n') + 1); // the entry without its header line
        }
        Write("film.e", text);
    }

    // At 708 eV (lambda in Angstrom), constants from the tables; a scan of 9 points from 620 to
    // 780 eV; rays 1 and 2 left and right circular light, which a film without a magnetic part
    // reflects alike.
    static std::string FilmState(const std::string& extra)
    {
        return StateText({{0, 0, 0.0, 0, "sub"}, {0, 0, 0.0, 60.0, "film"}, {}},
                         "lambda = 17.51175988700565\nresolution = 0\nqzmax = 0.2\n"
                         "numberofpoints = 8\nocautomatic = 1\nengscanqz = 0.05\n"
                         "engscanmin = 620\nengscanmax = 780\n"
                         "ray1sigmare = 0.7071067811865476\nray1sigmaim = 0\nray1pire = 0\n"
                         "ray1piim = 0.7071067811865476\nray2sigmaim = 0\nray2pire = 0\n"
                         "ray2sigmare = 0.7071067811865476\nray2piim = -0.7071067811865476\n" +
                             extra);
    }
};

int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The columns qz, Rp, Rm of -dicrefl.
std::vector<std::vector<double>> Rows(const std::string& out)
{
    std::vector<std::vector<double>> rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<double> row;
        double value = 0.0;
        while (fields >> value)
            row.push_back(value);
        rows.push_back(row);
    }
    return rows;
}

std::string MagneticTableText(const std::string& outside)
{
    return "Warning: film.m covers 625 to 700 eV; " + outside +
           ", where the layers of film are computed without a magnetic part (ddelta and dbeta "
           "0)\n";
}

TEST_F(TableUse, AnEnergyOutsideAMagneticTableIsNamedOnceForTheAction)
{
    struct Case {
        const char* name;
        std::string settings;
        const char* action;
        std::string told;        // empty: nothing is told
        double ddelta = -2.0e-4; // the film's .m table, at 600 eV
        double dbeta = 3.0e-4;
    };
    const std::vector<Case> cases = {
        // The scan from 620 to 780 eV in steps of 20 eV.
        {"scan", "magnetizationmode = 1\n", "-escan",
         MagneticTableText("5 of 9 points lie outside it (below it down to 620 eV, above it up to "
                           "780 eV)")},
        {"scan above", "magnetizationmode = 1\nengscanmin = 680\nnumberofpoints = 5\n", "-escan",
         MagneticTableText("4 of 6 points lie above it (up to 780 eV)")},
        {"scan below", "magnetizationmode = 1\nengscanmax = 700\nnumberofpoints = 4\n", "-escan",
         MagneticTableText("1 of 5 points lie below it (down to 620 eV)")},
        {"curve above", "magnetizationmode = 1\n", "-dicrefl",
         MagneticTableText("708 eV lies above it")},
        {"curve below", "magnetizationmode = 1\nlambda = 20.32512459016\n", "-dicrefl",
         MagneticTableText("610 eV lies below it")},
        // A table of one magnetic constant alone is as magnetic as one of both.
        {"dbeta alone", "magnetizationmode = 1\n", "-dicrefl",
         MagneticTableText("708 eV lies above it"), 0.0, 3.0e-4},
        {"ddelta alone", "magnetizationmode = 1\n", "-dicrefl",
         MagneticTableText("708 eV lies above it"), -2.0e-4, 0.0},
        // Guards: inside the table, and a state that uses no magnetic constant.
        {"curve inside", "magnetizationmode = 1\nlambda = 18.2328323529\n", "-dicrefl", ""},
        // The table's ends are inside it: the interpolation takes their constants.
        {"scan from the first to the last energy",
         "magnetizationmode = 1\nengscanmin = 625\nengscanmax = 700\nnumberofpoints = 3\n",
         "-escan", ""},
        {"no magnetisation, scan", "magnetizationmode = 0\n", "-escan", ""},
        {"no magnetisation, curve", "magnetizationmode = 0\n", "-dicrefl", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTable("film.m", 625.0, 700.0, c.ddelta, c.dbeta);
        Write("film.all", FilmState(c.settings));
        const ProgramRun run = Run(std::string("film.all ") + c.action);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Occurrences(run.err, "Warning: "), c.told.empty() ? 0 : 1) << run.err;
        if (!c.told.empty()) {
            EXPECT_EQ(Occurrences(run.err, c.told), 1) << run.err;
        }
    }
}

// Guard: told, not mended. At 708 eV the film has no magnetic part, and both helicities see the
// same film, as before.
TEST_F(TableUse, OutsideTheMagneticTableBothHelicitiesReflectAlike)
{
    Write("film.all", FilmState("magnetizationmode = 1\n"));
    const ProgramRun outside = Run("film.all -dicrefl");
    Write("film.all", FilmState("magnetizationmode = 1\nlambda = 18.2328323529\n"));
    const ProgramRun inside = Run("film.all -dicrefl");
    bool differs = false;
    for (const std::vector<double>& row : Rows(inside.out))
        differs = differs || (row.size() == 3 && row[1] != row[2]);
    EXPECT_TRUE(differs) << inside.out; // the table does give the film its dichroism at 680 eV
    const auto rows = Rows(outside.out);
    ASSERT_EQ(rows.size(), 8u) << outside.out;
    for (const std::vector<double>& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row[1], row[2]) << "qz " << row[0];
    }
}

TEST_F(TableUse, AMagneticETensorUnderAnAlgorithmOfDeltaAndBetaIsNamedOnce)
{
    const auto told = [](int algorithm) {
        return "Warning: the dielectric tensor of film.e has elements off its diagonal, which "
               "algorithm = " +
               std::to_string(algorithm) +
               " does not use: it takes delta and beta of film from the tensor's xx element "
               "alone, so the magnetic part of the tensor is left out (algorithm = 1 uses the "
               "whole tensor)\n";
    };
    // The energies of the tensor's magnetic part: all, none, only up to 650 eV, and only the
    // table's first or last energy.
    constexpr MagneticEnergies all{600.0, 800.0};
    constexpr MagneticEnergies none{0.0, 0.0};
    constexpr MagneticEnergies upTo650{600.0, 650.0};
    constexpr MagneticEnergies onlyFirst{600.0, 600.0};
    constexpr MagneticEnergies onlyLast{800.0, 800.0};
    struct Case {
        const char* name;
        MagneticEnergies magnetic; // WriteETable's
        int algorithm;
        const char* action;
        std::string told;        // empty: nothing is told
        std::string energy = ""; // the curve's lambda setting, when not at 708 eV
    };
    const std::vector<Case> cases = {
        {"Parratt, curve", all, 0, "-dicrefl", told(0)},
        {"Zak, curve", all, 2, "-dicrefl", told(2)},
        {"Parratt, scan", all, 0, "-escan", told(0)},
        {"Zak, scan", all, 2, "-escan", told(2)},
        // Only the tensor at the energies computed counts: at 708 eV, between two diagonal
        // tensors, nothing is left out.
        {"magnetic part only below the curve's energy", upTo650, 0, "-dicrefl", ""},
        {"magnetic part only below the curve's energy, Zak", upTo650, 2, "-dicrefl", ""},
        // Guards: at 610 eV, and in a scan from 620 eV, the tensor is magnetic; the table's
        // first and last energies are inside it.
        {"magnetic part at the curve's energy", upTo650, 0, "-dicrefl", told(0),
         "lambda = 20.32512459016\n"},
        {"magnetic part at the scan's first energies", upTo650, 2, "-escan", told(2)},
        {"magnetic part only at the table's first energy, the curve's", onlyFirst, 0, "-dicrefl",
         told(0), "lambda = 20.663876666666667\n"},
        {"magnetic part only at the table's last energy, the curve's", onlyLast, 0, "-dicrefl",
         told(0), "lambda = 15.497907499999998\n"},
        // Guards: the full matrix uses the whole tensor; a tensor without magnetic part loses
        // nothing.
        {"full matrix, curve", all, 1, "-dicrefl", ""},
        {"full matrix, scan", all, 1, "-escan", ""},
        {"not magnetic, Parratt", none, 0, "-dicrefl", ""},
        {"not magnetic, Zak", none, 2, "-escan", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteETable(c.magnetic);
        Write("film.all", FilmState("magnetizationmode = 1\nalgorithm = " +
                                    std::to_string(c.algorithm) + "\n" + c.energy));
        const ProgramRun run = Run(std::string("film.all ") + c.action);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("Load .e file film"), std::string::npos) << run.err;
        EXPECT_EQ(Occurrences(run.err, "Warning: "), c.told.empty() ? 0 : 1) << run.err;
        if (!c.told.empty()) {
            EXPECT_EQ(Occurrences(run.err, c.told), 1) << run.err;
        }
    }
}

// A fit calculates at the same energies in every step: what the tables leave out is named once
// before the first step, not once a step.
TEST_F(ConsoleFit, AMagneticETensorIsNamedOnceForTheFitNotOnceAStep)
{
    WriteState("fit.all", FitState({Variable(FitThickness, 1, 90.0, 50.0, 150.0)}));
    Write("film.e", EpsilonTableText({7000.0, 8000.0, 9000.0}, kFilm.delta, kFilm.beta,
                                     std::complex<double>(1e-6, -2e-6)));
    const pid_t pid = Start("fit.all -fit");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOutput(pid, "iteration=10: error=")) << ReadWholeFile(folder / "stderr.txt");
    kill(pid, SIGTERM);
    const int status = WaitForEnd(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string err = ReadWholeFile(folder / "stderr.txt");
    EXPECT_EQ(Occurrences(err, "Warning: the dielectric tensor of film.e has elements off its "
                               "diagonal, which algorithm = 0 does not use"),
              1)
        << err;
}

} // namespace
