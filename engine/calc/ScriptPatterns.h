#pragma once

struct lua_State;

// Replaces string.find, string.match, string.gmatch (and its old name gfind) and string.gsub of an
// interpreter whose libraries are open by guarded versions: a pattern that could take the
// interpreter's matcher deeper than kMaxPatternRecursions raises "pattern too complex" at the
// calling script's line; every other call is the interpreter's own function, with its results
// and messages. Methods on strings (s:find) reach the same table. Raises a Lua error on memory
// failure, so call it where the interpreter's errors are caught.
void GuardPatternFunctions(lua_State* L);

// The most characters among ? * + - ( ) that a pattern given to a guarded function may hold.
extern const int kMaxPatternRecursions;
