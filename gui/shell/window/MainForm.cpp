#include "gui/shell/window/MainForm.h"

#include "gui/shell/ControlFactory.h"
#include "gui/shell/GuiGlobals.h"
#include "gui/shell/ViewHooks.h"
#include "gui/shell/chart/Chart1.h"
#include "gui/shell/script/ScriptWindow.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/AboutBox.h"

#include <algorithm>

using namespace tk;

TForm1::TForm1(TComponent* owner) : TForm(owner, "TForm1")
{
    SetName("Form1");
    SetCaption("Ombrix");
    TFont font;
    font.Name = "MS Sans Serif";
    font.Height = -14;
    SetFont(font);
    Position = poScreenCenter;
    // The menu bar first: the client area lies under it, and the controls are placed and
    // anchored in the client area of the designed size.
    CreateMenu();
    SetClientSize(853, 629);
    CreateControls();
    SaveDialog2 = new TSaveDialog(this);
    SaveDialog2->SetName("SaveDialog2");
    SaveDialog2->Filter = "Text table|*.txt|All files|*.*";
    SaveDialog2->DefaultExt = "*.txt";
    BindEvents();
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    // The layout follows the client size from the first show on, not only from the first resize
    // after it.
    OnShow = [this](TObject* sender) { FormResize(sender); };
    OnResize = [this](TObject* sender) { FormResize(sender); };
    // The close button: a changed state is saved or discarded first, or the window stays.
    OnClose = [this](TObject*, TCloseAction& action) {
        if (!StateMayBeClosed())
            action = caNone;
        else
            StopWorkersAndRunTheirEnds();
    };
}

TForm1::~TForm1()
{
    // The workers first: none of them may reach the window once it goes.
    ReleaseWorkerThreads();
    // The window system still sends focus, resize and commit events while it takes the window
    // apart, after this object has stopped being a TForm1: no handler may reach it any more.
    OnShow = nullptr;
    OnResize = nullptr;
    OnClose = nullptr;
    SchichtEingabe->OnDrawCell = nullptr;
    SchichtEingabe->OnKeyUp = nullptr;
    SchichtEingabe->OnSelectCell = nullptr;
    SchichtEingabe->OnDblClick = nullptr;
    SchichtEingabe->OnExit = nullptr;
    ScrollBar2->OnChange = nullptr;
    if (DatasetFrame)
        DatasetFrame->DataListEditor->OnValidate = nullptr;
    if (MagnetizationProfileFrame)
        MagnetizationProfileFrame->GaussEingabe->OnDrawCell = nullptr;
    if (Form1 == this)
        Form1 = nullptr;
    // The chart belongs to the application, the other two windows to this one; none of them
    // may be reached through the globals once the main window has gone.
    Chart = nullptr;
    LayerSystem = nullptr;
    ScriptWindow = nullptr;
}

void TForm1::CreateControls()
{
    SchichtEingabe = new TStringGrid(this);
    SchichtEingabe->SetName("SchichtEingabe");
    SchichtEingabe->SetParent(this);
    SchichtEingabe->SetBounds(0, 8, 523, 233);
    SchichtEingabe->SetColCount(8);
    SchichtEingabe->SetDefaultRowHeight(20);
    SchichtEingabe->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine |
                               goRangeSelect | goRowSizing | goColSizing | goTabs |
                               goAlwaysShowEditor);
    SchichtEingabe->ShowHint = true;
    SchichtEingabe->SetAnchors(akLeft | akTop | akRight | akBottom);

    ScrollBar2 = new TScrollBar(this, sbHorizontal);
    ScrollBar2->SetName("ScrollBar2");
    ScrollBar2->SetParent(this);
    ScrollBar2->SetBounds(0, 233, 523, 17);
    ScrollBar2->SetMin(0);
    ScrollBar2->SetMax(1000);
    ScrollBar2->SetEnabled(false);
    ScrollBar2->SetAnchors(akLeft | akRight | akBottom);

    Ref = new TPageControl(this);
    Ref->SetName("Ref");
    Ref->SetParent(this);
    Ref->SetBounds(524, 0, 329, 526);
    Ref->SetMultiLine(true);
    Ref->SetAnchors(akTop | akRight | akBottom);
    auto sheet = [this](const char* name, const char* caption) {
        auto* s = new TTabSheet(this);
        s->SetName(name);
        s->SetCaption(caption);
        s->SetPageControl(Ref);
        return s;
    };
    ExperimentSheet = sheet("TabSheet1", "Experiment");
    ExperimentSheet->SetHint("General settings for the reflectivity experiment");
    SampleSheet = sheet("TabSheet2", "Sample");
    FitSheet = sheet("TabSheet3", "Fit");
    Ref->SetActivePageIndex(0);

    // Beside the chart's right edge; FormResize sets their tops.
    Button14 = place::Button(this, this, "Button14", "Hold", 472, 251, 49, 26);
    Button15 = place::Button(this, this, "Button15", "Clear", 472, 276, 49, 26);
    Button27 = place::Button(this, this, "Button27", "Scale", 472, 302, 49, 26);
    for (TButton* b : {Button14, Button15, Button27})
        b->SetAnchors(akTop | akRight);

    // From the page control's left edge up to the buttons, so that "Monochromatic" shows whole.
    RadioGroup1 = place::RadioGroup(this, this, "RadioGroup1", "Mode", 524, 530, 223, 92, 2,
                                    {"Monochromatic", "Dichroic", "Asymmetry", "Sensitivity"}, 0);
    RadioGroup1->SetAnchors(akRight | akBottom);
    Button3 = place::Button(this, this, "Button3", "Reflectivity", 748, 534, 101, 40);
    Button24 = place::Button(this, this, "Button24", "Energy Scan", 748, 580, 101, 40);
    Button3->SetAnchors(akRight | akBottom);
    Button24->SetAnchors(akRight | akBottom);
}

