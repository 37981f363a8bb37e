#pragma once

#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"

struct lua_State;
class ScriptDebugSink;
struct ScriptFunctionSet;

// Binds one state to one Lua 5.1 interpreter for one calculation: arrays through which the
// user's script reads and writes the state, the globals energy, epsilon, resolution and
// energyscan_qz, and the script lines wrapped into a function Start.
//
// Usage: construct, SetupScript once, then RunScriptStart once per calculation point.
class CScript {
public:
    // mode 1 runs the state's `scriptline`, 0 its `defaultscriptline`, anything else no lines.
    // `functions` is the set of host functions bound under their script names; nullptr binds
    // the engine's own set.
    CScript(CStateHandler* state, int mode = 1, const ScriptFunctionSet* functions = nullptr);
    ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // 1 when the chunk defining Start loaded and ran, 3 when it failed (the error text goes to
    // the debug sink when there is one).
    int SetupScript(ScriptDebugSink* debugwindow = nullptr, void* chart = nullptr);
    // Runs Start and reads the globals back into the state: 1, or 4 when Start raised an error.
    int RunScriptStart();

    CStateHandler* state;
    CDataSet solution;
    lua_State* lua = nullptr;
    int mode;

private:
    const ScriptFunctionSet* functions;
    ScriptDebugSink* debugwindow = nullptr;
    void* chart = nullptr;
};
