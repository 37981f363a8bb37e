// The main window as built at start-up: layout and resize rule, menus, the start contents of the
// tables, the calculation data set, the Mode and Help menus and the about and legal-notice
// windows.

#include "tests/gui/shell/MainWindowFixture.h"

#include "gui/shell/ViewHooks.h"
#include "gui/shell/chart/Chart1.h"
#include "gui/shell/chart/ChartPropertyForm.h"
#include "gui/shell/data/AsciiImportForm.h"
#include "gui/shell/script/ScriptWindow.h"
#include "gui/views/LayerSystemForm.h"
#include "tests/support/TempFolder.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <string>
#include <vector>

using namespace tk;

namespace
{

TEST_F(MainWindowTest, TheWindowHasItsCaptionSizeAndControls)
{
    EXPECT_EQ(form->Caption(), "Ombrix");
    EXPECT_EQ(form->ClientWidth(), 853);
    EXPECT_EQ(form->ClientHeight(), 629);
    EXPECT_EQ(form->Font().Name, "MS Sans Serif");
    EXPECT_EQ(form->Font().Height, -14);
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(Form1, form);
    EXPECT_EQ(app->MainForm(), form);

    EXPECT_EQ(form->Ref->Left(), 524);
    EXPECT_EQ(form->Ref->Top(), 0);
    EXPECT_EQ(form->Ref->Width(), 329);
    EXPECT_EQ(form->Ref->Height(), 526);
    ASSERT_EQ(form->Ref->PageCount(), 3);
    EXPECT_EQ(form->Ref->Pages(0)->Caption(), "Experiment");
    EXPECT_EQ(form->Ref->Pages(1)->Caption(), "Sample");
    EXPECT_EQ(form->Ref->Pages(2)->Caption(), "Fit");
    EXPECT_EQ(form->Ref->ActivePageIndex(), 0);
    EXPECT_EQ(form->Ref->Pages(0)->Hint(), "General settings for the reflectivity experiment");

    EXPECT_EQ(form->SchichtEingabe->ColCount(), 8);
    EXPECT_EQ(form->SchichtEingabe->DefaultRowHeight(), 20);
    EXPECT_EQ(form->SchichtEingabe->Left(), 0);
    EXPECT_EQ(form->SchichtEingabe->Top(), 8);
    EXPECT_EQ(form->SchichtEingabe->Options() & goEditing, 0);
    EXPECT_NE(form->SchichtEingabe->Options() & goRangeSelect, 0);
    EXPECT_NE(form->SchichtEingabe->Options() & goAlwaysShowEditor, 0);
    EXPECT_FALSE(form->ScrollBar2->Enabled());
    EXPECT_EQ(form->ScrollBar2->Min(), 0);
    EXPECT_EQ(form->ScrollBar2->Max(), 1000);
    for (TButton* b : {form->Button14, form->Button15, form->Button27}) {
        EXPECT_EQ(b->Width(), 49);
        EXPECT_EQ(b->Height(), 26);
    }
}

TEST_F(MainWindowTest, TheMenusHoldTheirItemsInOrder)
{
    struct Menu {
        std::string caption;
        std::vector<std::string> items;
    };
    const std::vector<Menu> menus = {
        {"File",
         {"Open state", "Save state As", "Save state", "________________", "Load Dataset",
          "Save diagram data", "________________", "Exit"}},
        {"Mode", {"Material Mode", "Element Mode"}},
        {"Script", {"Open Script Window", "Execute Script"}},
        {"Layer", {"AddLayer", "Remove Layer", "Show layers and electric field"}},
        {"Help", {"License", "About"}},
    };
    TMenuItem* root = form->Menu()->Items();
    ASSERT_EQ(root->Count(), static_cast<int>(menus.size()));
    for (int m = 0; m < root->Count(); ++m) {
        TMenuItem* menu = root->Items(m);
        EXPECT_EQ(menu->Caption(), menus[m].caption);
        std::vector<std::string> items;
        for (int i = 0; i < menu->Count(); ++i)
            items.push_back(menu->Items(i)->Caption());
        EXPECT_EQ(items, menus[m].items);
    }
    TMenuItem* file = root->Items(0);
    EXPECT_FALSE(file->Items(3)->Enabled());
    EXPECT_FALSE(file->Items(6)->Enabled());
    EXPECT_TRUE(file->Items(4)->Enabled());
    EXPECT_EQ(form->LadeProgrammzustand1->ShortCut(), ShortCut('O', ssCtrl));
    EXPECT_EQ(form->SpeicherProgrammzustand1->ShortCut(), ShortCut('S', ssCtrl));
    EXPECT_TRUE(form->EasyReflectivity1->Checked());
    EXPECT_FALSE(form->AdvancedReflectivity1->Checked());
}

// The resize rule with h = half the client height (truncated) and w = the client width.
TEST_F(MainWindowTest, ResizeSizesTableSliderChartAndColumns)
{
    struct Case {
        int width;
        int height;
        int table, slider, chart; // widths
        int tableHeight, chartTop, chartHeight;
        int column; // width of columns 1 and 3 .. 7
    };
    const Case cases[] = {
        {1000, 700, 670, 670, 670, 269, 286, 415, 91},
        {853, 629, 523, 523, 523, 233, 250, 379, 68},
        {300, 629, 1, 1, 0, 233, 250, 379, 0},
        {331, 501, 1, 1, 1, 169, 186, 315, 0},
    };
    // Blank cells: a cell's text only ever widens its column, so the rule alone sets the widths
    // (from the first resize on: the window starts at 853 x 629 with the start table's widths).
    for (int col = 0; col < form->SchichtEingabe->ColCount(); ++col)
        for (int row = 0; row < form->SchichtEingabe->RowCount(); ++row)
            form->SchichtEingabe->SetCells(col, row, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        form->SetClientSize(c.width, c.height);
        driver::ProcessEvents();
        ASSERT_EQ(form->ClientWidth(), c.width);
        ASSERT_EQ(form->ClientHeight(), c.height);
        const int h = c.height / 2;
        EXPECT_EQ(form->SchichtEingabe->Width(), c.table);
        EXPECT_EQ(form->SchichtEingabe->Height(), c.tableHeight);
        EXPECT_EQ(form->ScrollBar2->Width(), c.slider);
        EXPECT_EQ(form->ScrollBar2->Top(), h - 81);
        ASSERT_NE(Chart, nullptr);
        EXPECT_EQ(Chart->Width(), c.chart);
        EXPECT_EQ(Chart->Top(), c.chartTop);
        EXPECT_EQ(Chart->Height(), c.chartHeight);
        EXPECT_EQ(form->Button14->Top(), h - 63);
        EXPECT_EQ(form->Button15->Top(), h - 38);
        EXPECT_EQ(form->Button27->Top(), h - 12);
        EXPECT_EQ(form->SchichtEingabe->ColWidths(0), 40);
        EXPECT_EQ(form->SchichtEingabe->ColWidths(2), 40);
        for (int col : {1, 3, 4, 5, 6, 7})
            EXPECT_EQ(form->SchichtEingabe->ColWidths(col), c.column) << col;
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MainWindowTest, HoldClearAndScaleFollowTheChartsRightEdge)
{
    for (int width : {853, 1000}) {
        form->SetClientSize(width, 629);
        driver::ProcessEvents();
        for (TButton* b : {form->Button14, form->Button15, form->Button27}) {
            EXPECT_LE(b->Left() + b->Width(), Chart->Left() + Chart->Width());
            EXPECT_GE(b->Left() + b->Width(), Chart->Left() + Chart->Width() - 8);
        }
    }
}

TEST_F(MainWindowTest, TheChartIsPlacedWithAnInvertedRangeOnALogarithmicAxis)
{
    ASSERT_NE(Chart, nullptr);
    EXPECT_EQ(Chart->Parent(), form);
    EXPECT_EQ(Chart->Owner(), app.get());
    EXPECT_EQ(Chart->CurveCount, 9);
    EXPECT_EQ(Chart->Curves.size(), 9u);
    EXPECT_EQ(Chart->Left(), 0);
    EXPECT_TRUE(Chart->AutoRange);
    EXPECT_TRUE(Chart->LogY);
    EXPECT_FALSE(Chart->LogX);
    EXPECT_EQ(Chart->XMin, 1e10);
    EXPECT_EQ(Chart->YMin, 1e10);
    EXPECT_EQ(Chart->XMax, -1e10);
    EXPECT_EQ(Chart->YMax, 1e-10);
    EXPECT_EQ(Chart->Title, "");
    EXPECT_EQ(Chart->Anchors(), akLeft | akTop | akBottom);
}

TEST_F(MainWindowTest, TheScriptAndLayerWindowsExistHidden)
{
    ASSERT_NE(ScriptWindow, nullptr);
    ASSERT_NE(LayerSystem, nullptr);
    EXPECT_FALSE(ScriptWindow->Visible());
    EXPECT_FALSE(LayerSystem->Visible());
    EXPECT_EQ(ScriptWindow->Owner(), form);
    EXPECT_EQ(LayerSystem->Owner(), form);
    EXPECT_EQ(ScriptWindow->Caption(), "Script Window");
    EXPECT_EQ(ScriptWindow->Memo1->Lines()->Strings(0), "Debug Window");
    EXPECT_EQ(ScriptWindow->PageControl1->ActivePageIndex(), 1);
    EXPECT_EQ(ScriptWindow->PageControl1->Pages(0)->Caption(), "Default");
    EXPECT_EQ(ScriptWindow->PageControl1->Pages(1)->Caption(), "BeforeCalculation");
    EXPECT_EQ(Items(ScriptWindow->ComboBox1->Items()),
              (std::vector<std::string>{"do nothing", "delta / beta ratio", "deltam / betam ratio",
                                        "coupling of layers", "sigma boundary check"}));
    EXPECT_EQ(LayerSystem->Caption(), "LayerSystem");
}

// The main window and the windows opened from it, each with its size, open with their frame's top
// left corner (where the title bar is) inside the screen's free area; the main window centred on
// that area, the others on the main window, where the frame fits.
TEST_F(MainWindowTest, EveryWindowOpensWithItsTitleBarOnTheScreen)
{
    form->Show();
    driver::ProcessEvents();
    const QRect free = form->Widget()->screen()->availableGeometry();
    const auto expectPlaced = [&free](TForm* window, const QRect& around) {
        const QRect frame = window->Widget()->frameGeometry();
        SCOPED_TRACE(window->Caption());
        EXPECT_TRUE(free.contains(frame.topLeft())) << frame.x() << ", " << frame.y();
        // Centred on `around` along each axis where the frame fits into the free area, else at
        // the free area's edge.
        const auto expectCentred = [](int start, int length, int aroundStart, int aroundLength,
                                      int freeStart, int freeLength) {
            if (length > freeLength)
                EXPECT_EQ(start, freeStart);
            else if (2 * aroundStart + aroundLength - length < 2 * freeStart)
                EXPECT_EQ(start, freeStart);
            else
                EXPECT_NEAR(2 * start + length, 2 * aroundStart + aroundLength, 4);
        };
        expectCentred(frame.x(), frame.width(), around.x(), around.width(), free.x(), free.width());
        expectCentred(frame.y(), frame.height(), around.y(), around.height(), free.y(),
                      free.height());
    };
    EXPECT_EQ(form->ClientWidth(), 853);
    expectPlaced(form, free);
    const QRect main = form->Widget()->frameGeometry();

    ASSERT_TRUE(driver::ChooseMenuItem(form, "Open Script Window"));
    ASSERT_TRUE(ScriptWindow->Visible());
    EXPECT_EQ(ScriptWindow->ClientWidth(), 480);
    expectPlaced(ScriptWindow, main);

    form->SimulationFrame->Edit2->SetText("0");
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Show layers and electric field"));
    ASSERT_TRUE(LayerSystem->Visible());
    EXPECT_EQ(LayerSystem->ClientHeight(), 680);
    expectPlaced(LayerSystem, main);

    TempFolder folder;
    dialogs->QueueFile(folder.Write("scan.txt", "0.01 0.9\n0.02 0.5\n"));
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Load Dataset"));
    TForm3* import = nullptr;
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* d = dynamic_cast<TForm3*>(form->Components(i)))
            import = d;
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(import->Visible());
    EXPECT_EQ(import->ClientWidth(), 520);
    expectPlaced(import, main);

    // The chart's "Properties" dialog, created as the application creates it, and the "Legal
    // Notice" window.
    auto* properties = app->CreateForm<TPForm1>();
    ASSERT_TRUE(driver::ChoosePopupItem(Chart, "Properties"));
    ASSERT_TRUE(properties->Visible());
    EXPECT_EQ(properties->ClientWidth(), 420);
    expectPlaced(properties, main);
    ASSERT_TRUE(driver::ChooseMenuItem(form, "License"));
    ASSERT_TRUE(license->Visible());
    EXPECT_EQ(license->Caption(), "Legal Notice");
    EXPECT_EQ(license->ClientWidth(), 659);
    expectPlaced(license, main);
}

// The windows on a screen of 1024 x 600 pixels, lower than the frame of the "LayerSystem" window
// (as a 768-pixel laptop screen less its task bar is). The offscreen platform takes its screens
// from the file its "configfile" option names.
class LowScreenTest : public MainWindowFixture, public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform = qgetenv("QT_QPA_PLATFORM");
        if (platform != "offscreen")
            GTEST_SKIP() << "the screen's size is set on the offscreen platform only";
        const std::string config =
            folder.Write("screen.json", R"({"screens": [{"name": "low", "x": 0, "y": 0, )"
                                        R"("width": 1024, "height": 600}]})");
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray::fromStdString(config));
        Build();
    }
    void TearDown() override
    {
        TearDownWindows();
        qputenv("QT_QPA_PLATFORM", platform);
    }

    QByteArray platform;
    TempFolder folder;
};

