#include "tests/console/ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Answers that would look like results but are none: every curve action refuses them with
// "#error" (or the table text of -escan), exit code 1 and the reason on standard error.
class Refusal : public ConsoleFolder
{
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        WriteTable("sub.db", 1.2e-3, 2.0e-4);
        WriteTable("film.db", 2.5e-3, 1.5e-3);
        WriteTable("vacuum.db", 0.0, 0.0);
    }

    // Nine energies from 600 to 800 eV, smooth constants.
    void WriteTable(const std::string& name, double delta0, double beta0) const
    {
        std::string text = "# E delta beta\n";
        for (int i = 0; i <= 8; ++i) {
            char line[128];
            std::snprintf(line, sizeof line, "%g %g %g\n", 600.0 + 25.0 * i,
                          delta0 * (1.0 + 0.05 * i), beta0 * (1.0 - 0.03 * i));
            text += line;
        }
        Write(name, text);
    }

    // A film on a substrate at 700 eV; the scans run from 620 to 780 eV.
    static std::string FilmState(const std::string& extra)
    {
        return StateText({{2e-3, 3e-4, 3.0, 0, "sub"}, {3e-3, 1e-3, 4.0, 60.0, "film"}, {}},
                         "energy = 700\nresolution = 0\nqzmax = 0.2\nnumberofpoints = 4\n"
                         "engscanqz = 0.05\nengscanmin = 620\nengscanmax = 780\n" +
                             extra);
    }
};

const char* const kActions[] = {"-refl", "-dicrefl", "-escan", "-map E Q 620 780 0.05 0.1 5 2"};

// What a script leaves behind decides every action as it decides -refl: os.exit ends the
// calculation as a script failure (the program goes on and ends with 1), settings that cannot give
// a curve are named, element mode without element layers says what is missing.
TEST_F(Refusal, ScriptsAndSettingsThatCannotGiveACurve)
{
    struct Case {
        std::string extra; // state lines
        std::string text;  // standard error holds it
    };
    const Case cases[] = {
        {"scriptline = os.exit(3)\n", "Error: Script Execution\nthe script called os.exit\n"},
        {"scriptline = local ok = pcall(os.exit, 3)\n",
         "Error: Script Execution\nthe script called os.exit\n"},
        // Above 690 eV only: the curves run at 700 eV and refuse as well.
        {"scriptline = if energy > 690 then os.exit(3) end\n",
         "Error: Script Execution\nthe script called os.exit\n"},
        {"scriptline = resolution = 0/0\n", "Error: Unknown Error\nError: resolution = "},
        {"scriptline = if energy > 690 then resolution = 1/0 end\n",
         "Error: Unknown Error\nError: resolution = inf is not a finite number\n"},
        {"scriptline = thickness[1] = 0/0\n", "Error: Unknown Error\nError: layer 1: layer_d = "},
        {"mode = 1\n",
         "Error: Unknown Error\nError: mode = 1 (element mode) needs element-layer systems"},
    };
    for (const Case& c : cases) {
        Write("refused.all", FilmState(c.extra));
        for (const char* action : kActions) {
            const ProgramRun run = Run(std::string("refused.all ") + action);
            const std::string what = c.extra + action + "\n" + run.err;
            EXPECT_EQ(run.exitCode, 1) << what;
            EXPECT_EQ(run.out, "#error\n") << what;
            EXPECT_NE(run.err.find(c.text), std::string::npos) << what;
        }
    }
    // The same state with a harmless script computes on every action.
    Write("computed.all", FilmState("scriptline = epsilon = 1e-5\n"));
    for (const char* action : kActions) {
        const ProgramRun run = Run(std::string("computed.all ") + action);
        EXPECT_EQ(run.exitCode, 0) << action << "\n" << run.err;
        EXPECT_EQ(run.out.find("#error"), std::string::npos) << action;
    }
}

