// The magnetisation-profile table: both forms, reading back, paging, the spline built from a
// gauss function, the coupling and binding lists and the fit boxes.

#include "gui/shell/tables/GaussTable.h"
#include "tests/gui/shell/MainWindowFixture.h"
#include "tests/support/TempFolder.h"

#include "engine/model/StateFile.h"

#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace tk;

namespace
{

Schicht<double> GaussLayer(double d, const char* db)
{
    Schicht<double> l;
    l.d = d;
    l.layer_db = CString(db);
    return l;
}

// Substrate, `middle` films and the ambient.
CStateHandler GaussModel(int middle, std::vector<CGaussFunc> functions)
{
    CStateHandler s;
    s.layers.Add(GaussLayer(0.0, "Si"));
    for (int i = 0; i < middle; ++i)
        s.layers.Add(GaussLayer(20.0 + i, "Fe"));
    s.layers.Add(GaussLayer(0.0, "vacuum"));
    s.lambda = 1.54056;
    // The window reads a map of two points per axis at least.
    s.mapparameters.n1 = 2;
    s.mapparameters.n2 = 2;
    for (const CGaussFunc& f : functions)
        s.gaussfunctions.Add(f);
    return s;
}

CGaussFunc Gauss(double delta, double beta, double variance, double z)
{
    return CGaussFunc(delta, beta, variance, z);
}

class GaussTableTest : public MainWindowTest
{
protected:
    TFrame8* Box() const { return form->MagnetizationProfileFrame; }
    TStringGrid* Grid() const { return Box()->GaussEingabe; }
    TComboBox* List(int i) const { return form->GaussFitComboBox[i]; }
    TCheckBox* FitBox(int i) const { return form->GaussFitCheckbox[i]; }
    const CGaussFunc& Function(int i) const { return CurrentState.gaussfunctions[i]; }
    std::vector<std::string> Column(int col) const
    {
        std::vector<std::string> cells;
        for (int r = 0; r < Grid()->RowCount(); ++r)
            cells.push_back(Grid()->Cells(col, r));
        return cells;
    }
    // The "Magnetization profile" box on the "Sample" tab, open.
    void OpenBox()
    {
        form->Ref->SetActivePageIndex(1);
        driver::ProcessEvents();
        TFrame4* c = form->SampleContainer;
        const int box = c->IndexOf("Magnetization profile");
        if (!c->Expanded[box])
            driver::Click(c->Headers[box]);
        driver::ProcessEvents();
    }
    int VariableCount(int kind, int index) const
    {
        int n = 0;
        for (int k = 0; k < CurrentState.fitvariables.Count(); ++k)
            n += CurrentState.fitvariables[k].kind == kind &&
                 CurrentState.fitvariables[k].index == index;
        return n;
    }
};

TEST_F(GaussTableTest, GaussFormShowsTheFunctionAndReadsItBack)
{
    CGaussFunc f = Gauss(2.5e-3, -1e-7, 3.0, 12345678.0);
    f.fit = true;
    f.variance = 3.00000012345;
    form->WriteStateToGui(GaussModel(1, {Gauss(0, 0, 1, 0), f}));
    CurrentState.selectedgauss = 1;
    form->ShowGaussTable();
    EXPECT_EQ(Grid()->RowCount(), 8);
    EXPECT_EQ(Column(0),
              (std::vector<std::string>{"", "delta", "beta", "variance", "z", "amplitude coupling",
                                        "variance coupling", "bind to layer"}));
    EXPECT_EQ(Grid()->Cells(1, 0), "Gauss");
    // General 6: fixed inside 1e-4 .. 1e6, otherwise scientific with two exponent digits.
    EXPECT_EQ(Grid()->Cells(1, 1), "0.0025");
    EXPECT_EQ(Grid()->Cells(1, 2), "-1E-07");
    EXPECT_EQ(Grid()->Cells(1, 3), "3");
    EXPECT_EQ(Grid()->Cells(1, 4), "1.23457E+07");
    EXPECT_EQ(Box()->Label4->Caption(), "1");
    EXPECT_TRUE(Box()->CheckBox11->Checked());
    EXPECT_FALSE(Box()->CheckBox13->Checked());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(FitBox(i)->Visible());

    // Unedited cells keep every digit of their numbers.
    CGaussFunc before = Function(1);
    EXPECT_TRUE(form->ReadGaussTable());
    EXPECT_EQ(Function(1), before);

    Grid()->SetCells(1, 3, "4.5");
    Grid()->SetCells(1, 4, "-7");
    Box()->CheckBox11->SetCheckedSilent(false);
    EXPECT_TRUE(form->ReadGaussTable());
    EXPECT_EQ(Function(1).variance, 4.5);
    EXPECT_EQ(Function(1).z, -7.0);
    EXPECT_EQ(Function(1).delta, 2.5e-3);
    EXPECT_FALSE(Function(1).fit);
    EXPECT_EQ(Function(0), Gauss(0, 0, 1, 0));
}

// The user types into a cell and folds the box with the editor still open; a state written into
// the window meanwhile is what the editor shows when the box opens again, and a character typed
// and taken back leaves the state's value.
TEST_F(GaussTableTest, AnOpenEditorShowsTheStateWrittenWhileItsBoxWasFolded)
{
    form->WriteStateToGui(GaussModel(1, {Gauss(1e-3, 2e-4, 3.0, 10.0)}));
    OpenBox();
    ASSERT_TRUE(driver::ClickCell(Grid(), 1, 3));
    driver::TypeText(Grid(), "5");
    ASSERT_TRUE(Grid()->EditorMode());
    ASSERT_EQ(Grid()->Editor()->text().toStdString(), "5");
    TFrame4* c = form->SampleContainer;
    const int box = c->IndexOf("Magnetization profile");
    driver::Click(c->Headers[box]);
    ASSERT_FALSE(Grid()->Widget()->isVisible());

    form->WriteStateToGui(GaussModel(1, {Gauss(1e-3, 2e-4, 7.25, 10.0)}));
    driver::Click(c->Headers[box]);
    ASSERT_TRUE(Grid()->Widget()->isVisible());
    ASSERT_TRUE(Grid()->EditorMode());
    EXPECT_EQ(Grid()->Editor()->text().toStdString(), "7.25");
    QTest::keyClick(Grid()->Editor(), Qt::Key_1);
    QTest::keyClick(Grid()->Editor(), Qt::Key_Backspace);
    EXPECT_EQ(Grid()->Cells(1, 3), "7.25");
    EXPECT_TRUE(form->ReadGaussTable());
    EXPECT_EQ(Function(0).variance, 7.25);
}

TEST_F(GaussTableTest, AnUnreadableCellKeepsEverythingAfterIt)
{
    CGaussFunc f = Gauss(1e-3, 2e-3, 3.0, 4.0);
    f.fit = true;
    form->WriteStateToGui(GaussModel(1, {f}));
    Grid()->SetCells(1, 1, "5e-3");
    Grid()->SetCells(1, 2, "x");
    Grid()->SetCells(1, 3, "9");
    Box()->CheckBox11->SetCheckedSilent(false);
    List(2)->SetItemIndex(2);
    EXPECT_FALSE(form->ReadGaussTable());
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Error: Cannot read parameters in Gauss table."});
    EXPECT_EQ(Function(0).delta, 5e-3);
    EXPECT_EQ(Function(0).beta, 2e-3);
    EXPECT_EQ(Function(0).variance, 3.0);
    EXPECT_TRUE(Function(0).fit);
    EXPECT_EQ(Function(0).bindtolayer, -1);
}

TEST_F(GaussTableTest, BuildSplineSamplesTheGaussShapeOverSixWidthsEachSide)
{
    form->WriteStateToGui(GaussModel(1, {Gauss(3e-3, 1e-4, 2.0, 10.0)}));
    Box()->Button7->Click();
    const CGaussFunc& f = Function(0);
    ASSERT_TRUE(f.usespline);
    const std::vector<double> x = {-2, 1, 4, 7, 10, 13, 16, 19, 22};
    ASSERT_EQ(f.spline.x.Count(), 9);
    ASSERT_EQ(f.spline.y.Count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_DOUBLE_EQ(f.spline.x[i], x[i]) << i;
        EXPECT_NEAR(f.spline.y[i], std::exp(-(x[i] - 10.0) * (x[i] - 10.0) / 8.0), 1e-15) << i;
    }
    // The amplitudes stay and scale the shape.
    EXPECT_EQ(f.delta, 3e-3);
    EXPECT_EQ(f.beta, 1e-4);

    // The table shows the inner points 2 .. 6 (x = 4 .. 16) as y0 .. y4.
    EXPECT_EQ(Grid()->RowCount(), 6);
    EXPECT_EQ(Grid()->Cells(1, 0), "Spline");
    EXPECT_EQ(Column(0), (std::vector<std::string>{"", "y0", "y1", "y2", "y3", "y4"}));
    EXPECT_EQ(Grid()->Cells(1, 3), "1");
    EXPECT_NEAR(StrToFloat(Grid()->Cells(1, 1)), std::exp(-4.5), 1e-7);
    EXPECT_EQ(Grid()->Cells(1, 2), Grid()->Cells(1, 4)); // symmetric about z
    EXPECT_TRUE(Box()->CheckBox13->Checked());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(FitBox(i)->Visible());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(List(i)->Visible());
}

TEST_F(GaussTableTest, BuildSplineUsesTheWidthsSizeAndRefusesAZeroWidth)
{
    struct Case {
        double variance;
        bool built;
        double first, last;
    };
    for (const Case& c : {Case{2.0, true, -2.0, 22.0}, Case{-2.0, true, -2.0, 22.0},
                          Case{0.5, true, 7.0, 13.0}, Case{0.0, false, 0.0, 0.0}}) {
        SCOPED_TRACE(c.variance);
        CGaussFunc f = Gauss(1e-3, 0.0, c.variance, 10.0);
        EXPECT_EQ(BuildGaussSpline(f, 4), c.built);
        EXPECT_EQ(f.usespline, c.built);
        if (!c.built) {
            EXPECT_EQ(f.spline.PointCount(), 0);
            continue;
        }
        ASSERT_EQ(f.spline.PointCount(), 9);
        EXPECT_DOUBLE_EQ(f.spline.x[0], c.first);
        EXPECT_DOUBLE_EQ(f.spline.x[8], c.last);
        EXPECT_DOUBLE_EQ(f.spline.y[4], 1.0);
        EXPECT_NEAR(f.spline.y[0], std::exp(-18.0), 1e-20);
    }
    // Another number of points: number + 5, still spanning z +- 6 widths.
    CGaussFunc f = Gauss(1e-3, 0.0, 1.0, 0.0);
    ASSERT_TRUE(BuildGaussSpline(f, 7));
    ASSERT_EQ(f.spline.PointCount(), 12);
    EXPECT_DOUBLE_EQ(f.spline.x[11], 6.0);

    // Through the button a zero width leaves the function in gauss form.
    form->WriteStateToGui(GaussModel(1, {Gauss(1e-3, 0, 0, 5)}));
    Box()->Button7->Click();
    EXPECT_FALSE(Function(0).usespline);
    EXPECT_EQ(Grid()->RowCount(), 8);
}

TEST_F(GaussTableTest, SplineFormReadsItsRowsAndUseSplineSwitchesBack)
{
    form->WriteStateToGui(GaussModel(1, {Gauss(1e-3, 0, 2, 10)}));
    Box()->Button7->Click();
    Grid()->SetCells(1, 3, "0.5");
    ASSERT_TRUE(form->ReadGaussTable());
    EXPECT_EQ(Function(0).spline.y[4], 0.5);
    // Shown with 6 digits, unedited: every digit stays.
    EXPECT_EQ(Function(0).spline.y[3], std::exp(-9.0 / 8.0));
    EXPECT_DOUBLE_EQ(Function(0).spline.x[4], 10.0);
    EXPECT_NEAR(Function(0).spline.y[0], std::exp(-18.0), 1e-20); // not shown, not touched

    // Unticking "use spline" shows the gauss form; the points stay for the next tick.
    Box()->CheckBox13->SetChecked(false);
    EXPECT_FALSE(Function(0).usespline);
    EXPECT_EQ(Grid()->RowCount(), 8);
    EXPECT_EQ(Grid()->Cells(1, 0), "Gauss");
    EXPECT_EQ(Grid()->Cells(1, 3), "2");
    EXPECT_EQ(Function(0).spline.PointCount(), 9);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(FitBox(i)->Visible());
    Box()->CheckBox13->SetChecked(true);
    EXPECT_EQ(Grid()->RowCount(), 6);
    EXPECT_EQ(Grid()->Cells(1, 3), "0.5");

    // A function without points shows the header row alone.
    form->WriteStateToGui(GaussModel(1, {Gauss(1e-3, 0, 2, 10)}));
    Box()->CheckBox13->SetChecked(true);
    EXPECT_TRUE(Function(0).usespline);
    EXPECT_EQ(Grid()->RowCount(), 1);
    EXPECT_TRUE(form->ReadGaussTable());
}

TEST_F(GaussTableTest, ASplineFunctionKeepsItsOwnCouplingsBindingAndFlags)
{
    CGaussFunc gauss = Gauss(1e-3, 0, 1, 0);
    CGaussFunc spline = Gauss(2e-3, 0, 1, 0);
    ASSERT_TRUE(BuildGaussSpline(spline, 4));
    spline.acoupling = 0;
    spline.varcoupling = 0;
    spline.bindtolayer = 1;
    spline.fitz = true;
    CStateHandler s = GaussModel(1, {gauss, spline});
    TFitVariable z;
    z.kind = FitGaussZ;
    z.index = 1;
    s.fitvariables.Add(z);
    form->WriteStateToGui(s);
    Box()->Button9->Click(); // to the spline function
    ASSERT_EQ(Box()->Label4->Caption(), "1");
    ASSERT_EQ(Grid()->Cells(1, 0), "Spline");
    ASSERT_TRUE(form->ReadGaussTable());
    EXPECT_EQ(Function(1).acoupling, 0);
    EXPECT_EQ(Function(1).varcoupling, 0);
    EXPECT_EQ(Function(1).bindtolayer, 1);
    EXPECT_TRUE(Function(1).fitz);
    EXPECT_FALSE(Function(1).fita);
    EXPECT_TRUE(Function(1).usespline);
}

TEST_F(GaussTableTest, PagingAppendsOnlyAfterAFunctionThatDoesSomething)
{
    form->WriteStateToGui(GaussModel(1, {Gauss(0, 0, 1, 0)}));
    Box()->Button9->Click(); // delta and beta 0: nothing appended
    EXPECT_EQ(CurrentState.gaussfunctions.Count(), 1);
    EXPECT_EQ(Box()->Label4->Caption(), "0");
    Box()->Button8->Click(); // "<<" at 0
    EXPECT_EQ(CurrentState.selectedgauss, 0);

    Grid()->SetCells(1, 1, "0.001");
    Box()->Button9->Click();
    ASSERT_EQ(CurrentState.gaussfunctions.Count(), 2);
    EXPECT_EQ(Function(0).delta, 1e-3);
    EXPECT_EQ(Function(1), CGaussFunc());
    EXPECT_EQ(Box()->Label4->Caption(), "1");
    EXPECT_EQ(Grid()->Cells(1, 1), "0");
    EXPECT_EQ(Grid()->Cells(1, 3), "1");

    // A beta alone also earns a successor.
    Grid()->SetCells(1, 2, "-2e-4");
    Box()->Button9->Click();
    EXPECT_EQ(CurrentState.gaussfunctions.Count(), 3);
    Box()->Button8->Click();
    Box()->Button8->Click();
    EXPECT_EQ(Box()->Label4->Caption(), "0");
    EXPECT_EQ(Grid()->Cells(1, 1), "0.001");
}

TEST_F(GaussTableTest, AMissingOrNegativeIndexIsRepairedNotRead)
{
    struct Case {
        int functions;
        int selected;
        int shownIndex; // Label4 after showing
        int count;      // functions after a read
        int current;    // index after a read
    };
    for (const Case& c : {Case{0, 0, 0, 1, 0}, Case{2, 5, 5, 3, 2}, Case{2, -3, 0, 2, 0}}) {
        SCOPED_TRACE(c.selected);
        std::vector<CGaussFunc> functions;
        for (int i = 0; i < c.functions; ++i)
            functions.push_back(Gauss(1e-3 * (i + 1), 0, 1, 0));
        CStateHandler s = GaussModel(1, functions);
        s.selectedgauss = c.selected;
        form->WriteStateToGui(s);
        EXPECT_EQ(Box()->Label4->Caption(), IntToStr(c.shownIndex));
        // Past the end the default function shows; a negative index shows function 0.
        EXPECT_EQ(Grid()->Cells(1, 1), c.selected < 0 ? "0.001" : "0");
        EXPECT_TRUE(form->ReadGaussTable());
        EXPECT_EQ(CurrentState.gaussfunctions.Count(), c.count);
        EXPECT_EQ(CurrentState.selectedgauss, c.current);
        EXPECT_EQ(Box()->Label4->Caption(), IntToStr(c.current));
    }
}

TEST_F(GaussTableTest, TheBindingListNamesTheModelsLayersFromTheTop)
{
    struct Case {
        int middle;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {0, {"all", "air", "bulk", "none"}},
        {1, {"all", "air", "1", "bulk", "none"}},
        {3, {"all", "air", "3", "2", "1", "bulk", "none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.middle);
        form->WriteStateToGui(GaussModel(c.middle, {Gauss(1e-3, 0, 1, 0)}));
        EXPECT_EQ(Items(List(2)->Items()), c.items);
        EXPECT_EQ(List(2)->ItemIndex(), 0); // binding -1: "all"
    }
    // A model of one layer: that layer and "none" (binding 1, the number of layers).
    EXPECT_EQ(GaussBindingItems(1), (std::vector<std::string>{"all", "air", "none"}));

    // Choosing "1" binds layer 1, the second from the ambient: binding 1.
    form->WriteStateToGui(GaussModel(1, {Gauss(1e-3, 0, 1, 0)}));
    List(2)->UserSelect(2);
    ASSERT_TRUE(form->ReadGaussTable());
    EXPECT_EQ(Function(0).bindtolayer, 1);
    List(2)->UserSelect(4); // "none"
    ASSERT_TRUE(form->ReadGaussTable());
    EXPECT_EQ(Function(0).bindtolayer, 3);

    // The slices of "To layer list" in the layer table do not change the list.
    CVector<Schicht<double>> slices;
    for (int i = 0; i < 9; ++i)
        slices.Add(GaussLayer(1.0, "Fe"));
    form->ShowLayerTable(slices);
    form->ShowGaussTable();
    EXPECT_EQ(Items(List(2)->Items()),
              (std::vector<std::string>{"all", "air", "1", "bulk", "none"}));
}

TEST_F(GaussTableTest, CouplingListsOfferTheEarlierFunctionsAndKeepWhatTheyCannotShow)
{
    TempFolder folder;
    const std::string file = (folder.path() / "coupled.all").string();
    CGaussFunc first = Gauss(1e-3, 0, 1, 0);
    first.acoupling = 2; // a later function: the list of function 0 cannot show it
    first.bindtolayer = 9;
    ASSERT_TRUE(WriteStateFile(GaussModel(1, {first, Gauss(2e-3, 0, 1, 5), Gauss(3e-3, 0, 1, 9)}),
                               file.c_str()));
    ASSERT_TRUE(form->LoadStateFile(file));
    EXPECT_EQ(Items(List(0)->Items()), std::vector<std::string>{"none"});
    EXPECT_EQ(List(0)->ItemIndex(), -1);
    EXPECT_EQ(List(1)->ItemIndex(), 0);
    EXPECT_EQ(List(2)->ItemIndex(), -1);
    CStateHandler read;
    ASSERT_TRUE(form->ReadStateFromGui(read, 1));
    EXPECT_EQ(read.gaussfunctions[0].acoupling, 2);
    EXPECT_EQ(read.gaussfunctions[0].varcoupling, -1);
    EXPECT_EQ(read.gaussfunctions[0].bindtolayer, 9);

    Box()->Button9->Click();
    Box()->Button9->Click();
    ASSERT_EQ(Box()->Label4->Caption(), "2");
    EXPECT_EQ(Items(List(0)->Items()), (std::vector<std::string>{"none", "1", "2"}));
    EXPECT_EQ(Items(List(1)->Items()), (std::vector<std::string>{"none", "1", "2"}));
    List(0)->UserSelect(1); // function 0
    List(1)->UserSelect(2); // function 1
    ASSERT_TRUE(form->ReadGaussTable());
    EXPECT_EQ(Function(2).acoupling, 0);
    EXPECT_EQ(Function(2).varcoupling, 1);
}

TEST_F(GaussTableTest, FitBoxesShowTheFlagsAndAddAndRemoveTheFunctionsVariables)
{
    OpenBox();
    CGaussFunc stored = Gauss(1e-3, 2e-4, 2, 30);
    stored.fita = true; // a flag without its variable
    CStateHandler s = GaussModel(1, {stored, Gauss(5e-3, 0, 1, 0)});
    form->WriteStateToGui(s);
    // The boxes show the stored flags, not the variables: both amplitude boxes the one flag.
    const std::vector<bool> amplitudeOnly{true, true, false, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(FitBox(i)->Checked(), amplitudeOnly[i]) << i;

    // A click toggles the box: unticked, it removes the variable (there is none); ticked, it
    // adds it.
    driver::Click(FitBox(1)); // beta
    driver::ProcessEvents();
    EXPECT_FALSE(FitBox(1)->Checked());
    EXPECT_EQ(VariableCount(FitGaussBeta, 0), 0);
    driver::Click(FitBox(1));
    driver::ProcessEvents();
    EXPECT_TRUE(FitBox(1)->Checked());
    ASSERT_EQ(VariableCount(FitGaussBeta, 0), 1);
    EXPECT_EQ(form->FitVariablesFrame->FitVariablesInput->Cells(0, 1), "gauss beta 0");
    driver::Click(FitBox(3)); // z
    driver::ProcessEvents();
    EXPECT_EQ(VariableCount(FitGaussZ, 0), 1);
    EXPECT_TRUE(Function(0).fitz);
    driver::Click(FitBox(0)); // delta: the amplitude flag follows box 1 when the table is read
    driver::ProcessEvents();
    EXPECT_FALSE(FitBox(0)->Checked());
    EXPECT_EQ(VariableCount(FitGaussDelta, 0), 0);

    // Paging away and back shows the flags again: box 2 the amplitude flag, not its variable.
    Box()->Button9->Click();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(FitBox(i)->Checked()) << i;
    Box()->Button8->Click();
    EXPECT_FALSE(Function(0).fita);
    EXPECT_TRUE(Function(0).fitz);
    const std::vector<bool> centreOnly{false, false, false, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(FitBox(i)->Checked(), centreOnly[i]) << i;
    EXPECT_EQ(VariableCount(FitGaussBeta, 0), 1);

    driver::Click(FitBox(1));
    driver::ProcessEvents();
    EXPECT_TRUE(FitBox(1)->Checked()); // the beta variable is there after the click
    driver::Click(FitBox(1));
    driver::ProcessEvents();
    EXPECT_FALSE(FitBox(1)->Checked());
    EXPECT_EQ(VariableCount(FitGaussBeta, 0), 0);
    EXPECT_EQ(VariableCount(FitGaussZ, 0), 1);
    // The same box for the second function adds that function's variable.
    Box()->Button9->Click();
    form->GaussFitCheckbox[0]->OnMouseDown(FitBox(0), mbLeft, 0, 3, 3);
    EXPECT_EQ(VariableCount(FitGaussDelta, 1), 1);
    EXPECT_TRUE(Function(1).fita);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(GaussTableTest, PicturesOfBothForms)
{
    OpenBox();
    CGaussFunc f = Gauss(1.5e-3, -4e-4, 2, 10);
    f.bindtolayer = 1;
    f.fitz = true;
    CStateHandler s = GaussModel(1, {Gauss(1e-3, 0, 1, 0), f});
    s.selectedgauss = 1;
    TFitVariable z;
    z.kind = FitGaussZ;
    z.index = 1;
    s.fitvariables.Add(z);
    form->WriteStateToGui(s);
    List(0)->UserSelect(1);
    driver::ProcessEvents();
    // The hosted controls sit inside their cells once the grid has drawn.
    for (int r = 1; r <= 4; ++r) {
        const TRect cell = Grid()->CellRect(2, r);
        ASSERT_GT(cell.Width(), 0) << r;
        const TControl* box = FitBox(r - 1);
        EXPECT_GE(box->Left(), cell.Left) << r;
        EXPECT_LE(box->Left() + box->Width(), cell.Right + 1) << r;
        EXPECT_GE(box->Top(), cell.Top) << r;
    }
    EXPECT_TRUE(FitBox(3)->Checked());
    EXPECT_TRUE(driver::SavePng(Box(), "gauss-table.png"));
    Box()->Button7->Click();
    driver::ProcessEvents();
    EXPECT_TRUE(driver::SavePng(Box(), "gauss-table-spline.png"));
}

// Showing a state and reading it back, as Open followed by Save state As does, keeps every gauss
// function's fit flags, whether or not the function's fit variables exist. Each row is the shown
// function's flags and variables; the function before it holds flags without variables and
// variables without flags. Rows whose flags and variables agree are guards.
struct FlagRow {
    const char* name;
    bool fita, fitvar, fitz;
    std::vector<int> kinds; // the shown function's fit variables
};

void PrintTo(const FlagRow& row, std::ostream* os)
{
    *os << row.name;
}

const std::vector<int> kAllGaussKinds{FitGaussDelta, FitGaussBeta, FitGaussVariance, FitGaussZ};

const FlagRow kFlagRows[] = {
    {"AmplitudeFlagWithoutDelta", true, false, false, {}},
    {"AmplitudeFlagWithOnlyBeta", true, false, false, {FitGaussBeta}},
    {"AmplitudeClearWithDelta", false, false, false, {FitGaussDelta}},
    {"VarianceFlagWithoutVariable", false, true, false, {}},
    {"VarianceClearWithVariable", false, false, false, {FitGaussVariance}},
    {"CentreFlagWithoutVariable", false, false, true, {}},
    {"CentreClearWithVariable", false, false, false, {FitGaussZ}},
    {"AllFlagsNoVariable", true, true, true, {}},
    {"NoFlagAllVariables", false, false, false, kAllGaussKinds},
    // Guards: flags and variables agree.
    {"GuardAmplitudeClearWithOnlyBeta", false, false, false, {FitGaussBeta}},
    {"GuardAllFlagsAllVariables", true, true, true, kAllGaussKinds},
    {"GuardNoFlagNoVariable", false, false, false, {}},
};

class GaussFlagRoundTrip : public MainWindowFixture,
                           public ::testing::TestWithParam<std::tuple<FlagRow, bool>>
{
protected:
    void SetUp() override { Build(); }
    void TearDown() override { TearDownWindows(); }
};

TEST_P(GaussFlagRoundTrip, ShowingAndReadingBackKeepsEveryFunctionsFlags)
{
    const auto& [row, spline] = GetParam();
    CGaussFunc before = Gauss(4e-3, 0, 1.5, 3);
    before.fitz = true;    // no variable
    before.fitvar = false; // its variable exists
    CGaussFunc shown = Gauss(2e-3, -1e-4, 2, 10);
    shown.fita = row.fita;
    shown.fitvar = row.fitvar;
    shown.fitz = row.fitz;
    if (spline) {
        ASSERT_TRUE(BuildGaussSpline(shown, 4));
    }
    CStateHandler s = GaussModel(1, {before, shown});
    s.selectedgauss = 1;
    auto addVariable = [&s](int kind, int index) {
        TFitVariable v;
        v.kind = kind;
        v.index = index;
        s.fitvariables.Add(v);
    };
    addVariable(FitGaussVariance, 0);
    for (int kind : row.kinds)
        addVariable(kind, 1);

    form->WriteStateToGui(s);
    ASSERT_EQ(form->MagnetizationProfileFrame->GaussEingabe->Cells(1, 0),
              spline ? "Spline" : "Gauss");
    CStateHandler read;
    ASSERT_TRUE(form->ReadStateFromGui(read, 1));
    ASSERT_EQ(read.gaussfunctions.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const CGaussFunc& written = s.gaussfunctions[i];
        const CGaussFunc& back = read.gaussfunctions[i];
        EXPECT_EQ(back.fita, written.fita) << i;
        EXPECT_EQ(back.fitvar, written.fitvar) << i;
        EXPECT_EQ(back.fitz, written.fitz) << i;
        EXPECT_EQ(back, written) << i;
    }
    EXPECT_EQ(read.fitvariables.Count(), s.fitvariables.Count());
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, GaussFlagRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kFlagRows), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<GaussFlagRoundTrip::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Spline" : "Gauss");
                         });

} // namespace
