#include "engine/calc/Script.h"

#include "engine/calc/CalcResult.h"
#include "engine/calc/EngineScriptFunctions.h"
#include "engine/calc/LuaArray.h"
#include "engine/calc/ScriptPatterns.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/CLocale.h"
#include "engine/numbers/Units.h"

#include <lua.hpp>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Arms the deadline hook of a limited interpreter from outside once its deadline has passed: the
// hook then runs at every instruction of the main interpreter and of the coroutines it is
// resuming (Lua 5.1 keeps one hook per coroutine), so the script ends at its next instruction
// however few instructions it runs between long library calls. lua_sethook may be called while
// the interpreter runs on another thread; the stand-alone interpreter calls it from a signal
// handler for the same purpose. The thread waits on a condition variable and ends with the
// object.
class ScriptWatchdog
{
public:
    ScriptWatchdog(lua_State* main, lua_Hook hook, std::chrono::steady_clock::time_point when)
        : hook(hook), deadline(when)
    {
        running.reserve(16);
        running.push_back(main);
        try {
            thread = std::thread([this] { Watch(); });
        } catch (...) {
            // Without the thread the count hook still looks at the clock.
        }
    }
    ~ScriptWatchdog()
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            stop = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    void SetDeadline(std::chrono::steady_clock::time_point when)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            deadline = when;
            fired = false;
        }
        wake.notify_all();
    }

    // The coroutine `co` runs from now until Leave (called by the resume that started it). False
    // when it could not be noted; the count hook then still reaches it.
    bool Enter(lua_State* co) noexcept
    {
        const std::lock_guard<std::mutex> guard(lock);
        try {
            running.push_back(co);
        } catch (...) {
            return false;
        }
        if (fired)
            lua_sethook(co, hook, LUA_MASKCOUNT, 1);
        return true;
    }
    void Leave() noexcept
    {
        const std::lock_guard<std::mutex> guard(lock);
        running.pop_back();
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> guard(lock);
        while (!stop) {
            if (!fired && std::chrono::steady_clock::now() >= deadline) {
                // Every interpreter noted here is alive: each is resuming the next.
                for (lua_State* L : running)
                    lua_sethook(L, hook, LUA_MASKCOUNT, 1);
                fired = true;
            }
            if (fired)
                wake.wait(guard);
            else
                wake.wait_until(guard, deadline);
        }
    }

    lua_Hook hook;
    std::mutex lock;
    std::condition_variable wake;
    std::vector<lua_State*> running; // the main interpreter, then the coroutines it resumes
    std::chrono::steady_clock::time_point deadline;
    bool fired = false;
    bool stop = false;
    std::thread thread;
};

