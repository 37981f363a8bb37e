// The layer table: showing and reading the model, the Enter key and the slider, adding and
// removing layers with their fit variables and bindings, and the slices of "To layer list".

#include "tests/gui/shell/MainWindowFixture.h"
#include "tests/support/TempFolder.h"

#include "engine/model/StateFile.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace tk;

namespace
{

Schicht<double> TableLayer(double d, const char* db, double delta, double beta, double sigma,
                           double z = 0.0)
{
    Schicht<double> l;
    l.d = d;
    l.layer_db = CString(db);
    l.delta = delta;
    l.beta = beta;
    l.sigma = sigma;
    l.z = z;
    return l;
}

TFitVariable TableVariable(int kind, int index)
{
    TFitVariable v;
    v.kind = kind;
    v.index = index;
    return v;
}

// Substrate Si, a 50 Angstrom Fe film, vacuum on top.
CStateHandler ThreeLayers()
{
    CStateHandler s;
    s.layers.Add(TableLayer(0.0, "Si", 7.6e-6, 1.7e-7, 3.0, 0.0));
    s.layers.Add(TableLayer(50.0, "Fe", 1e-5, 2e-6, 4.5, 50.0));
    s.layers.Add(TableLayer(0.0, "vacuum", 0.0, 0.0, 0.0, 50.0));
    s.lambda = 1.54056;
    return s;
}

class LayerTableTest : public MainWindowTest
{
protected:
    void Show(const CStateHandler& s)
    {
        CurrentState.layers = s.layers;
        CurrentState.fitvariables = s.fitvariables;
        CurrentState.gaussfunctions = s.gaussfunctions;
        form->ShowLayerTable(CurrentState.layers);
    }
    TStringGrid* Table() const { return form->SchichtEingabe; }
};

TEST_F(LayerTableTest, ThreeLayersShowAmbientMiddleAndSubstrateRows)
{
    Show(ThreeLayers());
    TStringGrid* t = Table();
    ASSERT_EQ(t->RowCount(), 4);
    EXPECT_EQ(t->Cells(1, 1), "--");
    EXPECT_EQ(t->Cells(1, 2), "50");
    EXPECT_EQ(t->Cells(1, 3), "--");
    EXPECT_EQ(t->Cells(2, 2), "Fe");
    EXPECT_EQ(t->Cells(3, 2), "1.00000E-05");
    EXPECT_EQ(t->Cells(4, 2), "2.00000E-06");
    EXPECT_EQ(t->Cells(5, 2), "4.5");
    EXPECT_EQ(t->Cells(3, 3), "7.60000E-06");
    EXPECT_EQ(t->Cells(2, 1), "vacuum");
    // Reading gives the ambient and the substrate thickness 0.
    CurrentState.layers[0].d = 99.0;
    ASSERT_TRUE(form->ReadLayerTable());
    EXPECT_EQ(CurrentState.layers[0].d, 0.0);
    EXPECT_EQ(CurrentState.layers[1].d, 50.0);
    EXPECT_EQ(CurrentState.layers[1].delta, 1e-5);
}

TEST_F(LayerTableTest, ShowingAndReadingBackKeepsEveryDigitButAnEditedCellIsRead)
{
    CStateHandler s = ThreeLayers();
    Schicht<double>& film = s.layers[1];
    film.d = 123.456789012;
    film.delta = 1.234567890123e-5;
    film.beta = 2.718281828e-6;
    film.sigma = 4.56789123;
    film.ddelta = -3.14159265e-7;
    film.dbeta = 1.41421356e-8;
    Show(s);
    TStringGrid* t = Table();
    EXPECT_EQ(t->Cells(1, 2), "123.457");
    ASSERT_TRUE(form->ReadLayerTable());
    const Schicht<double>& read = CurrentState.layers[1];
    EXPECT_EQ(read.d, film.d);
    EXPECT_EQ(read.delta, film.delta);
    EXPECT_EQ(read.beta, film.beta);
    EXPECT_EQ(read.sigma, film.sigma);
    EXPECT_EQ(read.ddelta, film.ddelta);
    EXPECT_EQ(read.dbeta, film.dbeta);

    // What the user typed is read, the other cells keep their numbers.
    t->SetCells(1, 2, "60");
    t->SetCells(4, 2, "3e-6");
    ASSERT_TRUE(form->ReadLayerTable());
    EXPECT_EQ(CurrentState.layers[1].d, 60.0);
    EXPECT_EQ(CurrentState.layers[1].beta, 3e-6);
    EXPECT_EQ(CurrentState.layers[1].delta, film.delta);
}

TEST_F(LayerTableTest, CaptionsGreekHeadersAndFitCellsAreDrawn)
{
    CStateHandler s = ThreeLayers();
    s.fitvariables.Add(TableVariable(1, 1)); // delta of the film
    s.fitvariables.Add(TableVariable(0, 7)); // names no row: ignored
    Show(s);
    EXPECT_EQ(Table()->CellTag(3, 2), 1);
    EXPECT_EQ(Table()->CellTag(4, 2), 0);
    driver::ProcessEvents();
    const QImage picture = driver::Grab(Table());
    const TRect fitted = Table()->CellRect(3, 2);
    ASSERT_GT(fitted.Width(), 0);
    EXPECT_EQ(picture.pixelColor(fitted.Right - 3, fitted.Bottom - 3), QColor(255, 64, 64));
    const TRect plain = Table()->CellRect(4, 2);
    EXPECT_EQ(picture.pixelColor(plain.Right - 3, plain.Bottom - 3), QColor(255, 255, 255));
    driver::SavePng(form, "layer-table.png");
}

TEST_F(LayerTableTest, AnUnreadableCellNamesItsLineAndEnterRunsNothing)
{
    Show(ThreeLayers());
    int runs = 0;
    form->Button3->OnClick = [&](TObject*) { ++runs; };
    form->Button3->SetDefault(true);
    // The substrate row (3) reads first, then the film (2) fails.
    Table()->SetCells(5, 3, "2.5");
    Table()->SetCells(3, 2, "abc");
    WORD key = VK_RETURN;
    form->SchichtEingabeKeyUp(Table(), key, 0);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Error: Cannot read number in layer input table in line 2"});
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(CurrentState.layers[0].sigma, 2.5);
    EXPECT_EQ(CurrentState.layers[1].delta, 1e-5);

    Table()->SetCells(3, 2, "2e-5");
    form->SchichtEingabeKeyUp(Table(), key, 0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(CurrentState.layers[1].delta, 2e-5);
    // "Energy Scan" as the default: Enter reads but runs nothing.
    form->Button3->SetDefault(false);
    form->Button24->SetDefault(true);
    int scans = 0;
    form->Button24->OnClick = [&](TObject*) { ++scans; };
    form->SchichtEingabeKeyUp(Table(), key, 0);
    EXPECT_EQ(scans, 0);
}

// The window system's message boxes, each closed by the press of Enter as a user closes it; the
// release of that Enter is left to the test, which gives it to the window the box goes back to.
class EnterClosedBoxes : public DialogService
{
public:
    EnterClosedBoxes(std::shared_ptr<DialogService> system) : m_system(std::move(system))
    {
        QObject::connect(&m_closer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                QTest::keyPress(box, Qt::Key_Return);
        });
        m_closer.start(5);
    }
    void Message(const std::string& text) override
    {
        texts.push_back(text);
        m_system->Message(text);
    }
    int MessageBox(const std::string& text, const std::string& caption, int flags) override
    {
        texts.push_back(text);
        return m_system->MessageBox(text, caption, flags);
    }
    void ExceptionBox(const std::string& text) override
    {
        texts.push_back(text);
        m_system->ExceptionBox(text);
    }
    bool FileDialog(const FileDialogRequest&, std::string&) override { return false; }
    bool ColorDialog(TColor&) override { return false; }

    std::vector<std::string> texts;

private:
    std::shared_ptr<DialogService> m_system;
    QTimer m_closer;
};

// "abc" typed into the film's delta and Enter: one message box, closed with Enter. The release of
// that Enter, choosing other numeric cells and the bad cell itself show no further box while the
// cell holds the same text, and the cell is corrected by typing into it at once.
TEST_F(LayerTableTest, AnUnreadableCellShowsOneMessageAndCanBeCorrectedAtOnce)
{
    Show(ThreeLayers());
    int runs = 0;
    form->Button3->OnClick = [&](TObject*) { ++runs; };
    form->Button3->SetDefault(true);
    form->Show();
    driver::Activate(form);
    const std::shared_ptr<DialogService> recorder = SetDialogService(nullptr);
    auto boxes = std::make_shared<EnterClosedBoxes>(SetDialogService(recorder));
    SetDialogService(boxes);

    ASSERT_TRUE(driver::DoubleClickCell(Table(), 3, 2));
    driver::TypeText(Table(), "abc");
    ASSERT_EQ(Table()->Cells(3, 2), "abc");
    driver::Key(Table(), VK_RETURN);
    const std::vector<std::string> once{"Error: Cannot read number in layer input table in line 2"};
    EXPECT_EQ(boxes->texts, once);

    // The box has gone on the press; the window system gives the release to the main window,
    // where the table (its cell editor while that shows) has the keyboard again.
    driver::Activate(form);
    QWidget* editor = Table()->Editor();
    QTest::keyRelease(editor->isVisible() ? editor : Table()->Widget(), Qt::Key_Return);
    driver::ProcessEvents();
    EXPECT_EQ(boxes->texts, once);

    for (auto [col, row] : {std::pair{5, 2}, std::pair{4, 3}, std::pair{3, 2}}) {
        ASSERT_TRUE(driver::ClickCell(Table(), col, row));
        EXPECT_FALSE(form->ScrollBar2->Enabled()) << col << " " << row;
    }
    EXPECT_EQ(boxes->texts, once);
    EXPECT_EQ(runs, 0);

    // The bad cell is the current one and takes what is typed.
    driver::TypeText(Table(), "2e-5");
    EXPECT_EQ(Table()->Cells(3, 2), "2e-5");
    driver::Key(Table(), VK_RETURN);
    EXPECT_EQ(boxes->texts, once);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(CurrentState.layers[1].delta, 2e-5);
    SetDialogService(recorder);
}

// Tab and Shift+Tab from a cell whose editor is open: the current cell moves, on to the next
// row's first after the last column, the typed value stays in its cell (and reaches the model),
// and the keyboard stays in the table; Tab at the last cell and Shift+Tab at the first go on to
// the window's other controls, from where Shift+Tab comes back into the table.
TEST_F(LayerTableTest, TabAndShiftTabMoveBetweenTheCellsAndLeaveOnlyAtTheEnds)
{
    Show(ThreeLayers());
    form->Show();
    driver::Activate(form);
    const auto inTable = [&] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == Table()->Widget() || Table()->Widget()->isAncestorOf(f));
    };
    const auto cell = [&] { return std::pair{Table()->Col(), Table()->Row()}; };
    // The film's deltam: the editor opens with a double click.
    ASSERT_TRUE(driver::DoubleClickCell(Table(), 6, 2));
    ASSERT_TRUE(Table()->EditorMode());
    driver::TypeText(Table(), "3e-7");
    driver::Key(Table(), VK_TAB);
    EXPECT_EQ(cell(), (std::pair{7, 2}));
    EXPECT_EQ(Table()->Cells(6, 2), "3e-7");
    EXPECT_TRUE(inTable());
    EXPECT_TRUE(Table()->Editor()->hasFocus());
    driver::TypeText(Table(), "4e-8");
    driver::Key(Table(), VK_TAB);
    EXPECT_EQ(cell(), (std::pair{1, 3}));
    EXPECT_EQ(Table()->Cells(7, 2), "4e-8");
    EXPECT_TRUE(inTable());
    driver::Key(Table(), VK_TAB, ssShift);
    EXPECT_EQ(cell(), (std::pair{7, 2}));
    driver::Key(Table(), VK_TAB, ssShift);
    EXPECT_EQ(cell(), (std::pair{6, 2}));
    EXPECT_TRUE(inTable());
    EXPECT_EQ(Table()->Cells(6, 2), "3e-7");
    EXPECT_EQ(Table()->Cells(7, 2), "4e-8");
    ASSERT_TRUE(form->ReadLayerTable());
    EXPECT_EQ(CurrentState.layers[1].ddelta, 3e-7);
    EXPECT_EQ(CurrentState.layers[1].dbeta, 4e-8);
    EXPECT_TRUE(Messages().empty());

    // The last cell, the substrate's betam: Tab leaves the table, Shift+Tab comes back.
    ASSERT_TRUE(driver::ClickCell(Table(), 7, 3));
    driver::Key(Table(), VK_TAB);
    EXPECT_FALSE(inTable());
    EXPECT_EQ(cell(), (std::pair{7, 3}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    driver::ProcessEvents();
    EXPECT_TRUE(inTable());
    // The first cell, the ambient's thickness (scrolled out of view): Shift+Tab leaves.
    ASSERT_TRUE(Table()->UserSelectCell(1, 1));
    EXPECT_TRUE(inTable());
    driver::Key(Table(), VK_TAB, ssShift);
    EXPECT_FALSE(inTable());
    EXPECT_EQ(cell(), (std::pair{1, 1}));
}

// Choosing cells names an unreadable cell once; Enter and commands name it every time, and a new
// unreadable text is named again.
TEST_F(LayerTableTest, ChoosingCellsNamesAnUnreadableCellOnceAndCommandsEveryTime)
{
    Show(ThreeLayers());
    const std::string line2 = "Error: Cannot read number in layer input table in line 2";
    const std::string line3 = "Error: Cannot read number in layer input table in line 3";
    Table()->SetCells(4, 2, "x");
    ASSERT_TRUE(driver::ClickCell(Table(), 5, 3));
    ASSERT_TRUE(driver::ClickCell(Table(), 5, 2));
    EXPECT_EQ(Messages(), std::vector<std::string>{line2});
    EXPECT_FALSE(form->ScrollBar2->Enabled());
    EXPECT_FALSE(form->ReadLayerTable());
    WORD key = VK_RETURN;
    form->SchichtEingabeKeyUp(Table(), key, 0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{line2, line2, line2}));
    Table()->SetCells(4, 2, "y");
    ASSERT_TRUE(driver::ClickCell(Table(), 6, 2));
    EXPECT_EQ(Messages(), (std::vector<std::string>{line2, line2, line2, line2}));
    // Another unreadable cell is named on its own; a readable table arms the slider again.
    Table()->SetCells(4, 2, "3e-6");
    Table()->SetCells(3, 3, "z");
    ASSERT_TRUE(driver::ClickCell(Table(), 5, 2));
    ASSERT_TRUE(driver::ClickCell(Table(), 6, 2));
    EXPECT_EQ(Messages(), (std::vector<std::string>{line2, line2, line2, line2, line3}));
    Table()->SetCells(3, 3, "7e-6");
    ASSERT_TRUE(driver::ClickCell(Table(), 5, 2));
    EXPECT_TRUE(form->ScrollBar2->Enabled());
    EXPECT_EQ(Messages().size(), 5u);
}

