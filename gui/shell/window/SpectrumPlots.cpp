// Spectra of the model against photon energy, at the energies of the tables themselves: the
// scattering factors of the current element and the optical constants of the layer selected in
// the layer table, each point as the script before calculation leaves it at that energy.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/chart/ModelPlots.h"
#include "gui/shell/script/GuiScript.h"
#include "gui/shell/script/ScriptWindow.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/calc/CalcResult.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/Units.h"

#include <string>

using namespace tk;

namespace
{

void FileMessage(const std::string& name, const char* extension)
{
    ShowMessage("Error: Could not find file " + name + extension + " in " + WorkingDirectory);
}

// The script before calculation, set up and started once, then started again per energy in
// the same interpreter; output and errors go to the script window's memo.
class SpectrumScript
{
public:
    explicit SpectrumScript(CStateHandler& state)
        : m_sink(ScriptWindow ? ScriptWindow->Memo1 : nullptr),
          m_script(&state, 1, &GuiScriptFunctionSet())
    {
        m_ready = m_script.SetupScript(&m_sink, nullptr) == CalcSuccess;
        if (m_ready)
            m_script.RunScriptStart();
    }
    // A script that failed to load has no Start to run: its one error line is in the memo,
    // not one more per energy.
    void RunAgain()
    {
        if (m_ready)
            m_script.RunScriptStart();
    }

private:
    MemoSink m_sink;
    CScript m_script;
    bool m_ready = false;
};

// The layer shown in the top row of the table's selection: row r of a table of N + 1 rows
// shows layer N - r.
int SelectedLayer(const TForm1& window, const CStateHandler& state)
{
    return state.layers.Count() - window.SchichtEingabe->Selection().Top;
}

bool IsLayer(const CStateHandler& state, int layer)
{
    return layer >= 0 && layer < state.layers.Count();
}

// The ".db" and ".m" tables of the material named in the selected row's "db" cell (derived from
// its ".e" table when there is one).
bool LoadSelectedMaterial(const TForm1& window, CMaterialConstants& table, std::string& name)
{
    name = window.SchichtEingabe->Cells(2, window.SchichtEingabe->Selection().Top);
    return LoadMaterialConstants(table, name.c_str(), true);
}

// Material mode: the selected layer's (delta, beta) or (ddelta, dbeta) from every table entry.
void PlotMaterialSpectrum(CStateHandler& local, int layer, const CVector<CDeltaBetaEntry>& table,
                          bool magnetic)
{
    TChart1& chart = *Chart;
    StartModelPlot(chart, {0, 1}, "", "E", "db");
    NameCurve(chart, 0, "delta");
    NameCurve(chart, 1, "beta");
    SpectrumScript script(local);
    for (const CDeltaBetaEntry& entry : table) {
        if (!(entry.E > 0.0))
            continue;
        local.lambda = EnergyToWavelength(entry.E);
        if (!IsLayer(local, layer))
            break;
        Schicht<double>& l = local.layers[layer];
        (magnetic ? l.ddelta : l.delta) = entry.delta;
        (magnetic ? l.dbeta : l.beta) = entry.beta;
        script.RunAgain();
        const Schicht<double>& after = local.layers[layer];
        chart.AddPoint(0, entry.E, magnetic ? after.ddelta : after.delta);
        chart.AddPoint(1, entry.E, magnetic ? after.dbeta : after.beta);
    }
    FinishModelPlot(chart);
}

// The current element's ".cff" table into `table` (the file named "<element>.cff" is missing:
// message). False when there is nothing to plot.
bool LoadCurrentElementTable(const CStateHandler& state, CMaterialConstants& table)
{
    const std::string name = state.elementsystems[state.selectedelement].element.Str();
    if (!LoadMaterialConstants(table, name.c_str(), false)) {
        FileMessage(name, ".cff");
        return false;
    }
    return !table.cff.IsEmpty();
}

bool HasCurrentElement(const CStateHandler& state)
{
    return state.selectedelement >= 0 && state.selectedelement < state.elementsystems.Count();
}

// Element mode: delta and beta of the selected layer summed over every element, from each
// element's scattering factors at the energies of the current element's table. Per element
// delta = r_e lambda^2 N_A rho f1 / (2 pi) with the molar density rho in mol/cm^3, which is
// 415.1761541 rho f1 / E^2 with E in eV (beta likewise with f2).
void PlotElementSpectrum(CStateHandler& local, int layer, const CVector<CffEntry>& table)
{
    for (const ElementLayerSystem& system : local.elementsystems)
        if (layer >= system.layers.Count())
            return;
    TChart1& chart = *Chart;
    StartModelPlot(chart, {0, 1}, "", "E", "db");
    NameCurve(chart, 0, "delta");
    NameCurve(chart, 1, "beta");
    SpectrumScript script(local);
    for (const CffEntry& entry : table) {
        const double E = entry.E;
        if (!(E > 0.0))
            continue;
        local.lambda = EnergyToWavelength(E);
        // A sum over the elements is only meaningful when every element has its factors here.
        if (!SetOpticalConstantsAtEnergy(local))
            continue;
        script.RunAgain();
        double delta = 0.0, beta = 0.0;
        for (const ElementLayerSystem& system : local.elementsystems) {
            if (layer >= system.layers.Count())
                continue;
            const double rho = system.layers[layer].el_density;
            delta += system.el_f1 * rho / E / E * 0.0004151761541 * 1000000.0;
            beta += system.el_f2 * rho / E / E * 0.0004151761541 * 1000000.0;
        }
        chart.AddPoint(0, E, delta);
        chart.AddPoint(1, E, beta);
    }
    FinishModelPlot(chart);
}

} // namespace