namespace
{

// Registry key under which an interpreter keeps its CScript: the address of this object, which
// no script can name, unlike the global "CScriptPointer".
char scriptRegistryKey;

// The chunk name of every text the hook loads.
const char* const kChunkName = "line";

// The error a script's os.exit raises.
const char* const kExitMessage = "the script called os.exit";

// Interpreter instructions between two looks at the clock of a script with a run-time limit.
const int kDeadlineCheckInterval = 10000;

// The limits of the limited script whose set-up or Start runs on this thread, if any. A host
// function may build further CScripts on the same state while it runs (CalculateReflectivity runs
// the script again); they take over the deadline and the memory bound, so that no nested run
// escapes them.
struct RunningLimits {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::optional<std::size_t> memory;
};
thread_local RunningLimits runningLimits;

// Makes a script's limits the thread's running limits while it runs, and restores the previous
// ones afterwards.
class LimitScope
{
public:
    LimitScope(const std::optional<std::chrono::steady_clock::time_point>& deadline,
               const std::optional<std::size_t>& memory)
        : previous(runningLimits)
    {
        if (deadline)
            runningLimits.deadline = deadline;
        if (memory)
            runningLimits.memory = memory;
    }
    ~LimitScope() { runningLimits = previous; }
    LimitScope(const LimitScope&) = delete;
    LimitScope& operator=(const LimitScope&) = delete;

private:
    RunningLimits previous;
};

// xpcall(f, handler) of a script with a run-time limit. The interpreter's own xpcall calls the
// handler from inside the raising of the error; when the deadline hook raised it, the hook's exit
// by longjmp has left the hooks off, and they come back only when a protected call catches the
// error, so a handler that loops would never be ended. Here f runs in an ordinary protected call,
// which restores the hooks, and the handler runs after it under the same hook. The results are
// the interpreter's: true and f's results; or false and the handler's one result for a runtime
// error; or false and the error itself for a memory error (no handler runs for it, as in the
// interpreter); or false and "error in error handling" when the handler is no function or fails
// itself (the interpreter would call it again with its own error, until its C stack runs out).
int ProtectedCallThenHandler(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushvalue(L, 1);
    const int status = lua_pcall(L, 0, LUA_MULTRET, 0);
    if (status == 0) {
        lua_pushboolean(L, 1);
        lua_replace(L, 2);
        return lua_gettop(L) - 1;
    }
    // The stack holds f, the handler and the error value.
    if (status == LUA_ERRRUN) {
        bool handled = false;
        if (lua_isfunction(L, 2)) {
            lua_pushvalue(L, 2);
            lua_insert(L, 3);
            const int handlerStatus = lua_pcall(L, 1, 1, 0);
            handled = handlerStatus == 0 || handlerStatus == LUA_ERRMEM;
        }
        if (!handled) {
            lua_settop(L, 2);
            lua_pushliteral(L, "error in error handling");
        }
    }
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
}

// The error a limited script's chunk loaders give for a precompiled chunk.
const char* const kBinaryChunkMessage = "attempt to load a binary chunk";

// Pushes nil and the message on top, as the interpreter's loaders return a failure.
int LoadFailure(lua_State* L)
{
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// loadstring of a limited script: the interpreter's, but a precompiled chunk is refused.
int LoadStringOfText(lua_State* L)
{
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const char* name = luaL_optstring(L, 2, text);
    if (length > 0 && text[0] == LUA_SIGNATURE[0]) {
        lua_pushstring(L, kBinaryChunkMessage);
        return LoadFailure(L);
    }
    if (luaL_loadbuffer(L, text, length, name) != 0)
        return LoadFailure(L);
    return 1;
}

// True when the file (standard input for nullptr) begins as a precompiled chunk, after a first
// line starting with '#', which the interpreter skips. Standard input gets back the character
// read after that line.
bool BeginsAsBinaryChunk(const char* name)
{
    FILE* file = name ? std::fopen(name, "rb") : stdin;
    if (!file)
        return false; // the interpreter's loader reports it
    int c = std::getc(file);
    if (c == '#') {
        while (c != EOF && c != '\n')
            c = std::getc(file);
        if (c == '\n')
            c = std::getc(file);
    }
    const bool binary = c == LUA_SIGNATURE[0];
    if (name)
        std::fclose(file);
    else if (c != EOF)
        std::ungetc(c, file);
    return binary;
}

// loadfile of a limited script: the interpreter's, but a precompiled chunk is refused.
int LoadFileOfText(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    if (BeginsAsBinaryChunk(name)) {
        lua_pushstring(L, kBinaryChunkMessage);
        return LoadFailure(L);
    }
    if (luaL_loadfile(L, name) != 0)
        return LoadFailure(L);
    return 1;
}

// getmetatable of a limited script: for a userdata only its metatable's __metatable field (nil
// without one), so that the script cannot give the userdata a finaliser; for other values the
// interpreter's (upvalue 1).
int GuardedGetMetatable(lua_State* L)
{
    luaL_checkany(L, 1);
    const int type = lua_type(L, 1);
    if (type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA) {
        if (!lua_getmetatable(L, 1)) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushliteral(L, "__metatable");
        lua_rawget(L, -2);
        return 1;
    }
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

// The interpreter's coroutine.resume (on the stack below its `count` arguments, the coroutine
// first), called protected while the watchdog knows that `co` runs. The status of the call.
int ResumeWatched(lua_State* L, ScriptWatchdog* watchdog, lua_State* co, int count)
{
    const bool noted = watchdog && co && watchdog->Enter(co);
    const int status = lua_pcall(L, count, LUA_MULTRET, 0);
    if (noted)
        watchdog->Leave();
    return status;
}

// coroutine.resume of a script with a run-time limit. Upvalues: the watchdog, the interpreter's
// resume.
int WatchedResume(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    auto* watchdog = static_cast<ScriptWatchdog*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    if (ResumeWatched(L, watchdog, co, lua_gettop(L) - 1) != 0)
        return lua_error(L);
    return lua_gettop(L);
}

// The function coroutine.wrap returns to a script with a run-time limit. Upvalues: the
// coroutine, the watchdog, the interpreter's resume. Errors as the interpreter's wrap raises them.
int WatchedWrapCall(lua_State* L)
{
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    auto* watchdog = static_cast<ScriptWatchdog*>(lua_touserdata(L, lua_upvalueindex(2)));
    const int count = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(3));
    lua_insert(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 2);
    if (ResumeWatched(L, watchdog, co, count + 1) != 0)
        return lua_error(L);
    if (!lua_toboolean(L, 1)) {
        if (lua_isstring(L, -1)) {
            luaL_where(L, 1);
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
        return lua_error(L);
    }
    lua_remove(L, 1);
    return lua_gettop(L);
}

// coroutine.wrap of a script with a run-time limit. Upvalues: the watchdog, the interpreter's
// resume, the interpreter's create.
int WatchedWrap(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(3));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushcclosure(L, WatchedWrapCall, 3);
    return 1;
}

// The libraries of a limited script, set up by PrepareInterpreter: all standard ones but debug.
void OpenLimitedLibraries(lua_State* L)
{
    const luaL_Reg libraries[] = {{"", luaopen_base},
                                  {LUA_LOADLIBNAME, luaopen_package},
                                  {LUA_TABLIBNAME, luaopen_table},
                                  {LUA_IOLIBNAME, luaopen_io},
                                  {LUA_OSLIBNAME, luaopen_os},
                                  {LUA_STRLIBNAME, luaopen_string},
                                  {LUA_MATHLIBNAME, luaopen_math}};
    for (const luaL_Reg& library : libraries) {
        lua_pushcfunction(L, library.func);
        lua_pushstring(L, library.name);
        lua_call(L, 1, 0);
    }
}

// What a limited script's load, dofile and require do, on the checked loadstring and loadfile
// (arguments 1 and 2): require finds Lua files on package.path only.
const char* const kLimitedLoaders = R"lua(
local loadstring, loadfile, concat, type, error, gsub, gmatch, open, package = ...
function load(reader, name)
  if type(reader) ~= 'function' then
    error("bad argument #1 to 'load' (function expected, got " .. type(reader) .. ")", 2)
  end
  local parts = {}
  while true do
    local piece = reader()
    if piece == nil or piece == '' then break end
    if type(piece) ~= 'string' then return nil, 'reader function must return a string' end
    parts[#parts + 1] = piece
  end
  return loadstring(concat(parts), name or '=(load)')
end
function dofile(name)
  local chunk, message = loadfile(name)
  if not chunk then error(message, 0) end
  return chunk()
end
package.loadlib = nil
package.cpath = ''
package.loaders = {package.loaders[1], function(name)
  local file = gsub(name, '%.', '/')
  local tried = {}
  for template in gmatch(package.path, '[^;]+') do
    local path = gsub(template, '%?', function() return file end)
    local handle = open(path, 'r')
    if handle then
      handle:close()
      local chunk, message = loadfile(path)
      if not chunk then
        error("error loading module '" .. name .. "' from file '" .. path .. "':\n\t" .. message, 0)
      end
      return chunk
    end
    tried[#tried + 1] = "\n\tno file '" .. path .. "'"
  end
  return concat(tried)
end}
)lua";

// Leaves a limited script without what would undo its limits (see CScript::LimitMemory).
void RestrictLimitedInterpreter(lua_State* L)
{
    lua_pushcfunction(L, LoadStringOfText);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "loadstring");
    lua_pushcfunction(L, LoadFileOfText);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "loadfile");
    // The chunk's other arguments, taken before any script runs.
    lua_getglobal(L, "table");
    lua_getfield(L, -1, "concat");
    lua_replace(L, -2);
    lua_getglobal(L, "type");
    lua_getglobal(L, "error");
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "gsub");
    lua_getfield(L, -2, "gmatch");
    lua_remove(L, -3);
    lua_getglobal(L, "io");
    lua_getfield(L, -1, "open");
    lua_replace(L, -2);
    lua_getglobal(L, "package");
    if (luaL_loadbuffer(L, kLimitedLoaders, std::strlen(kLimitedLoaders), "=limits") != 0)
        lua_error(L);
    lua_insert(L, -10);
    lua_call(L, 9, 0);

