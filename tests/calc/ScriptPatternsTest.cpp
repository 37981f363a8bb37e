#include "engine/calc/ScriptPatterns.h"
#include "engine/calc/CalcResult.h"
#include "engine/calc/Script.h"
#include "tests/calc/ScriptTestSupport.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace
{

struct PatternRun {
    int code = -1;
    std::string message;
    double thickness = 0.0; // thickness[0] afterwards
};

struct PatternJob {
    std::vector<std::string> lines;
    PatternRun run;
};

void* RunPatternJob(void* data)
{
    auto* job = static_cast<PatternJob*>(data);
    CStateHandler state = ScriptTestState();
    for (const std::string& line : job->lines)
        state.scriptline.Add(CString(line));
    CScript script(&state, 1);
    job->run.code = script.SetupScript();
    if (job->run.code == CalcSuccess)
        job->run.code = script.RunScriptStart();
    job->run.message = script.ErrorMessage();
    job->run.thickness = state.layers[0].d;
    return nullptr;
}

// Runs the script on a thread with a 1 MB stack, half the smallest stack a script runs on by
// default (glibc's 2 MB for a std::thread when the stack limit is unlimited), as a user's
// `ulimit -s 1024` would give every thread.
PatternRun RunOnSmallStack(const std::vector<std::string>& lines)
{
    PatternJob job{lines, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t(1) << 20);
    pthread_t thread;
    const int created = pthread_create(&thread, &attributes, RunPatternJob, &job);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(created, 0);
    if (created == 0)
        pthread_join(thread, nullptr);
    return job.run;
}

// A pattern of 200,000 optional items took the interpreter's matcher 200,000 calls deep and ended
// the process; every way a script reaches the matcher now fails at the script's line with an
// ordinary error, which pcall catches too.
TEST(ScriptPatterns, AVeryLongPatternFailsAtTheScriptsLine)
{
    const std::vector<std::string> head = {"local s = string.rep('a', 2e5)",
                                           "local p = string.rep('a?', 2e5)"};
    const char* const calls[] = {
        "string.find(s, p)",
        "string.match(s, p)",
        "string.gsub(s, p, 'x')",
        "for w in string.gmatch(s, p) do end",
        "s:find(p)",
        "s:match(p, 5)",
        "s:gsub(p, function(m) return m end)",
        "for w in s:gmatch(p) do end",
        "for w in string.gfind(s, p) do end",
        // Only find's fourth argument asks for a plain search: gsub's is a count, and find's
        // false or nil asks for none. 2001 items are one over the bound and few enough for the
        // matcher on this stack: a guard that let them through fails the test, not the process.
        "s:gsub(p, '', 0)",
        "string.rep('a', 2001):gsub(string.rep('a?', 2001), '', 1)",
        "string.rep('a', 2001):find(string.rep('a?', 2001), 1, false)",
        "string.rep('a', 2001):find(string.rep('a?', 2001), 1, nil)",
    };
    for (const char* call : calls) {
        std::vector<std::string> lines = head;
        lines.push_back(call);
        const PatternRun run = RunOnSmallStack(lines);
        EXPECT_EQ(run.code, CalcScriptExecution) << call;
        EXPECT_EQ(run.message, "[string \"line\"]:3: pattern too complex") << call;
    }
    std::vector<std::string> caught = head;
    caught.push_back("local ok, e = pcall(string.gsub, s, p, '')");
    caught.push_back("if not ok then error(e, 0) end");
    EXPECT_EQ(RunOnSmallStack(caught).message, "pattern too complex");
}

// The bound lets a pattern with kMaxPatternRecursions optional items match on the small stack;
// one item more is refused. A plain search does not use the matcher and takes any text.
TEST(ScriptPatterns, TheBoundIsSafeOnASmallStack)
{
    const std::string n = std::to_string(kMaxPatternRecursions);
    const std::string more = std::to_string(kMaxPatternRecursions + 1);
    PatternRun run =
        RunOnSmallStack({"local s = string.rep('a', " + n + ")",
                         "local i, j = s:find(string.rep('a?', " + n + "))", "thickness[0] = j"});
    EXPECT_EQ(run.code, CalcSuccess) << run.message;
    EXPECT_EQ(run.thickness, double(kMaxPatternRecursions));

    run = RunOnSmallStack({"local s = string.rep('a', " + more + ")",
                           "local i, j = s:find(string.rep('a-', " + more + "), 1, true)",
                           "thickness[0] = i or -1", "s:find(string.rep('a-', " + more + "))"});
    EXPECT_EQ(run.code, CalcScriptExecution);
    EXPECT_EQ(run.message, "[string \"line\"]:4: pattern too complex");
    EXPECT_EQ(run.thickness, -1.0);
}

struct PatternCase {
    const char* name;
    std::string expression; // its values are reported separated by blanks
    std::string values;
};

void PrintTo(const PatternCase& c, std::ostream* out)
{
    *out << c.name;
}

// What the library's functions return, worked out from the manual's definition of patterns and of
// the four functions; each value passes through tostring.
const PatternCase kPatternCases[] = {
    {"FindGivesTheSpan", "string.find('hello world', 'o w')", "5 7"},
    {"FindFromInit", "string.find('hello world', 'o', 6)", "8 8"},
    {"FindFromNegativeInit", "string.find('hello world', 'l', -3)", "10 10"},
    {"FindFromInitBeforeTheStart", "string.find('hello', 'h', -100)", "1 1"},
    {"FindEmptyPatternAtTheEnd", "string.find('abc', '', 4)", "4 3"},
    {"FindPlain", "string.find('a.b+c', 'b+', 1, true)", "3 4"},
    {"FindPlainDot", "string.find('a.b+c', '.', 1, true)", "2 2"},
    {"FindPlainLongPattern",
     "string.find('x' .. string.rep('a?', 2001), string.rep('a?', 2001), 1, true)", "2 4003"},
    {"FindCaptures", "string.find('key = value', '(%w+)%s*=%s*(%w+)')", "1 11 key value"},
    {"FindPositionCapture", "string.find('abc', '(b)()')", "2 2 b 3"},
    {"FindZeroClass", "string.find('a\\0b', '%z')", "2 2"},
    {"FindAnchoredAtTheEnd", "string.find('ab ab', 'ab$')", "4 5"},
    {"MatchCaptures", "string.match('key = value', '(%w+)%s*=%s*(%w+)')", "key value"},
    {"MatchPositionCaptures", "string.match('hello', '()ll()')", "3 5"},
    {"MatchBalanced", "string.match('f(a(b)c) d', '%b()')", "(a(b)c)"},
    {"MatchTrim", "string.match('  trim me  ', '^%s*(.-)%s*$')", "trim me"},
    {"MatchAnchorFails", "string.match('abc', '^b')", "nil"},
    {"MatchLazy", "string.match('x = \"a\" .. \"b\"', '\"(.-)\"')", "a"},
    {"MatchGreedy", "string.match('x = \"a\" .. \"b\"', '\"(.*)\"')", "a\" .. \"b"},
    {"MatchLazyFails", "string.match('aaa', 'a-b')", "nil"},
    {"MatchOptional", "string.match('the colour', 'colou?r'), string.match('the color', 'colou?r')",
     "colour color"},
    {"MatchBacktracks", "string.match('aaab', '^(a*)(ab)$')", "aa ab"},
    {"MatchBackReference", "string.match('say hello hello', '(h%a+) %1')", "hello"},
    {"MatchSetOfEscapes", "string.match('a[x]', '[%[%]]')", "["},
    {"MatchComplementSet", "string.match('A1-b', '[^%w]')", "-"},
    {"MatchRange", "string.match('Hello42', '[a-z]+')", "ello"},
    {"MatchClasses", "string.match('Ab 1,\\t', '(%u)(%l)(%s)(%d)(%p)(%c)')", "A b   1 , \t"},
    {"MatchComplementClasses", "string.match('abc123 ', '%D+'), string.match('  x', '%S')",
     "abc x"},
    {"MatchDollarInside", "string.match('a$b', 'a$b')", "a$b"},
    {"MatchFromInit", "string.match('0x1F', '%x+', 3)", "1F"},
    {"GsubString", "string.gsub('hello world', 'o', '0')", "hell0 w0rld 2"},
    {"GsubCapture", "string.gsub('hello world', '(%w+)', '<%1>')", "<hello> <world> 2"},
    {"GsubWholeMatchAndCount", "string.gsub('hello world', '%w+', '%0 %0', 1)",
     "hello hello world 1"},
    {"GsubSwap", "string.gsub('hello world', '(%w+) (%w+)', '%2 %1')", "world hello 1"},
    {"GsubPercent", "string.gsub('abc', '%w', '%%')", "%%% 3"},
    {"GsubTable", "string.gsub('$name is $age', '%$(%w+)', {name = 'Ann', age = 7})", "Ann is 7 2"},
    {"GsubTableMissKeepsTheMatch", "string.gsub('$name $other', '%$(%w+)', {name = 'Ann'})",
     "Ann $other 2"},
    {"GsubFunction", "string.gsub('1 2 3', '%d', function(d) return d * 2 end)", "2 4 6 3"},
    {"GsubFunctionNilKeepsTheMatch",
     "string.gsub('a b', '%a', function(c) if c == 'a' then return 'A' end end)", "A b 2"},
    {"GsubNumberReplacement", "string.gsub('abc', 'b', 5)", "a5c 1"},
    {"GsubMaximum", "string.gsub('a,b,,c', ',', ';', 2)", "a;b;,c 2"},
    {"GsubAnchoredOnce", "string.gsub('aaa', '^a', 'X')", "Xaa 1"},
    {"GsubEmptyMatches", "string.gsub('abc', 'x*', '-')", "-a-b-c- 4"},
    {"GsubPositions", "string.gsub('hello', '()', '%1')", "1h2e3l4l5o6 6"},
    {"GmatchWords", "words('one two  three', '%a+')", "[one] [two] [three]"},
    {"GmatchPairs", "words('a=1, b=2', '(%w+)=(%w+)')", "[a,1] [b,2]"},
    {"GmatchEmptyMatches", "words('abc', 'x*')", "[] [] [] []"},
    {"GmatchAfterANonEmptyMatch", "words('aab', 'a*')", "[aa] [] []"},
    {"GmatchCaretIsNoAnchor", "words('a^b^c', '^%a')", "[^b] [^c]"},
    {"Methods", "('x'):rep(3):gsub('x', 'y')", "yyy 3"},
    {"UnfinishedCapture", "pcall(string.match, 'a', '(')", "false unfinished capture"},
    {"MissingBracket", "pcall(string.find, 'a', '[a')", "false malformed pattern (missing ']')"},
    {"EndsWithPercent", "pcall(string.find, 'a', 'a%')", "false malformed pattern (ends with '%')"},
    {"InvalidCaptureIndex", "pcall(string.gsub, 'abc', '(b)', '%2')",
     "false invalid capture index"},
    {"InvalidReplacementValue", "pcall(string.gsub, 'a', 'a', function() return {} end)",
     "false invalid replacement value (a table)"},
    {"ArgumentErrorNamesTheFunctionAtTheLine", "pcall(function() return string.find(nil, 'a') end)",
     "false [string \"line\"]:2: bad argument #1 to 'find' (string expected, got nil)"},
    {"ArgumentErrorOfAMethod", "pcall(function() return ('x'):gsub('x', true) end)",
     "false [string \"line\"]:2: bad argument #2 to 'gsub' (string/function/table expected)"},
};

class ScriptPatternResults : public ::testing::TestWithParam<PatternCase>
{
};

// The values reach the CScript's message through error(..., 0), which adds no position.
TEST_P(ScriptPatternResults, AreTheLibrarysOwn)
{
    const PatternCase& c = GetParam();
    const std::vector<std::string> lines = {
        "local function report(...) local t = {} for i = 1, select('#', ...) do "
        "t[i] = tostring((select(i, ...))) end error(table.concat(t, ' '), 0) end "
        "local function words(s, p) local t = {} for a, b in string.gmatch(s, p) do "
        "t[#t + 1] = '[' .. a .. (b and (',' .. b) or '') .. ']' end return table.concat(t, ' ') "
        "end",
        "report(" + c.expression + ")"};
    const PatternRun run = RunOnSmallStack(lines);
    EXPECT_EQ(run.code, CalcScriptExecution);
    EXPECT_EQ(run.message, c.values);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptPatternResults, ::testing::ValuesIn(kPatternCases),
                         NameFieldCaseName());

} // namespace
