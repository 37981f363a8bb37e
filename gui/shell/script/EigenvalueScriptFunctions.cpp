// The script functions that plot eigenmode roots: the normal wave-vector components q = kz / k
// of a layer's four eigenmodes, from the quartic det(eps - (|n|^2 I - n n^T)) = 0 with
// n = (0, cos theta, q) at the energy-scan qz (theta = asin(qz / 2k)). Their imaginary parts are
// the modes' damping: equal pairs for an isotropic layer, split pairs for a magnetic one.

#include "gui/shell/chart/Chart1.h"
#include "gui/shell/script/GuiScript.h"

#include "engine/calc/CalcResult.h"
#include "engine/matrix/LayerModes.h"
#include "engine/matrix/Quartic.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/Units.h"
#include "engine/profile/SliceSystem.h"

#include <lua.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// The four roots of the eigenmode quartic of a tensor at the glancing angle theta (radians), in
// the solver's fixed order, which fixes the chart curve of each root.
void EigenmodeRoots(const ComplexMatrix4<double>& tensor, double theta,
                    ComplexOf<double> (&roots)[4])
{
    ComplexOf<double> c[5];
    EigenmodeQuartic<double>(tensor, theta, c);
    SolveQuartic<double>(c[0], c[1], c[2], c[3], c[4], roots);
}

// theta = asin(qz / 2k) of the energy-scan qz: NaN (no message) when qz lies beyond 2k, so the
// points of that energy are not numbers and the chart leaves them out.
double GlancingAngle(double engscanqz, double k)
{
    return std::asin(engscanqz / (2.0 * k));
}

void PlotMatrixEigenvalues(const CStateHandler& state, TChart1& chart, double epsilon)
{
    // The slices of a copy, without the magnetisation profile: the script's state is not changed.
    CVector<Schicht<double>> slices = state.layers;
    BuildSliceSystem<double>(&slices, &state.gaussfunctions, 1, 0, state.segmentationmodel,
                             state.minlayerthickness, state.maxlayerthickness, state.gradientscale,
                             state.gausscoupling);
    const int count = slices.Count();

    // Curve 4 holds the classes of this call only; it is not a curve that grows from call to
    // call.
    for (int c = 0; c <= 4; ++c)
        chart.ClearCurve(c);
    chart.Title = std::to_string(count - 2) + " Layers";
    chart.XMin = 1e300;
    chart.XMax = -1e300;
    chart.YMin = 1e300;
    chart.YMax = 1e-300;
    chart.XLabel = "z";
    chart.YLabel = "db";
    chart.LogY = false;
    for (int c = 0; c <= 1 && c < static_cast<int>(chart.CurveNames.size()); ++c)
        chart.CurveNames[c].clear();

    const double theta = GlancingAngle(state.engscanqz, WaveNumber(&state.lambda));
    // The ambient and the substrate, the first and the last slice, are left out.
    for (int g = 1; g <= count - 2; ++g) {
        const Schicht<double>& slice = slices[g];
        ComplexOf<double> roots[4];
        EigenmodeRoots(slice.tensor, theta, roots);
        for (int j = 0; j < 4; ++j)
            chart.AddPoint(j, slice.z, roots[j].imag());
        chart.AddPoint(4, slice.z, double(ClassifyLayerTensor<double>(epsilon, slice.tensor)));
    }
    chart.Redraw();
}

void PlotEScanEigenvalues(const CStateHandler& scriptState, TChart1& chart, int layer)
{
    // A copy: the per-energy constants, tensors and nested script runs stay out of the script's
    // state, so Execute does not write the last energy's constants over the window's.
    CStateHandler state = scriptState;
    if (!LoadOpticalConstantsForLayers(state))
        return;
    for (int c = 1; c <= 4; ++c)
        chart.ClearCurve(c);
    if (chart.Curves.empty() || chart.Curves[0].empty())
        return;
    // The nested scripts get the chart and may call ShowMatrixEigenvalues, which refills curve 0:
    // the energies are taken before the loop.
    std::vector<double> energies;
    energies.reserve(chart.Curves[0].size());
    for (const TVector2& point : chart.Curves[0])
        energies.push_back(point.x);

    for (const double energy : energies) {
        if (!(std::isfinite(energy) && energy > 0.0))
            continue;
        state.lambda = EnergyToWavelength(energy);
        if (!SetOpticalConstantsAtEnergy(state))
            continue;
        ApplyMagnetoOpticTensors(state);
        const double k = WaveNumber(&state.lambda);
        {
            // The script before calculation for this energy; its output and errors go nowhere.
            CScript script(&state, 1, &GuiScriptFunctionSet());
            if (script.SetupScript(nullptr, &chart) == CalcSuccess)
                script.RunScriptStart();
        }
        if (layer >= state.layers.Count())
            continue;
        // k of this energy, qz as the script has left it.
        const double theta = GlancingAngle(state.engscanqz, k);
        ComplexOf<double> roots[4];
        EigenmodeRoots(state.layers[layer].tensor, theta, roots);
        for (int j = 0; j < 4; ++j)
            chart.AddPoint(j + 1, energy, roots[j].imag());
    }
    chart.Redraw();
}

} // namespace

int LuaShowMatrixEigenvalues(lua_State* L)
{
    const ScriptContext context = GetScriptContext(L);
    if (lua_gettop(L) != 0 || !context.chart || !context.state) {
        lua_settop(L, 0);
        return 0;
    }
    // Read before any C++ object exists: a metamethod the script put on the globals may raise.
    lua_getglobal(L, "epsilon");
    const double epsilon = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
    lua_settop(L, 0);
    PlotMatrixEigenvalues(*context.state, *static_cast<TChart1*>(context.chart), epsilon);
    return 0;
}

int LuaShowEScanEigenvalues(lua_State* L)
{
    const ScriptContext context = GetScriptContext(L);
    if (lua_gettop(L) != 1 || !context.chart || !context.debugwindow || !context.state) {
        lua_settop(L, 0);
        return 0;
    }
    // Truncated toward zero, so -0.5 names layer 0; NaN and infinities name no layer. An argument
    // that is no number (a string that converts is one) is an error: read as 0 it would plot
    // layer 0 without a word.
    const double argument = luaL_checknumber(L, 1);
    const double index = std::trunc(argument);
    if (!std::isfinite(index) || index < 0.0 || index >= double(context.state->layers.Count()))
        return luaL_argerror(L, 1, "index out of range");
    lua_settop(L, 0);
    PlotEScanEigenvalues(*context.state, *static_cast<TChart1*>(context.chart), int(index));
    return 0;
}
