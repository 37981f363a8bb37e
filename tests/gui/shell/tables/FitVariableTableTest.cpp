// The fit-variable table: names, start values, steps and bounds of new variables, showing and
// reading the table, the popup's transfers, the "Additional Fit Parameters" boxes and the script
// parameters.

#include "gui/shell/tables/FitVariableTable.h"
#include "tests/gui/shell/MainWindowFixture.h"

#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

using namespace tk;

namespace
{

// Builds a layer named "Fe" from thickness, delta, beta, roughness and the magnetic parts ddelta
// and dbeta. Every other field keeps its default.
Schicht<double> Layer(double d, double delta, double beta, double sigma, double ddelta,
                      double dbeta)
{
    Schicht<double> l;
    l.d = d;
    l.layer_db = CString("Fe");
    l.delta = delta;
    l.beta = beta;
    l.sigma = sigma;
    l.ddelta = ddelta;
    l.dbeta = dbeta;
    return l;
}

// Builds an element system of four element layers in which only layer 1 carries density, thickness
// and sigma. Element variables at index 1 therefore start from nonzero values, and index 4 names
// no element layer.
ElementLayerSystem Element(const char* symbol, double density, double d, double sigma)
{
    ElementLayerSystem system;
    system.element = CString(symbol);
    for (int i = 0; i < 4; ++i) {
        ElementLayer<double> l;
        l.el_density = i == 1 ? density : 0.0;
        l.el_d = i == 1 ? d : 0.0;
        l.el_sigma = i == 1 ? sigma : 0.0;
        system.layers.Add(l);
    }
    return system;
}

// Four layers (substrate, two films, ambient), a measured set 1 active, one gauss function,
// two script parameters and the element systems Fe and Co.
CStateHandler Model()
{
    CStateHandler s;
    // Layer 2 feeds most default cases: d 50, delta 1e-5, beta 2e-6, sigma 25, ddelta -1e-5 and
    // dbeta 3e-6. Layer 1 has dbeta 0, which is the zero-start-value case.
    s.layers.Add(Layer(0.0, 7.6e-6, 1.7e-7, 3.0, 0.0, 0.0));
    s.layers.Add(Layer(30.0, 8e-6, 1e-7, 2.0, 0.0, 0.0));
    s.layers.Add(Layer(50.0, 1e-5, 2e-6, 25.0, -1e-5, 3e-6));
    s.layers.Add(Layer(0.0, 0.0, 0.0, 0.0, 0.0, 0.0));
    s.lambda = 1.54056;
    // The window reads a map of two points per axis at least.
    s.mapparameters.n1 = 2;
    s.mapparameters.n2 = 2;
    s.resolution = 0.02;
    // Set 0 is a default set. The measured set 1 carries multiplicator 2.5 and qz translation
    // 0.003, which kinds 7 and 8 must read because the active index is 1.
    s.datasets.Add(CDataSet());
    CDataSet measured;
    measured.multiplicator = 2.5;
    measured.qztranslation = 0.003;
    measured.qz.Add(0.1);
    measured.R0.Add(0.5);
    s.datasets.Add(measured);
    s.activedatasetindex = 1;
    // The arguments are delta, beta, variance and z; kinds 9 to 12 expect 4e-3, -2e-3, 3.0 and
    // 50.0 from index 0.
    s.gaussfunctions.Add(CGaussFunc(4e-3, -2e-3, 3.0, 50.0));
    s.scriptparameters.Add(1.0);
    s.scriptparameters.Add(0.4);
    s.elementsystems.Add(Element("Fe", 0.14, 20.0, 3.0));
    s.elementsystems.Add(Element("Co", 0.15, 22.0, 4.0));
    return s;
}

// Sets only kind, index, value and element index. It serves both as input and as the expected
// result of equality checks, so every other field stays at its default.
TFitVariable Variable(int kind, int index, double value, int element = -1)
{
    TFitVariable v;
    v.kind = kind;
    v.index = index;
    v.value = value;
    v.elementindex = element;
    return v;
}

// Step delta is 5% of the value in every case, e.g. thickness 50 gives 2.5. Bounds come per kind
// and are put in order and widened so that the value lies between them.
TEST(FitVariableDefaults, EachKindStartsFromTheModelWithItsBounds)
{
    const CStateHandler s = Model();
    struct Case {
        int kind, index, element;
        double value, lower, upper;
    };
    // For dbeta 3e-6 the bounds are 10 times the value either way, -3e-5 .. 3e-5. For ddelta -1e-5
    // the same rule yields 1e-4 and -1e-4, which are swapped into -1e-4 .. 1e-4.
    const std::vector<Case> cases = {
        {0, 2, -1, 50.0, 0.8 * 50.0, 1.2 * 50.0},
        {1, 2, -1, 1e-5, -0.1, 0.1},
        {2, 2, -1, 2e-6, 0.0, 0.1},
        {3, 2, -1, 25.0, 0.0, 25.0},                  // 0 .. 20 widened to the value
        {4, 2, -1, -1e-5, -10.0 * 1e-5, 10.0 * 1e-5}, // -10 v .. 10 v put in order
        {5, 2, -1, 3e-6, -10.0 * 3e-6, 10.0 * 3e-6},
        {6, -1, -1, 0.02, 0.0, 0.1},
        {7, -1, -1, 2.5, 0.1 * 2.5, 10.0 * 2.5}, // the active set, not set 0
        {8, -1, -1, 0.003, -1.0, 1.0},
        {9, 0, -1, 4e-3, -10.0 * 4e-3, 10.0 * 4e-3},
        {10, 0, -1, -2e-3, -10.0 * 2e-3, 10.0 * 2e-3},
        {11, 0, -1, 3.0, 0.0, 10.0 * 3.0},
        {12, 0, -1, 50.0, -1.0, 50.0}, // -1 .. 1 widened to the centre
        {13, 1, -1, 0.4, 0.0, 2.0},
        {14, 1, 0, 0.14, 0.0, 1.5 * 0.14},
        {15, 1, 1, 22.0, 0.0, 1.5 * 22.0},
        {16, 1, 0, 3.0, 0.0, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TFitVariable v;
        ASSERT_TRUE(NewFitVariable(s, c.kind, c.index, c.element, v));
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.index, c.index);
        // Only kinds 14 and above keep the element index; all lower kinds report -1.
        EXPECT_EQ(v.elementindex, c.kind >= 14 ? c.element : -1);
        EXPECT_EQ(v.value, c.value);
        EXPECT_DOUBLE_EQ(v.delta, 0.05 * c.value);
        EXPECT_DOUBLE_EQ(v.lower, c.lower);
        EXPECT_DOUBLE_EQ(v.upper, c.upper);
        // The bounds enclose the value in every case, including the widened sigma (upper 25) and
        // gauss centre (upper 50).
        EXPECT_LE(v.lower, v.value);
        EXPECT_GE(v.upper, v.value);
        // A new variable links to no data set and has no standard deviation yet.
        EXPECT_EQ(v.dataset1, -1);
        EXPECT_EQ(v.dataset2, -1);
        EXPECT_EQ(v.stddev, 0.0);
    }
}

// Each case names nothing that exists: layer 4 of four, a negative layer index, gauss function 1
// of one, script parameter 2 of two, a missing or third element system, element layer 4 of four,
// the unknown kinds 17 and -1, and active set 5 of two for kinds 7 and 8.
TEST(FitVariableDefaults, AVariableThatNamesNothingIsNotMade)
{
    CStateHandler noActiveSet = Model();
    noActiveSet.activedatasetindex = 5;
    struct Case {
        CStateHandler state;
        int kind, index, element;
    };
    const std::vector<Case> cases = {
        {Model(), 0, 4, -1},      {Model(), 3, -1, -1},     {Model(), 9, 1, -1},
        {Model(), 13, 2, -1},     {Model(), 14, 1, -1},     {Model(), 15, 1, 2},
        {Model(), 16, 4, 0},      {Model(), 17, 0, -1},     {Model(), -1, 0, -1},
        {noActiveSet, 7, -1, -1}, {noActiveSet, 8, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.index));
        // The variable is pre-filled with distinct values so the test can see that a refused call
        // writes nothing into it.
        TFitVariable v = Variable(2, 7, 0.5);
        EXPECT_FALSE(NewFitVariable(c.state, c.kind, c.index, c.element, v));
        EXPECT_EQ(v, Variable(2, 7, 0.5));
    }
}

