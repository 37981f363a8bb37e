// The model's profiles against height: the optical and magneto-optical profile of the sliced
// sample and the element densities of element mode.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/chart/ModelPlots.h"
#include "gui/shell/script/GuiScript.h"
#include "gui/shell/script/ScriptWindow.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/profile/ElementProfile.h"
#include "engine/profile/SliceSystem.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace tk;

namespace
{

// The density plot steps 1 Angstrom from 30 Angstrom below the stack to 30 above it; a stack so
// tall that this would take more steps gets a wider step instead.
constexpr double kDensityMargin = 30.0;
constexpr long kMaxDensitySteps = 100000;

TMemo* ScriptMemo()
{
    return ScriptWindow ? ScriptWindow->Memo1 : nullptr;
}

// The optical (delta, beta) or magneto-optical (ddelta, dbeta) profile of the slices.
void PlotSliceProfile(TForm1& window, bool magnetic)
{
    SetCurrentDir(WorkingDirectory);
    CStateHandler local;
    if (!window.ReadStateFromGui(local, 1))
        return;
    // The model as a calculation sees it.
    RunGuiScript(local, 1, ScriptMemo(), nullptr);
    if (magnetic && !window.ReadGaussTable())
        return;
    TFrame6* frame = window.SegmentationFrame;
    BuildSliceSystem<double>(&local.layers, &local.gaussfunctions, 1,
                             frame->CheckBox2->Checked() ? 2 : 0, local.segmentationmodel,
                             local.minlayerthickness, local.maxlayerthickness, local.gradientscale,
                             local.gausscoupling);
    const CVector<Schicht<double>>& s = local.layers;
    const int count = s.Count();
    // Slice 0 starts both curves; without it and one more slice there is no profile.
    if (count < 2 || !Chart)
        return;

    TChart1& chart = *Chart;
    StartModelPlot(chart, {0, 1}, std::to_string(count - 2) + " Layers", "z", "db");
    NameCurve(chart, 0, magnetic ? "delta m" : "delta");
    NameCurve(chart, 1, magnetic ? "beta m" : "beta");
    chart.LogY = false;

    const auto v = [&](int i) { return magnetic ? s[i].ddelta : s[i].delta; };
    const auto w = [&](int i) { return magnetic ? s[i].dbeta : s[i].beta; };
    chart.AddPoint(0, s[0].z, v(0));
    chart.AddPoint(1, s[0].z, w(0));
    // The last slice (the ambient) gets no point of its own.
    if (frame->CheckBox1->Checked()) {
        // Each slice a flat step; the v curve ticks down to 0 at the slice's lower edge.
        for (int i = 1; i <= count - 2; ++i) {
            chart.AddPoint(0, s[i - 1].z, v(i));
            chart.AddPoint(0, s[i - 1].z, 0.0);
            chart.AddPoint(0, s[i - 1].z, v(i));
            chart.AddPoint(0, s[i].z, v(i));
            chart.AddPoint(1, s[i - 1].z, w(i));
            chart.AddPoint(1, s[i].z, w(i));
        }
    } else {
        for (int i = 1; i <= count - 2; ++i) {
            chart.AddPoint(0, s[i].z, (v(i) + v(i + 1)) / 2.0);
            chart.AddPoint(1, s[i].z, (w(i) + w(i + 1)) / 2.0);
        }
    }
    FinishModelPlot(chart);
}

} // namespace

void TForm1::ShowProfileClick(TObject*)
{
    // The layer table's Enter key and slider re-run this command from now on.
    SegmentationFrame->ShowProfileButton->SetDefault(true);
    Button3->SetDefault(false);
    SegmentationFrame->Button10->SetDefault(false);
    PlotSliceProfile(*this, false);
}

void TForm1::Button10Click(TObject*)
{
    SegmentationFrame->Button10->SetDefault(true);
    Button3->SetDefault(false);
    SegmentationFrame->ShowProfileButton->SetDefault(false);
    PlotSliceProfile(*this, true);
}

void TForm1::ShowDensityProfilesClick(TObject*)
{
    // Reads no files and runs no script, so the current directory stays as it is.
    CStateHandler local;
    if (!ReadStateFromGui(local, 1) || !Chart)
        return;
    TChart1& chart = *Chart;
    StartModelPlot(chart, {0, 1, 2, 3, 4, 5, 6, 7}, "", "z", "density");
    CVector<ElementLayerSystem>& systems = local.elementsystems;
    if (local.mode != 1 || systems.IsEmpty())
        return;

    // Height of the stack between the substrate and the ambient, as the calculation's profile
    // takes it: up to the highest element's film. A total that is not a number draws nothing.
    const double total = ElementStackThickness<double>(systems).value_or(std::nan(""));

    const int curves = std::min(systems.Count(), chart.CurveCount);
    for (int k = 0; k < curves; ++k) {
        // A curve beyond the eight cleared ones would otherwise keep its old points.
        if (k >= 8)
            chart.ClearCurve(k);
        NameCurve(chart, k, systems[k].element.Str());
    }
    CumulateElementLayerDepths(&systems);

    const double start = -kDensityMargin;
    const double end = total + kDensityMargin;
    const double step = std::max(1.0, (end - start) / double(kMaxDensitySteps));
    for (long n = 0; n < kMaxDensitySteps; ++n) {
        const double z = start + double(n) * step;
        if (!(z < end))
            break;
        // Elements beyond the chart's curves have nowhere to go.
        for (int k = 0; k < curves; ++k)
            chart.AddPoint(k, z, ElementDensityAt<double>(systems[k], z));
    }
    FinishModelPlot(chart);
}