// A frame higher than the screen's free area opens at the top of that area: its title bar can be
// reached.
TEST_F(LowScreenTest, AWindowHigherThanTheScreenOpensWithItsTitleBarOnTheScreen)
{
    form->Show();
    driver::ProcessEvents();
    const QRect free = form->Widget()->screen()->availableGeometry();
    ASSERT_EQ(free.height(), 600);
    form->SimulationFrame->Edit2->SetText("0");
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Show layers and electric field"));
    ASSERT_TRUE(LayerSystem->Visible());
    const QRect frame = LayerSystem->Widget()->frameGeometry();
    ASSERT_GT(frame.height(), free.height());
    EXPECT_EQ(frame.y(), free.y());
    EXPECT_TRUE(free.contains(frame.topLeft())) << frame.x() << ", " << frame.y();
}

TEST_F(MainWindowTest, TheLayerWindowDrawsTheStateItIsGivenBeforeItShows)
{
    ASSERT_NE(LayerSystem, nullptr);
    ASSERT_TRUE(ViewHooks().showLayersAndField);
    CStateHandler state;
    state.lambda = 1.54;
    Schicht<double> substrate;
    substrate.delta = 7.6e-6;
    substrate.beta = 1.7e-7;
    substrate.layer_db = CString("Si");
    state.layers.Add(substrate);
    state.layers.Add(Schicht<double>());
    std::string infoWhenShown;
    LayerSystem->OnShow = [&](TObject*) { infoWhenShown = LayerSystem->Label2->Caption(); };
    ViewHooks().showLayersAndField(state);
    EXPECT_TRUE(LayerSystem->Visible());
    EXPECT_EQ(LayerSystem->state, state);
    EXPECT_EQ(infoWhenShown.rfind("Energy   ", 0), 0u) << infoWhenShown;
    LayerSystem->Hide();
}