// A caption is the kind's name and the index. Element kinds get the system's symbol in front only
// when the element index names a system, so element 7 of two gets none, and an unknown kind shows
// its number.
TEST(FitVariableDefaults, CaptionsNameKindIndexAndElement)
{
    const CStateHandler s = Model();
    struct Case {
        TFitVariable variable;
        const char* caption;
    };
    const std::vector<Case> cases = {
        {Variable(0, 2, 0), "thickness 2"},      {Variable(6, -1, 0), "resolution"},
        {Variable(8, -1, 0), "qz movement"},     {Variable(13, 0, 0), "script 0"},
        {Variable(15, 1, 0, 0), "Fe el th. 1"},  {Variable(14, 1, 0, 1), "Co el density 1"},
        {Variable(14, 1, 0, 7), "el density 1"}, {Variable(42, 3, 0), "42 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitVariableCaption(c.variable, s.elementsystems), c.caption);
}

// Each test starts from Model() shown in the window, then works on CurrentState, the table and the
// boxes.
class FitVariableTableTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        form->WriteStateToGui(Model());
    }
    TStringGrid* Table() const { return form->FitVariablesFrame->FitVariablesInput; }
    // Gives caption, value, lower and upper of one row. Row 0 is the fixed header, so variable k
    // is on row k + 1.
    std::vector<std::string> Row(int row) const
    {
        std::vector<std::string> cells;
        for (int c = 0; c < 4; ++c)
            cells.push_back(Table()->Cells(c, row));
        return cells;
    }
    int Count() const { return CurrentState.fitvariables.Count(); }
    // Returns the last line of the debug memo, or an empty string when there is none. Warnings
    // appear there rather than in Messages().
    std::string LastMemoLine() const
    {
        TStrings* lines = form->DebugFrame->Memo1->Lines();
        return lines->Count() ? lines->Strings(lines->Count() - 1) : "";
    }
};

