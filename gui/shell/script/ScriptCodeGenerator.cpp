#include "gui/shell/script/ScriptCodeGenerator.h"

#include <charconv>
#include <string>

namespace
{

// The shortest text that reads back to the same double, with a decimal point whatever the
// locale. A fixed number of decimals would write a small ratio such as 3e-11 as zero, and the
// generated line would then clear beta at every calculation.
std::string ShortestText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// "<to>[j] = <ratio> * <from>[j]" for every layer but the ambient whose `from` value is not 0.
template <class From, class To>
void RatioLines(const CStateHandler& state, const char* fromName, const char* toName, From from,
                To to, std::vector<std::string>& lines)
{
    const int n = state.layers.Count();
    for (int j = 0; j < n - 1; ++j) {
        const Schicht<double>& layer = state.layers[j];
        const double denominator = layer.*from;
        if (denominator == 0.0)
            continue;
        const std::string index = std::to_string(j);
        lines.push_back(std::string(toName) + "[" + index +
                        "] = " + ShortestText(layer.*to / denominator) + " * " + fromName + "[" +
                        index + "]");
    }
}

} // namespace

std::vector<std::string> GeneratedScriptLines(const CStateHandler& state, int item)
{
    std::vector<std::string> lines;
    switch (item) {
    case GenerateDeltaBetaRatio:
        RatioLines(state, "delta", "beta", &Schicht<double>::delta, &Schicht<double>::beta, lines);
        break;
    case GenerateDeltamBetamRatio:
        RatioLines(state, "deltam", "betam", &Schicht<double>::ddelta, &Schicht<double>::dbeta,
                   lines);
        break;
    case GenerateLayerCoupling:
        lines = {"thickness[1] = thickness[2]", "delta[1] = delta[2]", "beta[1] = beta[2]",
                 "deltam[1] = deltam[2]",       "betam[1] = betam[2]", "sigma[1] = sigma[2]"};
        break;
    case GenerateSigmaBoundaryCheck:
        // Layers 1 .. N-2 have a thickness. The substrate's roughness belongs to its upper
        // interface and its thickness is unused (normally 0): a loop from 0 would clear it.
        lines.push_back("for i = 1, " + std::to_string(state.layers.Count() - 2) + ", 1 do");
        lines.push_back("    if (sigma[i] > thickness[i]) then sigma[i] = thickness[i] end");
        lines.push_back("end");
        break;
    default:
        break;
    }
    return lines;
}
