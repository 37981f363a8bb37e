#pragma once

#include "engine/calc/Script.h"
#include "engine/model/StateHandler.h"

#include <complex>
#include <string>
#include <string_view>
#include <vector>

using Complex = std::complex<double>;

// Collects the hook's error lines.
class RecordingSink : public ScriptDebugSink
{
public:
    void AddLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

inline bool StartsWith(const std::string& text, const std::string& start)
{
    return text.starts_with(start);
}
inline bool EndsWith(const std::string& text, const std::string& end)
{
    return text.ends_with(end);
}
inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Three layers (substrate, film, ambient), two gauss functions, two script parameters and one
// element system, at 700 eV; the grid of CalculateReflectivity is 3 points up to qz 0.2.
inline CStateHandler ScriptTestState()
{
    CStateHandler state;
    for (int i = 0; i < 3; ++i) {
        Schicht<double> layer;
        layer.d = 10.0 * (i + 1);
        layer.delta = 1e-5 * (2 - i);
        layer.beta = 1e-7 * (2 - i);
        state.layers.Add(layer);
    }
    state.gaussfunctions.Add(CGaussFunc(0.1));
    state.gaussfunctions.Add(CGaussFunc(0.2));
    state.scriptparameters.Add(0.0);
    state.scriptparameters.Add(0.0);
    state.elementsystems.Add(ElementLayerSystem());
    state.lambda = 12398.326 / 700.0;
    state.resolution = 0.001;
    state.numberofpoints = 3;
    state.qzmax = 0.2;
    return state;
}

struct ScriptRun {
    int setup;
    int start;
    std::string message;             // ErrorMessage after the run
    bool settingsUnreadable = false; // SettingsUnreadable after the run
};

// Sets the script before calculation and runs it once on a new CScript.
inline ScriptRun RunScriptLines(CStateHandler& state, const std::vector<std::string>& lines,
                                ScriptDebugSink* sink)
{
    state.scriptline.Clear();
    for (const std::string& line : lines)
        state.scriptline.Add(CString(line));
    CScript script(&state, 1);
    ScriptRun run;
    run.setup = script.SetupScript(sink);
    run.start = script.RunScriptStart();
    run.message = script.ErrorMessage();
    run.settingsUnreadable = script.SettingsUnreadable();
    return run;
}