TEST_F(MainWindowTest, AnUnreadableWindowShowsItsMessageAndNoLayerWindow)
{
    ASSERT_NE(LayerSystem, nullptr);
    form->SimulationFrame->Edit2->SetText("0");
    form->EnergyFrame->Edit1->SetText("x");
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Show layers and electric field"));
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_FALSE(LayerSystem->Visible());
    EXPECT_EQ(LayerSystem->state.layers.Count(), 0);
}

TEST_F(MainWindowTest, TheLayerTableStartsWithTwoRowsThatTheModelHoldsToo)
{
    TStringGrid* t = form->SchichtEingabe;
    const std::vector<std::string> header = {
        "layers", "thickness / \xC3\x85", "db", "d ", "b ", "s ", "dm ", "bm "};
    ASSERT_EQ(t->ColCount(), 8);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(t->Cells(c, 0), header[c]) << c;
    ASSERT_EQ(t->RowCount(), 3);
    for (int r = 1; r <= 2; ++r) {
        EXPECT_EQ(t->Cells(1, r), "--");
        for (int c = 2; c <= 7; ++c)
            EXPECT_EQ(t->Cells(c, r), "0") << c;
        // No ninth cell: the table has eight columns.
        EXPECT_EQ(t->Cells(8, r), "");
    }
    // What reading these rows would give: thickness 0, file "0", every number 0.
    ASSERT_EQ(CurrentState.layers.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const Schicht<double>& layer = CurrentState.layers[i];
        EXPECT_EQ(layer.d, 0.0);
        EXPECT_EQ(layer.layer_db.Str(), "0");
        EXPECT_EQ(layer.delta, 0.0);
        EXPECT_EQ(layer.beta, 0.0);
        EXPECT_EQ(layer.sigma, 0.0);
        EXPECT_EQ(layer.ddelta, 0.0);
        EXPECT_EQ(layer.dbeta, 0.0);
    }
}

