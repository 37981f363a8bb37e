#pragma once
// The GUI's build of the script hook: the engine's CScript with the GUI's own host functions
// bound under the engine's names. "print" and "write" write into the script window's memo,
// "GetError" computes the chi-square of the script's state, and the two eigenvalue functions
// plot eigenmode roots into the main chart. They find the memo and the chart through the
// registry values "debugwindow" and "chart" of the interpreter (null where the run provides
// none): Execute in the script window provides both, the commands that run the script before
// calculation provide the memo only.

#include "gui/shell/script/MemoSink.h"

#include "engine/calc/Script.h"

struct lua_State;
class TChart1;

// "print", "write", "CalculateReflectivity", "CalculateDicReflectivity", "CalculateEnergyscan",
// "ShowMatrixEigenvalues", "ShowEScanEigenvalues", "GetError": the engine's set with the GUI's
// functions in place of the engine's stand-ins.
const ScriptFunctionSet& GuiScriptFunctionSet();

// Runs a script of `state` once with the GUI's functions: set-up, then Start. `mode` 0 is the
// "Default" script, 1 the script before calculation. The memo receives the output and error
// lines; either pointer may be null. Returns the hook's code: 1, 3 (set-up failed, Start not
// run) or 4 (Start failed). The state keeps whatever the script changed before an error.
int RunGuiScript(CStateHandler& state, int mode, tk::TMemo* memo, TChart1* chart);

// "print" and "write": the arguments' texts joined without separators (strings and numbers
// only, numbers as the interpreter writes them) as one new line of the debug window.
int LuaPrint(lua_State* lua);
// "GetError": the chi-square of the script's state against its data sets flagged for fitting,
// with no fit variables; only in a run that has both the chart and the debug window. Anywhere
// else, with arguments or with no data set flagged for fitting it returns NaN and names the
// reason in the debug window (when there is one). Never raises an error.
int LuaGetError(lua_State* lua);
// "ShowEScanEigenvalues"(layer index): for every energy of chart curve 0, the imaginary parts
// of the four eigenmode roots of that layer's tensor at the energy-scan qz into curves 1 to 4.
int LuaShowEScanEigenvalues(lua_State* lua);
// "ShowMatrixEigenvalues"(): over the height of the sliced sample, the imaginary parts of the
// four eigenmode roots of every inner slice into curves 0 to 3 and its tensor class into curve 4.
int LuaShowMatrixEigenvalues(lua_State* lua);