    lua_getglobal(L, "getmetatable");
    lua_pushcclosure(L, GuardedGetMetatable, 1);
    lua_setglobal(L, "getmetatable");

    // A file's metatable is its own __index, through which io.stdout.__index would give it to
    // the script: the methods move to a table of their own.
    luaL_getmetatable(L, LUA_FILEHANDLE);
    if (lua_istable(L, -1)) {
        lua_newtable(L);
        lua_pushnil(L);
        while (lua_next(L, -3) != 0) {
            std::size_t length = 0;
            const char* key =
                lua_type(L, -2) == LUA_TSTRING ? lua_tolstring(L, -2, &length) : nullptr;
            if (key && !(length >= 2 && key[0] == '_' && key[1] == '_')) {
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, -4);
            } else {
                lua_pop(L, 1);
            }
        }
        lua_setfield(L, -2, "__index");
    }
    lua_pop(L, 1);
}

struct SetupArguments {
    CScript* script;
    CStateHandler* state;
    const ScriptFunctionSet* functions;
    ScriptDebugSink* debugwindow;
    void* chart;
    lua_CFunction exitFunction;
    bool limitedRunTime;
    bool limited; // by run time or memory
    ScriptWatchdog* watchdog;
};

// Every host function of a ScriptFunctionSet is called through this closure: upvalue 1 holds the
// function, upvalue 2 its script name. A C++ exception leaving the function becomes the Lua
// error "<name>: <what>", raised only after the handler is left, so no exception reaches the
// interpreter and no longjmp leaves a frame that still owns something. Lua errors the function
// raises itself pass through unchanged.
int GuardedHostCall(lua_State* L)
{
    const auto function =
        *static_cast<const ScriptHostFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
    char message[256];
    try {
        return function(L);
    } catch (const std::exception& e) {
        std::snprintf(message, sizeof message, "%s", e.what());
    } catch (...) {
        std::snprintf(message, sizeof message, "unknown exception");
    }
    return luaL_error(L, "%s: %s", lua_tostring(L, lua_upvalueindex(2)), message);
}