TEST_F(MainWindowTest, TheCalculationDataSetExistsAndIsActive)
{
    ASSERT_EQ(CurrentState.datasets.Count(), 1);
    const CDataSet& set = CurrentState.datasets[0];
    EXPECT_EQ(set.title.Str(), "Empty");
    EXPECT_EQ(set.comment.Str(), "This Dataset contains no data.");
    EXPECT_EQ(set.energy, 1000.0);
    EXPECT_EQ(set.resolution, 0.0);
    EXPECT_EQ(CurrentState.activedatasetindex, 0);
    const std::vector<std::string> memo = [&] {
        std::vector<std::string> lines;
        for (int i = 0; i < form->DebugFrame->Memo1->Lines()->Count(); ++i)
            lines.push_back(form->DebugFrame->Memo1->Lines()->Strings(i));
        return lines;
    }();
    EXPECT_EQ(memo, (std::vector<std::string>{"current directory: " + GetCurrentDir()}));
    EXPECT_EQ(WorkingDirectory, GetCurrentDir());
}

TEST_F(MainWindowTest, TheGaussAndFitVariableTablesHaveTheirLabelsAndHostedControls)
{
    TStringGrid* g = form->MagnetizationProfileFrame->GaussEingabe;
    EXPECT_EQ(g->ColCount(), 3);
    EXPECT_EQ(g->RowCount(), 8);
    EXPECT_EQ(g->Cells(1, 0), "Gauss");
    EXPECT_EQ(g->Cells(2, 0), "Fit");
    const std::vector<std::string> labels = {
        "delta",        "beta", "Varianz", "z", "amplitude coupling", "variance coupling",
        "bind to layer"};
    for (int r = 1; r <= 7; ++r)
        EXPECT_EQ(g->Cells(0, r), labels[r - 1]);
    const std::vector<std::string> values = {"0", "0", "1", "0"};
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(g->Cells(1, r), values[r - 1]);
    EXPECT_EQ(g->ColWidths(0), 140);
    EXPECT_EQ(g->ColWidths(2), 20);
    for (int r = 1; r <= 4; ++r) {
        auto* box = dynamic_cast<TCheckBox*>(g->CellControl(2, r));
        ASSERT_NE(box, nullptr) << r;
        EXPECT_EQ(box->Name(), "GaussFitCheckbox" + std::to_string(r));
        EXPECT_FALSE(box->Checked());
        EXPECT_EQ(box->Width(), 15);
        EXPECT_EQ(box->Caption(), "");
    }
    for (int r = 5; r <= 7; ++r) {
        auto* list = dynamic_cast<TComboBox*>(g->CellControl(1, r));
        ASSERT_NE(list, nullptr) << r;
        EXPECT_EQ(list->Name(), "GaussFitComboBox" + std::to_string(r - 4));
        EXPECT_EQ(Items(list->Items()), std::vector<std::string>{"none"});
        EXPECT_EQ(list->ItemIndex(), 0);
    }

    TStringGrid* f = form->FitVariablesFrame->FitVariablesInput;
    EXPECT_EQ(f->ColCount(), 4);
    EXPECT_EQ(f->Cells(0, 0), "Name");
    EXPECT_EQ(f->Cells(1, 0), "value");
    EXPECT_EQ(f->Cells(2, 0), "lo. bound.");
    EXPECT_EQ(f->Cells(3, 0), "up. bound.");
    EXPECT_EQ(f->ColWidths(0), 85);
    EXPECT_EQ(f->ColWidths(1), 70);
    EXPECT_NE(f->Options() & goEditing, 0);
    ASSERT_NE(f->PopupMenu(), nullptr);
    EXPECT_EQ(f->PopupMenu()->Items()->Count(), 2);
    EXPECT_EQ(f->PopupMenu()->Items()->Items(0)->Caption(),
              "Transfer all initial values to layer table");
    EXPECT_EQ(f->PopupMenu()->Items()->Items(1)->Caption(),
              "Transfer all initial values from layer table");
    EXPECT_EQ(form->PopupMenu(), nullptr);
}

