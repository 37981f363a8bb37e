/*
 * Turns the layers' chemical formulas into element-layer systems. SplitMaterialFormula splits one
 * formula into element symbols with counts. MergeLayerElements adds those counts into one system
 * per distinct symbol, each holding one sub-layer per layer. BuildElementSystems runs this for
 * every usable layer and then converts the counts into molar densities. ParseMaterialFormulas
 * wraps the build so that any failure puts the previous systems back. A system's index depends on
 * the order in which its symbol first appears, so FollowElementFitVariables re-points fit
 * variables by symbol after a rebuild.
 */
#include "gui/shell/materials/MaterialFormulas.h"

#include "gui/shell/materials/PeriodicTable.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"

#include <string>
#include <utility>

namespace
{

// Plain ASCII ranges, independent of the locale, and with no sign issue for a negative char.
bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Linear search with a case-sensitive exact match; returns the first matching index, or -1 when
// the symbol has no system yet.
int FindSystem(const CStateHandler& state, std::string_view symbol)
{
    for (int j = 0; j < state.elementsystems.Count(); ++j)
        if (state.elementsystems[j].element.View() == symbol)
            return j;
    return -1;
}

// Both passes skip a layer lacking either value, so no count is added for that layer.
bool HasUsableFormula(const Schicht<double>& layer)
{
    return !layer.layer_material.IsEmpty() && layer.layer_density != 0.0;
}

// Both passes over the layers; the systems are built into `state`, whose systems are empty on
// entry. False after a message.
bool BuildElementSystems(CStateHandler& state)
{
    const int layerCount = state.layers.Count();
    for (int i = 0; i < layerCount; ++i) {
        if (!HasUsableFormula(state.layers[i]))
            continue;
        CVector<ElementLayer<double>> elements;
        // The layer number in either message is the index counted from 0.
        switch (SplitMaterialFormula(state.layers[i].layer_material.View(), elements)) {
        case FormulaSyntax::BadCharacter:
            tk::ShowMessage("Syntax error in material definition in layer " + tk::IntToStr(i));
            return false;
        case FormulaSyntax::ZeroCount:
            tk::ShowMessage("Syntax error im material description in layer " + tk::IntToStr(i));
            return false;
        case FormulaSyntax::Valid:
            break;
        }
        MergeLayerElements(state, elements, i);
    }

    // The sub-layers hold counts now; the molar mass of each layer turns them into molar
    // densities (mol/cm^3) = count x mass density / M.
    for (int p = 0; p < layerCount; ++p) {
        if (!HasUsableFormula(state.layers[p]))
            continue;
        double molarMass = 0.0;
        // Sums over every system, including systems that came only from other layers and hold
        // nothing in layer p, so each element must be known even if layer p does not contain it.
        for (int j = 0; j < state.elementsystems.Count(); ++j) {
            const ElementLayerSystem& system = state.elementsystems[j];
            CElementInfo info;
            // An element without an atomic mass would make M (or a density) meaningless.
            if (!FindElement(system.element.Str(), info) || !(info.mass > 0.0)) {
                tk::ShowMessage("Errpr: Element " + system.element.Str() + " does not exist");
                return false;
            }
            // Example: Fe2O3 with masses 56 and 16 gives M = 2 * 56 + 3 * 16 = 160; at a density
            // of 8, Fe becomes 2 * 8 / 160 = 0.1 and O becomes 3 * 8 / 160 = 0.15.
            molarMass += system.layers[p].el_density * info.mass;
        }
        const double density = state.layers[p].layer_density;
        for (int j = 0; j < state.elementsystems.Count(); ++j) {
            double& count = state.elementsystems[j].layers[p].el_density;
            // molarMass is above 0 here: a non-empty formula that parsed has at least one token,
            // and every mass was checked to be above 0.
            count = count * density / molarMass;
        }
    }
    return true;
}

} // namespace

