#pragma once

#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"

#include <string_view>
#include <vector>

struct lua_State;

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
    // failed (the error text goes to the debug sink when there is one).
    int SetupScript(ScriptDebugSink* debugwindow = nullptr, void* chart = nullptr);
    // Runs Start and reads the globals back into the state: CalcSuccess, or CalcScriptExecution
    // when Start raised an error or called os.exit.
    int RunScriptStart();
    // True once the script called os.exit: the call raised the error "the script called os.exit"
    // instead of ending the process, and every later RunScriptStart fails with CalcScriptExecution.
    bool ScriptCalledExit() const { return exitCalled; }

    // The set handed to the constructor (nullptr: the engine's own).
    const ScriptFunctionSet* Functions() const { return functions; }

    CStateHandler* state;
    CDataSet solution;
    lua_State* lua = nullptr;
    int mode;

private:
    // Appends "Error: : " and the message to the debug sink, when there is one.
    void ReportError(std::string_view message);
    void ReportLine(std::string_view line);

    // The interpreter's os.exit.
    static int ExitFunction(lua_State* L);

    const ScriptFunctionSet* functions;
    ScriptDebugSink* debugwindow = nullptr;
    void* chart = nullptr;
    bool exitCalled = false;
};

// True when the state's script before calculation (mode 1) has no lines, so Start would be empty.
bool ScriptBeforeCalculationIsEmpty(const CStateHandler& state);

// What SetupScript and RunScriptStart of a mode-1 CScript leave in a state whose script has no
// lines, without an interpreter: epsilon, resolution and energyscan_qz return unchanged, and the
// wavelength returns through the energy 12398.326 / lambda (kept when that energy is not finite
// or not above 0).
void PassSettingsThroughEmptyScript(CStateHandler* state);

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