TEST_F(MainWindowTest, HostedGaussControlsAreCentredInTheirCells)
{
    TFrame4* box = form->SampleContainer;
    form->Ref->SetActivePageIndex(1);
    driver::Click(box->Headers[4]);
    TStringGrid* g = form->MagnetizationProfileFrame->GaussEingabe;
    g->Repaint();
    driver::ProcessEvents();
    for (int r = 1; r <= 7; ++r) {
        const int col = r <= 4 ? 2 : 1;
        TControl* c = g->CellControl(col, r);
        const TRect cell = g->CellRect(col, r);
        SCOPED_TRACE(r);
        ASSERT_GT(cell.Width(), 0);
        EXPECT_EQ(c->Left(), cell.Left + (cell.Width() - c->Width()) / 2);
        EXPECT_EQ(c->Top(), cell.Top + (cell.Height() - c->Height()) / 2);
    }
}

TEST_F(MainWindowTest, ElementModeNeedsAnElementSystemAndMaterialModeSwitchesBack)
{
    // At start: no element-layer system.
    EXPECT_TRUE(driver::ChooseMenuItem(form, "Element Mode"));
    EXPECT_EQ(CurrentState.mode, 0);
    EXPECT_TRUE(form->EasyReflectivity1->Checked());
    EXPECT_FALSE(form->AdvancedReflectivity1->Checked());

    // A selection that names no system is no system either.
    CurrentState.selectedelement = 2;
    CurrentState.elementsystems.Add(ElementLayerSystem());
    driver::ChooseMenuItem(form, "Element Mode");
    EXPECT_EQ(CurrentState.mode, 0);
    EXPECT_TRUE(form->EasyReflectivity1->Checked());

    CurrentState.selectedelement = 0;
    driver::ChooseMenuItem(form, "Element Mode");
    EXPECT_EQ(CurrentState.mode, 1);
    EXPECT_FALSE(form->EasyReflectivity1->Checked());
    EXPECT_TRUE(form->AdvancedReflectivity1->Checked());

    driver::ChooseMenuItem(form, "Material Mode");
    EXPECT_EQ(CurrentState.mode, 0);
    EXPECT_TRUE(form->EasyReflectivity1->Checked());
    EXPECT_FALSE(form->AdvancedReflectivity1->Checked());
}