FormulaSyntax SplitMaterialFormula(std::string_view formula,
                                   CVector<ElementLayer<double>>& elements)
{
    // Cleared first, so on return `elements` holds only tokens from this formula.
    elements.Clear();
    std::size_t pos = 0;
    while (pos < formula.size()) {
        // Example: "fe" fails at position 0, and the space in "Fe 2" fails at position 2.
        if (!IsUpper(formula[pos]))
            return FormulaSyntax::BadCharacter;
        const std::size_t start = pos++;
        // At most one lower-case letter is taken: "Abc" yields the token "Ab", and then 'c' is a
        // bad character.
        if (pos < formula.size() && IsLower(formula[pos]))
            ++pos;
        ElementLayer<double> token;
        token.element = CString(formula.substr(start, pos - start));
        int count = 0;
        int digits = 0;
        // At most three digits: "Fe1000" reads a count of 100 and then fails on the last '0'.
        // "Fe007" gives a count of 7.
        while (digits < 3 && pos < formula.size() && IsDigit(formula[pos])) {
            count = count * 10 + (formula[pos] - '0');
            ++digits;
            ++pos;
        }
        // Only a count that was written and equals 0, as in "Fe0" or "Fe000"; a token with no
        // digits gets 1.
        if (digits > 0 && count == 0)
            return FormulaSyntax::ZeroCount;
        token.el_density = digits > 0 ? double(count) : 1.0;
        elements.Add(token);
    }
    return FormulaSyntax::Valid;
}

void MergeLayerElements(CStateHandler& state, const CVector<ElementLayer<double>>& elements,
                        int layer)
{
    const int layerCount = state.layers.Count();
    // An out-of-range `layer` adds nothing, not even new systems.
    if (layer < 0 || layer >= layerCount)
        return;
    for (int k = 0; k < elements.Count(); ++k) {
        int j = FindSystem(state, elements[k].element.View());
        if (j < 0) {
            ElementLayerSystem system;
            system.element = elements[k].element;
            state.elementsystems.Add(system);
            // The system just appended is the last one.
            j = state.elementsystems.Count() - 1;
        }
        // One sub-layer per layer, as the state's layers were at this moment.
        CVector<ElementLayer<double>>& sublayers = state.elementsystems[j].layers;
        // Fills only the missing sub-layers: a system that already has one per layer is unchanged,
        // and a shorter one is extended with the current layers' depth, thickness and roughness.
        for (int i = sublayers.Count(); i < layerCount; ++i) {
            ElementLayer<double> sub;
            sub.z = state.layers[i].z;
            sub.el_d = state.layers[i].d;
            sub.el_sigma = state.layers[i].sigma;
            sublayers.Add(sub);
        }
        // `+=`, so a symbol repeated within one formula adds up its counts in the same sub-layer.
        sublayers[layer].el_density += elements[k].el_density;
    }
}

bool ParseMaterialFormulas(CStateHandler& state)
{
    // Built aside and installed only when every layer parsed: a failure leaves the systems the
    // state had, never half-built ones whose later layers still hold raw counts.
    CVector<ElementLayerSystem> previous = std::move(state.elementsystems);
    state.elementsystems = CVector<ElementLayerSystem>();
    bool built = false;
    try {
        built = BuildElementSystems(state);
    } catch (...) {
        // Anything thrown during the build restores the old systems before being passed on.
        state.elementsystems = std::move(previous);
        throw;
    }
    if (!built)
        state.elementsystems = std::move(previous);
    return built;
}

bool FollowElementFitVariables(CVector<TFitVariable>& variables,
                               const CVector<ElementLayerSystem>& before,
                               const CVector<ElementLayerSystem>& after)
{
    bool changed = false;
    CVector<TFitVariable> kept;
    for (int v = 0; v < variables.Count(); ++v) {
        // Copied, so a move to another system changes only the copy that goes into `kept`.
        TFitVariable variable = variables[v];
        const int kind = variable.kind;
        if (kind == FitElDensity || kind == FitElThickness || kind == FitElSigma) {
            int target = -1;
            // The symbol is taken from the old system; an index outside `before` leaves target at
            // -1, and the variable is dropped.
            if (variable.elementindex >= 0 && variable.elementindex < before.Count()) {
                const CString& symbol = before[variable.elementindex].element;
                for (int j = 0; j < after.Count() && target < 0; ++j)
                    if (after[j].element == symbol)
                        target = j;
            }
            // The sub-layer index is checked against the new system, which may have fewer layers.
            if (target < 0 || variable.index < 0 ||
                variable.index >= after[target].layers.Count()) {
                changed = true;
                continue;
            }
            if (target != variable.elementindex) {
                variable.elementindex = target;
                changed = true;
            }
        }
        kept.Add(variable);
    }
    // `variables` is replaced only when something moved or was dropped; otherwise it stays
    // untouched.
    if (changed)
        variables = std::move(kept);
    return changed;
}