TEST_F(FitVariableTableTest, FittingLayerCellsAddsRowsWithStartValuesAndBounds)
{
    // "Fit" on the thickness cell of layer 2 (row 2 of four layers).
    form->SchichtEingabe->SetSelection({1, 2, 1, 2});
    // The thickness of 50 gives bounds 0.8 × 50 = 40 and 1.2 × 50 = 60, and step 2.5.
    form->FitSelectedCellsClick(nullptr);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Row(1), (std::vector<std::string>{"thickness 2", "50", "40", "60"}));
    EXPECT_EQ(CurrentState.fitvariables[0].delta, 2.5);
    EXPECT_EQ(Table()->RowCount(), 2);
    EXPECT_EQ(Table()->FixedRows(), 1);

    form->AddFitVariable(FitDeltaM, 2);
    // A deltam of -1e-5 gets bounds of 10 times the value either way; they are reordered to
    // -0.0001 .. 0.0001.
    EXPECT_EQ(Row(2), (std::vector<std::string>{"deltam 2", "-1E-05", "-0.0001", "0.0001"}));
    EXPECT_LT(CurrentState.fitvariables[1].lower, CurrentState.fitvariables[1].upper);
    form->AddFitVariable(FitDelta, 2);
    EXPECT_EQ(Row(3), (std::vector<std::string>{"delta 2", "1E-05", "-0.1", "0.1"}));
    form->AddFitVariable(FitSigma, 2);
    // Sigma's default upper of 20 is raised to the value 25.
    EXPECT_EQ(Row(4), (std::vector<std::string>{"sigma 2", "25", "0", "25"}));
    // An existing identity adds nothing; an index that names no layer neither.
    form->AddFitVariable(FitThickness, 2);
    form->AddFitVariable(FitThickness, 9);
    EXPECT_EQ(Count(), 4);
    // Refused additions, whether duplicates or bad indices, produce neither a message nor a
    // warning.
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(LastMemoLine().rfind("Warning: ", 0), std::string::npos);
}

