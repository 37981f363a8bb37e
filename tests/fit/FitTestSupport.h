#pragma once

#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/DataSet.h"
#include "engine/model/FitVariable.h"
#include "engine/model/MaterialConstants.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/Units.h"
#include "tests/support/ModelBuilders.h"

#include <initializer_list>

// A bare substrate (delta 1e-5, beta 1e-7) at Cu K-alpha: the Fresnel reflectivity in closed
// form, R = |(kz - kz') / (kz + kz')|^2.
inline CStateHandler FresnelState()
{
    CStateHandler state;
    state.lambda = 1.54056;
    Schicht<double> substrate;
    substrate.delta = 1e-5;
    substrate.beta = 1e-7;
    state.layers.Add(substrate);
    state.layers.Add(Schicht<double>());
    return state;
}

// A film on a substrate whose optical constants come from small tables kept in the state's
// material cache, so energy scans need no files. The constants vary with energy, so every
// point of a scan differs.
inline CMaterialConstants TableMaterial(const char* name, double delta0, double beta0)
{
    CMaterialConstants material(0);
    material.name = CString(name);
    for (int i = 0; i <= 8; ++i) {
        const double E = 600.0 + 25.0 * i;
        const double s = 1.0 + 0.1 * i - 0.015 * i * i;
        material.db.Add(CDeltaBetaEntry{E, delta0 * s, beta0 * (2.0 - s)});
    }
    return material;
}

inline CStateHandler FilmOnSubstrateState()
{
    CStateHandler state;
    state.lambda = 12398.326 / 700.0;
    Schicht<double> substrate;
    substrate.layer_db = CString("sub");
    substrate.sigma = 3.0;
    Schicht<double> film;
    film.layer_db = CString("film");
    film.d = 60.0;
    film.sigma = 4.0;
    Schicht<double> ambient; // layer_db "vacuum"
    state.layers.Add(substrate);
    state.layers.Add(film);
    state.layers.Add(ambient);
    state.materials.Add(TableMaterial("sub", 1.2e-3, 2.0e-4));
    state.materials.Add(TableMaterial("film", 2.5e-3, 1.5e-3));
    state.materials.Add(TableMaterial("vacuum", 0.0, 0.0));
    return state;
}

// Energies along the inner loop, qz along the outer; R0 preset to a marker value.
inline CDataSet EScanRequest(std::initializer_list<double> qzValues, int energies, double emin,
                             double emax, double r0 = 0.5)
{
    CDataSet set;
    for (double qz : qzValues) {
        for (int j = 0; j < energies; ++j) {
            set.qz.Add(qz);
            set.eng.Add(emin + (emax - emin) * j / (energies - 1));
            set.R0.Add(r0);
        }
    }
    return set;
}

// A 100 Angstrom iron-like film on a silicon-like substrate at Cu K-alpha with hand-entered
// constants, sharp interfaces: Kiessig fringes of period 2 pi / d in qz.
constexpr double kCuKalphaEnergy = 8047.8; // eV

inline CStateHandler FilmState(double thickness)
{
    CStateHandler state;
    state.lambda = 12398.326 / kCuKalphaEnergy;
    Schicht<double> substrate;
    substrate.delta = 7.6e-6;
    substrate.beta = 1.7e-7;
    Schicht<double> film;
    film.d = thickness;
    film.delta = 2.2e-5;
    film.beta = 2.9e-6;
    state.layers.Add(substrate);
    state.layers.Add(film);
    state.layers.Add(Schicht<double>());
    return state;
}

// `points` qz values from qzmin to qzmax with R0 computed by the engine for `state` at `energy`
// (eV): an active measured data set that the model reproduces exactly.
inline CDataSet ComputedCurve(CStateHandler state, double energy, int points, double qzmin,
                              double qzmax)
{
    CDataSet set;
    set.energy = energy;
    state.lambda = EnergyToWavelength(energy);
    for (int i = 0; i < points; ++i)
        set.qz.Add(qzmin + (qzmax - qzmin) * i / (points - 1));
    set.R0.SetSize(points, 1.0);
    set.Rp.SetSize(points, 1.0);
    set.resolution = state.resolution;
    CalcReflectivityDLL(&set, &state);
    set.active = 1;
    return set;
}

