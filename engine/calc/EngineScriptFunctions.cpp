#include "engine/calc/EngineScriptFunctions.h"

#include "engine/calc/Drivers.h"

#include <lua.hpp>

#include <cstring>
#include <exception>

namespace
{

// Set while CalculateReflectivity runs the script before calculation and the driver on this
// thread. Both run the user's script again, and a script that calls CalculateReflectivity would
// otherwise start itself without end; the nested calls are ignored instead.
thread_local bool calculatingForScript = false;

enum class CalculationStatus { Done, NoActiveDataSet, TooFewPoints, Failed };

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

// All C++ work of CalculateReflectivity. No exception leaves; on failure `message` (of `size`
// chars) receives its text. Runs on interpreters of its own, never on the caller's.
CalculationStatus CalculateIntoSolution(CScript& script, char* message, std::size_t size) noexcept
{
    try {
        CStateHandler* state = script.state;
        CDataSet set;
        if (state->usemeasurementqz) {
            const CDataSet* active = state->ActiveDataSet();
            if (!active)
                return CalculationStatus::NoActiveDataSet;
            set = *active;
            for (double& q : set.qz)
                q += set.qztranslation;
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
            if (before.SetupScript() != 0)
                before.RunScriptStart();
        }
        // The driver runs the script once more on its own interpreter; its result code is not
        // used: a calculation that stops early leaves in the set what it holds at that moment.
        ReflectivityDriver<double>(&set, state);
        script.solution = set;
        return CalculationStatus::Done;
    } catch (const std::exception& e) {
        std::strncpy(message, e.what(), size - 1);
        message[size - 1] = '\0';
    } catch (...) {
        std::strncpy(message, "unknown exception", size - 1);
        message[size - 1] = '\0';
    }
    return CalculationStatus::Failed;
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
    // Plain buffer: a Lua error unwinds with longjmp, past any destructor.
    char message[256] = {};
    const CalculationStatus status = CalculateIntoSolution(*script, message, sizeof message);
    lua_settop(L, 0);
    switch (status) {
    case CalculationStatus::Done:
        return 0;
    case CalculationStatus::NoActiveDataSet:
        return luaL_error(L, "CalculateReflectivity: activedatasetindex names no data set");
    case CalculationStatus::TooFewPoints:
        return luaL_error(L, "CalculateReflectivity: numberofpoints must be at least 2");
    case CalculationStatus::Failed:
        break;
    }
    return luaL_error(L, "CalculateReflectivity: %s", message);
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