TEST_F(MainWindowTest, AboutTwiceShowsOneBoxWithItsVersionAndOkHidesIt)
{
    ASSERT_FALSE(about->Visible());
    driver::ChooseMenuItem(form, "About");
    driver::ChooseMenuItem(form, "About");
    EXPECT_TRUE(about->Visible());
    int boxes = 0;
    for (int i = 0; i < app->FormCount(); ++i)
        boxes += dynamic_cast<TAboutBox*>(app->Forms(i)) != nullptr;
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(about->Version->Caption(), "Version:  1.8.1 (build 11)");
    EXPECT_EQ(about->Caption(), "About");
    EXPECT_EQ(about->ClientWidth(), 375);
    EXPECT_EQ(about->ClientHeight(), 367);
    EXPECT_TRUE(about->OKButton->Default());
    EXPECT_EQ(about->OKButton->ModalResult, mrOk);
    EXPECT_TRUE(about->Memo1->isReadOnly());

    driver::Click(about->OKButton);
    EXPECT_FALSE(about->Visible());
    driver::ChooseMenuItem(form, "About");
    EXPECT_TRUE(about->Visible());
}

TEST_F(MainWindowTest, LicenseShowsTheLegalNoticeAgainAfterItWasClosed)
{
    ASSERT_FALSE(license->Visible());
    driver::ChooseMenuItem(form, "License");
    EXPECT_TRUE(license->Visible());
    EXPECT_EQ(license->Caption(), "Legal Notice");
    EXPECT_EQ(license->ClientWidth(), 659);
    EXPECT_EQ(license->ClientHeight(), 474);
    EXPECT_TRUE(license->Memo1->isReadOnly());
    const std::string notice = license->Memo1->Text();
    for (const char* part : {"Ombrix", "Nelder", "Levenberg-Marquardt", "warranty", "liable"})
        EXPECT_NE(notice.find(part), std::string::npos) << part;
    license->Close();
    EXPECT_FALSE(license->Visible());
    driver::ChooseMenuItem(form, "License");
    EXPECT_TRUE(license->Visible());
}

