// Reading the window into a state and showing a state in the window.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/materials/MaterialForm.h"
#include "gui/shell/script/ScriptWindow.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/model/OpticalConstants.h"
#include "engine/numbers/Units.h"
#include "engine/model/StateFile.h"

#include <QVariant>

#include <cmath>
#include <string>

using namespace tk;

namespace
{

// One group of the window read as a unit: each conversion writes its field as soon as it
// succeeds, and the first failing one leaves that field and the rest of the group untouched.
// A box given a number keeps the number with the text written for it (as two properties of the
// box's widget): while the box still shows that text it gives back the number itself rather than
// the 15 digits shown, so that showing a state and reading it back changes no number.
constexpr const char* kShownNumber = "shownNumber";
constexpr const char* kShownText = "shownNumberText";

std::string F(double value);

void ShowNumber(TEdit* box, double value)
{
    const std::string text = F(value);
    box->SetText(text);
    box->setProperty(kShownNumber, value);
    box->setProperty(kShownText, QString::fromStdString(text));
}

bool ShownNumber(const TEdit* box, double& value)
{
    const QVariant text = box->property(kShownText);
    if (!text.isValid() || text.toString().toStdString() != box->Text())
        return false;
    value = box->property(kShownNumber).toDouble();
    return true;
}

struct GroupReader {
    bool ok = true;

    bool Float(const TEdit* edit, double& field)
    {
        double v = 0.0;
        if (ok && (ShownNumber(edit, v) || TryStrToFloat(edit->Text(), v)))
            field = v;
        else
            ok = false;
        return ok;
    }
    bool Int(const TEdit* edit, int32_t& field)
    {
        int v = 0;
        if (ok && TryStrToInt(edit->Text(), v))
            field = v;
        else
            ok = false;
        return ok;
    }
    // A value that converts but is refused (a count too small, an energy of 0).
    void Refuse() { ok = false; }
};

std::string F(double value)
{
    return FloatToStr(value);
}

std::string I(long long value)
{
    return IntToStr(value);
}

// A group whose failure stops the reading in reporting mode (with its message) and is passed
// over quietly in silent mode. True: read on.
bool Passes(const GroupReader& g, bool reporting, const char* message)
{
    if (g.ok || !reporting)
        return true;
    ShowMessage(message);
    return false;
}

// The polarisation and map groups show their message in both modes; in reporting mode they stop
// too, so no command works on values nobody typed.
bool PassesShown(const GroupReader& g, bool reporting, const char* message)
{
    if (g.ok)
        return true;
    ShowMessage(message);
    return !reporting;
}

} // namespace

bool TForm1::ReadStateFromGui(CStateHandler& state, int report)
{
    const bool reporting = report != 0;
    // The settings boxes group by group; a group that stops the reading leaves the later ones
    // and the model unread.
    if (!ReadEnergyFromGui(state, reporting) || !ReadCalculationSettingsFromGui(state, reporting) ||
        !ReadMagnetisationFromGui(state, reporting) ||
        !ReadMapAndAveragingFromGui(state, reporting) || !ReadEvolutionFromGui(state, reporting))
        return false;
    if (!ReadModelFromTables(state))
        return false;
    ReadChoicesFromGui(state);
    ReadScriptsFromGui(state);
    return true;
}

// 1. The energy (or the wavelength itself), finite and above 0.
bool TForm1::ReadEnergyFromGui(CStateHandler& state, bool reporting)
{
    GroupReader g;
    double v = 0.0;
    if (g.Float(EnergyFrame->Edit1, v) && !(std::isfinite(v) && v > 0.0))
        g.Refuse();
    const int unit = EnergyFrame->RadioGroup1->ItemIndex();
    // A box that still shows what WriteStateToGui wrote gives back the state's wavelength: the
    // energy shown is rounded to 15 digits, and the wavelength recomputed from it would differ in
    // its last bits from the one the state brought.
    if (g.ok && EnergyFrame->Edit1->Text() == m_shownWavelength.text &&
        unit == m_shownWavelength.unit)
        state.lambda = m_shownWavelength.lambda;
    else if (g.ok)
        state.lambda = unit == 1 ? v : kHc / v;
    return Passes(g, reporting, "Error: Energy value incorrect");
}

