// Building the main window's tabs: the box containers, the settings frames in their boxes, the
// run-time bindings, the calculation data set and the start state.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include <algorithm>

using namespace tk;

namespace
{

TFrame4* MakeContainer(TForm1* form, TPageControl* pages, TTabSheet* sheet)
{
    // A hidden page control lays its pages out only when it is shown. The page gets its size
    // now, so the container (and the width of its headers) starts as large as the page will be;
    // the anchors take up what the first layout still changes.
    const QSize page = pages->PageClientSize();
    sheet->Widget()->resize(std::max(1, page.width()), std::max(1, page.height()));
    auto* container = new TFrame4(form);
    container->SetParent(sheet);
    container->SetBounds(0, 0, sheet->Width(), sheet->Height());
    container->SetAnchors(akLeft | akTop | akRight | akBottom);
    container->ScrollBox1->SetBounds(0, 0, sheet->Width(), sheet->Height());
    return container;
}

} // namespace

void TForm1::BuildMainWindow()
{
    // 1. One box container on each tab.
    FitContainer = MakeContainer(this, Ref, FitSheet);
    ExperimentContainer = MakeContainer(this, Ref, ExperimentSheet);
    SampleContainer = MakeContainer(this, Ref, SampleSheet);

    // 2. The settings frames, owned by the scroll box of their container, items in place.
    TComponent* fitOwner = FitContainer->ScrollBox1;
    FitTypeFrame = new TFrame7(fitOwner);
    FitParametersFrame = new TFrame2(fitOwner);
    FitRangeFrame = new TFrame16(fitOwner);
    FitAlgorithmFrame = new TTFitAllgorithmFrame(fitOwner);
    FitVariablesFrame = new TFrame12(fitOwner);
    FitStartStopFrame = new TFrame19(fitOwner);
    EvolutionFrame = new TFrame3(fitOwner);
    TComponent* experimentOwner = ExperimentContainer->ScrollBox1;
    EnergyFrame = new TFrame15(experimentOwner);
    EScanFrame = new TFrame13(experimentOwner);
    MapFrame = new TMapFrame2(experimentOwner);
    SimulationFrame = new TFrame17(experimentOwner);
    PolarizationFrame = new TFrame5(experimentOwner);
    SettingsFrame = new TFrame14(experimentOwner);
    DebugFrame = new TFrame20(experimentOwner);
    TComponent* sampleOwner = SampleContainer->ScrollBox1;
    DatasetFrame = new TFrame9(sampleOwner);
    SegmentationFrame = new TFrame6(sampleOwner);
    OpticalConstantsFrame = new TFrame21(sampleOwner);
    MagnetizationDirectionFrame = new TFrame11(sampleOwner);
    MagnetizationProfileFrame = new TFrame8(sampleOwner);

    // 3. The web-server button: several lines, the server's address on the loopback interface.
    SettingsFrame->StartWebserver->SetWordWrap(true);
    SettingsFrame->StartWebserver->SetCaption(
        "Start webserver with current state http://127.0.0.1:8080/");

    // 4. Run-time bindings.
    auto bind = [this](TNotifyEvent& event, void (TForm1::*handler)(TObject*)) {
        event = [this, handler](TObject* s) { (this->*handler)(s); };
    };
    bind(SettingsFrame->StartWebserver->OnClick, &TForm1::StartWebserverClick);
    bind(MapFrame->Button1->OnClick, &TForm1::CalculateMapClick);
    bind(OpticalConstantsFrame->NextElementButton->OnClick, &TForm1::NextElementClick);
    bind(OpticalConstantsFrame->PreviousElementButton->OnClick, &TForm1::PreviousElementClick);
    bind(OpticalConstantsFrame->MaterialToElementsButton->OnClick,
         &TForm1::MaterialToElementsClick);
    bind(OpticalConstantsFrame->DeleteCacheButton->OnClick,
         &TForm1::DeleteOpticalConstantsCacheClick);
    bind(OpticalConstantsFrame->ShowDensityProfilesButton->OnClick,
         &TForm1::ShowDensityProfilesClick);
    bind(OpticalConstantsFrame->ShowScatteringFactorsButton->OnClick,
         &TForm1::ShowScatteringFactorsClick);
    bind(SegmentationFrame->ShowProfileButton->OnClick, &TForm1::ShowProfileClick);
    bind(SegmentationFrame->Button10->OnClick, &TForm1::Button10Click);
    bind(SegmentationFrame->Button13->OnClick, &TForm1::Button13Click);
    bind(EvolutionFrame->Button17->OnClick, &TForm1::Button17Click);
    bind(EvolutionFrame->Button26->OnClick, &TForm1::Button26Click);
    bind(EvolutionFrame->RadioGroup8->OnClick, &TForm1::RadioGroup8Click);
    // Only the "Algorithm" group of "What to Fit": the main window's own "Mode" group chooses
    // the calculation and has nothing to do with the boxes of the "Fit" tab.
    bind(FitTypeFrame->RadioGroup1->OnClick, &TForm1::RadioGroup1Click);
    bind(DatasetFrame->Button20->OnClick, &TForm1::Button20Click);
    bind(DatasetFrame->DataList->OnDblClick, &TForm1::Button20Click);
    bind(DatasetFrame->Button21->OnClick, &TForm1::Button21Click);
    bind(DatasetFrame->AddFitButton->OnClick, &TForm1::ToggleDataSetFitClick);
    bind(DatasetFrame->CheckBox5->OnClick, &TForm1::UseMeasurementRangeClick);
    DatasetFrame->DataListEditor->OnValidate = [this](TObject* s, int c, int r,
                                                      const std::string& k, const std::string& v) {
        DataListEditorValidate(s, c, r, k, v);
    };
    bind(MagnetizationProfileFrame->Button7->OnClick, &TForm1::Button7Click);
    bind(MagnetizationProfileFrame->Button8->OnClick, &TForm1::Button8Click);
    bind(MagnetizationProfileFrame->Button9->OnClick, &TForm1::Button9Click);
    bind(MagnetizationProfileFrame->CheckBox13->OnClick, &TForm1::CheckBox13Click);
    bind(FitStartStopFrame->Button4->OnClick, &TForm1::StartFitClick);
    bind(FitStartStopFrame->Button11->OnClick, &TForm1::Button11Click);
    bind(FitStartStopFrame->Button22->OnClick, &TForm1::Button22Click);
    bind(FitParametersFrame->AddScriptParameterButton->OnClick, &TForm1::AddScriptParameterClick);
    bind(FitParametersFrame->DeleteScriptParameterButton->OnClick,
         &TForm1::DeleteScriptParameterClick);
    bind(FitParametersFrame->CheckBox8->OnClick, &TForm1::FitResolutionCheckClick);
    bind(FitParametersFrame->CheckBox4->OnClick, &TForm1::FitMultiplicatorCheckClick);
    bind(FitParametersFrame->CheckBox14->OnClick, &TForm1::FitQzMovementCheckClick);

    // 5. "random seed" starts with a time-derived value.
    EvolutionFrame->GeClick(EvolutionFrame->Ge);

    // 6. The boxes, in order.
    FitContainer->BoxAdd(FitTypeFrame, "What to Fit");
    FitContainer->BoxAdd(FitParametersFrame, "Additional Fit Parameters");
    FitContainer->BoxAdd(FitRangeFrame, "Fitting window");
    FitContainer->BoxAdd(FitAlgorithmFrame, "Algorithm");
    FitContainer->BoxAdd(FitVariablesFrame, "Parameters");
    FitContainer->BoxAdd(FitStartStopFrame, "Start / Stop");
    FitContainer->BoxAdd(EvolutionFrame, "Evolution");
    ExperimentContainer->BoxAdd(EnergyFrame, "Const. Energy Settings");
    ExperimentContainer->BoxAdd(EScanFrame, "Energy Scan Settings (Const qz.)");
    ExperimentContainer->BoxAdd(MapFrame, "Map Calculations");
    ExperimentContainer->BoxAdd(SimulationFrame, "Simulation Parameters");
    ExperimentContainer->BoxAdd(PolarizationFrame, "Polarization");
    ExperimentContainer->BoxAdd(SettingsFrame, "Miscellaneous Settings");
    ExperimentContainer->BoxAdd(DebugFrame, "Debug Window");
    SampleContainer->BoxAdd(DatasetFrame, "Dataset");
    SampleContainer->BoxAdd(SegmentationFrame, "Adaptive Layer Segmentation");
    SampleContainer->BoxAdd(OpticalConstantsFrame, "Optical Constants Database");
    SampleContainer->BoxAdd(MagnetizationDirectionFrame, "Magnetization Direction");
    SampleContainer->BoxAdd(MagnetizationProfileFrame, "Magnetization profile");

    // 7. The fit-variable table's header.
    TStringGrid* fitTable = FitVariablesFrame->FitVariablesInput;
    fitTable->SetCells(0, 0, "Name");
    fitTable->SetCells(1, 0, "value");
    fitTable->SetCells(2, 0, "lo. bound.");
    fitTable->SetCells(3, 0, "up. bound.");
    fitTable->SetColWidths(0, 85);

    // 8. The gauss table with its hosted check boxes and lists.
    SetUpGaussTable();

    // 9. The layer table's popup menu.
    BuildLayerPopupMenu();

    // 10. The fit-variable table's popup menu.
    FitVariablesPopup = new TPopupMenu(this);
    FitVariablesPopup->SetName("FitVariablesPopup");
    auto popupItem = [this](const char* caption, void (TForm1::*handler)(TObject*)) {
        auto* item = new TMenuItem(FitVariablesPopup);
        item->SetCaption(caption);
        item->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
        FitVariablesPopup->Items()->Add(item);
    };
    popupItem("Transfer all initial values to layer table",
              &TForm1::TransferValuesToLayerTableClick);
    popupItem("Transfer all initial values from layer table",
              &TForm1::TransferValuesFromLayerTableClick);
    fitTable->SetPopupMenu(FitVariablesPopup);

    // 11. The calculation data set 0.
    CurrentState.activedatasetindex = 0;
    CDataSet calculationSet;
    calculationSet.title = CString("Empty");
    calculationSet.comment = CString("This Dataset contains no data.");
    calculationSet.energy = 1000.0;
    calculationSet.resolution = 0.0;
    CurrentState.datasets.Add(calculationSet);

    // 12. Show it in the list and the editor and activate it.
    ShowDatasetList();
    DatasetFrame->DataList->SetItemIndex(0);
    DataListClick(DatasetFrame->DataList);
    Button20Click(DatasetFrame->Button20);

    // 13. Three start values in the user's decimal notation.
    FitAlgorithmFrame->Edit8->SetText(FloatToStr(-0.01));
    EScanFrame->Edit18->SetText(FloatToStr(0.1));
    EnergyFrame->Edit4->SetText(FloatToStr(0.25));

    // 14. The start state: the one command-line parameter, else "default.all". The caption
    // names the file only once it has been loaded.
    if (ParamCount() == 1) {
        const std::string name = ParamStr(1);
        if (LoadStateFile(name))
            SetCaption("Ombrix - " + name);
    } else {
        LoadStateFile("default.all");
    }

    // 15.
    DebugFrame->Memo1->Lines()->Add("current directory: " + WorkingDirectory);

    // 16. Show the active data set's values.
    DatasetFrame->DataList->SetItemIndex(CurrentState.activedatasetindex);
    DataListClick(DatasetFrame->DataList);
    RadioGroup1Click(FitTypeFrame->RadioGroup1);
    Button20Click(DatasetFrame->Button20);

    // The start state as shown, from a file or not, is the one that needs no saving.
    RecordSavedState();
}

