#pragma once
// Chemical formulas of the layers turned into element-layer systems with molar densities, the
// input of element mode.

#include "engine/model/FitVariable.h"
#include "engine/model/Schicht.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"

#include <string_view>

enum class FormulaSyntax {
    Valid,
    BadCharacter, // a character where an element token must start
    ZeroCount,    // a count whose value is 0 ("Fe0")
};

// Splits a formula into its element tokens, in order: one ElementLayer per token with `element`
// the symbol and `el_density` the count. A token is an upper-case letter, optionally one
// lower-case letter, optionally a count of one to three decimal digits (1 when absent), so
// "Fe2O3", "SiO2", "C60" are formulas and "Fe0.5", "fe", "Fe 2", "Fe1000" are not. On an error
// `elements` holds the tokens before it.
FormulaSyntax SplitMaterialFormula(std::string_view formula,
                                   CVector<ElementLayer<double>>& elements);

// Adds the counts of one layer's tokens to the element-layer systems of `state`: a symbol
// already there adds its count to that system's sub-layer `layer` (a symbol repeated within one
// formula therefore sums, CH3COOH being C2 H4 O2); a new symbol appends a system with one
// sub-layer per layer of the state (depth, thickness and roughness of that layer, density 0) and
// then adds its count. Nothing happens when `layer` names no layer of the state.
void MergeLayerElements(CStateHandler& state, const CVector<ElementLayer<double>>& elements,
                        int layer);

// Rebuilds the element-layer systems of `state` from the formulas (`layer_material`) and mass
// densities (`layer_density`, g/cm^3) of its layers: every layer with a formula and a density
// other than 0 adds its elements, and each element's sub-layer density becomes its molar density
// count x density / M in mol/cm^3, M being the layer's molar mass. A formula that does not parse
// or names an unknown element (or one without an atomic mass) shows its message and returns
// false; the state's systems are then those it had before the call. True also when no layer has
// a usable formula (the systems are then empty).
bool ParseMaterialFormulas(CStateHandler& state);

// After the element-layer systems changed from `before` to `after`: every fit variable of an
// element layer (density, thickness, roughness) is moved to the system of its element's symbol;
// one whose element or sub-layer is gone (or that named no system before) is removed. Returns
// whether any variable was moved or removed.
bool FollowElementFitVariables(CVector<TFitVariable>& variables,
                               const CVector<ElementLayerSystem>& before,
                               const CVector<ElementLayerSystem>& after);
