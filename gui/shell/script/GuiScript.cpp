#include "gui/shell/script/GuiScript.h"

#include "gui/shell/chart/Chart1.h"
#include "gui/shell/toolkit/StdCtrls.h"

#include "engine/calc/CalcResult.h"
#include "engine/calc/EngineScriptFunctions.h"
#include "engine/fit/ComparedPoints.h"
#include "engine/fit/MultiFit.h"

#include <lua.hpp>

#include <exception>
#include <limits>
#include <string>

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void AddDebugLine(ScriptDebugSink* window, const std::string& line)
{
    if (!window)
        return;
    try {
        window->AddLine(line);
    } catch (...) {
        // A memo that cannot take the line loses it; the script goes on.
    }
}

bool HasDataSetFlaggedForFitting(const CStateHandler& state)
{
    for (const CDataSet& set : state.datasets)
        if (set.active != 0)
            return true;
    return false;
}

// All C++ work of GetError; it raises no Lua error, so no object here is skipped by longjmp.
double ChiSquareOfScriptState(int arguments, const ScriptContext& context) noexcept
{
    // NaN, never a number that could pass for a chi-square: a script that compares or prints it
    // sees at once that nothing was computed.
    if (arguments > 0) {
        AddDebugLine(context.debugwindow, "GetError: takes no arguments, no chi-square computed");
        return kNaN;
    }
    if (!context.chart) {
        AddDebugLine(context.debugwindow,
                     "GetError: the chi-square is computed only in a script run by Execute");
        return kNaN;
    }
    if (!context.debugwindow || !context.state)
        return kNaN;
    if (!HasDataSetFlaggedForFitting(*context.state)) {
        AddDebugLine(context.debugwindow,
                     "GetError: no data set is flagged for fitting, no chi-square computed");
        return kNaN;
    }
    try {
        // The chi-square applies no fit variable: the points it compares are judged so too.
        CStateHandler model = *context.state;
        model.fitvariables.Clear();
        if (const std::string nothing = NoComparedPointReason(model); !nothing.empty()) {
            AddDebugLine(context.debugwindow, "GetError: " + nothing + ", no chi-square computed");
            return kNaN;
        }
        // The fit works on its own copy of the state: the model as the script has left it so
        // far, against the flagged data sets, with the state's fit type and error function.
        CMultiFit fit(context.state);
        fit.ResetParameters();
        CVector<TFitVariable> none;
        const double chi = fit.ChiSquare(&none);
        // +infinity, like a failed calculation, when a compared measured value has no logarithm.
        if (!fit.lastcomparisonfailure.empty())
            AddDebugLine(context.debugwindow, "GetError: " + fit.lastcomparisonfailure);
        return chi;
    } catch (const std::exception& e) {
        AddDebugLine(context.debugwindow, std::string("GetError: ") + e.what());
    } catch (...) {
        AddDebugLine(context.debugwindow, "GetError: the chi-square could not be computed");
    }
    return kNaN;
}

} // namespace

const ScriptFunctionSet& GuiScriptFunctionSet()
{
    static const ScriptFunctionSet set{{
        {"print", LuaPrint},
        {"write", LuaPrint},
        {"CalculateReflectivity", CalculateReflectivity},
        {"CalculateDicReflectivity", CalculateDicReflectivity},
        {"CalculateEnergyscan", CalculateEnergyscan},
        {"ShowMatrixEigenvalues", LuaShowMatrixEigenvalues},
        {"ShowEScanEigenvalues", LuaShowEScanEigenvalues},
        {"GetError", LuaGetError},
    }};
    return set;
}

int RunGuiScript(CStateHandler& state, int mode, tk::TMemo* memo, TChart1* chart)
{
    MemoSink sink(memo);
    CScript script(&state, mode, &GuiScriptFunctionSet());
    const int setup = script.SetupScript(memo ? &sink : nullptr, chart);
    if (setup != CalcSuccess)
        return setup;
    return script.RunScriptStart();
}

int LuaPrint(lua_State* L)
{
    const int count = lua_gettop(L);
    std::string text;
    for (int i = 1; i <= count; ++i) {
        const int type = lua_type(L, i);
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            continue;
        // A number is converted in its stack slot, which is all the interpreter's tostring does
        // for it ("%.14g", in the C locale the hook runs scripts in).
        std::size_t length = 0;
        const char* part = lua_tolstring(L, i, &length);
        text.append(part, length);
    }
    lua_settop(L, 0);
    AddDebugLine(GetScriptContext(L).debugwindow, text);
    return 0;
}

int LuaGetError(lua_State* L)
{
    const double value = ChiSquareOfScriptState(lua_gettop(L), GetScriptContext(L));
    lua_settop(L, 0);
    lua_pushnumber(L, value);
    return 1;
}