// The resolution, the fit's qz range and temperatures, the grid, the energy scan and the layer
// segmentation.
bool TForm1::ReadCalculationSettingsFromGui(CStateHandler& state, bool reporting)
{
    {
        GroupReader g;
        g.Float(SimulationFrame->Edit2, state.resolution);
        if (!Passes(g, reporting, "Error: resolution value incorrect"))
            return false;
    }
    {
        GroupReader g;
        g.Float(FitRangeFrame->Edit10, state.fitqzmin);
        g.Float(FitRangeFrame->Edit11, state.fitqzmax);
        if (!Passes(g, reporting, "Error: qz range limit incorrect"))
            return false;
    }
    {
        GroupReader g;
        g.Float(FitAlgorithmFrame->Edit7, state.fittemp);
        g.Float(FitAlgorithmFrame->Edit8, state.fitdtemp);
        g.Float(EnergyFrame->Edit4, state.qzmax);
        if (!Passes(g, reporting, "Error in fit table: Temperature or qz-max incorrect"))
            return false;
    }
    // 5. The number of points, read as a number and truncated toward zero; a grid needs two
    // points and no more than a state file may hold.
    {
        GroupReader g;
        double v = 0.0;
        if (g.Float(SimulationFrame->EditNumberOfPoints, v)) {
            const double n = std::trunc(v);
            if (n >= 2.0 && n <= kStateFileMaxPoints)
                state.numberofpoints = static_cast<int32_t>(n);
            else
                g.Refuse();
        }
        if (!Passes(g, reporting, "Error: number of points incorrect"))
            return false;
    }
    {
        GroupReader g;
        g.Float(SimulationFrame->EditEpsilon, state.epsilon);
        if (!Passes(g, reporting, "Error: epsilon incorrect"))
            return false;
    }
    {
        GroupReader g;
        g.Float(FitTypeFrame->QEdit, state.occamq);
        if (!Passes(g, reporting, "Error: Q parameter incorrect"))
            return false;
    }
    {
        GroupReader g;
        g.Float(EScanFrame->Edit18, state.engscanqz);
        g.Float(EScanFrame->Edit15, state.engscanmin);
        g.Float(EScanFrame->Edit16, state.engscanmax);
        if (!Passes(g, reporting,
                    "Error in energy scan box: qz value, minimal enery or maximal energy of "
                    "energy scan incorrect"))
            return false;
    }
    GroupReader g;
    g.Float(SegmentationFrame->Edit20, state.minlayerthickness);
    g.Float(SegmentationFrame->Edit21, state.maxlayerthickness);
    g.Float(SegmentationFrame->Edit22, state.gradientscale);
    return Passes(g, reporting, "Error: Adaptive layer segmentation parameters incorrect");
}

// The magnetisation mode and direction and the polarisation of both rays.
bool TForm1::ReadMagnetisationFromGui(CStateHandler& state, bool reporting)
{
    state.magnetizationmode = SettingsFrame->MagnetizationRadioGroup->ItemIndex();
    {
        GroupReader g;
        g.Float(MagnetizationDirectionFrame->Edit23, state.maggamma);
        g.Float(MagnetizationDirectionFrame->Edit24, state.magphi);
        if (!Passes(g, reporting, "Error: Magnetization direction parameters incorrect"))
            return false;
    }
    TFrame5* p = PolarizationFrame;
    CPolarization& pol = state.polarization;
    GroupReader g1;
    g1.Float(p->ray1sigmare, pol.ray1sigmare);
    g1.Float(p->ray1sigmaim, pol.ray1sigmaim);
    g1.Float(p->ray1pire, pol.ray1pire);
    g1.Float(p->ray1piim, pol.ray1piim);
    if (!PassesShown(g1, reporting, "Error: Polarization parameters incorrect in ray 1"))
        return false;
    GroupReader g2;
    g2.Float(p->ray2sigmare, pol.ray2sigmare);
    g2.Float(p->ray2sigmaim, pol.ray2sigmaim);
    g2.Float(p->ray2pire, pol.ray2pire);
    g2.Float(p->ray2piim, pol.ray2piim);
    return PassesShown(g2, reporting, "Error: Polarization parameters incorrect in ray 2");
}