// Registry values, standard libraries, host functions and the array library. A protected call:
// the interpreter raises memory errors with longjmp, so nothing here owns resources.
int PrepareInterpreter(lua_State* L)
{
    const auto* args = static_cast<const SetupArguments*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, args->debugwindow);
    lua_setfield(L, LUA_REGISTRYINDEX, "debugwindow");
    lua_pushlightuserdata(L, args->chart);
    lua_setfield(L, LUA_REGISTRYINDEX, "chart");
    lua_pushlightuserdata(L, args->state);
    lua_setfield(L, LUA_REGISTRYINDEX, "state");
    lua_pushlightuserdata(L, &scriptRegistryKey);
    lua_pushlightuserdata(L, args->script);
    lua_rawset(L, LUA_REGISTRYINDEX);

    if (args->limited) {
        OpenLimitedLibraries(L);
        RestrictLimitedInterpreter(L);
    } else {
        luaL_openlibs(L);
    }
    GuardPatternFunctions(L);

    // The standard os.exit would end the whole process from inside a calculation: the caller's
    // result would be lost and the other threads of a parallel scan would run on into data that
    // exit() frees. The script keeps every other function of its libraries.
    lua_getglobal(L, "os");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, args->exitFunction);
        lua_setfield(L, -2, "exit");
    }
    lua_pop(L, 1);

    if (args->limitedRunTime) {
        lua_pushcfunction(L, ProtectedCallThenHandler);
        lua_setglobal(L, "xpcall");
        // newproxy is the one way a script gives a value a finaliser (__gc of its userdata). The
        // collector runs finalisers with the interpreter's hooks off, so the limit could never
        // end one that loops, also not when the interpreter is closed: a limited script has none.
        lua_pushnil(L);
        lua_setglobal(L, "newproxy");
        // The watchdog must know which coroutines run; a new one takes its creator's hook.
        lua_getglobal(L, "coroutine");
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, args->watchdog);
            lua_getfield(L, -2, "resume");
            lua_pushvalue(L, -2);
            lua_pushvalue(L, -2);
            lua_pushcclosure(L, WatchedResume, 2);
            lua_setfield(L, -4, "resume");
            lua_getfield(L, -3, "create");
            lua_pushcclosure(L, WatchedWrap, 3);
            lua_setfield(L, -2, "wrap");
        }
        lua_pop(L, 1);
    }

    // Published for scripts that look at it; the host itself finds its CScript in the registry.
    lua_pushlightuserdata(L, args->script);
    lua_setglobal(L, "CScriptPointer");

    // Replaces the standard "print" among others.
    const std::size_t count = args->functions->entries.size();
    const ScriptFunctionEntry* entries = args->functions->entries.data();
    for (std::size_t i = 0; i < count; ++i) {
        auto* slot =
            static_cast<ScriptHostFunction*>(lua_newuserdata(L, sizeof(ScriptHostFunction)));
        *slot = entries[i].function;
        lua_pushstring(L, entries[i].name);
        lua_pushcclosure(L, GuardedHostCall, 2);
        lua_setglobal(L, entries[i].name);
    }

    OpenArrayLibrary(L);
    return 0;
}