// The user types into an upper bound and leaves the editor open for another tab; the program
// writes the table meanwhile (a state shown, a fit's result). Back on the "Fit" tab the editor
// shows the written bound, and a character typed and taken back leaves it.
TEST_F(FitVariableTableTest, AnOpenEditorFollowsItsCellWrittenBehindAnotherTab)
{
    form->AddFitVariable(FitThickness, 2);
    form->Ref->SetActivePageIndex(2);
    driver::ProcessEvents();
    TFrame4* fit = form->FitContainer;
    driver::Click(fit->Headers[fit->IndexOf("Parameters")]);
    ASSERT_TRUE(driver::ClickCell(Table(), 3, 1));
    driver::TypeText(Table(), "7");
    ASSERT_TRUE(Table()->EditorMode());
    ASSERT_EQ(Table()->Editor()->text().toStdString(), "7");

    form->Ref->SetActivePageIndex(1);
    driver::ProcessEvents();
    // The bound changes while the Fit tab is hidden and its editor is still open.
    CurrentState.fitvariables[0].upper = 99.0;
    form->ShowFitVariableTable();
    form->Ref->SetActivePageIndex(2);
    driver::ProcessEvents();
    ASSERT_TRUE(Table()->EditorMode());
    EXPECT_EQ(Table()->Editor()->text().toStdString(), "99");
    // A typed "1" and a Backspace leave the editor at "99". Reading must then take 99, not the
    // earlier "7".
    QTest::keyClick(Table()->Editor(), Qt::Key_1);
    QTest::keyClick(Table()->Editor(), Qt::Key_Backspace);
    form->ReadFitVariableTable();
    EXPECT_EQ(CurrentState.fitvariables[0].upper, 99.0);
}

TEST_F(FitVariableTableTest, AStartValueOfZeroIsAddedWithAWarning)
{
    // Layer 1's dbeta of 0 gives step 0.05 × 0 and bounds ±10 × 0, all zero. The variable is still
    // added, and the memo gets a warning naming it.
    form->AddFitVariable(FitBetaM, 1); // dbeta 0
    ASSERT_EQ(Count(), 1);
    const TFitVariable& v = CurrentState.fitvariables[0];
    EXPECT_EQ(v.delta, 0.0);
    EXPECT_EQ(v.lower, 0.0);
    EXPECT_EQ(v.upper, 0.0);
    EXPECT_EQ(LastMemoLine().rfind("Warning: betam 1", 0), 0u) << LastMemoLine();
}

// Three thickness variables start at 10, 11 and 12. Row 2 has its value and lower bound readable
// before the "x", so those are taken while its upper keeps its default of 1e10. Row 3 is still
// read after that, and the whole read reports a single error.
TEST_F(FitVariableTableTest, ReadingTakesEachRowUpToItsFirstBadCell)
{
    for (int k = 0; k < 3; ++k)
        CurrentState.fitvariables.Add(Variable(0, k, 10.0 + k));
    form->ShowFitVariableTable();
    Table()->SetCells(1, 1, "11.5");
    Table()->SetCells(3, 1, "99");
    Table()->SetCells(1, 2, "7");
    Table()->SetCells(2, 2, "1");
    Table()->SetCells(3, 2, "x");
    Table()->SetCells(2, 3, "-3");
    // A variable the table does not show yet keeps its values.
    CurrentState.fitvariables.Add(Variable(3, 1, 4.0));
    form->ReadFitVariableTable();
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Error: Cannot read parameters in Fit variable table."});
    const CVector<TFitVariable>& v = CurrentState.fitvariables;
    EXPECT_EQ(v[0].value, 11.5);
    EXPECT_EQ(v[0].upper, 99.0);
    EXPECT_EQ(v[1].value, 7.0);
    EXPECT_EQ(v[1].lower, 1.0);
    EXPECT_EQ(v[1].upper, 1e10);
    EXPECT_EQ(v[2].lower, -3.0);
    EXPECT_EQ(v[3], Variable(3, 1, 4.0));
}