// "abc" typed into the film's delta is named in a message box when another cell is chosen; the
// corrected table reads, and "abc" typed into the same cell again is named again.
TEST_F(LayerTableTest, TheSameBadTextTypedAgainAfterACorrectionIsNamedAgain)
{
    Show(ThreeLayers());
    form->Show();
    driver::Activate(form);
    const std::shared_ptr<DialogService> recorder = SetDialogService(nullptr);
    auto boxes = std::make_shared<EnterClosedBoxes>(SetDialogService(recorder));
    SetDialogService(boxes);
    const std::string line2 = "Error: Cannot read number in layer input table in line 2";
    const auto typeIntoFilmDeltaAndChooseItsSigma = [this](const char* text) {
        ASSERT_TRUE(driver::DoubleClickCell(Table(), 3, 2));
        driver::TypeText(Table(), text);
        ASSERT_EQ(Table()->Cells(3, 2), text);
        ASSERT_TRUE(driver::ClickCell(Table(), 5, 2));
    };

    typeIntoFilmDeltaAndChooseItsSigma("abc");
    EXPECT_EQ(boxes->texts, std::vector<std::string>{line2});
    EXPECT_FALSE(form->ScrollBar2->Enabled());

    typeIntoFilmDeltaAndChooseItsSigma("2e-5");
    EXPECT_EQ(boxes->texts, std::vector<std::string>{line2});
    EXPECT_TRUE(form->ScrollBar2->Enabled());
    EXPECT_EQ(CurrentState.layers[1].delta, 2e-5);

    typeIntoFilmDeltaAndChooseItsSigma("abc");
    EXPECT_EQ(boxes->texts, (std::vector<std::string>{line2, line2}));
    EXPECT_FALSE(form->ScrollBar2->Enabled());
    SetDialogService(recorder);
}

