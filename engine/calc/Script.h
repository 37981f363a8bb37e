#pragma once

#include "engine/model/CalculationSettings.h"
#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"

#include <chrono>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;
struct lua_Debug;
class ScriptWatchdog;

// A front end's text window that receives the hook's error lines (the script window's memo).
// The hook catches anything AddLine throws; the line is then lost.
class ScriptDebugSink
{
public:
    virtual ~ScriptDebugSink() = default;
    virtual void AddLine(std::string_view line) = 0;
};

// A host function of the interpreter; the same signature as lua_CFunction.
using ScriptHostFunction = int (*)(lua_State*);

struct ScriptFunctionEntry {
    const char* name; // the global the function is bound to
    ScriptHostFunction function;
};

// The host functions one build binds into every interpreter, in binding order. The engine binds
// its own set (EngineScriptFunctionSet); a front end hands in a set with its own functions under
// some of the same names. Every function is called through one guard: a C++ exception it throws
// becomes the Lua error "<name>: <what>" (the error text of the script that called it).
struct ScriptFunctionSet {
    std::vector<ScriptFunctionEntry> entries;
};

// Binds one state to one Lua 5.1 interpreter for one calculation: arrays through which the
// user's script reads and writes the state, the globals energy, epsilon, resolution and
// energyscan_qz, and the script lines wrapped into a function Start.
//
// Usage: construct, SetupScript once, then RunScriptStart once per calculation point.
class CScript
{
public:
    // mode 1 runs the state's `scriptline`, 0 its `defaultscriptline`, anything else no lines.
    // `functions` is the set of host functions bound under their script names; nullptr binds
    // the engine's own set.
    CScript(CStateHandler* state, int mode = 1, const ScriptFunctionSet* functions = nullptr);
    ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // CalcSuccess when the chunk defining Start loaded and ran, CalcScriptCompilation when it
    // failed (the error text goes to the debug sink when there is one). The chunk begins with
    // "function Start() " on the line of the script's first line, so the interpreter's line
    // numbers count the script's own lines from 1.
    int SetupScript(ScriptDebugSink* debugwindow = nullptr, void* chart = nullptr);
    // Runs Start and reads the globals back into the state: CalcSuccess, or CalcScriptExecution
    // when Start raised an error, called os.exit or ran past its time limit, or left a setting
    // unreadable: epsilon, resolution or energyscan_qz no number, or an energy that is no number
    // or that the script set to a value not finite or not above 0. An unreadable setting keeps
    // the state's value (the energy: the wavelength); the others are read back all the same.
    int RunScriptStart();
    // True once the script called os.exit: the call raised the error "the script called os.exit"
    // instead of ending the process, and every later RunScriptStart fails with CalcScriptExecution.
    bool ScriptCalledExit() const { return exitCalled; }

    // The interpreter's message of the last failed SetupScript or RunScriptStart, for instance
    // `[string "line"]:2: boom`; empty after a call that succeeded.
    const std::string& ErrorMessage() const { return errorMessage; }
    // The lines "Error: variable ... cannot be read" of the settings that the last RunScriptStart
    // could not read back (they kept their values, or the wavelength); empty when it read all four.
    // The energy of a state whose wavelength gives none is listed too, though the run passes.
    const std::vector<std::string>& UnreadSettings() const { return unreadSettings; }
    // True when the last RunScriptStart failed for its unreadable settings alone (Start itself
    // passed); ErrorMessage then holds their lines, one per line.
    bool SettingsUnreadable() const { return settingsUnreadable; }

    // Bounds the time the script may run from now on, over all later SetupScript and
    // RunScriptStart calls together: an interpreter hook looks at the clock every few thousand
    // instructions and, once the limit is past, raises the error "the script ran longer than
    // <seconds> seconds" at every instruction, so not even pcall keeps the script going. The
    // failing call returns its script error code. Time spent inside one call of a host or
    // library function is not interrupted. A CScript built on this thread while a limited script
    // runs (by a host function) keeps the same deadline. Without a call the script runs without
    // limit.
    //
    // The interpreter calls xpcall's message handler while the error is raised, and with its
    // hooks off when the error came from the hook, so there the hook could never end a handler
    // that loops. When the limit is set before SetupScript, the script's xpcall therefore calls
    // the handler after the protected call has returned, as an ordinary call under the limit: the
    // handler sees the stack unwound to xpcall. The results stay those of xpcall (true and the
    // function's results, or false and the handler's one result; a memory error passes the
    // handler by), but a handler that raises an error itself gives false and "error in error
    // handling" at once instead of being called again with its own error. For the same reason
    // such a script has no newproxy: a finaliser runs with the hooks off.
    //
    // The limit is kept outside the interpreter, where the script cannot reach it: the hook finds
    // its CScript through the interpreter's allocator, not through the registry, and a watchdog
    // thread arms the hook to run at every instruction of the running interpreter and of every
    // coroutine it is resuming once the deadline passes, so a long run of slow library calls ends
    // after the call that is running then. The script's coroutine.resume and coroutine.wrap tell
    // the watchdog which coroutines run; they give the interpreter's results and messages and nest
    // as deep as the interpreter's own.
    void LimitRunTime(std::chrono::milliseconds limit);
    // True once the script ran past its time limit; every later call fails.
    bool ScriptTimedOut() const { return timedOut; }

