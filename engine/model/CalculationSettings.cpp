#include "engine/model/CalculationSettings.h"

#include <charconv>
#include <cmath>

std::string SettingText(double value)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, r.ptr);
}

namespace
{

std::string NotFinite(const std::string& key, double value)
{
    return "Error: " + key + " = " + SettingText(value) + " is not a finite number";
}

} // namespace

std::string CalculationSettingsProblem(const CStateHandler& state, CalculationKind kind)
{
    const bool angleScan = kind == CalculationKind::AngleScan;
    if (angleScan && !(std::isfinite(state.lambda) && state.lambda > 0.0))
        return "Error: lambda = " + SettingText(state.lambda) +
               " is no wavelength: it must be finite and above 0 (keys lambda and energy)";
    if (!std::isfinite(state.resolution))
        return NotFinite("resolution", state.resolution);
    if (state.algorithm < AlgorithmParratt || state.algorithm > AlgorithmZak)
        return "Error: algorithm = " + std::to_string(state.algorithm) + " is not 0, 1 or 2";
    if (state.mode == 1) {
        // Without element layers the profile is vacuum and every curve would read R = 0.
        if (state.elementsystems.IsEmpty())
            return "Error: mode = 1 (element mode) needs element-layer systems (keys element and "
                   "el_layer); the state has none";
        bool anyLayer = false;
        for (const ElementLayerSystem& system : state.elementsystems)
            anyLayer = anyLayer || !system.layers.IsEmpty();
        if (!anyLayer)
            return "Error: mode = 1 (element mode) needs element layers (key el_layer); no "
                   "element-layer system of the state has one";
        return {};
    }
    if (state.mode != 0)
        return {};
    if (state.layers.Count() < 2)
        return "Error: the state has " + std::to_string(state.layers.Count()) +
               (state.layers.Count() == 1 ? " layer" : " layers") +
               "; a calculation needs at least a substrate and the ambient";
    const bool handEntered = angleScan && state.ocautomatic == 0;
    for (int i = 0; i < state.layers.Count(); ++i) {
        const Schicht<double>& layer = state.layers[i];
        const struct {
            const char* key;
            double value;
            bool used;
        } fields[] = {
            {"layer_d", layer.d, i > 0}, // the substrate's thickness is not used
            {"layer_sigma", layer.sigma, true},
            {"layer_delta", layer.delta, handEntered},
            {"layer_beta", layer.beta, handEntered},
        };
        for (const auto& f : fields)
            if (f.used && !std::isfinite(f.value))
                return "Error: layer " + std::to_string(i) + ": " + f.key + " = " +
                       SettingText(f.value) + " is not a finite number";
    }
    return {};
}