TEST_F(LayerTableTest, TheSliderScalesTheSelectedValueAndReRunsTheDefaultCommand)
{
    Show(ThreeLayers());
    form->Button24->SetDefault(true);
    int scans = 0;
    form->Button24->OnClick = [&](TObject*) { ++scans; };
    // File names and the ambient's thickness never arm the slider.
    for (auto [col, row] : {std::pair{2, 2}, std::pair{1, 1}, std::pair{1, 3}}) {
        driver::ClickCell(Table(), col, row);
        EXPECT_FALSE(form->ScrollBar2->Enabled()) << col << " " << row;
    }
    driver::ClickCell(Table(), 5, 2);
    ASSERT_TRUE(form->ScrollBar2->Enabled());
    EXPECT_EQ(form->ScrollBar2->Position(), 250);
    form->ScrollBar2->SetPosition(1000);
    EXPECT_EQ(Table()->Cells(5, 2), "1.80000E+01");
    EXPECT_EQ(scans, 1);
    form->ScrollBar2->SetPosition(0);
    EXPECT_EQ(Table()->Cells(5, 2), "0.00000E+00");
}

TEST_F(LayerTableTest, AddLayerOnTheSubstrateKeepsVariablesAndBindingsOnTheirLayers)
{
    CStateHandler s = ThreeLayers();
    s.fitvariables.Add(TableVariable(0, 1)); // thickness of the film
    s.fitvariables.Add(TableVariable(3, 0)); // roughness of the substrate
    CGaussFunc toFilm, toSubstrate, none;
    toFilm.bindtolayer = 1;      // counted from the ambient: layer 3 - 1 - 1 = 1
    toSubstrate.bindtolayer = 2; // layer 0
    none.bindtolayer = 3;        // the number of layers: none
    s.gaussfunctions.Add(toFilm);
    s.gaussfunctions.Add(toSubstrate);
    s.gaussfunctions.Add(none);
    Show(s);
    Table()->SetRow(3); // "bulk"
    form->AddLayer1Click(nullptr);
    ASSERT_EQ(CurrentState.layers.Count(), 4);
    EXPECT_EQ(CurrentState.layers[1], CurrentState.layers[0]);
    EXPECT_EQ(CurrentState.layers[2].layer_db.Str(), "Fe");
    EXPECT_EQ(CurrentState.fitvariables[0].index, 2);
    EXPECT_EQ(CurrentState.fitvariables[1].index, 0);
    EXPECT_EQ(CurrentState.gaussfunctions[0].bindtolayer, 1); // still the film (layer 2)
    EXPECT_EQ(CurrentState.gaussfunctions[1].bindtolayer, 3); // still layer 0
    EXPECT_EQ(CurrentState.gaussfunctions[2].bindtolayer, 4); // still none
    EXPECT_EQ(Table()->RowCount(), 5);
    EXPECT_EQ(Table()->Cells(2, 3), "Si");
    EXPECT_EQ(Table()->CellTag(1, 2), 1);
}

