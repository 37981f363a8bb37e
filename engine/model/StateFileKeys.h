#pragma once

#include "engine/model/StateHandler.h"

#include <cstdint>
#include <span>
#include <variant>

// The keys of the state file that map one value onto one field, shared by the reader and the
// writer so that the two cannot drift apart. Each table lists its keys in the writer's order.
namespace statefile
{

using FieldRef = std::variant<double*, int32_t*, uint32_t*, bool*, CString*>;
using ConstFieldRef =
    std::variant<const double*, const int32_t*, const uint32_t*, const bool*, const CString*>;

// Visits a FieldRef with one lambda per field type.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

template <class R> struct FieldKey {
    const char* line; // the writer's literal text in front of the value, blanks and "=" included
    const char* key;  // the key as the reader sees it
    FieldRef (*ref)(R&);
    ConstFieldRef (*cref)(const R&);
};

// What a scalar key does besides setting its field.
enum class ScalarEffect {
    None,
    Mode,       // mode 1 also selects element system 0
    Energy,     // sets lambda from an energy; the writer writes 12398.326 / lambda
    Lambda,     // 0 becomes 1.0
    Resolution, // also the resolution of data set 0
    Scattering, // only when StateFileOptions::scatteringKey is set
};

struct ScalarKey {
    const char* comment; // comment line in front of the key line; nullptr for none
    FieldKey<CStateHandler> field;
    ScalarEffect effect;
    bool blankAfter;  // a blank line follows the key line
    int32_t maxCount; // > 0: a count whose values outside 0..maxCount are refused
};

std::span<const FieldKey<Schicht<double>>> LayerKeys();
std::span<const FieldKey<ElementLayerSystem>> ElementSystemKeys();
std::span<const FieldKey<ElementLayer<double>>> ElementLayerKeys();
std::span<const FieldKey<CGaussFunc>> GaussKeys();
std::span<const FieldKey<TFitVariable>> FitVariableKeys();
std::span<const FieldKey<CDataSet>> DataSetKeys();
std::span<const ScalarKey> ScalarKeys();

} // namespace statefile
