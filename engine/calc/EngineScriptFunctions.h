#pragma once

#include "engine/calc/Script.h"

struct lua_State;

// The engine's host functions, bound by every CScript that is given no set of its own. Each
// follows the interpreter's protocol: arguments on the stack, the count of results returned.

// "print" and "write": the engine has nowhere to show text; removes the arguments.
int LuaDiscardOutput(lua_State* lua);
// Computes the reflectivity of the script's state (simulation grid or active data set) with the
// double driver and copies the data set into the CScript's `solution`. Any argument: no-op.
int CalculateReflectivity(lua_State* lua);
// Stand-ins for front-end functions: ignore their arguments, return nothing.
int CalculateDicReflectivity(lua_State* lua);
int CalculateEnergyscan(lua_State* lua);
int ShowMatrixEigenvalues(lua_State* lua);
int ShowEScanEigenvalues(lua_State* lua);
// Returns the number 0.
int GetError(lua_State* lua);

// "print", "write", "CalculateReflectivity", "CalculateDicReflectivity", "CalculateEnergyscan",
// "ShowMatrixEigenvalues", "ShowEScanEigenvalues", "GetError", in this order.
const ScriptFunctionSet& EngineScriptFunctionSet();