// The four settings the script sees as globals, in the order of kSettingNames, and what it left
// in them.
struct PublishedSettings {
    double value[4] = {0.0, 0.0, 0.0, 0.0};
    bool isNumber[4] = {false, false, false, false};
};

const char* const kSettingNames[4] = {"energy", "epsilon", "resolution", "energyscan_qz"};
const char* const kUnreadableMessages[4] = {
    "Error: variable energy cannot be read",
    "Error: variable epsilon cannot be read",
    "Error: variable resolution cannot be read",
    "Error: variable energy scan qz cannot be read",
};

// Globals may carry metamethods the script installed on _G, so setting and reading them runs
// protected.
int PublishSettings(lua_State* L)
{
    auto* s = static_cast<PublishedSettings*>(lua_touserdata(L, 1));
    for (int i = 0; i < 4; ++i) {
        lua_pushnumber(L, s->value[i]);
        lua_setglobal(L, kSettingNames[i]);
    }
    return 0;
}

// A number, or a string that converts to one; anything else reads as 0 and is marked.
int ReadSettings(lua_State* L)
{
    auto* s = static_cast<PublishedSettings*>(lua_touserdata(L, 1));
    for (int i = 0; i < 4; ++i) {
        lua_getglobal(L, kSettingNames[i]);
        s->isNumber[i] = lua_isnumber(L, -1) != 0;
        s->value[i] = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    return 0;
}

// The error value on top of the stack as text, popped.
std::string PopErrorMessage(lua_State* L)
{
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string message = text ? std::string(text, length) : "(error object is not a string)";
    lua_pop(L, 1);
    return message;
}

// Loads a text as a chunk named "line" and runs it; 0, or the interpreter's error code with the
// message left on the stack.
int RunChunk(lua_State* L, const std::string& text)
{
    int status = luaL_loadbuffer(L, text.data(), text.size(), kChunkName);
    if (status == 0)
        status = lua_pcall(L, 0, 0, 0);
    return status;
}

// After the script wrapped into Start failed to compile (its message on top of the stack): the
// message of the script's own text compiled alone, when that fails too. An error at the script's
// end is otherwise named with the wrapper's words, the "end" that closes Start or the function at
// line 1 that it leaves open. The text alone keeps the chunk name and its line numbers are the
// wrapped ones. A text that compiles alone (one using "...", or one whose extra "end" closes Start
// early) keeps the wrapped message; the compiled text is never run.
void PreferOwnTextMessage(lua_State* L, const std::string& text)
{
    if (luaL_loadbuffer(L, text.data(), text.size(), kChunkName) == LUA_ERRSYNTAX)
        lua_replace(L, -2);
    else
        lua_pop(L, 1);
}

} // namespace

CScript::CScript(CStateHandler* s, int m, const ScriptFunctionSet* f)
    : state(s), lua(luaL_newstate()), mode(m), functions(f)
{
    if (runningLimits.deadline)
        SetDeadline(*runningLimits.deadline);
    if (runningLimits.memory)
        LimitMemory(*runningLimits.memory);
}

