#include "engine/calc/ScriptLimits.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

ScriptWatchdog::ScriptWatchdog(lua_State* main, lua_Hook h,
                               std::chrono::steady_clock::time_point when)
    : hook(h), deadline(when)
{
    running.reserve(16);
    running.push_back(main);
    try {
        thread = std::thread([this] { Watch(); });
    } catch (...) {
        // Without the thread the count hook still looks at the clock.
    }
}

ScriptWatchdog::~ScriptWatchdog()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void ScriptWatchdog::SetDeadline(std::chrono::steady_clock::time_point when)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        deadline = when;
        fired = false;
    }
    wake.notify_all();
}

bool ScriptWatchdog::Enter(lua_State* co) noexcept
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

void ScriptWatchdog::Leave() noexcept
{
    const std::lock_guard<std::mutex> guard(lock);
    running.pop_back();
}

void ScriptWatchdog::Watch()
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

namespace
{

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

// A file that a limited script loads, read through its one open.
struct FileChunk {
    FILE* file;
    bool lineBreakFirst; // the line break of a skipped first line, given before the file's rest
    char buffer[LUAL_BUFFERSIZE];
};

const char* ReadFileChunk(lua_State*, void* data, std::size_t* size)
{
    auto* chunk = static_cast<FileChunk*>(data);
    if (chunk->lineBreakFirst) {
        chunk->lineBreakFirst = false;
        *size = 1;
        return "\n";
    }
    if (std::feof(chunk->file))
        return nullptr;
    *size = std::fread(chunk->buffer, 1, sizeof chunk->buffer, chunk->file);
    return *size > 0 ? chunk->buffer : nullptr;
}

// Replaces the chunk name at `nameIndex` by the interpreter's message for a file it cannot use.
int FileFailure(lua_State* L, const char* what, int nameIndex)
{
    const char* reason = std::strerror(errno);
    const char* name = lua_tostring(L, nameIndex) + 1;
    lua_pushfstring(L, "cannot %s %s: %s", what, name, reason);
    lua_remove(L, nameIndex);
    return LUA_ERRFILE;
}

// The interpreter's luaL_loadfile (standard input for nullptr), but from one open: the first
// character after a first line that starts with '#' is looked at in the stream that is then
// compiled, and a precompiled chunk is refused instead of being opened again. A FIFO or a file
// that changes meanwhile cannot show text to the check and bytecode to the compiler: bytecode
// after text fails to compile as it does in the interpreter. Never inlined, so that its buffer has
// left the C stack when dofile runs the chunk, as in the interpreter: nested dofile calls would
// otherwise hold a buffer each.
[[gnu::noinline]] int LoadTextFile(lua_State* L, const char* name)
{
    const int nameIndex = lua_gettop(L) + 1;
    FileChunk chunk;
    chunk.lineBreakFirst = false;
    if (!name) {
        lua_pushliteral(L, "=stdin");
        chunk.file = stdin;
    } else {
        lua_pushfstring(L, "@%s", name);
        chunk.file = std::fopen(name, "r");
        if (!chunk.file)
            return FileFailure(L, "open", nameIndex);
    }
    int c = std::getc(chunk.file);
    if (c == '#') {
        chunk.lineBreakFirst = true;
        while ((c = std::getc(chunk.file)) != EOF && c != '\n') {
        }
        if (c == '\n')
            c = std::getc(chunk.file);
    }
    std::ungetc(c, chunk.file);
    // Nothing between the open and the close raises: the interpreter's parser runs protected.
    const bool binary = c == LUA_SIGNATURE[0];
    const int status = binary ? 0 : lua_load(L, ReadFileChunk, &chunk, lua_tostring(L, -1));
    const bool readFailed = std::ferror(chunk.file) != 0;
    if (name)
        std::fclose(chunk.file);
    if (readFailed) {
        lua_settop(L, nameIndex);
        return FileFailure(L, "read", nameIndex);
    }
    if (binary) {
        lua_pushstring(L, kBinaryChunkMessage);
        lua_remove(L, nameIndex);
        return LUA_ERRSYNTAX;
    }
    lua_remove(L, nameIndex);
    return status;
}

// loadfile of a limited script: the interpreter's, but a precompiled chunk is refused.
int LoadFileOfText(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    if (LoadTextFile(L, name) != 0)
        return LoadFailure(L);
    return 1;
}

// dofile of a limited script: the interpreter's, but a precompiled chunk is refused.
int DoFileOfText(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    const int before = lua_gettop(L);
    if (LoadTextFile(L, name) != 0)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - before;
}

// The reader of a limited script's load: the interpreter's own (the function at stack index 1
// gives the pieces, index 3 keeps the last one so that it stays alive), but a first piece that
// begins as a precompiled chunk raises the refusal, which load returns as its failure. Only the
// first piece decides how the interpreter reads the chunk: after an empty one it reads text.
const char* ReadLoadedPiece(lua_State* L, void* data, std::size_t* size)
{
    bool* first = static_cast<bool*>(data);
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, 3);
    const char* piece = lua_tolstring(L, 3, size);
    if (*first) {
        *first = false;
        if (*size > 0 && piece[0] == LUA_SIGNATURE[0]) {
            lua_pushstring(L, kBinaryChunkMessage);
            lua_error(L);
        }
    }
    return piece;
}

