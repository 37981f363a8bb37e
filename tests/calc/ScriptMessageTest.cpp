#include "engine/calc/CalcResult.h"
#include "engine/calc/Drivers.h"
#include "engine/calc/Script.h"
#include "tests/calc/ScriptTestSupport.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// A failing script: its lines, the code of the failing call (3: the set-up, 4: Start) and the
// interpreter's message the CScript keeps, line numbers counted from the script's first line.
struct MessageCase {
    std::vector<std::string> lines;
    int code;
    std::string message;
};

const MessageCase kMessageCases[] = {
    {{"x = = 1"}, CalcScriptCompilation, "[string \"line\"]:1: unexpected symbol near '='"},
    {{"error('boom: the reason')"}, CalcScriptExecution, "[string \"line\"]:1: boom: the reason"},
    {{"a = 1", "b = 2", "c = 3", "d = 4", "e = 5", "error('sixth')"},
     CalcScriptExecution,
     "[string \"line\"]:6: sixth"},
    {{"-- a comment on the first line", "local t = nil", "t.x = 1"},
     CalcScriptExecution,
     "[string \"line\"]:3: attempt to index local 't' (a nil value)"},
    {{"", "", "thickness[0] = = 1"},
     CalcScriptCompilation,
     "[string \"line\"]:3: unexpected symbol near '='"},
    {{"local s = [[", "two lines]]", "error(s)"},
     CalcScriptExecution,
     "[string \"line\"]:3: two lines"},
    {{"for i = 1, 3 do", "  if i == 2 then", "    error('in the loop ' .. i)", "  end", "end"},
     CalcScriptExecution,
     "[string \"line\"]:3: in the loop 2"},
    {{"os.exit(0)"}, CalcScriptExecution, "the script called os.exit"},
    {{"error({})"}, CalcScriptExecution, "(error object is not a string)"},
};

void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << c.message;
}

class ScriptMessage : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P(ScriptMessage, KeptAndShownAtTheScriptsOwnLine)
{
    const MessageCase& c = GetParam();
    CStateHandler state = ScriptTestState();
    RecordingSink sink;
    const ScriptRun run = RunScriptLines(state, c.lines, &sink);
    // A set-up that fails leaves Start undefined, whose call fails on its own.
    EXPECT_EQ(c.code == CalcScriptCompilation ? run.setup : run.start, c.code);

    state.scriptline.Clear();
    for (const std::string& line : c.lines)
        state.scriptline.Add(CString(line));
    CScript script(&state, 1);
    const int setup = script.SetupScript();
    if (c.code == CalcScriptCompilation) {
        EXPECT_EQ(setup, CalcScriptCompilation);
        EXPECT_EQ(script.ErrorMessage(), c.message);
    } else {
        ASSERT_EQ(setup, CalcSuccess);
        EXPECT_EQ(script.ErrorMessage(), "");
        EXPECT_EQ(script.RunScriptStart(), CalcScriptExecution);
        EXPECT_EQ(script.ErrorMessage(), c.message);
    }
    // The memo's line: "Error: " and the message.
    ASSERT_FALSE(sink.lines.empty());
    EXPECT_EQ(sink.lines[0], "Error: " + c.message);
}

// Named by the message; the chunk name that begins most messages says nothing of the case.
INSTANTIATE_TEST_SUITE_P(Failures, ScriptMessage, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) {
                             const std::string chunk = "[string \"line\"]:";
                             std::string text = info.param.message;
                             if (text.rfind(chunk, 0) == 0)
                                 text = "line " + text.substr(chunk.size());
                             return CaseName(text);
                         });