void CScript::LimitRunTime(std::chrono::milliseconds limit)
{
    limitText = FormatLimit(limit);
    SetDeadline(std::chrono::steady_clock::now() + limit);
}

void CScript::LimitMemory(std::size_t bytes)
{
    memoryLimit = bytes;
    if (!lua)
        return;
    InstallAccount();
    memory.bound = bytes;
}

void CScript::InstallAccount()
{
    if (memory.base)
        return;
    // The interpreter's own count of what it holds already, so that the account starts where the
    // interpreter stands.
    memory.base = lua_getallocf(lua, &memory.baseData);
    memory.used =
        std::size_t(lua_gc(lua, LUA_GCCOUNT, 0)) * 1024 + std::size_t(lua_gc(lua, LUA_GCCOUNTB, 0));
    memory.owner = this;
    lua_setallocf(lua, &CScript::BoundedAllocate, &memory);
}

void* CScript::BoundedAllocate(void* data, void* block, std::size_t oldSize, std::size_t newSize)
{
    auto* account = static_cast<MemoryAccount*>(data);
    if (newSize > oldSize) {
        const std::size_t growth = newSize - oldSize;
        if (account->used > account->bound || growth > account->bound - account->used) {
            // The interpreter raises its memory error and keeps the block it had.
            account->refused = true;
            return nullptr;
        }
        void* grown = account->base(account->baseData, block, oldSize, newSize);
        if (grown)
            account->used += growth;
        return grown;
    }
    // The interpreter takes shrinking as never failing (the collector shrinks its tables and
    // buffers as it goes): should the system not shrink a block, the block stays as it was, only
    // larger than the interpreter counts it.
    void* kept = account->base(account->baseData, block, oldSize, newSize);
    account->used -= oldSize - newSize;
    if (newSize > 0 && !kept)
        return block;
    return kept;
}

std::string CScript::FormatLimit(std::chrono::milliseconds limit)
{
    const CLocaleScope cLocale;
    char text[64];
    std::snprintf(text, sizeof text, "%g", double(limit.count()) / 1000.0);
    return text;
}

void CScript::SetDeadline(std::chrono::steady_clock::time_point when)
{
    deadline = when;
    if (!lua)
        return;
    InstallAccount();
    lua_sethook(lua, &CScript::DeadlineHook, LUA_MASKCOUNT, kDeadlineCheckInterval);
    if (watchdog)
        watchdog->SetDeadline(when);
    else
        watchdog = std::make_unique<ScriptWatchdog>(lua, &CScript::DeadlineHook, when);
}

void CScript::DeadlineHook(lua_State* L, lua_Debug*)
{
    // The CScript is found through the allocator's account, which no script can change.
    void* data = nullptr;
    if (lua_getallocf(L, &data) != &CScript::BoundedAllocate || !data)
        return;
    CScript* script = static_cast<MemoryAccount*>(data)->owner;
    if (!script || !script->deadline)
        return;
    if (!script->timedOut) {
        if (std::chrono::steady_clock::now() < *script->deadline)
            return;
        script->timedOut = true;
        // From now on every instruction raises the error again, so a script that catches it
        // with pcall cannot go on running.
        lua_sethook(L, &CScript::DeadlineHook, LUA_MASKCOUNT, 1);
    }
    lua_pushstring(L, script->TimeoutMessage().c_str());
    lua_error(L);
}

std::string CScript::MemoryMessage() const
{
    const CLocaleScope cLocale;
    char text[96];
    std::snprintf(text, sizeof text, "the script needed more than %g MB of memory",
                  double(memory.bound) / double(std::size_t(1) << 20));
    return text;
}

std::string CScript::PopFailureMessage()
{
    std::string message = PopErrorMessage(lua);
    if (memory.refused)
        message = MemoryMessage();
    return message;
}

std::string CScript::TimeoutMessage() const
{
    if (limitText.empty())
        return "the script ran past its time limit";
    return "the script ran longer than " + limitText + " seconds";
}

CScript::~CScript()
{
    watchdog.reset();
    if (lua)
        lua_close(lua);
}

void CScript::ReportLine(std::string_view line)
{
    if (!debugwindow)
        return;
    try {
        debugwindow->AddLine(line);
    } catch (...) {
        // A front end's sink failing must not end the calculation; the line is lost.
    }
}