// The map, the two factors of the curves and the averaging.
bool TForm1::ReadMapAndAveragingFromGui(CStateHandler& state, bool reporting)
{
    // 14. The map. One energy and one qz value, as a new state asks for, read back as they are
    // (else no command could run on such a state); the map command itself needs two per axis.
    {
        MapParameters& m = state.mapparameters;
        GroupReader g;
        g.Float(MapFrame->Edit1, m.min1);
        g.Float(MapFrame->Edit2, m.max1);
        g.Float(MapFrame->Edit3, m.min2);
        g.Float(MapFrame->Edit4, m.max2);
        int32_t n1 = 0, n2 = 0;
        if (g.Int(MapFrame->Edit5, n1)) {
            if (n1 >= 1)
                m.n1 = n1;
            else
                g.Refuse();
        }
        if (g.Int(MapFrame->Edit6, n2)) {
            if (n2 >= 1)
                m.n2 = n2;
            else
                g.Refuse();
        }
        if (g.ok)
            m.staticenergy = MapFrame->CheckBox1->Checked() ? 1 : 0;
        if (!PassesShown(g, reporting, "Error: Map parameters incorrect"))
            return false;
    }
    state.multiplyqz4 = SimulationFrame->CheckBox1->Checked() ? 1 : 0;
    state.dividecos2theta = SimulationFrame->CheckBox2->Checked() ? 1 : 0;
    GroupReader g;
    g.Int(SimulationFrame->Edit6, state.averaging);
    return Passes(g, reporting, "Error: Averaging parameters incorrect");
}

// The evolution box.
bool TForm1::ReadEvolutionFromGui(CStateHandler& state, bool reporting)
{
    TFrame3* e = EvolutionFrame;
    GroupReader g;
    g.Int(e->Edit26, state.evo_population);
    g.Float(e->Edit27, state.evo_elite);
    g.Float(e->Edit28, state.evo_parents);
    g.Float(e->Edit29, state.evo_range);
    g.Float(e->Edit33, state.evo_mixing);
    // The seed is shown as a signed 32-bit number; its bits are the unsigned seed.
    int32_t seed = 0;
    if (g.Int(e->Edit30, seed))
        state.evo_random = static_cast<uint32_t>(seed);
    g.Float(e->Edit31, state.evo_probability);
    if (!Passes(g, reporting, "Error: Evolution parameters incorrect"))
        return false;
    state.evo_takeeliteasparents = EvolutionFrame->CheckBox7->Checked();
    state.evo_evorestrictfitparameters = EvolutionFrame->CheckBox1->Checked();
    return true;
}

// The model: the tables are read back into the working model first. False when the layer table
// cannot be read.
bool TForm1::ReadModelFromTables(CStateHandler& state)
{
    ReadFitVariableTable();
    state.fitvariables = CurrentState.fitvariables;
    state.scriptparameters = CurrentState.scriptparameters;
    state.materials = CurrentState.materials;
    state.selectedelement = CurrentState.selectedelement;
    state.mode = CurrentState.mode;
    if (!ReadLayerTable())
        return false;
    state.layers = CurrentState.layers;
    state.elementsystems = CurrentState.elementsystems;
    ApplyMagnetoOpticTensors(state);
    ReadGaussTable();

    state.datasets = CurrentState.datasets;
    state.activedatasetindex = CurrentState.activedatasetindex;
    state.gaussfunctions = CurrentState.gaussfunctions;
    state.selectedgauss = CurrentState.selectedgauss;
    return true;
}

// The choices of the settings: radio groups and check boxes, which always read.
void TForm1::ReadChoicesFromGui(CStateHandler& state)
{
    state.fastresolution = SimulationFrame->CheckBox9->Checked();
    state.usemeasurementqz = DatasetFrame->CheckBox5->Checked();
    state.fitasymmetry = FitTypeFrame->RadioGroup5->ItemIndex();
    state.fiterrorfunction = FitTypeFrame->ErrorfunctionRadioGroup->ItemIndex();
    state.layersegmentationmode = SettingsFrame->RadioGroup3->ItemIndex();
    state.precision = SettingsFrame->RadioGroup7->ItemIndex();
    state.algorithm = SettingsFrame->RadioGroup6->ItemIndex();
    state.scattering = SettingsFrame->RadioGroup1->ItemIndex();
    state.gausscoupling = MagnetizationProfileFrame->RadioButton1->Checked();
    state.segmentationmodel = SegmentationFrame->RadioGroup4->ItemIndex() + 1;
    state.showangle = SettingsFrame->RadioGroup2->ItemIndex();
    state.fitalgorithm = FitTypeFrame->RadioGroup1->ItemIndex();
    state.fitresolution = FitParametersFrame->CheckBox8->Checked();
    state.fitmeasmult = FitParametersFrame->CheckBox4->Checked();
    state.fitdeltaqz = FitParametersFrame->CheckBox14->Checked();
    state.ocautomatic = OpticalConstantsFrame->RadioGroup1->ItemIndex();
}