TEST_F(LayerTableTest, RemoveLayerClosesTheGapAndDropsTheLayersVariables)
{
    CStateHandler s = ThreeLayers();
    s.layers.Add(TableLayer(0.0, "vacuum", 0.0, 0.0, 0.0, 80.0)); // ambient above a 30 A cap
    s.layers[2] = TableLayer(30.0, "Al2O3", 8e-6, 1e-7, 2.0, 80.0);
    s.fitvariables.Add(TableVariable(0, 1)); // film thickness: removed with the film
    s.fitvariables.Add(TableVariable(1, 2)); // cap delta: moves to index 1
    CGaussFunc toFilm, toCap, toSubstrate;
    toFilm.bindtolayer = 2;      // layer 4 - 1 - 2 = 1
    toCap.bindtolayer = 1;       // layer 2
    toSubstrate.bindtolayer = 3; // layer 0
    s.gaussfunctions.Add(toFilm);
    s.gaussfunctions.Add(toCap);
    s.gaussfunctions.Add(toSubstrate);
    Show(s);
    Table()->SetRow(3); // the film, layer 1
    form->RemoveLayer1Click(nullptr);
    ASSERT_EQ(CurrentState.layers.Count(), 3);
    EXPECT_EQ(CurrentState.layers[1].layer_db.Str(), "Al2O3");
    EXPECT_EQ(CurrentState.layers[1].z, 30.0);
    EXPECT_EQ(CurrentState.layers[2].z, 30.0);
    ASSERT_EQ(CurrentState.fitvariables.Count(), 1);
    EXPECT_EQ(CurrentState.fitvariables[0].kind, 1);
    EXPECT_EQ(CurrentState.fitvariables[0].index, 1);
    EXPECT_EQ(CurrentState.gaussfunctions[0].bindtolayer, 3); // none of 3 layers
    EXPECT_EQ(CurrentState.gaussfunctions[1].bindtolayer, 1); // still the cap
    EXPECT_EQ(CurrentState.gaussfunctions[2].bindtolayer, 2); // still the substrate

    // The substrate row removes layer 0 without moving any height.
    Table()->SetRow(3);
    form->RemoveLayer1Click(nullptr);
    ASSERT_EQ(CurrentState.layers.Count(), 2);
    EXPECT_EQ(CurrentState.layers[0].layer_db.Str(), "Al2O3");
    EXPECT_EQ(CurrentState.layers[0].z, 30.0);
    Table()->SetRow(1);
    form->RemoveLayer1Click(nullptr);
    Table()->SetRow(1);
    form->RemoveLayer1Click(nullptr);
    EXPECT_EQ(CurrentState.layers.Count(), 1);
}