void CScript::ReportError(std::string_view message)
{
    try {
        errorMessage = message;
    } catch (...) {
        errorMessage.clear();
    }
    if (!debugwindow)
        return;
    try {
        std::string line = "Error: ";
        line += message;
        ReportLine(line);
    } catch (...) {
    }
}

int CScript::SetupScript(ScriptDebugSink* sink, void* c)
{
    debugwindow = sink;
    chart = c;
    errorMessage.clear();
    if (!lua || !state)
        return CalcScriptCompilation;
    const LimitScope limits(deadline, memoryLimit);
    // Lua 5.1 turns numbers into text with sprintf and text into numbers with strtod, both of
    // which follow the thread's locale: under a decimal comma tostring(0.5) would give "0,5" and
    // the string "0.3" would read as no number.
    const CLocaleScope cLocale;
    try {
        const std::string declarations = ArrayDeclarationText(*state);

        const ScriptFunctionSet* set = functions ? functions : &EngineScriptFunctionSet();
        SetupArguments args{this,
                            state,
                            set,
                            debugwindow,
                            chart,
                            &CScript::ExitFunction,
                            deadline.has_value(),
                            deadline.has_value() || memoryLimit.has_value(),
                            watchdog.get()};
        if (lua_cpcall(lua, PrepareInterpreter, &args) != 0) {
            ReportError(PopFailureMessage());
            return CalcScriptCompilation;
        }

        // A failing declaration chunk is ignored: the script may still run without the arrays.
        if (RunChunk(lua, declarations) != 0)
            lua_pop(lua, 1);

        // The first script line shares the chunk's first line with the function head, so the
        // interpreter's line numbers are those of the script itself. The blank keeps the head's
        // ")" apart from the line's first token; every token and line break stays as it was.
        std::string own;
        const CVector<CString>* lines = mode == 1   ? &state->scriptline
                                        : mode == 0 ? &state->defaultscriptline
                                                    : nullptr;
        if (lines)
            for (const CString& line : *lines) {
                own += line.View();
                own += '\n';
            }
        if (own.empty())
            own += '\n';
        const std::string start = "function Start() " + own + "end\n";

        int status = luaL_loadbuffer(lua, start.data(), start.size(), kChunkName);
        if (status == LUA_ERRSYNTAX)
            PreferOwnTextMessage(lua, own);
        if (status == 0)
            status = lua_pcall(lua, 0, 0, 0);
        if (status != 0) {
            ReportError(PopFailureMessage());
            return CalcScriptCompilation;
        }
        // The script may have caught the memory error with pcall.
        if (memory.refused) {
            ReportError(MemoryMessage());
            return CalcScriptCompilation;
        }
        return CalcSuccess;
    } catch (const std::exception& e) {
        ReportError(e.what());
    } catch (...) {
    }
    lua_settop(lua, 0);
    return CalcScriptCompilation;
}

int CScript::RunScriptStart()
{
    errorMessage.clear();
    unreadSettings.clear();
    if (!lua || !state)
        return CalcScriptExecution;
    const LimitScope limits(deadline, memoryLimit);
    const CLocaleScope cLocale;
    try {
        PublishedSettings settings;
        settings.value[0] = WavelengthToEnergy(&state->lambda);
        settings.value[1] = state->epsilon;
        settings.value[2] = state->resolution;
        settings.value[3] = state->engscanqz;

        bool failed = false;
        std::string startError;
        if (lua_cpcall(lua, PublishSettings, &settings) != 0) {
            startError = PopFailureMessage();
            failed = true;
        } else if (RunChunk(lua, "Start()\n") != 0) {
            startError = PopFailureMessage();
            failed = true;
        }

        // Read back whatever the globals hold now, also after an error inside Start.
        if (lua_cpcall(lua, ReadSettings, &settings) != 0) {
            ReportError(PopFailureMessage());
            if (failed)
                ReportError(startError);
            return CalcScriptExecution;
        }
        // An energy that is no number, not finite or not above 0 keeps the wavelength:
        // 12398.326 / 0 would make it infinite and every later calculation meaningless.
        const double energy = settings.value[0];
        if (settings.isNumber[0] && std::isfinite(energy) && energy > 0.0)
            state->lambda = EnergyToWavelength(energy);
        else
            settings.isNumber[0] = false;
        state->epsilon = settings.value[1];
        state->resolution = settings.value[2];
        state->engscanqz = settings.value[3];
        for (int i = 0; i < 4; ++i)
            if (!settings.isNumber[i]) {
                unreadSettings.push_back(kUnreadableMessages[i]);
                ReportLine(kUnreadableMessages[i]);
            }

        // The script may have caught the error of os.exit, of the memory bound or of the time
        // limit with pcall; the calculation ends all the same.
        if (exitCalled) {
            failed = true;
            startError = kExitMessage;
        } else if (memory.refused) {
            failed = true;
            startError = MemoryMessage();
        } else if (timedOut) {
            failed = true;
            startError = TimeoutMessage();
        }
        if (failed) {
            ReportError(startError);
            return CalcScriptExecution;
        }
        return CalcSuccess;
    } catch (...) {
        // Only the error texts allocate; the state is consistent at every point above.
    }
    lua_settop(lua, 0);
    return CalcScriptExecution;
}

