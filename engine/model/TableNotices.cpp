#include "engine/model/TableNotices.h"

#include "engine/model/CalculationSettings.h"
#include "engine/model/OpticalConstants.h"

#include <algorithm>
#include <complex>
#include <cstddef>

namespace
{

// Whether the calculation computes at E: the .db table of every material the layers take (their
// indexes in the cache) covers E; SetOpticalConstantsAtEnergy fails otherwise, and the point is
// skipped or refused.
bool EveryMaterialCovers(const CStateHandler& state, const std::vector<int>& materials, double E)
{
    for (int index : materials)
        if (!InDbRange(state.materials[index], E))
            return false;
    return true;
}

// A table of zeros has no magnetic part to lose where it ends (the .m table that a .e file
// derives, or that of a material that is not magnetic).
bool HoldsMagneticConstants(const CVector<CDeltaBetaEntry>& m)
{
    for (const CDeltaBetaEntry& entry : m)
        if (entry.delta != 0.0 || entry.beta != 0.0)
            return true;
    return false;
}

// The magneto-optic part of a dielectric tensor lies off its diagonal; a tensor of a material
// that is not magnetic (as the conversion of a table without a .m table writes it) has none.
bool HasOffDiagonalElements(const ComplexMatrix4<double>& tensor)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != j && tensor.e[i][j] != std::complex<double>(0.0, 0.0))
                return true;
    return false;
}

// Whether the tensor that the calculation takes at E has a magnetic part. A table may hold one
// at some of its energies only (the conversion of a .m table shorter than its .db table writes
// diagonal tensors beyond it), so the tensor is looked at as interpolated at E, not the table
// as a whole. Outside the table the layers take no tensor from it.
bool MagneticTensorAt(const CMaterialConstants& material, double E)
{
    const CVector<CEpsilonEntry>& e = material.e;
    if (e.IsEmpty() || !(E >= e[0].E && E <= e.Last().E))
        return false;
    return HasOffDiagonalElements(InterpolateMaterialConstants(material, E).tensor);
}

std::string Energy(double E)
{
    return SettingText(E) + " eV";
}

// The energies are told as lying below or above the table, not by their values alone: an energy
// of a scan a rounding step beyond the table's end prints as that end.
std::string MagneticRangeWarning(const CMaterialConstants& material,
                                 const std::vector<double>& computed, const char* what)
{
    const double first = material.m[0].E;
    const double last = material.m.Last().E;
    std::vector<double> below;
    std::vector<double> above;
    for (double E : computed) {
        if (E < first)
            below.push_back(E);
        else if (E > last)
            above.push_back(E);
    }
    if (below.empty() && above.empty())
        return {};
    const std::string name(material.name.View());
    std::string text =
        "Warning: " + name + ".m covers " + SettingText(first) + " to " + Energy(last) + "; ";
    const std::string where = ", where the layers of " + name +
                              " are computed without a magnetic part (ddelta and dbeta 0)";
    if (computed.size() == 1)
        return text + Energy(computed[0]) + (below.empty() ? " lies above it" : " lies below it") +
               where;
    const std::string down =
        below.empty() ? "" : "down to " + Energy(*std::min_element(below.begin(), below.end()));
    const std::string up =
        above.empty() ? "" : "up to " + Energy(*std::max_element(above.begin(), above.end()));
    text += std::to_string(below.size() + above.size()) + " of " + std::to_string(computed.size()) +
            " " + what;
    if (above.empty())
        return text + " lie below it (" + down + ")" + where;
    if (below.empty())
        return text + " lie above it (" + up + ")" + where;
    return text + " lie outside it (below it " + down + ", above it " + up + ")" + where;
}

std::string UnusedTensorWarning(const CMaterialConstants& material,
                                const std::vector<double>& computed, int algorithm)
{
    const bool lost = std::any_of(computed.begin(), computed.end(),
                                  [&material](double E) { return MagneticTensorAt(material, E); });
    if (!lost)
        return {};
    const std::string name(material.name.View());
    return "Warning: the dielectric tensor of " + name +
           ".e has elements off its diagonal, which algorithm = " + std::to_string(algorithm) +
           " does not use: it takes delta and beta of " + name +
           " from the tensor's xx element alone, so the magnetic part of the tensor is left out "
           "(algorithm = 1 uses the whole tensor)";
}

} // namespace

std::vector<std::string> TableUseWarnings(const CStateHandler& state,
                                          const std::vector<double>& energies, const char* what)
{
    std::vector<std::string> warnings;
    if (state.mode != 0)
        return warnings;
    // Each material once, in the order of its first layer: a multilayer repeats its materials.
    std::vector<int> materials;
    for (const Schicht<double>& layer : state.layers) {
        const int index = FindMaterialConstants(layer.layer_db, state.materials, 0);
        if (index < 0)
            return warnings; // no energy is computed without it
        if (std::find(materials.begin(), materials.end(), index) == materials.end())
            materials.push_back(index);
    }
    std::vector<double> computed;
    for (double E : energies)
        if (EveryMaterialCovers(state, materials, E))
            computed.push_back(E);
    if (computed.empty())
        return warnings;

    const bool magnetic = state.magnetizationmode != 0;
    const bool diagonalOnly =
        state.algorithm == AlgorithmParratt || state.algorithm == AlgorithmZak;
    for (int index : materials) {
        const CMaterialConstants& material = state.materials[index];
        if (magnetic && HoldsMagneticConstants(material.m))
            if (std::string text = MagneticRangeWarning(material, computed, what); !text.empty())
                warnings.push_back(std::move(text));
        if (diagonalOnly && !material.e.IsEmpty())
            if (std::string text = UnusedTensorWarning(material, computed, state.algorithm);
                !text.empty())
                warnings.push_back(std::move(text));
    }
    return warnings;
}