// At the window's own size every cell shows its number whole: the text inside the cell reads
// back as the model's number (numbers of at most 6 significant digits, as the table writes them),
// in material mode, after the switch to element mode and after the switch back.
TEST_F(LayerTableTest, EveryCellShowsItsWholeNumberAtTheWindowsSizeInBothModes)
{
    ASSERT_EQ(form->ClientWidth(), 853);
    CStateHandler s;
    Schicht<double> substrate = TableLayer(0.0, "Si", 7.58123e-6, 1.73456e-7, 3.0);
    Schicht<double> film = TableLayer(123.456, "Fe", -2.25e-5, 3.12345e-6, 4.5);
    film.ddelta = -1.23456e-6;
    film.dbeta = 2.34567e-7;
    s.layers.Add(substrate);
    s.layers.Add(film);
    s.layers.Add(TableLayer(0.0, "vacuum", 0.0, 0.0, 0.0));
    ElementLayerSystem fe;
    fe.element = CString("Fe");
    fe.el_f1 = -20.1234;
    fe.el_f2 = 3.25e-3;
    for (auto [d, density, sigma] :
         {std::tuple{0.0, 0.0845123, 2.0}, std::tuple{40.1234, 0.141234, 3.12345},
          std::tuple{0.0, 1.23456e-5, 0.0}}) {
        ElementLayer<double> sub;
        sub.el_d = d;
        sub.el_density = density;
        sub.el_sigma = sigma;
        fe.layers.Add(sub);
    }
    s.elementsystems.Add(fe);
    s.selectedelement = 0;
    form->WriteStateToGui(s);
    driver::ProcessEvents();

    TStringGrid* t = Table();
    const auto expectShown = [t](int col, int row, double value) {
        const std::string shown = driver::ShownCellText(t, col, row);
        double read = 0.0;
        EXPECT_TRUE(TryStrToFloat(shown, read))
            << "column " << col << ", row " << row << ": \"" << shown << "\" of \""
            << t->Cells(col, row) << "\"";
        EXPECT_EQ(read, value) << "column " << col << ", row " << row << ": \"" << shown << "\"";
    };
    const auto expectMaterialRows = [&] {
        ASSERT_EQ(t->ColCount(), 8);
        for (int k = 0; k < 3; ++k) {
            const Schicht<double>& l = s.layers[k];
            const int row = 3 - k;
            if (k == 1)
                expectShown(1, row, l.d);
            expectShown(3, row, l.delta);
            expectShown(4, row, l.beta);
            expectShown(5, row, l.sigma);
            expectShown(6, row, l.ddelta);
            expectShown(7, row, l.dbeta);
        }
    };
    {
        SCOPED_TRACE("material mode");
        expectMaterialRows();
    }
    {
        SCOPED_TRACE("element mode");
        ASSERT_TRUE(driver::ChooseMenuItem(form, "Element Mode"));
        ASSERT_EQ(t->ColCount(), 6);
        for (int k = 0; k < 3; ++k) {
            const ElementLayer<double>& sub = fe.layers[k];
            const int row = 3 - k;
            if (k == 1)
                expectShown(1, row, sub.el_d);
            expectShown(2, row, sub.el_density);
            expectShown(3, row, fe.el_f1);
            expectShown(4, row, fe.el_f2);
            expectShown(5, row, sub.el_sigma);
        }
    }
    {
        SCOPED_TRACE("material mode again");
        ASSERT_TRUE(driver::ChooseMenuItem(form, "Material Mode"));
        expectMaterialRows();
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(LayerTableTest, ElementModeShowsAndReadsTheCurrentElementsSubLayers)
{
    ElementLayerSystem fe;
    fe.element = CString("Fe");
    fe.el_f1 = 20.5;
    fe.el_f2 = 3.25;
    for (auto [d, density, sigma] :
         {std::tuple{0.0, 0.0, 2.0}, std::tuple{40.0, 0.14, 3.0}, std::tuple{0.0, 0.0, 0.0}}) {
        ElementLayer<double> s;
        s.el_d = d;
        s.el_density = density;
        s.el_sigma = sigma;
        fe.layers.Add(s);
    }
    CurrentState.elementsystems.Add(fe);
    CurrentState.selectedelement = 0;
    TFitVariable density = TableVariable(14, 1);
    density.elementindex = 0;
    CurrentState.fitvariables.Add(density);
    TFitVariable otherElement = TableVariable(15, 1);
    otherElement.elementindex = 3;
    CurrentState.fitvariables.Add(otherElement);

    ASSERT_TRUE(driver::ChooseMenuItem(form, "Element Mode"));
    TStringGrid* t = Table();
    ASSERT_EQ(t->ColCount(), 6);
    ASSERT_EQ(t->RowCount(), 4);
    EXPECT_EQ(t->Cells(2, 0), "density [mol/cm^3]");
    EXPECT_EQ(t->Cells(1, 1), "--");
    EXPECT_EQ(t->Cells(1, 2), "40");
    EXPECT_EQ(t->Cells(2, 2), "0.14");
    EXPECT_EQ(t->Cells(3, 3), "20.5");
    EXPECT_EQ(t->Cells(4, 2), "3.25");
    EXPECT_EQ(t->Cells(5, 2), "3");
    EXPECT_EQ(t->CellTag(2, 2), 1);
    EXPECT_EQ(t->CellTag(1, 2), 0); // the thickness variable belongs to another element
    EXPECT_EQ(form->OpticalConstantsFrame->ElementLabel->Caption(), "Fe");
    EXPECT_EQ(form->OpticalConstantsFrame->ElementLabel->Hint(), "Iron\nZ: 26\nA: 55.845");

    // Read back unedited, every digit stays.
    CurrentState.elementsystems[0].layers[1].el_density = 0.1234567891;
    CurrentState.elementsystems[0].el_f2 = 3.2500000001;
    t->SetCells(2, 2, "0.123457");
    ASSERT_TRUE(form->ReadLayerTable());
    EXPECT_EQ(CurrentState.elementsystems[0].layers[1].el_density, 0.1234567891);
    EXPECT_EQ(CurrentState.elementsystems[0].el_f2, 3.2500000001);

    // f1 and f2 are read from row 1, the rest per sub-layer.
    t->SetCells(3, 1, "21");
    t->SetCells(2, 2, "0.2");
    ASSERT_TRUE(form->ReadLayerTable());
    EXPECT_EQ(CurrentState.elementsystems[0].el_f1, 21.0);
    EXPECT_EQ(CurrentState.elementsystems[0].layers[1].el_density, 0.2);
    t->SetCells(4, 1, "x");
    EXPECT_FALSE(form->ReadLayerTable());
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Error: Cannot read f1, f2 in layer input table in line 1"});

    // Back in material mode the model's layers show again.
    t->SetCells(4, 1, "3.25");
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Material Mode"));
    EXPECT_EQ(t->ColCount(), 8);
    EXPECT_EQ(t->RowCount(), 3);
}

TEST_F(LayerTableTest, TheSlicesOfToLayerListAreShownButTheModelIsSaved)
{
    Show(ThreeLayers());
    form->EnergyFrame->Edit1->SetText("8048");
    form->SimulationFrame->Edit2->SetText("0");
    form->SegmentationFrame->CheckBox2->SetChecked(false);
    driver::Click(form->SegmentationFrame->Button13);
    EXPECT_TRUE(Messages().empty());
    // Slices of at most 3 Angstrom through the 50 Angstrom film and the two rough interfaces.
    EXPECT_GT(Table()->RowCount(), 10);
    EXPECT_TRUE(form->SegmentationFrame->ShowProfileButton->Default());
    EXPECT_FALSE(form->Button3->Default());
    // Nothing of the slices reaches the model: not by reading, not by a layer command.
    Table()->SetRow(2);
    form->AddLayer1Click(nullptr);
    ASSERT_TRUE(form->ReadLayerTable());
    EXPECT_EQ(CurrentState.layers.Count(), 3);
    EXPECT_EQ(CurrentState.layers[1].d, 50.0);

    TempFolder folder;
    const std::string file = (folder.path() / "model.all").string();
    ASSERT_TRUE(form->SaveStateFile(file));
    CStateHandler saved;
    ASSERT_TRUE(ReadStateFile(saved, file.c_str()));
    ASSERT_EQ(saved.layers.Count(), 3);
    EXPECT_EQ(saved.layers[1].layer_db.Str(), "Fe");
    EXPECT_EQ(saved.layers[1].d, 50.0);
    EXPECT_EQ(saved.layers[0].sigma, 3.0);

    // Showing the model again ends the slice view.
    driver::ChooseMenuItem(form, "Material Mode");
    EXPECT_EQ(Table()->RowCount(), 4);
}

} // namespace