// The value is shown with 6 significant digits and the bounds with 4, e.g. 98.7654321 becomes
// "98.77". Reading unchanged cells still restores the full numbers.
TEST_F(FitVariableTableTest, ShowingAndReadingBackKeepsEveryDigit)
{
    TFitVariable v = Variable(0, 2, 123.456789);
    v.lower = 98.7654321;
    v.upper = 148.08;
    CurrentState.fitvariables.Add(v);
    form->ShowFitVariableTable();
    EXPECT_EQ(Row(1), (std::vector<std::string>{"thickness 2", "123.457", "98.77", "148.1"}));
    form->ReadFitVariableTable();
    EXPECT_EQ(CurrentState.fitvariables[0], v);
    // An edited cell takes what was typed; a text typed over with itself still shows the number.
    Table()->SetCells(3, 1, "150");
    Table()->SetCells(1, 1, "123.457");
    form->ReadFitVariableTable();
    EXPECT_EQ(CurrentState.fitvariables[0].upper, 150.0);
    EXPECT_EQ(CurrentState.fitvariables[0].value, 123.456789);
    EXPECT_EQ(CurrentState.fitvariables[0].lower, 98.7654321);
    EXPECT_TRUE(Messages().empty());
}

// Values and bounds with a sign and a two-digit exponent: every cell shows its whole text, which
// reads back as the number (the table writes 6 and 4 digits).
TEST_F(FitVariableTableTest, EveryCellShowsItsWholeNumber)
{
    // These numbers have no more digits than the table writes, so the drawn text, if nothing is
    // cut off, parses to exactly the same double.
    TFitVariable v = Variable(1, 2, -1.23457e-10);
    v.lower = -1.234e-10;
    v.upper = -9.876e-11;
    CurrentState.fitvariables.Add(v);
    form->ShowFitVariableTable();
    const double numbers[3] = {v.value, v.lower, v.upper};
    for (int c = 1; c <= 3; ++c) {
        const std::string shown = driver::ShownCellText(Table(), c, 1);
        double read = 0.0;
        EXPECT_TRUE(TryStrToFloat(shown, read)) << c << ": \"" << shown << "\"";
        EXPECT_EQ(read, numbers[c - 1]) << c << ": \"" << shown << "\"";
    }
}

TEST_F(FitVariableTableTest, TheBoxesOfAdditionalParametersFollowTheirVariables)
{
    TFrame2* box = form->FitParametersFrame;
    // Ticking, unticking and ticking again leaves one resolution variable, not two.
    box->CheckBox8->SetChecked(true);
    box->CheckBox8->SetChecked(false);
    box->CheckBox8->SetChecked(true);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Row(1), (std::vector<std::string>{"resolution", "0.02", "0", "0.1"}));
    box->CheckBox4->SetChecked(true);
    box->CheckBox14->SetChecked(true);
    ASSERT_EQ(Count(), 3);
    // The multiplicator bounds are 0.1 × 2.5 = 0.25 and 10 × 2.5 = 25.
    EXPECT_EQ(Row(2), (std::vector<std::string>{"meas. mult.", "2.5", "0.25", "25"}));
    EXPECT_EQ(Row(3), (std::vector<std::string>{"qz movement", "0.003", "-1", "1"}));
    box->CheckBox4->SetChecked(false);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Row(2)[0], "qz movement");

    // A window that cannot be read adds nothing and takes the tick back.
    form->EnergyFrame->Edit1->SetText("0");
    box->CheckBox4->SetChecked(true);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error: Energy value incorrect"});
    EXPECT_FALSE(box->CheckBox4->Checked());
    EXPECT_EQ(Count(), 2);
}

