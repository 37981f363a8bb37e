/*
 * Loads the engine as a shared library at run time and checks it from outside. The listed entry
 * points resolve by plain name, the mangled engine functions do not, the Lua C functions resolve,
 * and the dynamic symbol table defines exactly the listed names. The fixture opens the library in
 * SetUp and closes it in TearDown. Entry casts a looked-up symbol to an entry-point signature, and
 * the last test calls three of them on small states.
 */
#include "engine/calc/CalcResult.h"
#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"
#include "tests/fit/FitTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace
{

using CalcEntry = int (*)(CDataSet*, CStateHandler*);
using ScriptEntry = int (*)(CStateHandler*);

const char* const kExports[] = {"CalcReflectivityDLL", "CalcAsymmetryDLL",     "CalcEScanDLL",
                                "CalcDicEScanDLL",     "CalcEScanParallelDLL", "StartScriptDLL"};

class SharedLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves every undefined symbol at load, so a missing dependency fails here
        // instead of at a first call. RTLD_LOCAL keeps the library's symbols out of the global
        // namespace.
        handle = dlopen(OMBRIX_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    void TearDown() override
    {
        // A fatal failure in SetUp still runs TearDown, so the handle may be null here.
        if (handle != nullptr)
            dlclose(handle);
    }
    template <class F> F Entry(const char* name)
    {
        // A missing name gives a null pointer, which the caller must check before calling.
        return reinterpret_cast<F>(dlsym(handle, name));
    }

    void* handle = nullptr;
};

TEST_F(SharedLibrary, ExportsTheEntryPointsByPlainName)
{
    for (const char* name : kExports)
        EXPECT_NE(dlsym(handle, name), nullptr) << name;
    // The engine's own functions are not visible (DefinesNoOtherDynamicSymbol checks the whole
    // dynamic symbol table).
    EXPECT_EQ(dlsym(handle, "_Z18ReflectivityDriverIdEiP8CDataSetP13CStateHandler"), nullptr);
    EXPECT_EQ(dlsym(handle, "_Z13ReadStateFileR13CStateHandlerPKcRK16StateFileOptions"), nullptr);
}

// The interpreter's C interface is reachable through the loaded library (it is the shared Lua 5.1
// library the engine is linked with).
TEST_F(SharedLibrary, OffersTheLuaInterface)
{
    for (const char* name : {"lua_pcall", "luaL_newstate", "luaL_openlibs"})
        EXPECT_NE(dlsym(handle, name), nullptr) << name;
}

TEST_F(SharedLibrary, DefinesNoOtherDynamicSymbol)
{
    const std::string command = std::string("nm -D --defined-only '") + OMBRIX_ENGINE_LIBRARY + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char chunk[256];
    while (std::fgets(chunk, sizeof(chunk), pipe) != nullptr)
        text += chunk;
    // A nonzero status means nm failed or could not be run; its output is printed with the
    // failure.
    ASSERT_EQ(pclose(pipe), 0) << text;
    std::set<std::string> defined;
    std::istringstream lines(text);
    std::string address, type, name;
    // Each nm line is read as three whitespace-separated fields: address, type letter, name.
    while (lines >> address >> type >> name)
        defined.insert(name);
    // Any extra or missing defined name fails the comparison.
    EXPECT_EQ(defined, std::set<std::string>(std::begin(kExports), std::end(kExports))) << text;
}

TEST_F(SharedLibrary, ComputesThroughTheLoadedLibrary)
{
    auto refl = Entry<CalcEntry>("CalcReflectivityDLL");
    auto parallel = Entry<CalcEntry>("CalcEScanParallelDLL");
    auto script = Entry<ScriptEntry>("StartScriptDLL");
    ASSERT_TRUE(refl && parallel && script);

    CStateHandler fresnel = FresnelState();
    CDataSet data;
    data.qz.Add(0.1);
    ASSERT_EQ(refl(&data, &fresnel), CalcSuccess);
    EXPECT_NEAR(data.R0[0], 1.273545e-03, 1e-9);
    // A null data set is refused with CalcException.
    EXPECT_EQ(refl(nullptr, &fresnel), CalcException);

    CStateHandler film = FilmOnSubstrateState();
    CDataSet scan = EScanRequest({0.05, 0.1}, 4, 620.0, 780.0);
    ASSERT_EQ(parallel(&scan, &film), CalcSuccess);
    for (double r : scan.R0)
        EXPECT_TRUE(r > 0.0 && r < 1.0) << r;

    film.scriptline.Add(CString("energy = 650"));
    EXPECT_EQ(script(&film), CalcSuccess);
    // The energy becomes a wavelength as 12398.326 / energy, so 650 eV gives about 19.074
    // Angstrom.
    EXPECT_NEAR(film.lambda, 12398.326 / 650.0, 1e-9);
}

} // namespace