// A script that does not compile or fails ends every action with the code's text and, on the
// next line of standard error, the interpreter's message, whose line number counts the script's
// own lines from 1. A script that fails only at some of a scan's energies is explained at such an
// energy, not at the state's own, where it runs.
TEST_F(Refusal, ScriptFailuresNameTheInterpretersMessageAndLine)
{
    struct Case {
        std::string lines;                  // state lines
        std::string tail;                   // standard error ends with it
        bool failsAtTheStatesEnergy = true; // else -refl and -dicrefl compute
    };
    const Case cases[] = {
        {"scriptline = error('boom: the reason')\n",
         "Error: Script Execution\n[string \"line\"]:1: boom: the reason\n"},
        {"scriptline = x = = 1\n",
         "Error: Script Compilation\n[string \"line\"]:1: unexpected symbol near '='\n"},
        {"scriptline = a = 1\nscriptline = b = 2\nscriptline = c = 3\nscriptline = d = 4\n"
         "scriptline = e = 5\nscriptline = error('sixth')\n",
         "Error: Script Execution\n[string \"line\"]:6: sixth\n"},
        {"scriptline = local t = nil\nscriptline = -- the next line indexes nil\n"
         "scriptline = t.x = 1\n",
         "Error: Script Execution\n[string \"line\"]:3: attempt to index local 't' (a nil "
         "value)\n"},
        {"scriptline = if energy > 690 then\nscriptline =   x = = 1\nscriptline = end\n",
         "Error: Script Compilation\n[string \"line\"]:2: unexpected symbol near '='\n"},
        // A block left open at the script's end, named as the script alone.
        {"scriptline = if energy > 690 then\nscriptline =   x = 1\n",
         "Error: Script Compilation\n[string \"line\"]:3: 'end' expected (to close 'if' at line "
         "1) near '<eof>'\n"},
        // A pattern too long for the interpreter's matcher, which would overflow the stack.
        {"scriptline = local s = string.rep('a', 2e5)\n"
         "scriptline = s:gsub(string.rep('a?', 2e5), '')\n",
         "Error: Script Execution\n[string \"line\"]:2: pattern too complex\n"},
        // The state is at 700 eV; the scans start at 620 eV, inside the tables.
        {"scriptline = if energy < 680 then error('low') end\n",
         "Error: Script Execution\n[string \"line\"]:1: low\n", false},
    };
    for (const Case& c : cases) {
        Write("script.all", FilmState(c.lines));
        for (const char* action : kActions) {
            const ProgramRun run = Run(std::string("script.all ") + action);
            const std::string what = c.lines + action + "\n" + run.err;
            const bool scan = action[1] == 'e' || action[1] == 'm'; // -escan, -map
            if (!c.failsAtTheStatesEnergy && !scan) {
                EXPECT_EQ(run.exitCode, 0) << what;
                EXPECT_EQ(run.out.find("#error"), std::string::npos) << what;
                continue;
            }
            EXPECT_EQ(run.exitCode, 1) << what;
            EXPECT_EQ(run.out, "#error\n") << what;
            ASSERT_GE(run.err.size(), c.tail.size()) << what;
            EXPECT_EQ(run.err.substr(run.err.size() - c.tail.size()), c.tail) << what;
        }
    }
}

// A setting the script leaves as no number (or an energy it sets to no photon energy) fails the
// script: every action refuses with the setting's line, where reading it as 0 (or keeping the
// wavelength) would compute another curve than the state names.
TEST_F(Refusal, SettingsTheScriptLeavesNoNumberAreNamed)
{
    struct Case {
        const char* line; // the script
        const char* named;
    };
    const Case cases[] = {
        {"resolution = \"0.02x\"", "Error: variable resolution cannot be read"},
        {"resolution = nil", "Error: variable resolution cannot be read"},
        {"epsilon = \"abc\"", "Error: variable epsilon cannot be read"},
        {"epsilon = 0/0", "Error: variable epsilon cannot be read"},
        {"energyscan_qz = {}", "Error: variable energy scan qz cannot be read"},
        {"energy = \"700 eV\"", "Error: variable energy cannot be read"},
        {"energy = -5", "Error: variable energy cannot be read"},
    };
    for (const Case& c : cases) {
        Write("script.all",
              FilmState("resolution = 0.01\nscriptline = " + std::string(c.line) + "\n"));
        for (const char* action : kActions) {
            const ProgramRun run = Run(std::string("script.all ") + action);
            const std::string what = std::string(c.line) + " " + action + "\n" + run.err;
            EXPECT_EQ(run.exitCode, 1) << what;
            EXPECT_EQ(run.out, "#error\n") << what;
            const std::string tail = std::string("Error: Script Execution\n") + c.named + "\n";
            ASSERT_GE(run.err.size(), tail.size()) << what;
            EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail) << what;
        }
    }
}

