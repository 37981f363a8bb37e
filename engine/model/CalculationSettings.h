#pragma once

#include "engine/model/StateHandler.h"

#include <string>

// Settings of a state that cannot give a curve, found before anything is computed: the engine's
// calculation entry points refuse them with result 5 and the console names them beside that
// result. The state's script has run when a front end asks (it may change energy and
// resolution); the drivers run it again.

// Which calculation the state is meant for: a reflectivity or dichroic curve over qz at the
// state's wavelength, or an energy scan whose points carry their energies.
enum class CalculationKind { AngleScan, EnergyScan };

// An empty text when the settings can give a curve, else one line naming the key (and the layer)
// at fault, without a line end: "Error: resolution = nan is not a finite number". Checked:
// `lambda` finite and above 0 (angle scans; energy scans take it from each point), `resolution`
// finite, `algorithm` 0, 1 or 2, at least one element-layer system with element layers in
// element mode, at least two layers (substrate and ambient) in material mode, and every layer's
// thickness and roughness finite, with delta and beta where they are used
// (angle scans with hand-entered constants, `ocautomatic` 0).
std::string CalculationSettingsProblem(const CStateHandler& state, CalculationKind kind);

// The text of a value in messages: "%g" in the C locale, "nan" and "inf" as such.
std::string SettingText(double value);
