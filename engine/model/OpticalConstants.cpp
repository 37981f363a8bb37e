#include "engine/model/OpticalConstants.h"

#include "engine/numbers/Units.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{

using Complex = std::complex<double>;

// Loads the record of (name, kind) into the cache unless it is there already; a failed load
// leaves the cache as it was, so the next call tries again.
bool EnsureLoaded(CVector<CMaterialConstants>& cache, const CString& name, int kind,
                  std::FILE* progress)
{
    if (FindMaterialConstants(name, cache, kind) >= 0)
        return true;
    CMaterialConstants record(kind);
    if (!LoadMaterialConstants(record, name.CStr(), true, progress))
        return false;
    cache.Add(record);
    return true;
}

} // namespace

int FindMaterialConstants(const CString& name, const CVector<CMaterialConstants>& cache, int kind)
{
    if (name.IsEmpty())
        return -1;
    for (int i = 0; i < cache.Count(); ++i) {
        const CMaterialConstants& record = cache[i];
        if (record.kind == kind && record.name.Length() == name.Length() &&
            record.name.View() == name.View())
            return i;
    }
    return -1;
}

bool LoadOpticalConstantsForLayers(CStateHandler& state, std::FILE* progress)
{
    bool result = true;
    if (state.mode == 0) {
        for (const Schicht<double>& layer : state.layers)
            if (!EnsureLoaded(state.materials, layer.layer_db, 0, progress))
                result = false;
    } else if (state.mode == 1) {
        for (const ElementLayerSystem& system : state.elementsystems)
            if (!EnsureLoaded(state.materials, system.element, 1, progress))
                result = false;
    }
    return result;
}

std::string MissingTableText(const CStateHandler& state)
{
    const auto describe = [](const CString& name, int kind) {
        const std::string base(name.View());
        // Material mode reads the .e table where there is one and the .db table otherwise.
        const std::vector<std::string> files =
            kind == 1 ? std::vector<std::string>{base + ".cff"}
                      : std::vector<std::string>{base + ".db", base + ".e"};
        std::error_code error;
        bool present = false;
        for (const std::string& file : files)
            present = present || std::filesystem::exists(file, error);
        std::string text = present ? "Not read: " : "Not found: ";
        text += files[0];
        if (files.size() > 1)
            text += " or " + files[1];
        const std::filesystem::path folder = std::filesystem::current_path(error);
        return text + " in " + (error ? std::string("the current folder") : folder.string());
    };
    if (state.mode == 0) {
        for (const Schicht<double>& layer : state.layers)
            if (FindMaterialConstants(layer.layer_db, state.materials, 0) < 0)
                return describe(layer.layer_db, 0);
    } else if (state.mode == 1) {
        for (const ElementLayerSystem& system : state.elementsystems)
            if (FindMaterialConstants(system.element, state.materials, 1) < 0)
                return describe(system.element, 1);
    }
    return {};
}

bool SetOpticalConstantsAtEnergy(CStateHandler& state)
{
    const double E = WavelengthToEnergyValue(state.lambda);
    bool elementsSet = true;
    for (ElementLayerSystem& system : state.elementsystems) {
        const int index = FindMaterialConstants(system.element, state.materials, 1);
        if (index < 0 || !InCffRange(state.materials[index], E)) {
            elementsSet = false;
            continue;
        }
        CMaterialConstants& record = state.materials[index];
        const InterpolatedConstants c = InterpolateElementConstants(record, E);
        system.el_f1 = c.delta;
        system.el_f2 = c.beta;
        for (int i = 0; i < 4; ++i)
            system.cffheader[i] = record.cffheader[i];
    }

    bool layersSet = true;
    // A material usually fills many layers (a multilayer's periods): each record's constants are
    // interpolated once per call and given to all its layers.
    std::vector<InterpolatedConstants> interpolated;
    std::vector<unsigned char> known(std::size_t(state.materials.Count()), 0);
    interpolated.resize(known.size());
    for (Schicht<double>& layer : state.layers) {
        const int index = FindMaterialConstants(layer.layer_db, state.materials, 0);
        if (index < 0 || !InDbRange(state.materials[index], E)) {
            layersSet = false;
            continue;
        }
        const std::size_t slot = std::size_t(index);
        if (known[slot] == 0) {
            interpolated[slot] = InterpolateMaterialConstants(state.materials[index], E);
            known[slot] = 1;
        }
        SetOpticalBlock(layer, interpolated[slot]);
        if (layer.usetensor == 0)
            MagnetoOpticTensor(layer, state.maggamma, state.magphi, state.magnetizationmode);
    }

    // The result speaks for what the calculation uses: element mode computes from the element
    // systems, material mode from the layers. The tables of the other kind are not loaded in
    // that mode and must not make every calculation or scan point count as failed.
    return state.mode == 1 ? elementsSet : layersSet;
}

