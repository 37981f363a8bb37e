/*
 * Checks how the state reader and the console treat texts from which no key can be read. The first
 * test feeds texts straight to ReadStateStream and compares the report's key count and its flag
 * for carriage returns that end no line. The fixture writes one good state in three line-end
 * forms, plus an empty file and a keyless file. The console tests then run actions on these files.
 */
#include "engine/model/StateFile.h"
#include "engine/model/StateHandler.h"
#include "tests/console/ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{

// What the state reader reports of a text: the key lines of known keys, and carriage returns that
// end no line.
TEST(StateFileReport, CountsKeysAndCarriageReturnsWithoutLineFeeds)
{
    struct Case {
        const char* text;
        long long keys;
        bool loneCarriageReturn;
    };
    // A '\r' after the last "\r\n" line, or one inside a value, is flagged while both keys still
    // count; a text split by '\r' alone yields no key.
    const Case cases[] = {
        {"", 0, false},
        {"\n\n# only a comment\n", 0, false},
        {"nokey = 1\nneither = 2\n", 0, false},
        {"fileversion = 1\nenergy = 700\n", 2, false},
        {"fileversion = 1\r\nenergy = 700\r\n", 2, false},
        {"fileversion = 1\r\nenergy = 700\r", 2, true},
        {"# a state\rfileversion = 1\renergy = 700\r", 0, true},
        {"fileversion = 1\nenergy = 7\r00\n", 2, true},
    };
    for (const Case& c : cases) {
        CStateHandler state;
        StateFileReport report;
        std::vector<std::string> messages;
        std::istringstream in{std::string(c.text)};
        // The read succeeds even for empty or keyless texts, so a refusal must come from the
        // caller looking at the report.
        EXPECT_TRUE(ReadStateStream(state, in, "s.all", {.messages = &messages, .report = &report}))
            << c.text;
        EXPECT_EQ(report.keysRead, c.keys) << c.text;
        EXPECT_EQ(report.loneCarriageReturn, c.loneCarriageReturn) << c.text;
    }
}

// A file from which no key is read would run every action on a default state: the console refuses
// it for every action, whichever of the named files it is.
class StateRefusal : public ConsoleFolder
{
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        Write("vacuum.db", "# E delta beta\n600 0 0\n800 0 0\n");
        Write("sub.db", "# E delta beta\n600 2e-3 3e-4\n800 2e-3 3e-4\n");
        const std::string good =
            StateText({{2e-3, 3e-4, 3.0, 0, "sub"}, {}},
                      "energy = 700\nqzmax = 0.2\nnumberofpoints = 4\nengscanqz = 0.05\n"
                      "engscanmin = 620\nengscanmax = 780\n");
        Write("good.all", good);
        // Inserting '\r' before every '\n' turns the good state into "\r\n" line ends, which must
        // compute the same curve.
        std::string crlf;
        for (char c : good) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        Write("crlf.all", crlf);
        // Replacing each '\n' by '\r' leaves no line feed at all, so the whole file is expected to
        // read no key.
        std::string mac = good;
        for (char& c : mac)
            if (c == '\n')
                c = '\r';
        Write("mac.all", mac);
        Write("empty.all", "");
        Write("unknown.all", "nokey = 1\n");
        Write("Map.dat", "");
    }
};

TEST_F(StateRefusal, NoKeyReadIsRefusedForEveryAction)
{
    const char* const actions[] = {"-refl",  "-dicrefl",       "-escan",
                                   "-fit",   "-bruteforcefit", "-map E Q 620 780 0.05 0.1 5 2",
                                   "-fitmap"};
    struct File {
        const char* names;    // the state files named
        const char* refused;  // the one refused
        bool carriageReturns; // the carriage returns are named
    };
    // With "good.all mac.all" the good file named first does not save the run: the second one is
    // refused.
    const File files[] = {
        {"empty.all", "empty.all", false},
        {"mac.all", "mac.all", true},
        {"unknown.all", "unknown.all", false},
        {"good.all mac.all", "mac.all", true},
    };
    for (const char* action : actions) {
        for (const File& f : files) {
            const std::string context = std::string(f.names) + " " + action;
            const ProgramRun run = Run(std::string(f.names) + " " + action);
            EXPECT_EQ(run.exitCode, 1) << context << "\n" << run.err;
            EXPECT_EQ(run.out, "") << context;
            EXPECT_NE(run.err.find("Error: no key was read from " + std::string(f.refused) +
                                   "; it is no state file\n"),
                      std::string::npos)
                << context << "\n"
                << run.err;
            // Presence of the carriage-return message is compared with the flag, so files without
            // lone '\r' must not mention it.
            EXPECT_EQ(run.err.find("Error: " + std::string(f.refused) +
                                   " holds carriage returns without line feeds, which end no line "
                                   "of a state file\n") != std::string::npos,
                      f.carriageReturns)
                << context << "\n"
                << run.err;
            // A refused run must leave no test.all and no good.all.new in the folder.
            EXPECT_FALSE(std::filesystem::exists(folder / "test.all")) << context;
            EXPECT_FALSE(std::filesystem::exists(folder / "good.all.new")) << context;
        }
    }
}

// Line ends of "\r\n" are line ends: such a file is read and computed as the one with "\n".
TEST_F(StateRefusal, CarriageReturnLineFeedIsRead)
{
    const ProgramRun good = Run("good.all -refl");
    ASSERT_EQ(good.exitCode, 0) << good.err;
    // The "\r\n" file must give byte-equal output and no error text at all.
    const ProgramRun crlf = Run("crlf.all -refl");
    EXPECT_EQ(crlf.exitCode, 0) << crlf.err;
    EXPECT_EQ(crlf.out, good.out);
    EXPECT_EQ(crlf.err.find("Error"), std::string::npos) << crlf.err;
}

} // namespace
