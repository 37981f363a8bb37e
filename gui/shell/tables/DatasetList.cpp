// The "Dataset" box: the list of the working model's data sets, the editor of one set's scalar
// properties, and the "Activate", "Delete" and "Fit" buttons.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/numbers/Units.h"

#include <cmath>
#include <string>

using namespace tk;

namespace
{

bool Exists(int index)
{
    return index >= 0 && index < CurrentState.datasets.Count();
}

// The curves a set holds, in the editor's order: energies first, then R0, asymmetry, R+, R-.
std::string TypeText(const CDataSet& set)
{
    std::string type;
    if (set.eng.Count() > 0)
        type += "energy";
    if (set.R0.Count() > 0)
        type += " R0";
    if (set.A.Count() > 0)
        type += " Asym";
    if (set.Rp.Count() > 0)
        type += " R+";
    if (set.Rm.Count() > 0)
        type += " R-";
    return type;
}

} // namespace

void TForm1::ShowDatasetList()
{
    TListBox* list = DatasetFrame->DataList;
    const int selected = list->ItemIndex();
    list->Items()->Clear();
    for (int i = 0; i < CurrentState.datasets.Count(); ++i) {
        const CDataSet& set = CurrentState.datasets[i];
        std::string entry = set.title.Str();
        if (i == CurrentState.activedatasetindex)
            entry += " (active)";
        if (set.active != 0)
            entry += " (Fit)";
        list->Items()->Add(entry);
    }
    list->SetItemIndex(selected);
}

void TForm1::ShowDataSetInEditor(int index)
{
    if (!Exists(index))
        return;
    DataListEditorSet = index;
    const CDataSet& set = CurrentState.datasets[index];
    TValueListEditor* editor = DatasetFrame->DataListEditor;
    editor->SetValues(" Title", set.title.Str());
    editor->SetValues(" Energy", FloatToStr(set.energy));
    editor->SetValues(" Resolution", FloatToStr(set.resolution));
    editor->SetValues(" Multiplicator", FloatToStr(set.multiplicator));
    editor->SetValues(" Translation", FloatToStr(set.translator));
    editor->SetValues(" qz-translation", FloatToStr(set.qztranslation));
    editor->SetValues(" polarization 1", set.polarization.Ray1Name().Str());
    editor->SetValues(" polarization 2", set.polarization.Ray2Name().Str());
    editor->SetValues(" File", set.file.Str());
    editor->SetValues(" Datapoints", std::to_string(static_cast<unsigned>(set.qz.Count())));
    editor->SetValues(" Type", TypeText(set));
}

void TForm1::DataListClick(TObject*)
{
    TListBox* list = DatasetFrame->DataList;
    if (list->Items()->Count() < CurrentState.datasets.Count())
        ShowMessage("Error: The number of datasets loaded doesn't match the datasets showed. \n"
                    "Maybe your loaded file is corrupt.");
    ShowDataSetInEditor(list->ItemIndex());
}

void TForm1::Button20Click(TObject*)
{
    DataListClick(DatasetFrame->DataList);
    const int i = DatasetFrame->DataList->ItemIndex();
    if (!Exists(i))
        return;
    CurrentState.activedatasetindex = i;
    const CDataSet& set = CurrentState.datasets[i];
    // The edit holds an energy in eV or, with the unit "Lambda (A)", a wavelength in Angstrom.
    EnergyFrame->Edit1->SetText(EnergyFrame->RadioGroup1->ItemIndex() == 1
                                    ? FloatToStr(EnergyToWavelength(set.energy))
                                    : FloatToStr(set.energy));
    SimulationFrame->Edit2->SetText(FloatToStr(set.resolution));
    ShowPolarisation(set.polarization);
    UseMeasurementRangeClick(DatasetFrame->CheckBox5);
    ShowDatasetList();
}

void TForm1::Button21Click(TObject*)
{
    TListBox* list = DatasetFrame->DataList;
    const int i = list->ItemIndex();
    // Data set 0 is the calculation set and stays.
    if (i < 1 || !Exists(i))
        return;
    const bool deletedActive = i == CurrentState.activedatasetindex;
    if (i <= CurrentState.activedatasetindex)
        --CurrentState.activedatasetindex;
    CurrentState.datasets.Delete(i);
    ShowDatasetList();
    if (deletedActive) {
        // The energy, resolution and polarisation edits still hold the deleted set's values:
        // the set now active gives them its own.
        list->SetItemIndex(CurrentState.activedatasetindex);
        Button20Click(DatasetFrame->Button20);
    } else {
        // The editor showed a set that is gone or has moved: it shows the entry now selected.
        if (!Exists(list->ItemIndex()))
            list->SetItemIndex(CurrentState.datasets.Count() - 1);
        DataListClick(list);
    }
}

void TForm1::ToggleDataSetFitClick(TObject*)
{
    DataListClick(DatasetFrame->DataList);
    const int i = DatasetFrame->DataList->ItemIndex();
    if (!Exists(i))
        return;
    CDataSet& set = CurrentState.datasets[i];
    set.active = set.active == 0 ? 1 : 0;
    ShowDatasetList();
}

void TForm1::UseMeasurementRangeClick(TObject*)
{
    // The measured set's own qz points replace the simulation grid and the energy-scan range.
    const bool own = DatasetFrame->CheckBox5->Checked();
    EScanFrame->Edit15->SetEnabled(!own);
    EScanFrame->Edit16->SetEnabled(!own);
    EnergyFrame->Edit4->SetEnabled(!own);
    SimulationFrame->EditNumberOfPoints->SetEnabled(!own);
}

void TForm1::DataListEditorValidate(TObject*, int, int, const std::string& KeyName,
                                    const std::string& KeyValue)
{
    // The value belongs to the set the editor shows, which need not be the active one.
    if (!Exists(DataListEditorSet))
        return;
    CDataSet& set = CurrentState.datasets[DataListEditorSet];
    // A text that is no number raises the conversion error before anything changes.
    if (KeyName == " Title") {
        set.title = CString(std::string_view(KeyValue));
    } else if (KeyName == " Energy") {
        const double energy = StrToFloat(KeyValue);
        if (!(energy > 0.0)) {
            ShowMessage("Error: Energy value incorrect");
            ShowDataSetInEditor(DataListEditorSet);
            return;
        }
        set.energy = energy;
    } else if (KeyName == " Resolution") {
        set.resolution = StrToFloat(KeyValue);
    } else if (KeyName == " Multiplicator") {
        set.multiplicator = StrToFloat(KeyValue);
    } else if (KeyName == " Translation") {
        set.translator = StrToFloat(KeyValue);
    } else if (KeyName == " qz-translation") {
        set.qztranslation = StrToFloat(KeyValue);
    } else if (KeyName == " polarization 1") {
        set.polarization.SetRay1FromName(KeyValue.c_str());
    } else if (KeyName == " polarization 2") {
        set.polarization.SetRay2FromName(KeyValue.c_str());
    }
    ShowDatasetList();
    ShowDataSetInEditor(DataListEditorSet);
}
