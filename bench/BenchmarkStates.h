#pragma once

#include "engine/model/DataSet.h"
#include "engine/model/MaterialConstants.h"
#include "engine/model/StateHandler.h"

#include <cmath>
#include <complex>

// The stacks the benchmarks time: `films` films of alternating Fe- and Si-like constants
// (absorbing, rough) on a Si substrate at Cu K-alpha, ambient vacuum; `layers` counts substrate and
// ambient.
inline CStateHandler MultilayerState(int films, bool magnetic = false)
{
    CStateHandler state;
    state.lambda = 1.54056;
    Schicht<double> substrate;
    substrate.layer_db = CString("si");
    substrate.delta = 7.6e-6;
    substrate.beta = 1.75e-7;
    substrate.sigma = 3.0;
    state.layers.Add(substrate);
    for (int i = 0; i < films; ++i) {
        Schicht<double> film;
        const bool fe = i % 2 == 0;
        film.layer_db = CString(fe ? "fe" : "si");
        film.d = fe ? 25.0 + 0.1 * i : 35.0 - 0.05 * i;
        film.delta = fe ? 2.2e-5 : 7.6e-6;
        film.beta = fe ? 3.2e-6 : 1.75e-7;
        film.sigma = fe ? 4.0 : 3.0;
        if (magnetic && fe) {
            film.ddelta = 2e-7;
            film.dbeta = -1e-7;
        }
        state.layers.Add(film);
    }
    state.layers.Add(Schicht<double>()); // ambient, layer_db "vacuum"
    if (magnetic)
        state.magnetizationmode = 1;
    return state;
}

// A measured-size table, 2001 entries from 600 to 800 eV (0.1 eV apart), whose constants vary
// with energy, kept in the state's material cache so energy scans need no files.
inline CMaterialConstants BenchmarkMaterial(const char* name, double delta0, double beta0)
{
    CMaterialConstants material(0);
    material.name = CString(name);
    for (int i = 0; i <= 2000; ++i) {
        const double E = 600.0 + 0.1 * i;
        const double x = i / 250.0;
        const double s = 1.0 + 0.1 * x - 0.015 * x * x;
        material.db.Add(CDeltaBetaEntry{E, delta0 * s, beta0 * (2.0 - s)});
    }
    return material;
}

// The magnetic parts of a resonant material: an .m table and an .e table (a dielectric tensor
// per energy), 2001 entries each, as an .e file fills them; about 0.6 MB together.
inline void AddMagneticTables(CMaterialConstants& material)
{
    for (int i = 0; i <= 2000; ++i) {
        const double E = 600.0 + 0.1 * i;
        material.m.Add(CDeltaBetaEntry{E, 1e-4 * std::sin(i / 300.0), 5e-5});
        CEpsilonEntry entry;
        entry.E = E;
        for (int r = 0; r < 3; ++r)
            entry.tensor.e[r][r] = std::complex<double>(1.0 - 2e-3, 1e-3 + 1e-6 * i);
        material.e.Add(entry);
    }
}

// The multilayer with optical constants from tables, as an energy scan or map computes it.
inline CStateHandler TabulatedMultilayerState(int films)
{
    CStateHandler state = MultilayerState(films);
    state.lambda = 12398.326 / 700.0;
    state.materials.Add(BenchmarkMaterial("si", 1.2e-3, 2.0e-4));
    CMaterialConstants fe = BenchmarkMaterial("fe", 2.5e-3, 1.5e-3);
    AddMagneticTables(fe);
    state.materials.Add(fe);
    state.materials.Add(BenchmarkMaterial("vacuum", 0.0, 0.0));
    return state;
}

// `points` qz values from 0.01 to 0.6 1/Angstrom.
inline CDataSet QzCurve(int points)
{
    CDataSet set;
    for (int i = 0; i < points; ++i)
        set.qz.Add(0.01 + 0.59 * i / (points - 1));
    return set;
}

// An energy-by-qz grid of n1 energies (610-790 eV) times n2 qz values (0.01-0.3 1/Angstrom), R0 0.
inline CDataSet MapGrid(int n1, int n2)
{
    CDataSet set;
    for (int i = 0; i < n2; ++i) {
        for (int j = 0; j < n1; ++j) {
            set.eng.Add(610.0 + 180.0 * j / (n1 - 1));
            set.qz.Add(0.01 + 0.29 * i / (n2 - 1));
            set.R0.Add(0.0);
        }
    }
    return set;
}