void TForm1::SetUpGaussTable()
{
    TStringGrid* g = MagnetizationProfileFrame->GaussEingabe;
    g->SetCells(1, 0, "Gauss");
    const char* const labels[7] = {
        "delta",        "beta", "Varianz", "z", "amplitude coupling", "variance coupling",
        "bind to layer"};
    for (int r = 1; r <= 7; ++r)
        g->SetCells(0, r, labels[r - 1]);
    g->SetCells(2, 0, "Fit");
    const char* const values[4] = {"0", "0", "1", "0"};
    for (int r = 1; r <= 4; ++r)
        g->SetCells(1, r, values[r - 1]);
    g->SetColWidths(2, 20);
    g->SetColWidths(0, 140);

    for (int i = 0; i < 4; ++i) {
        auto* box = new TCheckBox(g);
        box->SetName("GaussFitCheckbox" + std::to_string(i + 1));
        box->SetCaption("");
        box->SetCheckedSilent(false);
        box->SetBounds(0, 0, 15, 17);
        g->SetCellControl(2, i + 1, box);
        box->Show();
        using MouseDown = void (TForm1::*)(TObject*, TMouseButton, TShiftState, int, int);
        static constexpr MouseDown handlers[4] = {
            &TForm1::GaussFitCheckbox1MouseDown, &TForm1::GaussFitCheckbox2MouseDown,
            &TForm1::GaussFitCheckbox3MouseDown, &TForm1::GaussFitCheckbox4MouseDown};
        box->OnMouseDown = [this, handler = handlers[i]](TObject* s, TMouseButton b, TShiftState sh,
                                                         int x, int y) {
            (this->*handler)(s, b, sh, x, y);
        };
        GaussFitCheckbox[i] = box;
    }
    for (int i = 0; i < 3; ++i) {
        auto* list = new TComboBox(g);
        list->SetName("GaussFitComboBox" + std::to_string(i + 1));
        list->SetBounds(0, 0, 64, 20);
        g->SetCellControl(1, i + 5, list);
        list->Items()->Add("none");
        list->SetItemIndex(0);
        list->Show();
        GaussFitComboBox[i] = list;
    }
    g->OnDrawCell = [this](TObject* s, int c, int r, TRect rect, TGridDrawState st) {
        GaussEingabeDrawCell(s, c, r, rect, st);
    };
}

// The hosted check boxes (column 2, rows 1-4) and lists (column 1, rows 5-7) follow their cells:
// each time such a cell is drawn, its control is centred in it. Only the gauss form of the table
// (at most 8 rows) hosts them.
void TForm1::GaussEingabeDrawCell(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState)
{
    auto* grid = dynamic_cast<TStringGrid*>(Sender);
    if (!grid || grid->RowCount() > 8)
        return;
    const bool hosted =
        (ACol == 2 && ARow >= 1 && ARow <= 4) || (ACol == 1 && ARow >= 5 && ARow <= 7);
    if (!hosted)
        return;
    TControl* control = grid->CellControl(ACol, ARow);
    if (!control)
        return;
    control->SetLeft(Rect.Left + (Rect.Width() - control->Width()) / 2);
    control->SetTop(Rect.Top + (Rect.Height() - control->Height()) / 2);
    control->BringToFront();
}
