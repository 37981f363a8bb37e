#include "engine/calc/EngineScriptFunctions.h"

#include "engine/calc/Drivers.h"

#include <lua.hpp>

#include <utility>

namespace
{

// Set while CalculateReflectivity runs the script before calculation and the driver on this
// thread. Both run the user's script again, and a script that calls CalculateReflectivity would
// otherwise start itself without end; the nested calls are ignored instead.
thread_local bool calculatingForScript = false;

enum class CalculationStatus { Done, NoActiveDataSet, TooFewPoints };

class CalculationFlag
{
public:
    CalculationFlag() { calculatingForScript = true; }
    ~CalculationFlag() { calculatingForScript = false; }
    CalculationFlag(const CalculationFlag&) = delete;
    CalculationFlag& operator=(const CalculationFlag&) = delete;
};

void Scale(CVector<double>& curve, double multiplicator, double translator)
{
    for (double& value : curve)
        value = multiplicator * (value + translator);
}

// All C++ work of CalculateReflectivity, on interpreters of its own, never on the caller's. An
// exception passes to the host-function guard, which turns it into a Lua error once every object
// here is gone.
CalculationStatus CalculateIntoSolution(CScript& script)
{
    CStateHandler* state = script.state;
    CDataSet set;
    if (state->usemeasurementqz) {
        if (!CopyActiveDataSetAtShiftedQz(*state, set))
            return CalculationStatus::NoActiveDataSet;
        Scale(set.R0, set.multiplicator, set.translator);
        Scale(set.Rp, set.multiplicator, set.translator);
        Scale(set.Rm, set.multiplicator, set.translator);
    } else {
        // Grid j / (N - 1) * qzmax for j = 1..N: it starts one step above 0 and ends one step
        // beyond qzmax.
        const int n = state->numberofpoints;
        if (n < 2)
            return CalculationStatus::TooFewPoints;
        for (int j = 1; j <= n; ++j)
            set.qz.Add(double(j) / double(n - 1) * state->qzmax);
    }

    CalculationFlag flag;
    {
        CScript before(state, 1, script.Functions());
        if (before.SetupScript() == CalcSuccess)
            before.RunScriptStart();
    }
    // The driver runs the script once more on its own interpreter; its result code is not used:
    // a calculation that stops early leaves in the set what it holds at that moment.
    ReflectivityDriver<double>(&set, state);
    script.solution = std::move(set);
    return CalculationStatus::Done;
}

} // namespace

int LuaDiscardOutput(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

int CalculateReflectivity(lua_State* L)
{
    if (lua_gettop(L) != 0 || calculatingForScript)
        return 0;
    CScript* script = ScriptOfInterpreter(L);
    if (!script || !script->state)
        return 0;
    // Every C++ object of the calculation is gone when the status comes back: a Lua error
    // unwinds with longjmp, past any destructor.
    const CalculationStatus status = CalculateIntoSolution(*script);
    lua_settop(L, 0);
    switch (status) {
    case CalculationStatus::Done:
        break;
    case CalculationStatus::NoActiveDataSet:
        return luaL_error(L, "CalculateReflectivity: activedatasetindex names no data set");
    case CalculationStatus::TooFewPoints:
        return luaL_error(L, "CalculateReflectivity: numberofpoints must be at least 2");
    }
    return 0;
}

int CalculateDicReflectivity(lua_State*)
{
    return 0;
}
int CalculateEnergyscan(lua_State*)
{
    return 0;
}
int ShowMatrixEigenvalues(lua_State*)
{
    return 0;
}
int ShowEScanEigenvalues(lua_State*)
{
    return 0;
}

int GetError(lua_State* L)
{
    lua_pushnumber(L, 0);
    return 1;
}

const ScriptFunctionSet& EngineScriptFunctionSet()
{
    static const ScriptFunctionSet set{{
        {"print", LuaDiscardOutput},
        {"write", LuaDiscardOutput},
        {"CalculateReflectivity", CalculateReflectivity},
        {"CalculateDicReflectivity", CalculateDicReflectivity},
        {"CalculateEnergyscan", CalculateEnergyscan},
        {"ShowMatrixEigenvalues", ShowMatrixEigenvalues},
        {"ShowEScanEigenvalues", ShowEScanEigenvalues},
        {"GetError", GetError},
    }};
    return set;
}