void TForm1::CreateMenu()
{
    MainMenu1 = new TMainMenu(this);
    MainMenu1->SetName("MainMenu1");
    auto menu = [this](const char* caption) {
        auto* m = new TMenuItem(MainMenu1);
        m->SetCaption(caption);
        MainMenu1->Items()->Add(m);
        return m;
    };
    auto item = [](TMenuItem* parent, const char* name, const char* caption) {
        auto* i = new TMenuItem(parent);
        i->SetName(name);
        i->SetCaption(caption);
        parent->Add(i);
        return i;
    };
    // The two lines of the File menu are disabled items, not separators.
    auto line = [&item](TMenuItem* parent, const char* name) {
        item(parent, name, "________________")->SetEnabled(false);
    };

    TMenuItem* file = menu("File");
    LadeProgrammzustand1 = item(file, "LadeProgrammzustand1", "Open state");
    LadeProgrammzustand1->SetShortCut(ShortCut('O', ssCtrl));
    SpeicherProgrammzustand1 = item(file, "SpeicherProgrammzustand1", "Save state As");
    SpeicherProgrammzustand1->SetShortCut(ShortCut('S', ssCtrl));
    Savestate1 = item(file, "Savestate1", "Save state");
    line(file, "N1");
    LadeASCII1 = item(file, "LadeASCII1", "Load Dataset");
    SpeichereDiagramm1 = item(file, "SpeichereDiagramm1", "Save diagram data");
    line(file, "N2");
    Beenden1 = item(file, "Beenden1", "Exit");

    TMenuItem* mode = menu("Mode");
    EasyReflectivity1 = item(mode, "EasyReflectivity1", "Material Mode");
    EasyReflectivity1->SetChecked(true);
    AdvancedReflectivity1 = item(mode, "AdvancedReflectivity1", "Element Mode");

    TMenuItem* script = menu("Script");
    OpenScriptWindow1 = item(script, "OpenScriptWindow1", "Open Script Window");
    ExecuteScript1 = item(script, "ExecuteScript1", "Execute Script");

    TMenuItem* layer = menu("Layer");
    AddLayer1 = item(layer, "AddLayer1", "AddLayer");
    RemoveLayer1 = item(layer, "RemoveLayer1", "Remove Layer");
    Showlayersandelectricfield1 =
        item(layer, "Showlayersandelectricfield1", "Show layers and electric field");

    TMenuItem* help = menu("Help");
    License1 = item(help, "License1", "License");
    About1 = item(help, "About1", "About");

    SetMenu(MainMenu1);
}

// The events the window's stored description binds.
void TForm1::BindEvents()
{
    auto bind = [this](TNotifyEvent& event, void (TForm1::*handler)(TObject*)) {
        event = [this, handler](TObject* s) { (this->*handler)(s); };
    };
    SchichtEingabe->OnDrawCell = [this](TObject* s, int c, int r, TRect rect, TGridDrawState st) {
        SchichtEingabeDrawCell(s, c, r, rect, st);
    };
    SchichtEingabe->OnKeyUp = [this](TObject* s, WORD& key, TShiftState shift) {
        SchichtEingabeKeyUp(s, key, shift);
    };
    SchichtEingabe->OnSelectCell = [this](TObject* s, int c, int r, bool& can) {
        SchichtEingabeSelectCell(s, c, r, can);
    };
    bind(SchichtEingabe->OnDblClick, &TForm1::SchichtEingabeDblClick);
    bind(SchichtEingabe->OnExit, &TForm1::SchichtEingabeExit);
    bind(ScrollBar2->OnChange, &TForm1::ScrollBar2Change);
    bind(Button14->OnClick, &TForm1::Button14Click);
    bind(Button15->OnClick, &TForm1::Button15Click);
    bind(Button27->OnClick, &TForm1::Button27Click);
    bind(Button3->OnClick, &TForm1::Button3Click);
    bind(Button24->OnClick, &TForm1::Button24Click);

    bind(LadeProgrammzustand1->OnClick, &TForm1::LadeProgrammzustand1Click);
    bind(SpeicherProgrammzustand1->OnClick, &TForm1::SpeicherProgrammzustand1Click);
    bind(Savestate1->OnClick, &TForm1::Savestate1Click);
    bind(LadeASCII1->OnClick, &TForm1::LadeASCII1Click);
    bind(SpeichereDiagramm1->OnClick, &TForm1::SpeichereDiagramm1Click);
    bind(Beenden1->OnClick, &TForm1::Beenden1Click);
    bind(EasyReflectivity1->OnClick, &TForm1::EasyReflectivity1Click);
    bind(AdvancedReflectivity1->OnClick, &TForm1::AdvancedReflectivity1Click);
    bind(OpenScriptWindow1->OnClick, &TForm1::OpenScriptWindow1Click);
    bind(ExecuteScript1->OnClick, &TForm1::Button28Click);
    bind(AddLayer1->OnClick, &TForm1::AddLayer1Click);
    bind(RemoveLayer1->OnClick, &TForm1::RemoveLayer1Click);
    bind(Showlayersandelectricfield1->OnClick, &TForm1::Showlayersandelectricfield1Click);
    bind(License1->OnClick, &TForm1::License1Click);
    bind(About1->OnClick, &TForm1::About1Click);
}

