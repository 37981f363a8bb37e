#include "engine/calc/ScriptPatterns.h"

#include <lua.hpp>

#include <cstddef>

// Lua 5.1's matcher has no bound on its recursion: it backtracks by calling itself once for every
// pattern item with a quantifier (? * + -) that it has entered, and once per capture bracket; a
// plain item, a set, a class, %b, %f and a back-reference continue in the same call, and the
// length of the subject does not add to the depth. Measured with Debian's liblua5.1 on amd64 (on
// a thread with a 256 KB stack, one pattern kind at a time, up to 300,000 items): "a?", ".-",
// "%a?" take 81 bytes of stack per item, "a*", "[a]*", "a+b" 98 bytes; "a", ".", "%a", "[a]",
// "%b()", "%f[a]a", "%1" and subjects of millions of characters under "a*", "a-$" or "^.-b" no
// growth at all; captures stop at 32 ("too many captures"). So the depth of a match is at most one
// more than the number of those six characters in the pattern, wherever they stand (escaped ones
// and those inside a set are counted too, which only errs on the safe side).
//
// Scripts run on the main thread (8 MB) and on std::threads with the default stack: the GUI's
// workers, the page server, the parallel scans and the evolution's workers. glibc gives such a
// thread the soft stack limit, or 2 MB when that limit is unlimited. 2000 counted characters take
// at most about 200 KB, a tenth of the smallest of these stacks, leaving the rest for the
// interpreter's own nesting (at most 200 C levels) and the calculation around it; the sanitizer
// builds do not change the interpreter's frames, which are Debian's. Later interpreters stop their
// matcher at a depth of 200; 2000 keeps every pattern a person writes working.
const int kMaxPatternRecursions = 2000;

namespace
{

int RecursionPoints(const char* pattern, std::size_t length)
{
    int count = 0;
    for (std::size_t i = 0; i < length; ++i)
        switch (pattern[i]) {
        case '?':
        case '*':
        case '+':
        case '-':
        case '(':
        case ')':
            ++count;
            break;
        default:
            break;
        }
    return count;
}

// Upvalue 1: a userdata holding the interpreter's own function; upvalue 2: true for find, whose
// fourth argument asks for a plain search that does not use the matcher. The interpreter's
// function runs in this call's frame, so its argument errors name the function as the script
// called it and its errors carry the script's line, as they did without the guard. A pattern that
// is no string is left to the interpreter's function to refuse or convert (a number holds at most
// a few of the counted characters).
int GuardedPatternCall(lua_State* L)
{
    const lua_CFunction original =
        *static_cast<const lua_CFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
    const bool plainSearch = lua_toboolean(L, lua_upvalueindex(2)) && lua_toboolean(L, 4);
    if (!plainSearch && lua_type(L, 2) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* pattern = lua_tolstring(L, 2, &length);
        if (RecursionPoints(pattern, length) > kMaxPatternRecursions)
            return luaL_error(L, "pattern too complex");
    }
    return original(L);
}

void Guard(lua_State* L, int stringTable, const char* name, bool isFind)
{
    lua_getfield(L, stringTable, name);
    const lua_CFunction original = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (original == nullptr)
        return;
    auto* slot = static_cast<lua_CFunction*>(lua_newuserdata(L, sizeof(lua_CFunction)));
    *slot = original;
    lua_pushboolean(L, isFind);
    lua_pushcclosure(L, GuardedPatternCall, 2);
    lua_setfield(L, stringTable, name);
}

} // namespace

void GuardPatternFunctions(lua_State* L)
{
    lua_getglobal(L, "string");
    if (lua_istable(L, -1)) {
        const int table = lua_gettop(L);
        Guard(L, table, "find", true);
        Guard(L, table, "match", false);
        Guard(L, table, "gmatch", false);
        Guard(L, table, "gfind", false);
        Guard(L, table, "gsub", false);
    }
    lua_pop(L, 1);
}
