#include "engine/calc/CalcResult.h"
#include "engine/calc/Drivers.h"
#include "engine/calc/Script.h"
#include "tests/calc/ScriptTestSupport.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // A script that does not compile at its end is named as the script alone, not with the
    // "function Start()" and "end" wrapped around it; one that compiles alone keeps the message
    // of the wrapped text.
    {{"a = 1", "if a then", "b = 2", "c = 3"},
     CalcScriptCompilation,
     "[string \"line\"]:5: 'end' expected (to close 'if' at line 2) near '<eof>'"},
    {{"a = 1", "b = 2", "c = 3", "y ="},
     CalcScriptCompilation,
     "[string \"line\"]:5: unexpected symbol near '<eof>'"},
    {{"local n = select('#', ...)"},
     CalcScriptCompilation,
     "[string \"line\"]:1: cannot use '...' outside a vararg function near '...'"},
    // The matcher's depth is bounded.
    {{"local p = string.rep('a?', 2e5)", "string.find(string.rep('a', 2e5), p)"},
     CalcScriptExecution,
     "[string \"line\"]:2: pattern too complex"},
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

// Runs `lines` with a run-time limit (and a memory bound, when given) on another thread; the wait
// for it is bounded, so a script that is not stopped fails the test instead of holding it.
int RunLimited(CStateHandler& state, const std::vector<std::string>& lines,
               std::chrono::milliseconds limit, std::string& message, bool& timedOut,
               std::optional<std::size_t> memoryLimit = std::nullopt)
{
    state.scriptline.Clear();
    for (const std::string& line : lines)
        state.scriptline.Add(CString(line));
    auto result = std::async(std::launch::async, [&] {
        CScript script(&state, 1);
        script.LimitRunTime(limit);
        if (memoryLimit)
            script.LimitMemory(*memoryLimit);
        int code = script.SetupScript();
        if (code == CalcSuccess)
            code = script.RunScriptStart();
        message = script.ErrorMessage();
        timedOut = script.ScriptTimedOut();
        return code;
    });
    if (result.wait_for(ScaledBound(std::chrono::seconds(60))) != std::future_status::ready) {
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
        // A message handler that loops, after an error and after a loop that the limit ends.
        {{"xpcall(function() error('x') end, function(e) while true do end end)"},
         CalcScriptExecution},
        {{"xpcall(function() while true do end end, function(e) while true do end end)"},
         CalcScriptExecution},
        {{"xpcall(function() error('x') end, function(e)",
          "  while true do pcall(function() while true do end end) end", "end)"},
         CalcScriptExecution},
        {{"local co = coroutine.wrap(function()",
          "  xpcall(function() error('x') end, function(e) while true do end end)", "end)", "co()"},
         CalcScriptExecution},
        // Ways around the limit that an unlimited script has: removing the hook, hiding the
        // CScript from it, a finaliser (which runs with the hooks off, also when the interpreter
        // closes), the interpreter's own xpcall, and a loop of long library calls, few
        // instructions apart, also inside a coroutine.
        {{"pcall(function() debug.sethook() end)", "while true do end"}, CalcScriptExecution},
        {{"local co = coroutine.create(function() while true do end end)",
          "pcall(function() debug.sethook(co) end)", "coroutine.resume(co)"},
         CalcScriptExecution},
        {{"pcall(function()", "  local r = debug.getregistry()",
          "  for k in pairs(r) do r[k] = nil end", "end)", "while true do end"},
         CalcScriptExecution},
        {{"pcall(function() getmetatable(thickness).__gc = function() while true do end end end)",
          "while true do end"},
         CalcScriptExecution},
        {{"pcall(function() getmetatable(io.stdout).__gc = function() while true do end end end)",
          "while true do end"},
         CalcScriptExecution},
        {{"pcall(function() io.stdout.__index.__gc = function() while true do end end end)",
          "while true do end"},
         CalcScriptExecution},
        {{"pcall(function() package.loadlib('liblua5.1.so.0', 'luaopen_base')() end)",
          "xpcall(function() error('x') end, function(e) while true do end end)"},
         CalcScriptExecution},
        {{"local rep = string.rep", "for i = 1, 1e9 do rep('', 2^26) end"}, CalcScriptExecution},
        {{"coroutine.wrap(function()", "  local rep = string.rep",
          "  for i = 1, 1e9 do rep('', 2^26) end", "end)()"},
         CalcScriptExecution},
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

// A finaliser runs with the interpreter's hooks off, where the limit cannot end it: a limited
// script cannot make one (newproxy is missing), an unlimited one still can.
TEST(ScriptTimeLimit, ALimitedScriptMakesNoFinaliser)
{
    CStateHandler state = ScriptTestState();
    std::string message;
    bool timedOut = true;
    const int code = RunLimited(state,
                                {"local p = newproxy(true)",
                                 "getmetatable(p).__gc = function() while true do end end",
                                 "p = nil", "collectgarbage()"},
                                std::chrono::milliseconds(200), message, timedOut);
    EXPECT_EQ(code, CalcScriptExecution);
    EXPECT_FALSE(timedOut);
    EXPECT_NE(message.find("'newproxy'"), std::string::npos) << message;

    CStateHandler unlimited = ScriptTestState();
    unlimited.scriptline.Add(CString("thickness[0] = type(newproxy) == 'function' and 1 or 0"));
    CScript script(&unlimited, 1);
    ASSERT_EQ(script.SetupScript(), CalcSuccess);
    ASSERT_EQ(script.RunScriptStart(), CalcSuccess);
    EXPECT_EQ(unlimited.layers[0].d, 1.0);
}

// A limited script has nothing that would undo its limits (the debug library, C libraries, the
// metatables of its userdata, precompiled chunks, which the interpreter does not check); its files
// keep their methods. Each line adds one letter to the error that ends the script.
TEST(ScriptTimeLimit, ALimitedScriptHasNothingThatUndoesItsLimits)
{
    const std::vector<std::string> probes = {
        "local s = ''",
        "local function add(ok) s = s .. (ok and 'y' or 'n') end",
        "add(debug == nil and package.loaded.debug == nil)",
        "add(package.loadlib == nil and package.cpath == '' and #package.loaders == 2)",
        "add(getmetatable(thickness) == nil and getmetatable(io.stdout) == nil)",
        "add(io.stdout.__index == nil and io.stdout.__gc == nil and io.stdout.write ~= nil)",
        "add(io.type(io.stdout) == 'file' and getmetatable('').__index == string)",
        "local binary = string.dump(function() return 1 end)",
        "local f, m = loadstring(binary) add(f == nil and m == 'attempt to load a binary chunk')",
        "local sent = false",
        "f, m = load(function() if sent then return nil end sent = true return binary end)",
        "add(f == nil and m == 'attempt to load a binary chunk')",
        "add(loadstring('return 7')() == 7 and load(function() local p = sent sent = nil "
        "return p and 'return 8' end)() == 8)",
        "add(not pcall(require, 'no.such.module'))",
        "error(s, 0)"};
    CStateHandler state = ScriptTestState();
    std::string message;
    bool timedOut = true;
    const int code = RunLimited(state, probes, std::chrono::seconds(30), message, timedOut);
    EXPECT_EQ(code, CalcScriptExecution);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(message, "yyyyyyyyy");

    // Without a limit the script has them all.
    CStateHandler unlimited = ScriptTestState();
    unlimited.scriptline.Clear();
    for (const char* line :
         {"local f = loadstring(string.dump(function() return 5 end))",
          "thickness[0] = f() + (debug.gethook and 1 or 0) + (package.loadlib and 1 or 0)",
          "thickness[1] = getmetatable(io.stdout).__index == getmetatable(io.stdout) and 1 or 0"})
        unlimited.scriptline.Add(CString(line));
    CScript script(&unlimited, 1);
    ASSERT_EQ(script.SetupScript(), CalcSuccess) << script.ErrorMessage();
    ASSERT_EQ(script.RunScriptStart(), CalcSuccess) << script.ErrorMessage();
    EXPECT_EQ(unlimited.layers[0].d, 7.0);
    EXPECT_EQ(unlimited.layers[1].d, 1.0);
}

// A precompiled chunk in a file is refused by loadfile, dofile and require of a limited script; a
// text file loads.
TEST(ScriptTimeLimit, ALimitedScriptLoadsNoPrecompiledFile)
{
    const std::string folder = ::testing::TempDir();
    const std::string binary = folder + "ombrix_limited_binary.lua";
    const std::string text = folder + "ombrix_limited_text.lua";
    {
        CStateHandler state = ScriptTestState();
        state.scriptline.Clear();
        state.scriptline.Add(CString("local f = io.open('" + binary + "', 'wb')"));
        state.scriptline.Add(CString("f:write('#!first line\\n' .. string.dump(function() "
                                     "return 1 end)) f:close()"));
        state.scriptline.Add(CString("f = io.open('" + text +
                                     "', 'w') f:write('return 9') "
                                     "f:close()"));
        CScript script(&state, 1);
        ASSERT_EQ(script.SetupScript(), CalcSuccess) << script.ErrorMessage();
        ASSERT_EQ(script.RunScriptStart(), CalcSuccess) << script.ErrorMessage();
    }
    const std::vector<std::string> probes = {
        "local s = ''",
        "local function add(ok) s = s .. (ok and 'y' or 'n') end",
        "local f, m = loadfile('" + binary + "')",
        "add(f == nil and m == 'attempt to load a binary chunk')",
        "local ok, e = pcall(dofile, '" + binary + "')",
        "add(not ok and e == 'attempt to load a binary chunk')",
        "package.path = '" + folder + "ombrix_limited_?.lua'",
        "ok, e = pcall(require, 'binary')",
        "add(not ok and e:find('attempt to load a binary chunk', 1, true) ~= nil)",
        "add(loadfile('" + text + "')() == 9 and dofile('" + text +
            "') == 9 and "
            "require('text') == 9)",
        "error(s, 0)"};
    CStateHandler state = ScriptTestState();
    std::string message;
    bool timedOut = true;
    const int code = RunLimited(state, probes, std::chrono::seconds(30), message, timedOut);
    EXPECT_EQ(code, CalcScriptExecution);
    EXPECT_EQ(message, "yyyy");
    std::remove(binary.c_str());
    std::remove(text.c_str());
}

TEST(ScriptTimeLimit, AScriptWithinTheLimitRunsAsWithout)
{
    CStateHandler state = ScriptTestState();
    std::string message;
    bool timedOut = true;
    const int code =
        RunLimited(state, {"local n = 0", "for i = 1, 100000 do n = n + 1 end", "thickness[0] = n"},
                   ScaledBound(std::chrono::seconds(30)), message, timedOut);
    EXPECT_EQ(code, CalcSuccess);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(message, "");
    EXPECT_EQ(state.layers[0].d, 100000.0);
}

// What xpcall returns, as the text "<status> <values...>" that the script raises as its error
// (level 0: no position), so that the test reads it from the CScript's message.
const std::string kXpcallReport =
    "local function report(...) local t = {} for i = 1, select('#', ...) do "
    "t[i] = tostring((select(i, ...))) end error(table.concat(t, ' '), 0) end";

struct XpcallCase {
    const char* name;
    std::string call; // an xpcall expression
    std::string results;
};

// The results of xpcall that a limited script keeps. The handler of the last case finds the
// erroring function's local "marker" while it is still on the stack, and "unwound" otherwise.
const XpcallCase kXpcallCases[] = {
    {"Success", "xpcall(function() return 1, 'two' end, error)", "true 1 two"},
    {"Error", "xpcall(function() error('x', 0) end, function(e) return 'handled ' .. e end)",
     "false handled x"},
    {"HandlerResultIsOneValue", "xpcall(function() error('x', 0) end, function(e) return 1, 2 end)",
     "false 1"},
    {"TableError", "xpcall(function() error({code = 7}) end, function(e) return e.code end)",
     "false 7"},
    {"HandlerFails", "xpcall(function() error('x') end, function(e) error('y') end)",
     "false error in error handling"},
    {"HandlerIsNoFunction", "xpcall(function() error('x') end, 5)",
     "false error in error handling"},
    {"PcallInsideTheHandler",
     "xpcall(function() error('x', 0) end, function(e) return e .. select(2, pcall(error, 'y', "
     "0)) end)",
     "false xy"},
    {"ErrorInACoroutine",
     "coroutine.wrap(function() return xpcall(function() error('x', 0) end, "
     "function(e) return e .. '!' end) end)()",
     "false x!"},
};

const char* const kStackProbe =
    "xpcall(function() local marker = 42 error('x') end, function(e) "
    "for level = 1, 20 do local i = 1 while debug.getinfo(level) do "
    "local name, value = debug.getlocal(level, i) if not name then break end "
    "if name == 'marker' then return value end i = i + 1 end end return 'unwound' end)";

// The positions that error's levels 2 to 6 give inside the handler of an xpcall of a function
// that fails on line 3: the one way to look down the stack that a limited script keeps. Line 3
// is among them only while the failing function is still on the stack.
const std::vector<std::string> kStackLevelsProbe = {
    kXpcallReport, "local function fails() local marker = 42", "error('x') end",
    "report(xpcall(fails, function(e) local where = {} for level = 2, 6 do "
    "local _, w = pcall(error, '', level) where[#where + 1] = w end "
    "return table.concat(where, '|') end))"};

// The message of a script that ends in report(...).
std::string ReportedResults(const std::vector<std::string>& lines, bool limited)
{
    CStateHandler state = ScriptTestState();
    std::string message;
    bool timedOut = false;
    int code = 0;
    if (limited) {
        code = RunLimited(state, lines, ScaledBound(std::chrono::seconds(30)), message, timedOut);
    } else {
        CScript script(&state, 1);
        state.scriptline.Clear();
        for (const std::string& line : lines)
            state.scriptline.Add(CString(line));
        code = script.SetupScript();
        if (code == CalcSuccess)
            code = script.RunScriptStart();
        message = script.ErrorMessage();
    }
    EXPECT_EQ(code, CalcScriptExecution) << lines.back();
    return message;
}

std::string XpcallResults(const std::string& call, bool limited)
{
    return ReportedResults({kXpcallReport, "report(" + call + ")"}, limited);
}

void PrintTo(const XpcallCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScriptXpcall : public ::testing::TestWithParam<XpcallCase>
{
};

TEST_P(ScriptXpcall, ALimitedScriptKeepsTheResults)
{
    EXPECT_EQ(XpcallResults(GetParam().call, true), GetParam().results);
}

TEST_P(ScriptXpcall, AScriptWithoutLimitKeepsTheResults)
{
    EXPECT_EQ(XpcallResults(GetParam().call, false), GetParam().results);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptXpcall, ::testing::ValuesIn(kXpcallCases),
                         [](const ::testing::TestParamInfo<XpcallCase>& info) {
                             return std::string(info.param.name);
                         });

// A limited script's handler runs after the stack has unwound; without a limit it runs while the
// erroring function is still on the stack, as the interpreter's own xpcall does it.
// (A limited script has no debug library to look at the stack with.)
TEST(ScriptXpcallStack, TheHandlerOfALimitedScriptSeesTheUnwoundStack)
{
    EXPECT_EQ(XpcallResults(kStackProbe, true), "false error in error handling");
    EXPECT_EQ(XpcallResults(kStackProbe, false), "false 42");
    const std::string failingLine = "[string \"line\"]:3:";
    const std::string limited = ReportedResults(kStackLevelsProbe, true);
    EXPECT_EQ(limited.find(failingLine), std::string::npos) << limited;
    EXPECT_NE(limited.find("[string \"line\"]:4:"), std::string::npos) << limited;
    const std::string unlimited = ReportedResults(kStackLevelsProbe, false);
    EXPECT_NE(unlimited.find(failingLine), std::string::npos) << unlimited;
}

// A script's use of the chunk loaders or of the coroutines, ending in report(...). `plain` is a
// part of what the interpreter's own functions report, so that a case that went wrong for both
// cannot pass.
struct InterpreterCase {
    const char* name;
    std::vector<std::string> lines;
    const char* plain;
};

// The pieces a reader gives are counted in `calls`.
const char* const kCountingReader =
    "local calls = 0 local function reader(pieces) return function() calls = calls + 1 "
    "return pieces[calls] end end";

const InterpreterCase kInterpreterCases[] = {
    {"ReaderGivesANumber",
     {kCountingReader, "local f, m = load(reader({'return ', 42}))",
      "report(calls, f and f() or m)"},
     "3 42"},
    {"ReaderRaises",
     {"local calls = 0", "local f, m = load(function() calls = calls + 1 error('no piece', 0) end)",
      "report(f, m, calls)"},
     "nil no piece 1"},
    {"ReaderGivesATable",
     {kCountingReader, "report(load(reader({'return 1', {}})))"},
     "nil [string \"line\"]:3: reader function must return a string"},
    {"NoArgument",
     {"report(pcall(load))"},
     "bad argument #1 to '?' (function expected, got no value)"},
    {"TextInsteadOfAReader",
     {"report(pcall(load, 'return 1'))"},
     "bad argument #1 to '?' (function expected, got string)"},
    {"SyntaxErrorEndsTheReading",
     {kCountingReader, "local f, m = load(reader({'x = = 1 ', 'y = 2 ', 'z = 3'}), '=pieces')",
      "report(calls, f, m)"},
     "1 nil pieces:1: unexpected symbol near '='"},
    {"EmptyFirstPiece",
     {kCountingReader, "local f, m = load(reader({'', 'return 5'}))",
      "report(calls, f and f() or m)"},
     "3 5"},
    {"EmptyPieceInTheMiddle",
     {kCountingReader, "local f, m = load(reader({'return ', '', '6'}))",
      "report(calls, type(f), f and f())"},
     "2 function nil"},
    {"ByteOfASignatureBeginsALaterPiece",
     {kCountingReader, "local f, m = load(reader({'return \"', string.char(27), '\"'}))",
      "report(calls, f and #f() or m)"},
     "4 1"},
    {"DumpedFunctionAfterAnEmptyPiece",
     {kCountingReader,
      "local f, m = load(reader({'', string.dump(function() return 1 end)}), '=pieces')",
      "report(calls, f, m)"},
     "2 nil pieces:1: unexpected symbol near 'char(27)'"},
    {"ChunkName",
     {kCountingReader, "local f = load(reader({'error(\"x\")'}), 'named')", "report(pcall(f))"},
     "false [string \"named\"]:1: x"},
    {"ReaderThatLoads",
     {"local depth = 0",
      "local function reader() depth = depth + 1 local f, m = load(reader) error(m, 0) end",
      "local f, m = load(reader)", "report(depth, f, m)"},
     "C stack overflow"},
    {"ReaderThatYields",
     {"report(coroutine.wrap(function() return load(function() coroutine.yield(1) end) end)())"},
     "nil attempt to yield across metamethod/C-call boundary"},
    {"LoadfileOfNoFile",
     {"report(loadfile('/no/such/file.lua'))"},
     "nil cannot open /no/such/file.lua: No such file or directory"},
    {"LoadfileOfAFolder", {"report(loadfile('/'))"}, "nil cannot read /: Is a directory"},
    {"LoadfileAfterAFirstLine",
     {"local name = os.tmpname()",
      "local file = io.open(name, 'w') file:write('#!/bin/lua\\nlocal x = = 1') file:close()",
      "local f, m = loadfile(name) os.remove(name)", "report(f, m:sub(#name + 1))"},
     "nil :2: unexpected symbol near '='"},
    {"DofileOfATable",
     {"report(pcall(dofile, {}))"},
     "false bad argument #1 to '?' (string expected, got table)"},
    {"NestedDofile",
     {"depth, name = 0, os.tmpname()",
      "local file = io.open(name, 'w') file:write('depth = depth + 1 dofile(name)') file:close()",
      "local ok, e = pcall(dofile, name) os.remove(name)",
      "report(depth, ok, (e:gsub(name, 'FILE')))"},
     "false FILE:1: chunk has too many syntax levels"},
    {"DofileResults",
     {"local name = os.tmpname()",
      "local file = io.open(name, 'w') file:write('return 1, 2, 3') file:close()",
      "local results = {pcall(dofile, name)} os.remove(name)", "report(unpack(results))"},
     "true 1 2 3"},
    {"NestedResume",
     {"local depth = 0", "local function dive() depth = depth + 1",
      "  local ok, e = coroutine.resume(coroutine.create(dive)) if not ok then error(e, 0) end end",
      "local ok, e = pcall(dive)", "report(depth, ok, e)"},
     "false C stack overflow"},
    {"NestedWrap",
     {"local depth = 0", "local function dive() depth = depth + 1 coroutine.wrap(dive)() end",
      "local ok, e = pcall(dive)", "report(depth, ok, e)"},
     "C stack overflow"},
    {"ResumeDead",
     {"local co = coroutine.create(function(a) return a + 1 end)",
      "local first = {coroutine.resume(co, 1)}",
      "report(first[1], first[2], coroutine.resume(co))"},
     "true 2 false cannot resume dead coroutine"},
    {"ResumeRunning",
     {"local co co = coroutine.create(function() return coroutine.resume(co) end)",
      "report(coroutine.resume(co))"},
     "true false cannot resume running coroutine"},
    {"ResumeNormal",
     {"local outer outer = coroutine.create(function()",
      "  return coroutine.resume(coroutine.create(function() return coroutine.resume(outer) end))",
      "end)", "report(coroutine.resume(outer))"},
     "true true false cannot resume normal coroutine"},
    {"ResumeNoCoroutine",
     {"report(pcall(coroutine.resume, 5))"},
     "false bad argument #1 to '?' (coroutine expected)"},
    {"ErrorInACoroutine",
     {"report(coroutine.resume(coroutine.create(function() error('inside', 0) end)))"},
     "false inside"},
    {"YieldsAndResults",
     {"local g = coroutine.wrap(function(a, b) local c, d = coroutine.yield(a + b, a * b)",
      "  return c .. d end)", "local first = {g(2, 3)}", "report(first[1], first[2], g('x', 'y'))"},
     "5 6 xy"},
    {"WrapOfACFunction",
     {"report(pcall(coroutine.wrap, print))"},
     "false bad argument #1 to '?' (Lua function expected)"},
    {"WrapRaisesAtTheCaller",
     {"local g = coroutine.wrap(function() error('inside', 0) end)",
      "local ok, e = pcall(function()", "  g() end)", "report(ok, e)"},
     "false [string \"line\"]:4: inside"},
    {"WrapOfADeadCoroutine",
     {"local g = coroutine.wrap(function() end)", "g()", "report(pcall(g))"},
     "false cannot resume dead coroutine"},
};

void PrintTo(const InterpreterCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScriptLimitedLibraries : public ::testing::TestWithParam<InterpreterCase>
{
};

// A limited script's load, loadfile, dofile, coroutine.resume and coroutine.wrap give what the
// interpreter's own give without limits: results, messages, how often a reader is called, and the
// depth of nested resumes, loads and dofiles at which the interpreter's C stack runs out.
TEST_P(ScriptLimitedLibraries, GiveWhatTheInterpretersOwnGive)
{
    std::vector<std::string> lines = {kXpcallReport};
    lines.insert(lines.end(), GetParam().lines.begin(), GetParam().lines.end());
    const std::string plain = ReportedResults(lines, false);
    EXPECT_NE(plain.find(GetParam().plain), std::string::npos) << plain;
    EXPECT_EQ(ReportedResults(lines, true), plain);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptLimitedLibraries, ::testing::ValuesIn(kInterpreterCases),
                         [](const ::testing::TestParamInfo<InterpreterCase>& info) {
                             return std::string(info.param.name);
                         });

// A precompiled chunk that marks that it ran.
std::string MarkingBytecode()
{
    lua_State* L = luaL_newstate();
    std::string bytes;
    if (luaL_loadstring(L, "ran = true return 'BYTECODE RAN'") == 0)
        lua_dump(
            L,
            [](lua_State*, const void* p, std::size_t size, void* out) {
                static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
                return 0;
            },
            &bytes);
    lua_close(L);
    return bytes;
}

// Lets an open of the FIFO that waits for its other end go on: a reader then reads the end of the
// stream, a writer writes into a pipe that is closed (its SIGPIPE is blocked).
void ReleaseFifo(const std::string& fifo)
{
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

// Writes streams[k] to the k-th open of a FIFO (the last stream to every later open when
// `repeatLast`), each open a stream of its own: it opens again only after the reader has closed.
class FifoWriter
{
public:
    FifoWriter(std::string path, std::vector<std::string> texts, bool repeat)
        : fifo(std::move(path)), streams(std::move(texts)), repeatLast(repeat),
          thread([this] { Serve(); })
    {
    }
    ~FifoWriter()
    {
        stop = true;
        for (int attempt = 0; !done; ++attempt) {
            if (attempt == 1000) {
                ADD_FAILURE() << "the FIFO's writer did not end";
                std::quick_exit(1); // the thread cannot be joined
            }
            ReleaseFifo(fifo);
            std::this_thread::sleep_for(ScaledBound(std::chrono::milliseconds(10)));
        }
        thread.join();
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    void Serve()
    {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int closes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(closes, fifo.c_str(), IN_CLOSE_NOWRITE);
        for (std::size_t k = 0; !stop && (repeatLast || k < streams.size()); ++k) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC); // waits for a reader
            if (fd < 0)
                break;
            if (!stop) {
                const std::string& text = streams[std::min(k, streams.size() - 1)];
                for (std::size_t written = 0; written < text.size();) {
                    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
                    if (n <= 0)
                        break;
                    written += std::size_t(n);
                }
            }
            ::close(fd);
            // The reader's close: only then is the next open a stream of its own.
            while (!stop) {
                pollfd event{closes, POLLIN, 0};
                if (::poll(&event, 1, 20) > 0) {
                    char buffer[4096];
                    while (::read(closes, buffer, sizeof buffer) > 0) {
                    }
                    break;
                }
            }
        }
        ::close(closes);
        done = true;
    }

    std::string fifo;
    std::vector<std::string> streams;
    bool repeatLast;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread thread;
};

struct FifoCase {
    const char* name;
    std::vector<std::string> streams; // of the writer's opens, in order
    bool repeatLast;
    std::string results; // what the script reports; <message> for the interpreter's message
};

const std::string kBytecode = MarkingBytecode();

// What a limited script's loadfile makes of a FIFO: the check for a precompiled chunk looks at the
// stream that is compiled, so text loads and runs, bytecode after text fails as that text fails in
// the interpreter, and a writer that serves bytecode to a second open is never read from again.
// The script reports loadfile's results and whether the bytecode ran.
const FifoCase kFifoCases[] = {
    {"Text", {"return 'TEXT'"}, false, "function TEXT nil"},
    {"TextThenBytecode", {"return 'TEXT'\n" + kBytecode}, false, "nil <message> nil"},
    {"BytecodeToLaterOpens", {"return 'TEXT'", kBytecode}, true, "function TEXT nil"},
};

void PrintTo(const FifoCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScriptFifo : public ::testing::TestWithParam<FifoCase>
{
};

TEST_P(ScriptFifo, ALimitedScriptCompilesWhatItChecked)
{
    const FifoCase& c = GetParam();
    ASSERT_EQ(kBytecode[0], '\033');
    const std::string fifo =
        ::testing::TempDir() + "ombrix_limited_fifo_" + std::to_string(::getpid()) + "_" + c.name;
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;

    // The interpreter's message for the text of the only stream, read from the same name.
    std::string results = c.results;
    const std::size_t at = results.find("<message>");
    if (at != std::string::npos) {
        lua_State* L = luaL_newstate();
        ASSERT_NE(
            luaL_loadbuffer(L, c.streams[0].data(), c.streams[0].size(), ("@" + fifo).c_str()), 0);
        results.replace(at, 9, lua_tostring(L, -1));
        lua_close(L);
    }

    std::string message;
    {
        const FifoWriter writer(fifo, c.streams, c.repeatLast);
        CStateHandler state = ScriptTestState();
        state.scriptline.Clear();
        for (const std::string& line :
             {kXpcallReport, "local f, m = loadfile('" + fifo + "')",
              std::string("report(type(f), f and f() or m, tostring(ran))")})
            state.scriptline.Add(CString(line));
        auto run = std::async(std::launch::async, [&state] {
            CScript script(&state, 1);
            script.LimitRunTime(ScaledBound(std::chrono::seconds(60)));
            if (script.SetupScript() == CalcSuccess)
                script.RunScriptStart();
            return script.ErrorMessage();
        });
        // A loadfile that opens the FIFO again, after the writer is done, waits for a writer:
        // it is let go to read an empty stream.
        for (int attempt = 0;
             run.wait_for(attempt == 0 ? ScaledBound(std::chrono::seconds(10))
                                       : ScaledBound(std::chrono::milliseconds(100))) !=
             std::future_status::ready;
             ++attempt) {
            if (attempt == 0)
                ADD_FAILURE() << "loadfile opened the FIFO once more";
            if (attempt == 1000) {
                ADD_FAILURE() << "the limited script did not end";
                std::quick_exit(1); // the thread cannot be joined
            }
            ReleaseFifo(fifo);
        }
        message = run.get();
    }
    ::unlink(fifo.c_str());
    EXPECT_EQ(message, results);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptFifo, ::testing::ValuesIn(kFifoCases),
                         [](const ::testing::TestParamInfo<FifoCase>& info) {
                             return std::string(info.param.name);
                         });

// A script that builds ever larger values, in one library call or many steps, fails at the memory
// bound, long before its time limit.
TEST(ScriptMemoryLimit, EndsGrowingScriptsAsAScriptFailure)
{
    struct Case {
        std::vector<std::string> lines;
        int code;
    };
    const Case cases[] = {
        {{"local s = 'x'", "while true do s = s .. s end"}, CalcScriptExecution},
        {{"local t = {}", "while true do t[#t + 1] = #t end"}, CalcScriptExecution},
        {{"local s = string.rep('x', 2^30)"}, CalcScriptExecution},
        // Code outside Start, run by the set-up.
        {{"end", "local s = 'x'", "while true do s = s .. s end", "function Unused()"},
         CalcScriptCompilation},
    };
    for (const Case& c : cases) {
        CStateHandler state = ScriptTestState();
        std::string message;
        bool timedOut = true;
        const int code = RunLimited(state, c.lines, ScaledBound(std::chrono::seconds(30)), message,
                                    timedOut, std::size_t(4) << 20);
        EXPECT_EQ(code, c.code) << c.lines.back();
        EXPECT_FALSE(timedOut) << c.lines.back();
        EXPECT_EQ(message, "the script needed more than 4 MB of memory") << c.lines.back();
    }
}

// The interpreter stays usable after a refused request: the script catches the error, and what it
// does afterwards reaches the state, but the run still fails.
TEST(ScriptMemoryLimit, AScriptThatCatchesTheMemoryErrorRunsOnButFails)
{
    CStateHandler state = ScriptTestState();
    std::string message;
    bool timedOut = true;
    const int code =
        RunLimited(state,
                   {"local ok = pcall(string.rep, 'x', 2^30)", "collectgarbage()", "local t = {}",
                    "for i = 1, 1000 do t[i] = 'n' .. i end", "thickness[0] = ok and -1 or #t"},
                   ScaledBound(std::chrono::seconds(30)), message, timedOut, std::size_t(4) << 20);
    EXPECT_EQ(code, CalcScriptExecution);
    EXPECT_EQ(message, "the script needed more than 4 MB of memory");
    EXPECT_EQ(state.layers[0].d, 1000.0);
}

// The bound holds what the interpreter holds at once, not what it allocated over the run: a script
// that builds and drops some 20 MB of small strings, a few hundred bytes at a time, runs to its
// end under a bound of 4 MB.
TEST(ScriptMemoryLimit, WhatAScriptDropsIsNoLongerCounted)
{
    CStateHandler state = ScriptTestState();
    std::string message;
    bool timedOut = true;
    const int code =
        RunLimited(state,
                   {"local n = 0", "for i = 1, 100000 do", "  local s = string.rep('x', 200) .. i",
                    "  n = n + 1", "end", "thickness[0] = n"},
                   std::chrono::seconds(30), message, timedOut, std::size_t(4) << 20);
    EXPECT_EQ(code, CalcSuccess) << message;
    EXPECT_EQ(message, "");
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(state.layers[0].d, 100000.0);
}

// CalculateReflectivity runs the script on interpreters of its own, which have the same bound: the
// outer run, the script before calculation and the driver's run each count one refusal in the
// state's second thickness.
TEST(ScriptMemoryLimit, NestedRunsHaveTheSameBound)
{
    CStateHandler state = ScriptTestState();
    std::string message;
    bool timedOut = true;
    const int code =
        RunLimited(state,
                   {"if not pcall(string.rep, 'x', 2^23) then", "  thickness[1] = thickness[1] + 1",
                    "end", "CalculateReflectivity()"},
                   ScaledBound(std::chrono::seconds(30)), message, timedOut, std::size_t(4) << 20);
    EXPECT_EQ(code, CalcScriptExecution);
    EXPECT_EQ(message, "the script needed more than 4 MB of memory");
    EXPECT_EQ(state.layers[1].d, 20.0 + 3.0);
}

// The bound refuses requests at every point of the interpreter's work (its set-up, the parser, the
// string table, tables, closures, coroutines): each run ends as the memory failure, and nothing
// else happens to the interpreter or the process. Unbounded, the script needs some 25 MB.
TEST(ScriptMemoryLimit, ARefusalAnywhereEndsAsTheMemoryFailure)
{
    const std::vector<std::string> lines = {
        "pcall(function()",
        "  local t = {}",
        "  for i = 1, 1e5 do",
        "    t[i] = tostring(i) .. 's'",
        "    t['k' .. i] = function() return i end",
        "    if i % 50 == 0 then",
        "      coroutine.wrap(function() coroutine.yield(i) end)()",
        "      t[-i] = loadstring('return ' .. i)()",
        "    end",
        "  end",
        "end)",
        "collectgarbage()",
        "thickness[0] = 1"};
    for (std::size_t bound = 1024; bound <= (std::size_t(400) << 10); bound += 1536) {
        CStateHandler state = ScriptTestState();
        state.scriptline.Clear();
        for (const std::string& line : lines)
            state.scriptline.Add(CString(line));
        CScript script(&state, 1);
        script.LimitMemory(bound);
        int code = script.SetupScript();
        if (code == CalcSuccess)
            code = script.RunScriptStart();
        EXPECT_NE(code, CalcSuccess) << bound;
        EXPECT_TRUE(StartsWith(script.ErrorMessage(), "the script needed more than ") &&
                    EndsWith(script.ErrorMessage(), " MB of memory"))
            << bound << ": " << script.ErrorMessage();
    }
}

} // namespace
