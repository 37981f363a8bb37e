/*
 * Loads the engine as a shared library at run time with dlopen and checks its dynamic interface:
 * exactly the listed entry points are exported under plain C names, the Lua C functions resolve
 * through it, and reflectivity, energy-scan, script, fit and evolution calls work through pointers
 * fetched with dlsym. The SharedLibrary fixture opens a handle before each test and closes it
 * afterwards. Entry casts a looked-up symbol to one of the pointer types declared at the top,
 * which must match the exported signatures. The fit test checks the Levenberg-Marquardt deviation
 * against one computed here from central differences.
 */
#include "engine/calc/CalcResult.h"
#include "engine/fit/Evolution.h"
#include "engine/fit/MultiFit.h"
#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/Units.h"
#include "tests/fit/FitTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using CalcEntry = int (*)(CDataSet*, CStateHandler*);
using ScriptEntry = int (*)(CStateHandler*);
using StepEntry = int (*)();
using StateGetter = int (*)(CStateHandler**);
using DataGetter = int (*)(CDataSet**);
using FitGetter = int (*)(CMultiFit**);
using ErrorGetter = double (*)();
using EvolutionGetter = int (*)(CEvolution**);

// This list serves both as the names to look up and as the exact set nm must report, so a new
// export must also be added here or DefinesNoOtherDynamicSymbol fails.
const char* const kExports[] = {
    "CalcReflectivityDLL", "CalcAsymmetryDLL",     "CalcEScanDLL",
    "CalcDicEScanDLL",     "CalcEScanParallelDLL", "StartScriptDLL",
    "FitNewDLL",           "FitIterateDLL",        "FitGetFitStateDLL",
    "FitGetFitDataDLL",    "FitGetFitDLL",         "FitGetLastErrorDLL",
    "EvolutionNewDLL",     "EvolutionIterateDLL",  "EvolutionGetEvolutionDLL",
    "StartWebserver"};

class SharedLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves every undefined symbol at load time, so a missing dependency fails
        // here rather than at the first call. RTLD_LOCAL keeps the library's symbols out of the
        // global namespace for libraries loaded later.
        handle = dlopen(OMBRIX_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        // A fatal assertion in SetUp skips the test body; dlerror gives the loader's message.
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    void TearDown() override
    {
        // TearDown runs even after a failed SetUp, so the handle may still be null here.
        if (handle != nullptr)
            dlclose(handle);
    }
    template <class F> F Entry(const char* name)
    {
        // Returns null for a name that is not exported, which is why callers test every pointer
        // before use. F must match the real signature, because the call through it is not checked.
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
    // With --defined-only, nm prints one line of address, type and name for each symbol the
    // library defines. Undefined symbols, which would print without an address, are left out. The
    // path is single-quoted for the shell.
    const std::string command = std::string("nm -D --defined-only '") + OMBRIX_ENGINE_LIBRARY + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char chunk[256];
    while (std::fgets(chunk, sizeof(chunk), pipe) != nullptr)
        text += chunk;
    // pclose returns nm's exit status; when nm fails, the collected output is shown.
    ASSERT_EQ(pclose(pipe), 0) << text;
    std::set<std::string> defined;
    std::istringstream lines(text);
    std::string address, type, name;
    while (lines >> address >> type >> name)
        defined.insert(name);
    // Comparing whole sets fails on an extra export as well as on a missing one.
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
    // A null data set yields CalcException instead of a crash.
    EXPECT_EQ(refl(nullptr, &fresnel), CalcException);

    CStateHandler film = FilmOnSubstrateState();
    // Two qz rows of four energies each give eight points between 620 and 780 eV.
    CDataSet scan = EScanRequest({0.05, 0.1}, 4, 620.0, 780.0);
    ASSERT_EQ(parallel(&scan, &film), CalcSuccess);
    for (double r : scan.R0)
        EXPECT_TRUE(r > 0.0 && r < 1.0) << r;

    film.scriptline.Add(CString("energy = 650"));
    EXPECT_EQ(script(&film), CalcSuccess);
    // 12398.326 is hc in eV·Å, so setting energy = 650 in the script makes lambda about 19.074 Å.
    EXPECT_NEAR(film.lambda, 12398.326 / 650.0, 1e-9);
}

// A fit driven through the loaded library on a film curve with a few per cent of deterministic
// noise: simplex steps and, in a second fit, Levenberg-Marquardt steps from a start 10 % off
// reach the same thickness, and the standard deviation of the Levenberg-Marquardt step is that
// of the linearised least-squares problem, sigma^2 = SSR / (n - 1) / sum J_j^2, with the
// Jacobian taken here by central differences of the engine's own curves.
TEST_F(SharedLibrary, FitsThroughTheLoadedLibrary)
{
    auto fitNew = Entry<ScriptEntry>("FitNewDLL");
    auto iterate = Entry<StepEntry>("FitIterateDLL");
    auto getState = Entry<StateGetter>("FitGetFitStateDLL");
    auto getData = Entry<DataGetter>("FitGetFitDataDLL");
    auto getFit = Entry<FitGetter>("FitGetFitDLL");
    auto lastError = Entry<ErrorGetter>("FitGetLastErrorDLL");
    auto refl = Entry<CalcEntry>("CalcReflectivityDLL");
    ASSERT_TRUE(fitNew && iterate && getState && getData && getFit && lastError && refl);

    constexpr int n = 80;
    CDataSet measured = ComputedCurve(FilmState(100.0), kCuKalphaEnergy, n, 0.02, 0.2);
    std::vector<double> noise(n);
    for (int j = 0; j < n; ++j) {
        // The factor 10^noise lies between about 0.955 and 1.047, a deterministic scatter of up to
        // about 5 %.
        noise[j] = 0.02 * std::sin(7.3 * j + 0.5); // log10 of the factor
        measured.R0[j] *= std::pow(10.0, noise[j]);
    }
    CStateHandler state = FilmState(100.0);
    state.datasets.Add(CDataSet());
    state.datasets.Add(measured);
    state.fitvariables.Add(ThicknessVariable(1, 110.0, 2.0, 50.0, 150.0));

    state.fitalgorithm = 0;
    EXPECT_EQ(fitNew(&state), 0);
    // One hundred simplex steps must carry the thickness from the start value 110 to within 0.5 of
    // 100.
    for (int step = 0; step < 100; ++step)
        EXPECT_EQ(iterate(), 0);
    CStateHandler* fitState = nullptr;
    CDataSet* fitData = nullptr;
    CMultiFit* fit = nullptr;
    getState(&fitState);
    getData(&fitData);
    getFit(&fit);
    ASSERT_TRUE(fitState && fitData && fit);
    EXPECT_EQ(fitState, &fit->fitstate);
    EXPECT_EQ(fitData, &fit->fitdata);
    EXPECT_EQ(lastError(), fit->lasterror);
    const double simplex = fitState->fitvariables[0].value;
    EXPECT_NEAR(simplex, 100.0, 0.5);
    EXPECT_EQ(fitState->layers[1].d, simplex);
    ASSERT_EQ(fitData->R0.Count(), n);             // the calculated curve of the best point
    // fitNew works on its own copy of the state, so the caller's start value is untouched.
    EXPECT_EQ(state.fitvariables[0].value, 110.0); // the caller's state is its own

    // The unchanged caller state restarts the fit from 110, now with Levenberg-Marquardt steps.
    state.fitalgorithm = 1;
    EXPECT_EQ(fitNew(&state), 0);
    for (int step = 0; step < 3; ++step)
        EXPECT_EQ(iterate(), 0);
    getState(&fitState);
    getData(&fitData);
    const double estimate = fitState->fitvariables[0].value;
    const double sigma = fitState->fitvariables[0].stddev;
    EXPECT_NEAR(estimate, simplex, 1e-4);

    // The linearised deviation at the estimate.
    const auto logCurve = [&](double d) {
        CStateHandler s = FilmState(d);
        s.lambda = EnergyToWavelength(kCuKalphaEnergy);
        CDataSet set = measured;
        // The model is evaluated on measured's own qz at thickness d, with the same wavelength as
        // the fit uses.
        EXPECT_EQ(refl(&set, &s), CalcSuccess);
        std::vector<double> logs(n);
        for (int j = 0; j < n; ++j)
            logs[j] = std::log10(set.R0[j]);
        return logs;
    };
    // A central difference has an error of order h squared, small against the 5 % tolerance below.
    const double h = 1e-3;
    const std::vector<double> at = logCurve(estimate);
    const std::vector<double> up = logCurve(estimate + h);
    const std::vector<double> down = logCurve(estimate - h);
    double ssr = 0.0, jtj = 0.0;
    for (int j = 0; j < n; ++j) {
        const double r = std::log10(measured.R0[j]) - at[j];
        // The residual is the measured value minus the model, so its derivative is the negated
        // model slope; the sign vanishes once squared.
        const double jacobian = -(up[j] - down[j]) / (2.0 * h);
        ssr += r * r;
        jtj += jacobian * jacobian;
    }
    // One fitted parameter leaves n - 1 = 79 degrees of freedom.
    const double expected = std::sqrt(ssr / (n - 1) / jtj);
    EXPECT_GT(sigma, 0.0);
    EXPECT_NEAR(sigma, expected, 0.05 * expected);
    // The last error divides by n = 80, not 79, unlike the deviation above.
    EXPECT_NEAR(lastError(), ssr / n, 1e-6 * ssr / n); // the mean of the squared residuals
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR(fitData->R0[j], std::pow(10.0, at[j]), 1e-9 * fitData->R0[j]);
}

TEST_F(SharedLibrary, EvolvesThroughTheLoadedLibrary)
{
    auto evolutionNew = Entry<ScriptEntry>("EvolutionNewDLL");
    auto iterate = Entry<StepEntry>("EvolutionIterateDLL");
    auto get = Entry<EvolutionGetter>("EvolutionGetEvolutionDLL");
    ASSERT_TRUE(evolutionNew && iterate && get);

    CStateHandler state = FilmState(100.0);
    state.datasets.Add(CDataSet());
    state.datasets.Add(ComputedCurve(FilmState(100.0), kCuKalphaEnergy, 30, 0.02, 0.15));
    state.activedatasetindex = 1;
    state.evo_population = 6;
    state.evo_parents = 50.0;
    state.fitvariables.Add(ThicknessVariable(1, 100.0, 1.0, 90.0, 110.0));
    // The evolution entry points report success as 1, whereas the fit entry points return 0.
    EXPECT_EQ(evolutionNew(&state), 1);
    EXPECT_EQ(iterate(), 1);
    EXPECT_EQ(iterate(), 1);
    CEvolution* e = nullptr;
    EXPECT_EQ(get(&e), 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->generation, 2);
    ASSERT_EQ(e->besthistory.Count(), 2);
    // order[0] indexes the best-ranked member, so the second history entry must equal that
    // member's fitness after generation 2.
    EXPECT_EQ(e->besthistory[1], e->fitness[e->order[0]]);
    EXPECT_GT(e->worsthistory[1], 0.0);
}

} // namespace