int CScript::ExitFunction(lua_State* L)
{
    if (CScript* script = ScriptOfInterpreter(L))
        script->exitCalled = true;
    // The message without a position, so that the line reads the same wherever the call stood.
    lua_pushstring(L, kExitMessage);
    return lua_error(L);
}

bool ScriptBeforeCalculationIsEmpty(const CStateHandler& state)
{
    return state.scriptline.IsEmpty();
}

void PassSettingsThroughEmptyScript(CStateHandler* state)
{
    // RunScriptStart publishes WavelengthToEnergy(lambda) as "energy" and reads it back with the
    // same test; the other three settings pass through the interpreter's doubles unchanged.
    const double energy = WavelengthToEnergy(&state->lambda);
    if (std::isfinite(energy) && energy > 0.0)
        state->lambda = EnergyToWavelength(energy);
}

namespace
{

// One run as a calculation runs the script: set-up and Start at the state's wavelength, then, for
// a scan point, Start again at the point's energy. The interpreter's message of the first
// failure; else, with `settingsOf`, the settings of that kind the run leaves that cannot give a
// curve; else empty.
std::string ScriptRunMessage(CStateHandler& state, const double* energy,
                             std::optional<CalculationKind> settingsOf)
{
    CScript script(&state, 1);
    if (script.SetupScript() != CalcSuccess || script.RunScriptStart() != CalcSuccess)
        return script.ErrorMessage();
    if (energy != nullptr) {
        state.lambda = EnergyToWavelength(*energy);
        if (!SetOpticalConstantsAtEnergy(state))
            return {}; // the scans skip such a point
        if (script.RunScriptStart() != CalcSuccess)
            return script.ErrorMessage();
    }
    return settingsOf ? CalculationSettingsProblem(state, *settingsOf) : std::string();
}

} // namespace

std::string ScriptFailureMessage(const CStateHandler& state, const CVector<double>* energies,
                                 std::optional<CalculationKind> settingsOf)
{
    if (ScriptBeforeCalculationIsEmpty(state))
        return {};
    if (energies == nullptr) {
        CStateHandler copy = state;
        return ScriptRunMessage(copy, nullptr, settingsOf);
    }
    for (const double energy : *energies) {
        CStateHandler copy = state;
        std::string message = ScriptRunMessage(copy, &energy, settingsOf);
        if (!message.empty())
            return message;
    }
    return {};
}

ScriptContext GetScriptContext(lua_State* L)
{
    ScriptContext context;
    lua_getfield(L, LUA_REGISTRYINDEX, "state");
    context.state = static_cast<CStateHandler*>(lua_touserdata(L, -1));
    lua_getfield(L, LUA_REGISTRYINDEX, "chart");
    context.chart = lua_touserdata(L, -1);
    lua_getfield(L, LUA_REGISTRYINDEX, "debugwindow");
    context.debugwindow = static_cast<ScriptDebugSink*>(lua_touserdata(L, -1));
    lua_pop(L, 3);
    return context;
}

CScript* ScriptOfInterpreter(lua_State* L)
{
    lua_pushlightuserdata(L, &scriptRegistryKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* script = static_cast<CScript*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return script;
}