void TForm1::ShowScatteringFactorsClick(TObject*)
{
    SetCurrentDir(WorkingDirectory);
    CStateHandler local;
    if (!ReadStateFromGui(local, 1) || !Chart || !HasCurrentElement(local))
        return;
    if (!CheckMaterialFiles(local))
        return;
    CMaterialConstants table(1);
    if (!LoadCurrentElementTable(local, table))
        return;
    const int element = local.selectedelement;
    TChart1& chart = *Chart;
    StartModelPlot(chart, {0, 1}, "", "E", "f");
    NameCurve(chart, 0, "f1");
    NameCurve(chart, 1, "f2");
    SpectrumScript script(local);
    for (const CffEntry& entry : table.cff) {
        if (!(entry.E > 0.0))
            continue;
        local.lambda = EnergyToWavelength(entry.E);
        SetOpticalConstantsAtEnergy(local);
        script.RunAgain();
        const ElementLayerSystem& system = local.elementsystems[element];
        chart.AddPoint(0, entry.E, system.el_f1);
        chart.AddPoint(1, entry.E, system.el_f2);
    }
    FinishModelPlot(chart);
}

void TForm1::ShowDeltaBetaSpectrumClick(TObject*)
{
    SetCurrentDir(WorkingDirectory);
    CStateHandler local;
    if (!ReadStateFromGui(local, 1) || !Chart)
        return;
    if (local.mode == 1) {
        if (!CheckMaterialFiles(local) || !HasCurrentElement(local))
            return;
        CMaterialConstants table(1);
        if (!LoadCurrentElementTable(local, table))
            return;
        const int layer = SelectedLayer(*this, local);
        if (IsLayer(local, layer))
            PlotElementSpectrum(local, layer, table.cff);
        return;
    }
    CMaterialConstants table;
    std::string name;
    if (!LoadSelectedMaterial(*this, table, name)) {
        FileMessage(name, ".db");
        return;
    }
    const int layer = SelectedLayer(*this, local);
    if (table.db.IsEmpty() || !IsLayer(local, layer))
        return;
    PlotMaterialSpectrum(local, layer, table.db, false);
}

void TForm1::ShowDeltamBetamSpectrumClick(TObject*)
{
    SetCurrentDir(WorkingDirectory);
    CStateHandler local;
    if (!ReadStateFromGui(local, 1) || !Chart)
        return;
    CMaterialConstants table;
    std::string name;
    if (!LoadSelectedMaterial(*this, table, name)) {
        FileMessage(name, ".db");
        return;
    }
    if (table.m.IsEmpty()) {
        FileMessage(name, ".m");
        return;
    }
    const int layer = SelectedLayer(*this, local);
    if (!IsLayer(local, layer))
        return;
    PlotMaterialSpectrum(local, layer, table.m, true);
}