// Both scripts from the script window's editors; none while the script window does not exist.
void TForm1::ReadScriptsFromGui(CStateHandler& state)
{
    state.scriptline.Clear();
    state.defaultscriptline.Clear();
    if (!ScriptWindow)
        return;
    TStrings* before = ScriptWindow->BeforeCalculationEditor->Lines();
    for (int i = 0; i < before->Count(); ++i)
        state.scriptline.Add(CString(before->Strings(i)));
    TStrings* defaults = ScriptWindow->DefaultEditor->Lines();
    for (int i = 0; i < defaults->Count(); ++i)
        state.defaultscriptline.Add(CString(defaults->Strings(i)));
}

void TForm1::WriteStateToGui(const CStateHandler& state)
{
    // A shown materials window names a layer of the model being replaced; it goes unwritten.
    if (MaterialForm)
        MaterialForm->Hide();
    // 1.-4. The model into the working model, and the tables and lists redrawn from it.
    CurrentState.layers = state.layers;
    CurrentState.elementsystems = state.elementsystems;
    CurrentState.selectedelement = state.selectedelement;
    CurrentState.fitvariables = state.fitvariables;
    CurrentState.selectedgauss = state.selectedgauss;
    CurrentState.gaussfunctions = state.gaussfunctions;
    CurrentState.materials = state.materials;
    ShowFitVariableTable();
    ShowGaussTable();
    // The mode with its menu ticks and layer popup, and the table in that mode.
    SetModeAndShow(state.mode);
    CurrentState.scriptparameters = state.scriptparameters;
    ShowScriptParameters();
    CurrentState.datasets = state.datasets;
    CurrentState.activedatasetindex = state.activedatasetindex;
    // Data set 0 is the calculation set and always exists.
    if (CurrentState.datasets.Count() == 0) {
        CDataSet calculationSet;
        calculationSet.title = CString("Empty");
        calculationSet.comment = CString("This Dataset contains no data.");
        calculationSet.energy = 1000.0;
        CurrentState.datasets.Add(calculationSet);
    }
    ShowDatasetList();

    // 5. The settings.
    ShowNumber(EnergyFrame->Edit4, state.qzmax);
    SimulationFrame->EditNumberOfPoints->SetText(I(state.numberofpoints));
    ShowNumber(SimulationFrame->EditEpsilon, state.epsilon);
    SimulationFrame->Edit6->SetText(I(state.averaging));
    SimulationFrame->CheckBox1->SetCheckedSilent(state.multiplyqz4 != 0);
    SimulationFrame->CheckBox2->SetCheckedSilent(state.dividecos2theta != 0);
    ShowNumber(FitAlgorithmFrame->Edit7, state.fittemp);
    ShowNumber(FitAlgorithmFrame->Edit8, state.fitdtemp);
    ShowNumber(FitRangeFrame->Edit10, state.fitqzmin);
    ShowNumber(FitRangeFrame->Edit11, state.fitqzmax);
    SimulationFrame->CheckBox9->SetCheckedSilent(state.fastresolution);
    DatasetFrame->CheckBox5->SetCheckedSilent(state.usemeasurementqz);
    SettingsFrame->RadioGroup2->SetItemIndexSilent(state.showangle);
    FitTypeFrame->RadioGroup1->SetItemIndexSilent(state.fitalgorithm);
    // The boxes stand for fit variables that the state already brings along.
    FitParametersFrame->CheckBox8->SetCheckedSilent(state.fitresolution);
    FitParametersFrame->CheckBox4->SetCheckedSilent(state.fitmeasmult);
    FitParametersFrame->CheckBox14->SetCheckedSilent(state.fitdeltaqz);
    FitTypeFrame->RadioGroup5->SetItemIndexSilent(state.fitasymmetry);
    FitTypeFrame->ErrorfunctionRadioGroup->SetItemIndexSilent(state.fiterrorfunction);
    SettingsFrame->RadioGroup3->SetItemIndexSilent(state.layersegmentationmode);
    SettingsFrame->RadioGroup7->SetItemIndexSilent(state.precision);
    SettingsFrame->RadioGroup6->SetItemIndexSilent(state.algorithm);
    SettingsFrame->RadioGroup1->SetItemIndexSilent(state.scattering);
    ShowNumber(EScanFrame->Edit18, state.engscanqz);
    ShowNumber(EScanFrame->Edit15, state.engscanmin);
    ShowNumber(EScanFrame->Edit16, state.engscanmax);
    ShowNumber(SegmentationFrame->Edit20, state.minlayerthickness);
    ShowNumber(SegmentationFrame->Edit21, state.maxlayerthickness);
    ShowNumber(SegmentationFrame->Edit22, state.gradientscale);
    SettingsFrame->MagnetizationRadioGroup->SetItemIndexSilent(state.magnetizationmode);
    ShowNumber(MagnetizationDirectionFrame->Edit23, state.maggamma);
    ShowNumber(MagnetizationDirectionFrame->Edit24, state.magphi);
    MagnetizationProfileFrame->RadioButton1->SetCheckedSilent(state.gausscoupling);
    MagnetizationProfileFrame->RadioButton2->SetCheckedSilent(!state.gausscoupling);
    SegmentationFrame->RadioGroup4->SetItemIndexSilent(state.segmentationmodel - 1);
    ShowPolarisation(state.polarization);
    ShowNumber(FitTypeFrame->QEdit, state.occamq);
    const MapParameters& m = state.mapparameters;
    ShowNumber(MapFrame->Edit1, m.min1);
    ShowNumber(MapFrame->Edit2, m.max1);
    ShowNumber(MapFrame->Edit3, m.min2);
    ShowNumber(MapFrame->Edit4, m.max2);
    MapFrame->Edit5->SetText(I(m.n1));
    MapFrame->Edit6->SetText(I(m.n2));
    MapFrame->CheckBox1->SetCheckedSilent(m.staticenergy != 0);
    ShowNumber(EvolutionFrame->Edit26, state.evo_population);
    ShowNumber(EvolutionFrame->Edit27, state.evo_elite);
    ShowNumber(EvolutionFrame->Edit28, state.evo_parents);
    EvolutionFrame->Edit30->SetText(I(static_cast<int32_t>(state.evo_random)));
    ShowNumber(EvolutionFrame->Edit29, state.evo_range);
    ShowNumber(EvolutionFrame->Edit33, state.evo_mixing);
    ShowNumber(EvolutionFrame->Edit31, state.evo_probability);
    EvolutionFrame->CheckBox7->SetCheckedSilent(state.evo_takeeliteasparents);
    EvolutionFrame->CheckBox1->SetCheckedSilent(state.evo_evorestrictfitparameters);
    OpticalConstantsFrame->RadioGroup1->SetItemIndexSilent(state.ocautomatic);

    // 6. The scripts.
    if (ScriptWindow) {
        TStrings* before = ScriptWindow->BeforeCalculationEditor->Lines();
        before->Clear();
        for (int i = 0; i < state.scriptline.Count(); ++i)
            before->Add(state.scriptline[i].Str());
        TStrings* defaults = ScriptWindow->DefaultEditor->Lines();
        defaults->Clear();
        for (int i = 0; i < state.defaultscriptline.Count(); ++i)
            defaults->Add(state.defaultscriptline[i].Str());
    }

    // 7.-9. The layer table again, then the active data set.
    ShowLayerTable(CurrentState.layers);
    if (CurrentState.activedatasetindex < 0 ||
        CurrentState.activedatasetindex >= CurrentState.datasets.Count())
        CurrentState.activedatasetindex = 0;
    // Data set 0 is never saved: it takes the state's energy, resolution and polarisation, so
    // that activating it shows the values the state brought.
    CDataSet& calculationSet = CurrentState.datasets[0];
    calculationSet.energy = kHc / state.lambda;
    calculationSet.resolution = state.resolution;
    calculationSet.polarization = state.polarization;
    DatasetFrame->DataList->SetItemIndex(CurrentState.activedatasetindex);
    DataListClick(DatasetFrame->DataList);
    Button20Click(DatasetFrame->Button20);
    RadioGroup1Click(FitTypeFrame->RadioGroup1);

    // 10.-11. Energy and resolution in the shortest text that reads back to the same number.
    const int unit = EnergyFrame->RadioGroup1->ItemIndex();
    EnergyFrame->Edit1->SetText(unit == 1 ? F(state.lambda)
                                          : F(kHc / state.lambda));
    m_shownWavelength = {EnergyFrame->Edit1->Text(), unit, state.lambda};
    ShowNumber(SimulationFrame->Edit2, state.resolution);
}

void TForm1::ShowPolarisation(const CPolarization& p)
{
    TFrame5* f = PolarizationFrame;
    ShowNumber(f->ray1sigmare, p.ray1sigmare);
    ShowNumber(f->ray1sigmaim, p.ray1sigmaim);
    ShowNumber(f->ray1pire, p.ray1pire);
    ShowNumber(f->ray1piim, p.ray1piim);
    ShowNumber(f->ray2sigmare, p.ray2sigmare);
    ShowNumber(f->ray2sigmaim, p.ray2sigmaim);
    ShowNumber(f->ray2pire, p.ray2pire);
    ShowNumber(f->ray2piim, p.ray2piim);
}