// The head of Start shares the chunk's first line with the script's first line; scripts whose
// first line is a comment, opens a long string or is empty keep their meaning.
TEST(ScriptFirstLine, KeepsTheMeaningOfEveryFirstLine)
{
    struct Case {
        std::vector<std::string> lines;
        double expected; // thickness[0] afterwards
    };
    const Case cases[] = {
        {{"-- thickness[0] = 99", "thickness[0] = 5"}, 5.0},
        {{"--[[ thickness[0] = 99", "]] thickness[0] = 6"}, 6.0},
        {{"local s = [[", "abc]]", "thickness[0] = #s"}, 3.0},
        {{"", "thickness[0] = 7"}, 7.0},
        {{"thickness[0] = 8 -- and a comment"}, 8.0},
        {{"(function() thickness[0] = 9 end)()"}, 9.0},
    };
    for (const Case& c : cases) {
        CStateHandler state = ScriptTestState();
        RecordingSink sink;
        const ScriptRun run = RunScriptLines(state, c.lines, &sink);
        EXPECT_EQ(run.setup, CalcSuccess) << c.lines[0];
        EXPECT_EQ(run.start, CalcSuccess) << c.lines[0];
        EXPECT_TRUE(sink.lines.empty()) << c.lines[0];
        EXPECT_EQ(state.layers[0].d, c.expected) << c.lines[0];
    }
}

TEST(ScriptFirstLine, SuccessClearsTheMessageOfAnEarlierFailure)
{
    CStateHandler state = ScriptTestState();
    state.scriptline.Add(CString("if energy > 600 then error('high') end"));
    CScript script(&state, 1);
    ASSERT_EQ(script.SetupScript(), CalcSuccess);
    EXPECT_EQ(script.RunScriptStart(), CalcScriptExecution);
    EXPECT_EQ(script.ErrorMessage(), "[string \"line\"]:1: high");
    state.lambda = 12398.326 / 500.0;
    EXPECT_EQ(script.RunScriptStart(), CalcSuccess);
    EXPECT_EQ(script.ErrorMessage(), "");
}

// Runs `lines` with a run-time limit on another thread; the wait for it is bounded, so a script
// that is not stopped fails the test instead of holding it.
int RunLimited(CStateHandler& state, const std::vector<std::string>& lines,
               std::chrono::milliseconds limit, std::string& message, bool& timedOut)
{
    state.scriptline.Clear();
    for (const std::string& line : lines)
        state.scriptline.Add(CString(line));
    auto result = std::async(std::launch::async, [&] {
        CScript script(&state, 1);
        script.LimitRunTime(limit);
        int code = script.SetupScript();
        if (code == CalcSuccess)
            code = script.RunScriptStart();
        message = script.ErrorMessage();
        timedOut = script.ScriptTimedOut();
        return code;
    });
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the limited script did not end";
        std::quick_exit(1); // the thread cannot be joined
    }
    return result.get();
}

TEST(ScriptTimeLimit, EndsLoopsAsAScriptFailure)
{
    struct Case {
        std::vector<std::string> lines;
        int code;
    };
    const Case cases[] = {
        {{"while true do end"}, CalcScriptExecution},
        // Catching the error does not keep the script going.
        {{"while true do", "  pcall(function() while true do end end)", "end"},
         CalcScriptExecution},
        {{"local co = coroutine.wrap(function() while true do end end)", "co()"},
         CalcScriptExecution},
        // Code outside Start, run by the set-up.
        {{"end", "while true do end", "function Unused()"}, CalcScriptCompilation},
        // CalculateReflectivity runs the script again on an interpreter of its own.
        {{"CalculateReflectivity()", "while true do end"}, CalcScriptExecution},
    };
    for (const Case& c : cases) {
        CStateHandler state = ScriptTestState();
        std::string message;
        bool timedOut = false;
        const int code =
            RunLimited(state, c.lines, std::chrono::milliseconds(200), message, timedOut);
        EXPECT_EQ(code, c.code) << c.lines[0];
        EXPECT_TRUE(timedOut) << c.lines[0];
        EXPECT_EQ(message, "the script ran longer than 0.2 seconds") << c.lines[0];
    }
}

TEST(ScriptTimeLimit, AScriptWithinTheLimitRunsAsWithout)
{
    CStateHandler state = ScriptTestState();
    std::string message;
    bool timedOut = true;
    const int code =
        RunLimited(state, {"local n = 0", "for i = 1, 100000 do n = n + 1 end", "thickness[0] = n"},
                   std::chrono::seconds(30), message, timedOut);
    EXPECT_EQ(code, CalcSuccess);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(message, "");
    EXPECT_EQ(state.layers[0].d, 100000.0);
}

} // namespace