// load of a limited script: the interpreter's, reading through ReadLoadedPiece.
int LoadOfText(lua_State* L)
{
    const char* name = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 3);
    bool first = true;
    if (lua_load(L, ReadLoadedPiece, &first, name) != 0)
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

// What a coroutine is to the one that resumes it, as the interpreter names it.
enum CoroutineStatus { kRunning, kSuspended, kNormal, kDead };
const char* const kCoroutineStatusNames[] = {"running", "suspended", "normal", "dead"};

CoroutineStatus StatusOf(lua_State* L, lua_State* co)
{
    if (L == co)
        return kRunning;
    switch (lua_status(co)) {
    case LUA_YIELD:
        return kSuspended;
    case 0: {
        lua_Debug frame;
        if (lua_getstack(co, 0, &frame) > 0)
            return kNormal; // it resumed another one
        return lua_gettop(co) == 0 ? kDead : kSuspended;
    }
    default:
        return kDead; // it failed
    }
}

// The interpreter's resume of `co` with the `count` values on top of L's stack, while the
// watchdog knows that `co` runs. The resume runs directly, as the interpreter's does, not inside a
// protected call of its own, so that nested resumes reach the interpreter's "C stack overflow" at
// the same depth. The number of results moved to L, or -1 with the error value on top.
int ResumeWatched(lua_State* L, lua_State* co, int count, ScriptWatchdog* watchdog)
{
    const CoroutineStatus status = StatusOf(L, co);
    if (!lua_checkstack(co, count))
        luaL_error(L, "too many arguments to resume");
    if (status != kSuspended) {
        lua_pushfstring(L, "cannot resume %s coroutine", kCoroutineStatusNames[status]);
        return -1;
    }
    lua_xmove(L, co, count);
    lua_setlevel(L, co);
    // lua_resume returns every error of the coroutine, so Leave is never skipped.
    const bool noted = watchdog && watchdog->Enter(co);
    const int result = lua_resume(co, count);
    if (noted)
        watchdog->Leave();
    if (result == 0 || result == LUA_YIELD) {
        const int results = lua_gettop(co);
        if (!lua_checkstack(L, results + 1))
            luaL_error(L, "too many results to resume");
        lua_xmove(co, L, results);
        return results;
    }
    lua_xmove(co, L, 1);
    return -1;
}

// coroutine.resume of a script with a run-time limit. Upvalue: the watchdog.
int WatchedResume(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    auto* watchdog = static_cast<ScriptWatchdog*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int results = ResumeWatched(L, co, lua_gettop(L) - 1, watchdog);
    if (results < 0) {
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, -(results + 1));
    return results + 1;
}

// The function coroutine.wrap returns to a script with a run-time limit. Upvalues: the
// coroutine, the watchdog. Errors as the interpreter's wrap raises them.
int WatchedWrapCall(lua_State* L)
{
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    auto* watchdog = static_cast<ScriptWatchdog*>(lua_touserdata(L, lua_upvalueindex(2)));
    const int results = ResumeWatched(L, co, lua_gettop(L), watchdog);
    if (results < 0) {
        if (lua_isstring(L, -1)) {
            luaL_where(L, 1);
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
        return lua_error(L);
    }
    return results;
}

// coroutine.wrap of a script with a run-time limit: the interpreter's create and wrap. Upvalue:
// the watchdog.
int WatchedWrap(lua_State* L)
{
    lua_State* co = lua_newthread(L);
    luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushcclosure(L, WatchedWrapCall, 2);
    return 1;
}

// What a limited script's require does, on the checked loadfile (argument 1): it finds Lua files
// on package.path only.
const char* const kLimitedLoaders = R"lua(
local loadfile, concat, error, gsub, gmatch, open, package = ...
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

} // namespace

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

void RestrictLimitedInterpreter(lua_State* L)
{
    lua_pushcfunction(L, LoadStringOfText);
    lua_setglobal(L, "loadstring");
    lua_pushcfunction(L, LoadOfText);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, DoFileOfText);
    lua_setglobal(L, "dofile");
    lua_pushcfunction(L, LoadFileOfText);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "loadfile");
    // The chunk's other arguments, taken before any script runs.
    lua_getglobal(L, "table");
    lua_getfield(L, -1, "concat");
    lua_replace(L, -2);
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
    lua_insert(L, -8);
    lua_call(L, 7, 0);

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

void LimitLibrariesInTime(lua_State* L, ScriptWatchdog* watchdog)
{
    lua_pushcfunction(L, ProtectedCallThenHandler);
    lua_setglobal(L, "xpcall");
    // newproxy is the one way a script gives a value a finaliser (__gc of its userdata). The
    // collector runs finalisers with the interpreter's hooks off, so the limit could never end one
    // that loops, also not when the interpreter is closed: a limited script has none.
    lua_pushnil(L);
    lua_setglobal(L, "newproxy");
    // The watchdog must know which coroutines run; a new one takes its creator's hook.
    lua_getglobal(L, "coroutine");
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, watchdog);
        lua_pushcclosure(L, WatchedResume, 1);
        lua_setfield(L, -2, "resume");
        lua_pushlightuserdata(L, watchdog);
        lua_pushcclosure(L, WatchedWrap, 1);
        lua_setfield(L, -2, "wrap");
    }
    lua_pop(L, 1);
}
