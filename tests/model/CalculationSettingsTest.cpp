#include "engine/model/CalculationSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Element mode computes on the element-layer systems alone; without an element layer its profile
// is vacuum, which would read as a curve of R = 0.
TEST(CalculationSettings, ElementModeNeedsElementLayers)
{
    const auto system = [](int layers) {
        ElementLayerSystem s;
        s.element = CString("Fe");
        for (int i = 0; i < layers; ++i)
            s.layers.Add(ElementLayer<double>());
        return s;
    };
    struct Case {
        const char* name;
        int mode;
        std::vector<int> systems; // element layers per system
        const char* problem;      // empty: none
    };
    const Case cases[] = {
        {"no systems", 1, {}, "Error: mode = 1 (element mode) needs element-layer systems"},
        {"systems without layers",
         1,
         {0, 0},
         "Error: mode = 1 (element mode) needs element layers (key el_layer)"},
        {"one system with layers", 1, {0, 3}, ""},
        // Material mode does not look at the systems.
        {"material mode", 0, {}, ""},
    };
    for (const Case& c : cases) {
        for (CalculationKind kind : {CalculationKind::AngleScan, CalculationKind::EnergyScan}) {
            CStateHandler state;
            state.lambda = 1.54;
            state.layers.Add(Schicht<double>());
            state.layers.Add(Schicht<double>());
            state.mode = c.mode;
            for (int layers : c.systems)
                state.elementsystems.Add(system(layers));
            const std::string problem = CalculationSettingsProblem(state, kind);
            if (std::string(c.problem).empty())
                EXPECT_EQ(problem, "") << c.name;
            else
                EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.name << ": " << problem;
        }
    }
}

} // namespace
