#pragma once
// What the fit and evolution tests share: a film whose measured curve the engine library
// computed, and waiting on the window thread for the workers.

#include "gui/shell/toolkit/SysUtils.h"
#include "tests/gui/TestDriver.h"
#include "tests/support/ModelBuilders.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TimeScale.h"

#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/StateFile.h"
#include "engine/model/StateHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fitrun
{

// A 200 Angstrom film on a substrate at 8 keV, in material mode without optical-constant files.
constexpr double kEnergy = 8000.0;
constexpr double kFilmThickness = 200.0;

// Layer 0 substrate, 1 the film, 2 the ambient.
inline CStateHandler FilmState(double filmThickness)
{
    CStateHandler state;
    state.lambda = 12398.326 / kEnergy;
    state.resolution = 0.0;
    state.ocautomatic = 0;
    // The window refuses a map of fewer than 2 x 2 points.
    state.mapparameters.n1 = 2;
    state.mapparameters.n2 = 2;
    state.layers.Clear();
    Schicht<double> substrate, film, ambient;
    substrate.delta = 7.6e-6;
    substrate.beta = 1.8e-7;
    substrate.layer_db = CString("substrate");
    film.d = filmThickness;
    film.delta = 2.4e-5;
    film.beta = 2.0e-6;
    film.layer_db = CString("film");
    ambient.layer_db = CString("vacuum");
    state.layers.Add(substrate);
    state.layers.Add(film);
    state.layers.Add(ambient);
    return state;
}

// The reflectivity of the true film at qz 0.03 .. 0.15 (1/Angstrom) as the engine library
// computes it, flagged for fitting.
inline CDataSet MeasuredFilm()
{
    CStateHandler truth = FilmState(kFilmThickness);
    CDataSet set;
    for (int i = 0; i < 100; ++i)
        set.qz.Add(0.03 + 0.12 * i / 99.0);
    if (CalcReflectivityDLL(&set, &truth) != 1)
        set.R0.Clear();
    set.energy = kEnergy;
    set.resolution = 0.0;
    set.title = CString("film");
    set.active = 1;
    return set;
}

// The film 10 % too thin, the measured set as data set 1 (active and flagged) and the film's
// thickness as the one fit variable.
inline CStateHandler FitStartState()
{
    CStateHandler state = FilmState(0.9 * kFilmThickness);
    CDataSet calculation;
    calculation.title = CString("Empty");
    calculation.energy = kEnergy;
    state.datasets.Clear();
    state.datasets.Add(calculation);
    state.datasets.Add(MeasuredFilm());
    state.activedatasetindex = 1;
    TFitVariable thickness;
    thickness.kind = 0;
    thickness.index = 1;
    thickness.value = 0.9 * kFilmThickness;
    thickness.delta = 10.0;
    thickness.lower = 100.0;
    thickness.upper = 300.0;
    state.fitvariables.Clear();
    state.fitvariables.Add(thickness);
    state.fitasymmetry = 0;
    state.fitalgorithm = 0;
    // The window's own start values: no fitting window.
    state.fitqzmin = 0.0;
    state.fitqzmax = 9999.0;
    return state;
}

// Makes the fit of `state` (FitStartState) an energy scan of fit type `fitType` (3 or 4): the
// measured set's points lie at 7500, 7510, ... eV (R+ and R- are its reflectivity), and each layer
// reads its own constants from a flat .db table over 7000 to 9000 eV, written into `folder` as
// "scan-" and the layer's name and named by its full path, so that the working directory does not
// matter and a test's tables of the plain names stay missing.
inline void MakeEnergyScanFit(CStateHandler& state, int fitType,
                              const std::filesystem::path& folder)
{
    for (Schicht<double>& layer : state.layers) {
        const std::filesystem::path base = folder / ("scan-" + std::string(layer.layer_db.CStr()));
        char table[256];
        std::snprintf(table, sizeof(table), "# E delta beta\n7000 %.6e %.6e\n9000 %.6e %.6e\n",
                      layer.delta, layer.beta, layer.delta, layer.beta);
        WriteWholeFile(base.string() + ".db", table);
        layer.layer_db = CString(base.string().c_str());
    }
    state.fitasymmetry = fitType;
    MakeEnergyScanSet(state.datasets[1], 7500.0, 10.0);
}

// The example film (layers Si, Fe, Al2O3, vacuum; OMBRIX_EXAMPLES_DIR names the examples folder)
// with its iron layer at 190 Angstrom, fitted to the reflectivity of the example as it is (200
// Angstrom), which the engine library computes: the iron thickness (layer 1) is the one fit
// variable (start 195, bounds 185 to 215), by simplex; an evolution of six individuals.
inline CStateHandler ExampleFilmFit()
{
    CStateHandler truth;
    EXPECT_TRUE(ReadStateFile(truth, OMBRIX_EXAMPLES_DIR "/fe-film.all"));
    CDataSet measured;
    for (int i = 0; i < 100; ++i)
        measured.qz.Add(0.02 + 0.2 * i / 99.0);
    EXPECT_EQ(CalcReflectivityDLL(&measured, &truth), 1);
    measured.energy = 12398.326 / truth.lambda;
    measured.title = CString("refl200");
    measured.active = 1;

    CStateHandler state = truth;
    state.layers[1].d = 190.0;
    state.datasets.Add(measured);
    state.activedatasetindex = state.datasets.Count() - 1;
    TFitVariable thickness;
    thickness.kind = 0;
    thickness.index = 1;
    thickness.value = 195.0;
    thickness.delta = 5.0;
    thickness.lower = 185.0;
    thickness.upper = 215.0;
    state.fitvariables.Clear();
    state.fitvariables.Add(thickness);
    state.fitalgorithm = 0;
    // The window refuses a map of fewer than 2 x 2 points.
    state.mapparameters.n1 = 2;
    state.mapparameters.n2 = 2;
    state.evo_population = 6;
    state.evo_elite = 20;
    state.evo_parents = 50;
    return state;
}

// Serves the window's events until `done` holds or `seconds` (scaled to the build, see
// TimeScale.h) have passed; the final `done`. The bound only keeps a worker that never gets there
// from hanging the test.
inline bool WaitUntil(const std::function<bool()>& done, double seconds = 60.0)
{
    const auto end =
        std::chrono::steady_clock::now() + ScaledBound(std::chrono::duration<double>(seconds));
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        tk::driver::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs `call` (a command of the window, on this thread) and gives its result. A command that
// never returns blocks the thread that runs the test, where no wait of the test can see it: if
// `call` has not returned within `seconds` (scaled), a guard thread names `what` and ends the
// test program with status 1.
inline bool ReturnsWithin(const std::string& what, double seconds,
                          const std::function<bool()>& call)
{
    const auto bound = ScaledBound(std::chrono::duration<double>(seconds));
    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, bound, [&] { return returned; })) {
            std::fprintf(stderr,
                         "Failure: %s has not returned within %.0f s; the test program ends here\n",
                         what.c_str(), bound.count() / 1000.0);
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
    const bool result = call();
    {
        std::lock_guard lock(mutex);
        returned = true;
    }
    changed.notify_one();
    guard.join();
    return result;
}

// The names of the files in `folder`, sorted; none where there is no such folder.
inline std::vector<std::string> FileNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(folder, missing))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What the end of an evolution of six individuals saves: every one of them, best first.
inline const std::vector<std::string> kSixSavedStates = {"evostate0.all", "evostate1.all",
                                                         "evostate2.all", "evostate3.all",
                                                         "evostate4.all", "evostate5.all"};

// The lines of a list of texts that begin with `prefix`.
inline std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                                  const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

} // namespace fitrun