void MagnetoOpticTensor(Schicht<double>& layer, double maggamma, double magphi,
                        int magnetizationmode)
{
    layer.usetensor = 0;
    TensorSource& source = layer.tensorsource;
    source.kind = TensorSource::Constants;
    source.delta = layer.delta;
    source.beta = layer.beta;
    source.ddelta = layer.ddelta;
    source.dbeta = layer.dbeta;
    source.maggamma = maggamma;
    source.magphi = magphi;
    source.magnetizationmode = magnetizationmode;
    const Complex n(1.0 - layer.delta, layer.beta);
    const Complex e0 = n * n;
    ComplexMatrix4<double>& t = layer.tensor;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t.e[i][j] = i == j ? e0 : Complex(0.0, 0.0);
    if (magnetizationmode == 0)
        return;

    layer.usetensor = 1;
    const double pi = 3.141592653589793;
    const double gamma = maggamma / 180.0 * pi;
    const double phi = magphi / 180.0 * pi;
    // Magneto-optic constant Q = 2i e0 (ddelta - i dbeta) = 2 e0 (dbeta + i ddelta).
    const Complex Q = e0 * Complex(layer.ddelta, -layer.dbeta) * 2.0 * Complex(0.0, 1.0);
    // Gyrotropic tensor e_ij = -eps_ijk m_k Q with the direction
    // m = (sin(phi) cos(gamma), sin(phi) sin(gamma), cos(phi)): phi the polar angle from the
    // surface normal z, gamma the azimuth from x. All three axes share one antisymmetric pattern,
    // so the full-matrix and Zak formalisms agree in every geometry.
    const double mx = std::cos(gamma) * std::sin(phi);
    const double my = std::sin(gamma) * std::sin(phi);
    const double mz = std::cos(phi);
    t.e[0][1] = -mz * Q;
    t.e[1][0] = mz * Q;
    t.e[0][2] = my * Q;
    t.e[2][0] = -my * Q;
    t.e[1][2] = -mx * Q;
    t.e[2][1] = mx * Q;
}

void ApplyMagnetoOpticTensors(CStateHandler& state)
{
    for (Schicht<double>& layer : state.layers)
        MagnetoOpticTensor(layer, state.maggamma, state.magphi, state.magnetizationmode);
}

void RefreshMagnetoOpticTensors(CStateHandler& state)
{
    for (Schicht<double>& layer : state.layers) {
        const TensorSource& source = layer.tensorsource;
        if (source.kind != TensorSource::Constants)
            continue;
        // Exact comparison: a tensor whose inputs are unchanged keeps its bits, and any change,
        // however small, is what a fit's finite differences must see.
        if (source.delta != layer.delta || source.beta != layer.beta ||
            source.ddelta != layer.ddelta || source.dbeta != layer.dbeta ||
            source.maggamma != state.maggamma || source.magphi != state.magphi ||
            source.magnetizationmode != state.magnetizationmode)
            MagnetoOpticTensor(layer, state.maggamma, state.magphi, state.magnetizationmode);
    }
}

void CommonEnergyRange(const CStateHandler& /*state*/, double& emin, double& emax)
{
    // The map keeps the energy range it was given: points outside a table are skipped by the
    // scan and keep their preset reflectivity.
    emin = -1e100;
    emax = 1e100;
}

bool AllMaterialsHaveMTables(const CVector<CMaterialConstants>& cache)
{
    for (const CMaterialConstants& record : cache)
        if (record.m.IsEmpty())
            return false;
    return true;
}