TEST_F(FitVariableTableTest, ScriptParametersComeAndGoWithTheirVariables)
{
    // With no script parameters, the list caption is empty and Delete has nothing to remove.
    CStateHandler s = Model();
    s.scriptparameters.Clear();
    form->WriteStateToGui(s);
    TFrame2* box = form->FitParametersFrame;
    EXPECT_EQ(box->ScriptParameterList->Caption(), "");
    box->DeleteScriptParameterButton->Click(); // nothing to delete
    EXPECT_EQ(CurrentState.scriptparameters.Count(), 0);

    // Add appends parameter 1 and its variable "script 0", with bounds 0 .. 2 (the same upper as
    // for 0.4 in the defaults).
    box->AddScriptParameterButton->Click();
    EXPECT_EQ(box->ScriptParameterList->Caption(), "par[0] = 1\n");
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Row(1), (std::vector<std::string>{"script 0", "1", "0", "2"}));
    box->AddScriptParameterButton->Click();
    // The parameter is changed directly, so ShowScriptParameters is called to redraw the list
    // caption.
    CurrentState.scriptparameters[1] = 0.125;
    form->ShowScriptParameters();
    EXPECT_EQ(box->ScriptParameterList->Caption(), "par[0] = 1\npar[1] = 0.125\n");
    ASSERT_EQ(Count(), 2);

    // Delete drops the last parameter together with its variable, leaving "script 0".
    box->DeleteScriptParameterButton->Click();
    EXPECT_EQ(box->ScriptParameterList->Caption(), "par[0] = 1\n");
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Row(1)[0], "script 0");
    box->DeleteScriptParameterButton->Click();
    EXPECT_EQ(box->ScriptParameterList->Caption(), "");
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Table()->RowCount(), 1);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(FitVariableTableTest, ElementVariablesAreOnePerElement)
{
    // The selected element decides which system an element variable belongs to. A second add for
    // Co is a duplicate and adds nothing.
    CurrentState.selectedelement = 0;
    form->AddFitVariable(FitElDensity, 1);
    CurrentState.selectedelement = 1;
    form->AddFitVariable(FitElDensity, 1);
    form->AddFitVariable(FitElDensity, 1);
    ASSERT_EQ(Count(), 2);
    // Density bounds are 0 .. 1.5 × value: 0.21 for Fe and 0.225 for Co.
    EXPECT_EQ(Row(1), (std::vector<std::string>{"Fe el density 1", "0.14", "0", "0.21"}));
    EXPECT_EQ(Row(2), (std::vector<std::string>{"Co el density 1", "0.15", "0", "0.225"}));
    // Removing acts on the current element's variable.
    form->RemoveFitVariable(FitElDensity, 1);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(CurrentState.fitvariables[0].elementindex, 0);
    // An identity without a variable changes nothing.
    form->RemoveFitVariable(FitElDensity, 1);
    form->RemoveFitVariable(FitThickness, 2);
    EXPECT_EQ(Count(), 1);
}

TEST_F(FitVariableTableTest, ThePopupTransfersValuesBothWays)
{
    form->AddFitVariable(FitThickness, 2);
    form->AddFitVariable(FitResolution, -1);
    // Row 1 is the thickness of layer 2 and row 2 the resolution. Item 0 copies these table values
    // into the model and its editors.
    Table()->SetCells(1, 1, "55");
    Table()->SetCells(1, 2, "0.03");
    form->FitVariablesPopup->Items()->Items(0)->Click(); // to the layer table
    EXPECT_EQ(CurrentState.layers[2].d, 55.0);
    EXPECT_EQ(form->SchichtEingabe->Cells(1, 2), "55");
    EXPECT_EQ(form->SimulationFrame->Edit2->Text(), "0.03");

    form->SchichtEingabe->SetCells(1, 2, "60");
    form->SimulationFrame->Edit2->SetText("0.05");
    // Editing the layer table alone leaves the variable at 55 until item 1 copies back, which also
    // redraws the table.
    EXPECT_EQ(CurrentState.fitvariables[0].value, 55.0);
    form->FitVariablesPopup->Items()->Items(1)->Click(); // from the layer table
    EXPECT_EQ(CurrentState.fitvariables[0].value, 60.0);
    EXPECT_EQ(CurrentState.fitvariables[1].value, 0.05);
    EXPECT_EQ(Row(1)[1], "60");
    EXPECT_EQ(Row(2)[1], "0.05");
    EXPECT_TRUE(Messages().empty());
}

} // namespace