TEST_F(MainWindowTest, ExitEndsTheMessageLoop)
{
    bool ran = false;
    app->QueueOnRun([&] {
        ran = true;
        driver::ChooseMenuItem(form, "Exit");
    });
    app->Run();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(app->Terminated());
}

TEST_F(MainWindowTest, ClosingTheMainWindowEndsTheMessageLoopLikeExit)
{
    bool ran = false;
    app->QueueOnRun([&] {
        ran = true;
        form->Close();
    });
    app->Run();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(form->Visible());
}

TEST(MainWindowStart, AFileThatDoesNotLoadLeavesTheCaption)
{
    struct Start : MainWindowFixture {
        void Run()
        {
            Build({"OmbrixGui", "no-such-state.all"});
            EXPECT_EQ(form->Caption(), "Ombrix");
            EXPECT_EQ(CurrentStateFileName, "");
            EXPECT_EQ(startMessages,
                      std::vector<std::string>{
                          "Cannot open file no-such-state.all or file version is not supported"});
            TearDownWindows();
        }
    } start;
    start.Run();
}

TEST_F(MainWindowTest, WithoutAStartFileDefaultAllIsTriedAndTheWindowKeepsItsStartValues)
{
    EXPECT_EQ(startMessages, std::vector<std::string>{
                                 "Cannot open file default.all or file version is not supported"});
    EXPECT_EQ(form->Caption(), "Ombrix");
    EXPECT_EQ(form->EScanFrame->Edit15->Text(), "300");
}

// Pictures of the windows as a user sees them; the box header's grey and the chart's white
// plot area are where the layout puts them.
TEST_F(MainWindowTest, PicturesOfTheMainWindowAboutBoxAndLegalNotice)
{
    form->Ref->SetActivePageIndex(0);
    driver::Click(form->ExperimentContainer->Headers[4]);
    driver::ProcessEvents();
    ASSERT_TRUE(driver::SavePng(form, "main-window.png"));
    const QImage main = driver::Grab(form->ExperimentContainer);
    const QPoint header = form->ExperimentContainer->Headers[0]->Widget()->mapTo(
        form->ExperimentContainer->Widget(), QPoint(3, 10));
    EXPECT_EQ(main.pixelColor(header), QColor(160, 160, 160));
    const QImage chart = driver::Grab(Chart);
    EXPECT_EQ(chart.pixelColor(Chart->Width() / 2, Chart->Height() / 2), QColor(255, 255, 255));

    driver::ChooseMenuItem(form, "About");
    ASSERT_TRUE(driver::SavePng(about, "about-box.png"));
    driver::ChooseMenuItem(form, "License");
    ASSERT_TRUE(driver::SavePng(license, "legal-notice.png"));
}

} // namespace