// A string that converts is a number, and an energy the script sets to one that is computes at
// that energy: the curves are those of the state that holds the values itself. A state whose own
// wavelength gives no energy is still named by its wavelength.
TEST_F(Refusal, SettingsTheScriptLeavesAsNumbersCompute)
{
    struct Case {
        const char* script;
        const char* same; // the state lines that give the same curve without a script
    };
    const Case cases[] = {
        {"scriptline = resolution = \"0.02\"\n", "resolution = 0.02\n"},
        {"energy = 650\nscriptline = energy = 700\n", ""},
    };
    for (const Case& c : cases) {
        for (const char* action : {"-refl", "-dicrefl"}) {
            Write("script.all", FilmState(c.script));
            const ProgramRun scripted = Run(std::string("script.all ") + action);
            Write("plain.all", FilmState(c.same));
            const ProgramRun plain = Run(std::string("plain.all ") + action);
            const std::string what = std::string(c.script) + action + "\n" + scripted.err;
            EXPECT_EQ(scripted.exitCode, 0) << what;
            EXPECT_EQ(Lines(scripted.out).size(), 4u) << what;
            EXPECT_EQ(scripted.out, plain.out) << what;
        }
    }
    Write("lambda.all", FilmState("lambda = -1\nscriptline = epsilon = 1e-5\n"));
    const ProgramRun run = Run("lambda.all -refl");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "#error\n");
    EXPECT_EQ(run.err, "# Loading state lambda.all\nError: Unknown Error\nError: lambda = -1 is no "
                       "wavelength: it must be finite and above 0 (keys lambda and energy)\n");
}

// A magnetic state that takes its constants from the tables needs the magnetic tables of every
// layer; without them the layers would be computed as not magnetic (Rp equal to Rm). Every curve
// action refuses with the text of -escan: -escan prints it in place of its result, the others
// print "#error" there and the text on standard error, as for any other failure.
TEST_F(Refusal, MagneticStateWithoutMagneticTables)
{
    const std::string magnetic = "magnetizationmode = 1\nocautomatic = 1\n";
    const std::string mTable = "# E ddelta dbeta\n600 1e-4 2e-5\n800 2e-4 1e-5\n";
    std::filesystem::create_directories(folder / "folder");
    struct Case {
        const char* name;
        std::string filmM; // the film's .m file; empty name: none
        bool isFolder;
    };
    const Case cases[] = {
        {"missing", "", false},
        {"empty", "\n", false},
        {"no numbers", "# E ddelta dbeta\nnone here\n", false},
        {"a folder", "", true},
    };
    for (const Case& c : cases) {
        Write("sub.m", mTable);
        Write("vacuum.m", mTable);
        std::filesystem::remove_all(folder / "film.m");
        if (c.isFolder)
            std::filesystem::create_directory(folder / "film.m");
        else if (!c.filmM.empty())
            Write("film.m", c.filmM);
        Write("magnetic.all", FilmState(magnetic));
        for (const char* action : kActions) {
            const ProgramRun run = Run(std::string("magnetic.all ") + action);
            const std::string what = std::string(c.name) + " " + action + "\n" + run.err;
            const std::string text = "You need .m-files or .e files for all layers\n";
            EXPECT_EQ(run.exitCode, 1) << what;
            if (std::string(action) == "-escan") {
                EXPECT_EQ(run.out, text) << what;
                EXPECT_EQ(run.err.find(text), std::string::npos) << what;
            } else {
                EXPECT_EQ(run.out, "#error\n") << what;
                EXPECT_NE(run.err.find(text), std::string::npos) << what;
            }
        }
    }
    // With every magnetic table the same state computes, and the two beams differ.
    std::filesystem::remove_all(folder / "film.m");
    Write("film.m", mTable);
    for (const char* action : kActions) {
        const ProgramRun run = Run(std::string("magnetic.all ") + action);
        EXPECT_EQ(run.exitCode, 0) << action << "\n" << run.err;
        EXPECT_EQ(run.out.find("You need"), std::string::npos) << action;
    }
    const ProgramRun dichroic = Run("magnetic.all -dicrefl");
    double qz = 0, rp = 0, rm = 0;
    const std::string second = dichroic.out.substr(dichroic.out.find('\n') + 1);
    ASSERT_EQ(std::sscanf(second.c_str(), "%le %le %le", &qz, &rp, &rm), 3) << dichroic.out;
    EXPECT_NE(rp, rm);
}

