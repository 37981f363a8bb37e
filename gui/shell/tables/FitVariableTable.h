#pragma once
// The fit-variable table's model side: the names the table shows and the variables it creates
// with their start value, step and bounds.

#include "engine/model/FitVariable.h"
#include "engine/model/StateHandler.h"

#include <string>

// The name column: "thickness 2", "resolution" (no index), "Fe el th. 1" (an element layer's
// variable leads with its element's symbol). A kind without a name shows its number, an element
// index that names no system shows no symbol.
std::string FitVariableCaption(const TFitVariable& variable,
                               const CVector<ElementLayerSystem>& systems);

// Whether `variable` is the one the table creates for (kind, index): kind and index agree and its
// element index is -1 or `element`.
bool IsFitVariable(const TFitVariable& variable, int kind, int index, int element);

// The variable the table adds for (kind, index): its value taken from `state`, step 0.05 x value,
// and the default bounds of its kind, ordered and widened to include the value; `element` is the
// element-layer system of kinds 14 to 16. False, with `variable` unchanged, when the kind, the
// index, the element or (kinds 7 and 8) the state's active data set names nothing.
bool NewFitVariable(const CStateHandler& state, int kind, int index, int element,
                    TFitVariable& variable);

// Kinds whose both bounds are multiples of the value: a value of 0 leaves them no range.
bool HasMultipliedBounds(int kind);
