#pragma once

#include <lua.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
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
    ScriptWatchdog(lua_State* main, lua_Hook hook, std::chrono::steady_clock::time_point when);
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    void SetDeadline(std::chrono::steady_clock::time_point when);

    // The coroutine `co` runs from now until Leave (called by the resume that started it). False
    // when it could not be noted; the count hook then still reaches it.
    bool Enter(lua_State* co) noexcept;
    void Leave() noexcept;

private:
    void Watch();

    lua_Hook hook;
    std::mutex lock;
    std::condition_variable wake;
    std::vector<lua_State*> running; // the main interpreter, then the coroutines it resumes
    std::chrono::steady_clock::time_point deadline;
    bool fired = false;
    bool stop = false;
    std::thread thread;
};

// The libraries of a limited script (one with a time limit or a memory bound): all standard ones
// but debug. Raises the interpreter's errors; for a protected call.
void OpenLimitedLibraries(lua_State* L);

// Leaves a limited script without what would undo its limits (see CScript::LimitMemory): its
// loaders refuse precompiled chunks (the check reads the stream that is compiled), require finds
// Lua files only, and getmetatable hides the metatables of userdata. Everything else behaves as
// the interpreter's own. Raises the interpreter's errors; for a protected call.
void RestrictLimitedInterpreter(lua_State* L);

// The functions of a script with a time limit that the limit must reach: xpcall runs its handler
// under the limit, newproxy is gone, and coroutine.resume and coroutine.wrap tell `watchdog` which
// coroutine runs, with the interpreter's results, messages and depth of nested resumes. Raises the
// interpreter's errors; for a protected call.
void LimitLibrariesInTime(lua_State* L, ScriptWatchdog* watchdog);