    // Bounds the memory the interpreter holds from now on to `bytes`, counted as the interpreter
    // counts it (garbage not yet collected included). A request beyond the bound is refused, and
    // the interpreter raises its memory error. A script may catch that error with pcall, but from
    // then on SetupScript and RunScriptStart fail (after running as far as they get) with the
    // message "the script needed more than <MB> MB of memory" (1 MB = 2^20 bytes). Releasing
    // memory never fails. A CScript built on this thread while a script with such a bound runs
    // gets the same bound for its own interpreter. Without a call the interpreter allocates as
    // the system allows.
    //
    // A script with either limit, set before SetupScript, is set up without what would let it
    // undo the limits: it has no debug library, no package.loadlib and no loaders of C libraries
    // (require finds Lua files on package.path only), its load, loadstring, loadfile, dofile and
    // require refuse precompiled chunks (the interpreter does not check them) with "attempt to
    // load a binary chunk", and getmetatable gives a userdata's __metatable field only (nil
    // without one), so that the script cannot give a userdata a finaliser; the methods of its
    // files stay reachable as before. The loaders look for the precompiled chunk in what they
    // compile (loadfile and dofile open a file once), and otherwise give what the interpreter's
    // own give.
    void LimitMemory(std::size_t bytes);

    // The set handed to the constructor (nullptr: the engine's own).
    const ScriptFunctionSet* Functions() const { return functions; }

    CStateHandler* state;
    CDataSet solution;
    lua_State* lua = nullptr;
    int mode;

private:
    // Keeps the message as ErrorMessage and appends "Error: " and the message to the debug sink,
    // when there is one.
    void ReportError(std::string_view message);
    void ReportLine(std::string_view line);

    // The interpreter's os.exit.
    static int ExitFunction(lua_State* L);

    void SetDeadline(std::chrono::steady_clock::time_point when);
    // Puts the interpreter's allocations through BoundedAllocate (without a bound until
    // LimitMemory sets one), whose account leads the hooks to this CScript.
    void InstallAccount();
    static void DeadlineHook(lua_State* L, lua_Debug* ar);
    static std::string FormatLimit(std::chrono::milliseconds limit);
    std::string TimeoutMessage() const;
    std::string MemoryMessage() const;
    // The error value on top of the stack as text, popped; the memory message instead once the
    // bound refused a request.
    std::string PopFailureMessage();

    // What a bounded interpreter holds, and the allocator it had before the bound.
    struct MemoryAccount {
        void* (*base)(void*, void*, std::size_t, std::size_t) = nullptr;
        void* baseData = nullptr;
        std::size_t used = 0;
        std::size_t bound = std::numeric_limits<std::size_t>::max();
        bool refused = false;
        CScript* owner = nullptr;
    };
    static void* BoundedAllocate(void* account, void* block, std::size_t oldSize,
                                 std::size_t newSize);

    const ScriptFunctionSet* functions;
    ScriptDebugSink* debugwindow = nullptr;
    void* chart = nullptr;
    bool exitCalled = false;
    bool timedOut = false;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::string limitText;
    std::optional<std::size_t> memoryLimit;
    MemoryAccount memory;
    // Exists once a deadline is set; stopped before the interpreter is closed.
    std::unique_ptr<ScriptWatchdog> watchdog;
    std::string errorMessage;
    std::vector<std::string> unreadSettings;
    bool settingsUnreadable = false;
};

// True when the state's script before calculation (mode 1) has no lines, so Start would be empty.
bool ScriptBeforeCalculationIsEmpty(const CStateHandler& state);

// What SetupScript and RunScriptStart of a mode-1 CScript leave in a state whose script has no
// lines, without an interpreter: epsilon, resolution and energyscan_qz return unchanged, and the
// wavelength returns through the energy 12398.326 / lambda (kept when that energy is not finite
// or not above 0).
void PassSettingsThroughEmptyScript(CStateHandler* state);

// The interpreter's message of the state's script before calculation, when it fails as a
// calculation runs it; empty when it passes (or has no lines). For a front end whose calculation
// failed: the state the calculation ran on may be gone or changed, so the script runs again, on
// copies of `state` (the state before the calculation) with the engine's host functions: once at
// the state's wavelength and, for each of `energies` in order, on a fresh copy once more at that
// energy with the optical constants of that energy (a point without them is skipped, as the scans
// skip it), up to the first run that fails. With `settingsOf`, a run whose script passes fails
// too when it leaves settings that cannot give a curve of that kind: the reason is then
// CalculationSettingsProblem's text.
std::string ScriptFailureMessage(const CStateHandler& state,
                                 const CVector<double>* energies = nullptr,
                                 std::optional<CalculationKind> settingsOf = std::nullopt);

// The registry values "state", "chart" and "debugwindow" of an interpreter set up by a CScript
// (null where absent); the stack is left as it was. For host functions.
struct ScriptContext {
    CStateHandler* state = nullptr;
    void* chart = nullptr;
    ScriptDebugSink* debugwindow = nullptr;
};
ScriptContext GetScriptContext(lua_State* lua);

// The CScript that set up this interpreter (or a coroutine of it), nullptr when none. Kept under
// a registry key of the host, so a script that assigns the global "CScriptPointer" changes
// nothing the host relies on.
CScript* ScriptOfInterpreter(lua_State* lua);