void TForm1::FormCreate(TObject*)
{
    WorkingDirectory = GetCurrentDir();
    Form1 = this;
    // Closing the window has stopped the workers and run their ends; a worker still running when
    // the application ends (the window going without its close handler) is released while the
    // windows it draws into still exist.
    if (Application)
        Application->AddShutdownHook([] {
            if (Form1)
                Form1->ReleaseWorkerThreads();
        });

    // The chart belongs to the application and sits in this window.
    Chart = new TChart1(Application ? static_cast<TComponent*>(Application) : this, 9);
    Chart->SetName("Chart1");
    Chart->Title = "";
    Chart->SetBounds(0, 210, 480, 300);
    Chart->AutoRange = true;
    Chart->XMin = 1e10;
    Chart->YMin = 1e10;
    Chart->XMax = -1e10;
    Chart->YMax = 1e-10;
    Chart->LogY = true;
    Chart->SetAnchors(akLeft | akTop | akBottom);
    Chart->SetParent(this);
    for (TButton* b : {Button14, Button15, Button27})
        b->BringToFront();
    try {
        Chart->Redraw();
    } catch (...) {
        ShowMessage("Error: Update of diagram failed");
    }

    if (ViewHooks().createWindows)
        ViewHooks().createWindows(*this);
    ScriptWindow = new TScriptWindow(this);
    ScriptWindow->Execute->OnClick = [this](TObject* s) { Button28Click(s); };
    ScriptWindow->ComboBox1->OnChange = [this](TObject* s) { ComboBox1Change(s); };

    FillLayerTableStart();
    BuildMainWindow();

    Show();
    ScriptWindow->Hide();
    ScriptWindow->Execute->OnClick = [this](TObject* s) { Button28Click(s); };
}

// The layer table's start content: the header and two rows (ambient and substrate), and the
// model they stand for, so that the table and CurrentState agree before any state is loaded.
void TForm1::FillLayerTableStart()
{
    static const char* const headers[8] = {
        "layers", "thickness / \xC3\x85", "db", "d ", "b ", "s ", "dm ", "bm "};
    for (int c = 0; c < 8; ++c)
        SchichtEingabe->SetCells(c, 0, headers[c]);
    SchichtEingabe->SetRowCount(3);
    for (int r = 1; r <= 2; ++r) {
        SchichtEingabe->SetCells(1, r, "--");
        for (int c = 2; c <= 7; ++c)
            SchichtEingabe->SetCells(c, r, "0");
    }
    Schicht<double> layer;
    layer.layer_db = CString("0");
    CurrentState.layers.Clear();
    CurrentState.layers.Add(layer);
    CurrentState.layers.Add(layer);
}

void TForm1::FitLayerTableColumns()
{
    TStringGrid* t = SchichtEingabe;
    // The share of the table's width: trunc((width - 76) * 2 / 13), never below 0 (a narrow
    // window would give negative widths); 40 for the captions and the second column.
    const int share = std::max(0, (t->Width() - 76) * 2 / 13);
    // A column whose texts need more is widened so that no number loses its exponent; the
    // table then scrolls sideways.
    for (int c = 0; c < t->ColCount(); ++c)
        t->SetColWidths(c, std::max(c == 0 || c == 2 ? 40 : share, t->ColumnTextWidth(c)));
}

void TForm1::FormResize(TObject*)
{
    if (!Visible())
        return;
    const int h = ClientHeight() / 2;
    const int w = ClientWidth();
    const int side = w - 330;
    SchichtEingabe->SetHeight(h - 81);
    ScrollBar2->SetTop(h - 81);
    ScrollBar2->SetWidth(std::max(side, 1));
    if (Chart) {
        Chart->SetHeight(h + 65);
        Chart->SetTop(h - 64);
        Chart->SetWidth(std::max(side, 0));
    }
    Button14->SetTop(h - 63);
    Button15->SetTop(h - 38);
    Button27->SetTop(h - 12);
    SchichtEingabe->SetWidth(std::max(side, 1));
    FitLayerTableColumns();
    if (Chart) {
        try {
            Chart->Redraw();
        } catch (...) {
            ShowMessage("Update of Diagram failed");
        }
    }
}