// A table line that does not give its three numbers refuses the table with the file and the line
// in every action that loads it: read as far as it went, the line would give constants of 0 or of
// a number cut short, a curve that looks computed. The .m table counts where the state is
// magnetic.
TEST_F(Refusal, TableWithAnUnreadableLineIsNamedByEveryAction)
{
    const std::string mTable =
        "# E ddelta dbeta\n600 1e-4 2e-5\n700 1.5e-4 1.5e-5\n800 2e-4 1e-5\n";
    const struct {
        const char* file;
        const char* line3; // in place of line 3
        const char* settings;
        const char* message;
    } cases[] = {
        {"film.db", "625 2.6e-3 1.4l5e-3", "ocautomatic = 1\n",
         "Error: film.db line 3: number 3, \"1.4l5e-3\", is not a number in \"625 2.6e-3 "
         "1.4l5e-3\"; a data line holds 3 numbers separated by blanks, the table is not used\n"},
        {"film.m", "700 1.5e-4", "ocautomatic = 1\nmagnetizationmode = 1\n",
         "Error: film.m line 3: 2 of 3 numbers in \"700 1.5e-4\"; a data line holds 3 numbers "
         "separated by blanks, the table is not used\n"},
    };
    for (const auto& c : cases) {
        for (const char* table : {"sub.m", "film.m", "vacuum.m"})
            Write(table, mTable);
        WriteTable("film.db", 2.5e-3, 1.5e-3);
        const std::string intact = ReadWholeFile(folder / c.file);
        const std::size_t from = intact.find('\n', intact.find('\n') + 1) + 1;
        Write(c.file, intact.substr(0, from) + c.line3 + intact.substr(intact.find('\n', from)));
        Write("damaged.all", FilmState(c.settings));
        for (const char* action : kActions) {
            const ProgramRun run = Run(std::string("damaged.all ") + action);
            const std::string what = std::string(c.file) + " " + action + "\n" + run.err;
            EXPECT_EQ(run.exitCode, 1) << what;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << what;
            EXPECT_EQ(run.out.find("e-0"), std::string::npos) << what; // no curve
        }
    }
}

// An ambient that absorbs (a layer after the vacuum layer, which is then buried 0 Angstrom deep)
// gives no finite reflectivity at qz = 0: every curve action names the first such point, its qz
// and the energy at which it was computed, after the code's text. Above qz = 0 the same state
// computes.
TEST_F(Refusal, PointWithoutAFiniteReflectivityIsNamed)
{
    const std::string settings = "energy = 700\nresolution = 0\nqzmax = 0.2\nnumberofpoints = 4\n"
                                 "engscanmin = 620\nengscanmax = 780\n";
    const auto state = [&settings](const std::string& extra) {
        return StateText({{2e-3, 3e-4, 3.0, 0, "sub"},
                          {3e-3, 1e-3, 4.0, 60.0, "film"},
                          {},
                          {3e-3, 1e-3, 4.0, 0, "film"}},
                         settings + extra);
    };
    struct Case {
        const char* action;
        const char* reason;
    };
    const Case cases[] = {
        {"-refl", "Error: the reflectivity at qz = 0, energy = 700 eV is not a finite number\n"},
        {"-dicrefl", "Error: the reflectivity at qz = 0, energy = 700 eV is not a finite number\n"},
        // The energy scan starts at engscanmin, the map at min1.
        {"-escan", "Error: the reflectivity at qz = 0, energy = 620 eV is not a finite number\n"},
        {"-map E Q 640 780 0 0.1 5 2",
         "Error: the reflectivity at qz = 0, energy = 640 eV is not a finite number\n"},
    };
    Write("buried.all", state("engscanqz = 0\n"));
    for (const Case& c : cases) {
        const ProgramRun run = Run(std::string("buried.all ") + c.action);
        const std::string what = std::string(c.action) + "\n" + run.err;
        EXPECT_EQ(run.exitCode, 1) << what;
        EXPECT_EQ(run.out, "#error\n") << what;
        EXPECT_NE(run.err.find(std::string("Error: Unknown Error\n") + c.reason), std::string::npos)
            << what;
    }
    // Above qz = 0 every point is finite.
    Write("above.all", state("engscanqz = 0.05\n"));
    for (const char* action : {"-escan", "-map E Q 640 780 0.05 0.1 5 2"}) {
        const ProgramRun run = Run(std::string("above.all ") + action);
        EXPECT_EQ(run.exitCode, 0) << action << "\n" << run.err;
        EXPECT_EQ(run.out.find("#error"), std::string::npos) << action;
    }
}

// The console prints the reader's warnings on standard error: a state written with decimal
// commas says so instead of computing silently on the truncated numbers.
TEST_F(Refusal, StateValuesThatAreNotWhollyNumbersAreNamed)
{
    Write("comma.all", StateText({{2e-3, 3e-4, 3.0, 0, "sub"}, {}},
                                 "energy = 700\nresolution = 0,01\nqzmax = 0,2\n"
                                 "numberofpoints = 3\n"));
    const ProgramRun run = Run("comma.all -refl");
    EXPECT_NE(
        run.err.find("Warning: comma.all line 25: resolution = 0,01 is not wholly a number; "
                     "read as 0 (numbers in state files take a decimal point, not a comma)\n"),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Warning: comma.all line 26: qzmax = 0,2 is not wholly a number; read "
                           "as 0 (numbers"),
              std::string::npos)
        << run.err;
    // A state written by the program names nothing.
    Write("point.all", FilmState(""));
    EXPECT_EQ(Run("point.all -refl").err, "# Loading state point.all\n");
}

} // namespace
