#include "engine/calc/Script.h"

#include "engine/calc/CalcResult.h"
#include "engine/calc/EngineScriptFunctions.h"
#include "engine/calc/LuaArray.h"
#include "engine/calc/ScriptLimits.h"
#include "engine/calc/ScriptPatterns.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/CLocale.h"
#include "engine/numbers/Units.h"

#include <lua.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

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

    if (args->limitedRunTime)
        LimitLibrariesInTime(L, args->watchdog);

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

// A number, or a string that converts to one; anything else is marked.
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

// The same double, NaN included.
bool SameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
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
    settingsUnreadable = false;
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
        const double publishedEnergy = settings.value[0];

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
        // A setting the script left as no number keeps the state's value and fails the run: read
        // as 0 it would give a curve of another resolution (or angle of incidence) than the one
        // the state names, without a word. An energy that is not finite or not above 0 keeps the
        // wavelength too: 12398.326 / 0 would make it infinite and every later calculation
        // meaningless. Such an energy fails the run only when the script set it; a state whose
        // own wavelength gives no energy gets it back unchanged and is named by its wavelength.
        std::string unreadable;
        const double energy = settings.value[0];
        if (settings.isNumber[0] && std::isfinite(energy) && energy > 0.0) {
            state->lambda = EnergyToWavelength(energy);
        } else {
            if (!settings.isNumber[0] || !SameValue(energy, publishedEnergy))
                unreadable = kUnreadableMessages[0];
            unreadSettings.push_back(kUnreadableMessages[0]);
            ReportLine(kUnreadableMessages[0]);
        }
        // An epsilon that is not finite is no threshold: NaN would class every tensor as
        // isotropic and drop the magnetic parts without a word. The other two settings are
        // checked with the state's settings before a calculation.
        double* const fields[4] = {nullptr, &state->epsilon, &state->resolution, &state->engscanqz};
        for (int i = 1; i < 4; ++i) {
            if (settings.isNumber[i] && (i != 1 || std::isfinite(settings.value[i]))) {
                *fields[i] = settings.value[i];
                continue;
            }
            if (!unreadable.empty())
                unreadable += '\n';
            unreadable += kUnreadableMessages[i];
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
        if (!unreadable.empty()) {
            // The lines went to the debug sink above, each once.
            settingsUnreadable = true;
            errorMessage = unreadable;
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
