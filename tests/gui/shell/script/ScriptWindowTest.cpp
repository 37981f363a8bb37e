// The script window: Execute on the shown tab with the model written back, the debug memo, the
// caret-line label, "Window Stay on Top", the editors' popup menu and the code generator.

#include "tests/gui/shell/script/ScriptTestSupport.h"
#include "tests/support/CommaLocale.h"

#include "gui/shell/script/ScriptCodeGenerator.h"

#include <QTextCursor>

#include <charconv>
#include <string>
#include <vector>

using namespace tk;

namespace
{

// Substrate with a roughness above its (unused) thickness, three films, vacuum. Each beta is
// delta times a power of 2 (or 0): scaling by 2^n is exact, so the ratios are exactly 1/4, 1/2,
// 0 and 1/4.
CStateHandler FiveLayers()
{
    CStateHandler s;
    s.layers.Add(ModelLayer(0.0, "Si", 8e-6, 2e-6, 5.0));
    s.layers.Add(ModelLayer(4.0, "Fe", 4e-6, 2e-6, 10.0));
    s.layers.Add(ModelLayer(12.0, "Cr", 8e-6, 0.0, 1.0));
    s.layers.Add(ModelLayer(30.0, "Au", 2e-5, 5e-6, 2.0));
    s.layers.Add(ModelLayer(0.0, "vacuum", 0.0, 0.0, 0.0));
    s.lambda = 1.54056;
    return s;
}

std::vector<std::string> Lines(TStrings* lines)
{
    return Items(lines);
}

using ScriptWindowTest = ScriptWindowFixture;

TEST_F(ScriptWindowTest, ExecuteRunsTheShownTabsScriptAndShowsWhatItChanged)
{
    struct Case {
        int tab;
        std::vector<std::string> output;
        double thickness;
    };
    const Case cases[] = {
        {0, {"1a2.5", ""}, 42.0},
        {1, {"before calculation"}, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        ClearMemo();
        ShowModel(ThreeLayerModel(), {"print(1, \"a\", nil, 2.5)", "print()", "thickness[1] = 42"},
                  {"print(\"before calculation\")", "thickness[1] = 7"});
        ExecuteOnTab(c.tab);
        EXPECT_EQ(MemoOutput(), c.output);
        EXPECT_EQ(CurrentState.layers[1].d, c.thickness);
        // Row 2 of the four rows (header, ambient, film, substrate) shows layer 1.
        EXPECT_EQ(form->SchichtEingabe->Cells(1, 2), FloatToStr(c.thickness));
        // The editors are refilled from the state's lines: nothing of them is lost.
        EXPECT_EQ(Lines(window->DefaultEditor->Lines()).size(), 3u);
        EXPECT_EQ(Lines(window->BeforeCalculationEditor->Lines()).size(), 2u);
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(ScriptWindowTest, TheMemoOnlyGrowsFromRunToRun)
{
    ShowModel(ThreeLayerModel(), {"print(\"run\")"}, {});
    ExecuteOnTab(0);
    driver::ChooseMenuItem(form, "Execute Script");
    EXPECT_EQ(MemoOutput(), (std::vector<std::string>{"run", "run"}));
}

TEST_F(ScriptWindowTest, AScriptErrorReachesTheMemoAndEarlierChangesStillShow)
{
    struct Case {
        std::vector<std::string> script;
        std::string message;
        double thickness;
    };
    // The memo's line is "Error: " and the interpreter's message, whose line number counts the
    // script's own lines from 1.
    const Case cases[] = {
        // Start raises after its first line: the first line's change is written back.
        {{"thickness[1] = 42", "error(\"stop here\")"},
         "Error: [string \"line\"]:2: stop here",
         42.0},
        // The chunk does not load: nothing runs.
        {{"thickness[1] = "}, "Error: [string \"line\"]:2: unexpected symbol near '<eof>'", 50.0},
        {{"x = = 1"}, "Error: [string \"line\"]:1: unexpected symbol near '='", 50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ClearMemo();
        ShowModel(ThreeLayerModel(), c.script, {});
        ExecuteOnTab(0);
        const std::vector<std::string> output = MemoOutput();
        ASSERT_EQ(output.size(), 1u);
        EXPECT_EQ(output[0], c.message);
        EXPECT_EQ(CurrentState.layers[1].d, c.thickness);
        EXPECT_EQ(form->SchichtEingabe->Cells(1, 2), FloatToStr(c.thickness));
    }
}

// A setting the script before calculation leaves as no number is named in the memo and written
// back as the window showed it, not as 0.
TEST_F(ScriptWindowTest, ASettingTheScriptLeavesNoNumberKeepsItsValue)
{
    struct Case {
        const char* line;
        std::string message;
        TEdit* field;
        const char* shown; // the field's text before and after
    };
    // The last case is the one the pictures show.
    const Case cases[] = {
        {"epsilon = {}", "Error: variable epsilon cannot be read",
         form->SimulationFrame->EditEpsilon, "0.001"},
        {"resolution = nil", "Error: variable resolution cannot be read",
         form->SimulationFrame->Edit2, "0.01"},
        {"resolution = \"0.02x\"", "Error: variable resolution cannot be read",
         form->SimulationFrame->Edit2, "0.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ClearMemo();
        CStateHandler model = ThreeLayerModel();
        model.resolution = 0.01;
        model.epsilon = 0.001;
        ShowModel(model, {}, {"thickness[1] = 42", c.line});
        ASSERT_EQ(c.field->Text(), c.shown);
        ExecuteOnTab(1);
        EXPECT_EQ(MemoOutput(), std::vector<std::string>{c.message});
        EXPECT_EQ(c.field->Text(), c.shown);
        // What the script changed besides shows, as after any script error.
        EXPECT_EQ(form->SchichtEingabe->Cells(1, 2), FloatToStr(42.0));
    }
    EXPECT_TRUE(Messages().empty());
    OpenExperimentBox("Simulation Parameters");
    EXPECT_TRUE(driver::SavePng(form, "script-setting-kept-main.png"));
    EXPECT_TRUE(driver::SavePng(window, "script-setting-kept-script-window.png"));
}

TEST_F(ScriptWindowTest, EmptyScriptsWriteTheModelBackUnchanged)
{
    ShowModel(FiveLayers(), {}, {});
    const std::vector<std::string> before = TableCells();
    const CVector<Schicht<double>> layers = CurrentState.layers;
    for (int tab : {0, 1})
        ExecuteOnTab(tab);
    EXPECT_EQ(TableCells(), before);
    ASSERT_EQ(CurrentState.layers.Count(), layers.Count());
    for (int i = 0; i < layers.Count(); ++i) {
        EXPECT_EQ(CurrentState.layers[i].d, layers[i].d);
        EXPECT_EQ(CurrentState.layers[i].delta, layers[i].delta);
        EXPECT_EQ(CurrentState.layers[i].sigma, layers[i].sigma);
    }
    EXPECT_TRUE(MemoOutput().empty());
}

TEST_F(ScriptWindowTest, AWindowThatCannotBeReadRunsNoScript)
{
    ShowModel(ThreeLayerModel(), {"print(\"ran\")"}, {});
    form->EnergyFrame->Edit1->SetText("not a number");
    ExecuteOnTab(0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Error: Energy value incorrect"}));
    EXPECT_TRUE(MemoOutput().empty());
}

TEST_F(ScriptWindowTest, TheLineLabelShowsTheCaretLineBeforeTheKeyActs)
{
    driver::ChooseMenuItem(form, "Open Script Window");
    window->PageControl1->SetActivePageIndex(0);
    TRichEdit* editor = window->DefaultEditor;
    editor->SetText("first\nsecond\nthird");
    editor->SetCaretLine(2);
    editor->moveCursor(QTextCursor::EndOfLine);
    driver::Activate(editor);
    driver::Key(editor, VK_RETURN);
    EXPECT_EQ(window->Label1->Caption(), "line 3");
    // The Enter above moved the caret to a new fourth line.
    driver::Key(editor, 'X');
    EXPECT_EQ(window->Label1->Caption(), "line 4");

    // The other editor reports its own caret.
    window->PageControl1->SetActivePageIndex(1);
    window->BeforeCalculationEditor->SetText("only");
    driver::Activate(window->BeforeCalculationEditor);
    driver::Key(window->BeforeCalculationEditor, 'Y');
    EXPECT_EQ(window->Label1->Caption(), "line 1");
}

TEST_F(ScriptWindowTest, StayOnTopFollowsItsCheckBox)
{
    driver::ChooseMenuItem(form, "Open Script Window");
    EXPECT_TRUE(window->Visible());
    EXPECT_EQ(window->FormStyle(), fsNormal);
    driver::Click(window->CheckBox1);
    EXPECT_EQ(window->FormStyle(), fsStayOnTop);
    driver::Click(window->CheckBox1);
    EXPECT_EQ(window->FormStyle(), fsNormal);
}

TEST_F(ScriptWindowTest, PopupItemsActOnTheEditorOfTheShownTab)
{
    driver::ChooseMenuItem(form, "Open Script Window");
    window->DefaultEditor->SetText("default line");
    window->BeforeCalculationEditor->SetText("before line");

    window->PageControl1->SetActivePageIndex(1);
    ASSERT_TRUE(driver::ChoosePopupItem(window->BeforeCalculationEditor, "Select All"));
    ASSERT_TRUE(driver::ChoosePopupItem(window->BeforeCalculationEditor, "Copy"));
    ASSERT_TRUE(driver::ChoosePopupItem(window->BeforeCalculationEditor, "Delete"));
    EXPECT_EQ(window->BeforeCalculationEditor->Text(), "");
    EXPECT_EQ(window->DefaultEditor->Text(), "default line");
    ASSERT_TRUE(driver::ChoosePopupItem(window->BeforeCalculationEditor, "Undo"));
    EXPECT_EQ(window->BeforeCalculationEditor->Text(), "before line");

    window->PageControl1->SetActivePageIndex(0);
    ASSERT_TRUE(driver::ChoosePopupItem(window->DefaultEditor, "Select All"));
    ASSERT_TRUE(driver::ChoosePopupItem(window->DefaultEditor, "Paste"));
    EXPECT_EQ(window->DefaultEditor->Text(), "before line");
    ASSERT_TRUE(driver::ChoosePopupItem(window->DefaultEditor, "Select All"));
    ASSERT_TRUE(driver::ChoosePopupItem(window->DefaultEditor, "Cut"));
    EXPECT_EQ(window->DefaultEditor->Text(), "");
    EXPECT_EQ(window->BeforeCalculationEditor->Text(), "before line");
}

TEST(ScriptCodeGenerator, LinesOfEveryItem)
{
    CStateHandler s = FiveLayers();
    // Only layer 2 is magnetic; the ambient's constants never get a line.
    s.layers[2].ddelta = 2e-6;
    s.layers[2].dbeta = 1e-6;
    s.layers[4].delta = 1e-3;
    s.layers[4].ddelta = 1e-3;
    struct Case {
        int item;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0, {}},
        {1,
         {"beta[0] = 0.25 * delta[0]", "beta[1] = 0.5 * delta[1]", "beta[2] = 0 * delta[2]",
          "beta[3] = 0.25 * delta[3]"}},
        {2, {"betam[2] = 0.5 * deltam[2]"}},
        {3,
         {"thickness[1] = thickness[2]", "delta[1] = delta[2]", "beta[1] = beta[2]",
          "deltam[1] = deltam[2]", "betam[1] = betam[2]", "sigma[1] = sigma[2]"}},
        {4,
         {"for i = 1, 3, 1 do", "    if (sigma[i] > thickness[i]) then sigma[i] = thickness[i] end",
          "end"}},
        {5, {}},
        {-1, {}},
    };
    // Lines of a script text: a decimal point whatever the process locale.
    CommaDecimalLocale comma;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(GeneratedScriptLines(s, c.item), c.lines);
    }
}

TEST(ScriptCodeGenerator, NoRatioLineForALayerWithoutDelta)
{
    CStateHandler s = FiveLayers();
    for (int j = 0; j < 4; ++j)
        s.layers[j].delta = 0.0;
    EXPECT_TRUE(GeneratedScriptLines(s, GenerateDeltaBetaRatio).empty());
    EXPECT_TRUE(GeneratedScriptLines(s, GenerateDeltamBetamRatio).empty());
}

TEST_F(ScriptWindowTest, ATinyRatioReadsBackToTheSameNumber)
{
    CStateHandler s = ThreeLayerModel();
    s.layers[0].delta = 7e-6;
    s.layers[0].beta = 7e-6 * 3e-11;
    s.layers[1].delta = 0.0;
    ShowModel(s, {}, {});
    driver::ChooseMenuItem(form, "Open Script Window");
    // The lines go to the script before calculation also when the other tab is shown.
    window->PageControl1->SetActivePageIndex(0);
    driver::ChooseComboItem(window->ComboBox1, GenerateDeltaBetaRatio);
    const std::vector<std::string> lines = Lines(window->BeforeCalculationEditor->Lines());
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "beta[0] = ";
    const std::string suffix = " * delta[0]";
    ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    ASSERT_GT(lines[0].size(), prefix.size() + suffix.size());
    const std::string number =
        lines[0].substr(prefix.size(), lines[0].size() - prefix.size() - suffix.size());
    double ratio = 0.0;
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), ratio);
    ASSERT_EQ(parsed.ptr, number.data() + number.size()) << number;
    EXPECT_EQ(ratio, s.layers[0].beta / s.layers[0].delta);
    EXPECT_NEAR(ratio, 3e-11, 1e-24);

    // The line, run by the interpreter, keeps beta at the measured ratio of a new delta.
    CurrentState.layers[0].delta = 9e-6;
    form->ShowLayerTable(CurrentState.layers);
    ExecuteOnTab(1);
    EXPECT_EQ(CurrentState.layers[0].beta, ratio * 9e-6);
    EXPECT_GT(CurrentState.layers[0].beta, 0.0);
}

TEST_F(ScriptWindowTest, TheSigmaCheckCapsTheFilmsAndLeavesTheSubstrate)
{
    ShowModel(FiveLayers(), {}, {});
    driver::ChooseMenuItem(form, "Open Script Window");
    driver::ChooseComboItem(window->ComboBox1, GenerateSigmaBoundaryCheck);
    // Choosing the shown item again is no change: nothing more is appended.
    driver::ChooseComboItem(window->ComboBox1, GenerateSigmaBoundaryCheck);
    EXPECT_EQ(Lines(window->BeforeCalculationEditor->Lines()),
              (std::vector<std::string>{
                  "for i = 1, 3, 1 do",
                  "    if (sigma[i] > thickness[i]) then sigma[i] = thickness[i] end", "end"}));
    ExecuteOnTab(1);
    EXPECT_TRUE(MemoOutput().empty());
    EXPECT_EQ(CurrentState.layers[0].sigma, 5.0); // substrate: no thickness, roughness kept
    EXPECT_EQ(CurrentState.layers[1].sigma, 4.0); // 10 capped at the thickness 4
    EXPECT_EQ(CurrentState.layers[2].sigma, 1.0);
    EXPECT_EQ(CurrentState.layers[3].sigma, 2.0);
}

// A control's rectangle in the script window's coordinates.
QRect RectIn(const TScriptWindow* window, const TControl* control)
{
    const QWidget* w = control->Widget();
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// Enlarged, the window gives the room it gains to the editors: the controls under them keep their
// distance to the bottom edge and stand clear of the shown editor; it cannot be made smaller than
// it opens.
TEST_F(ScriptWindowTest, AnEnlargedWindowGrowsTheEditorsAndKeepsTheControlsBelowThem)
{
    driver::ChooseMenuItem(form, "Open Script Window");
    driver::ProcessEvents();
    const int width0 = window->Width(), height0 = window->Height();
    EXPECT_EQ(window->ClientWidth(), 480);
    EXPECT_EQ(window->ClientHeight(), 328);
    EXPECT_EQ(window->minimumSize(), QSize(width0, height0));
    const std::vector<TControl*> below = {window->Execute,   window->Label2, window->ComboBox1,
                                          window->CheckBox1, window->Label1, window->Memo1};
    auto bottomGap = [&](TControl* c) { return window->ClientHeight() - c->Top() - c->Height(); };
    std::vector<int> gaps;
    for (TControl* c : below)
        gaps.push_back(bottomGap(c));
    TRichEdit* const editors[2] = {window->DefaultEditor, window->BeforeCalculationEditor};
    QSize editorSize0[2];
    for (int tab : {0, 1}) {
        window->PageControl1->SetActivePageIndex(tab);
        driver::ProcessEvents();
        editorSize0[tab] = QSize(editors[tab]->Width(), editors[tab]->Height());
    }

    const struct Size {
        int width;
        int height;
    } sizes[] = {{480, 328}, {1000, 700}, {500, 900}, {1200, 340}};
    for (const Size& size : sizes) {
        for (int tab : {0, 1}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " tab " +
                         std::to_string(tab));
            window->SetClientSize(size.width, size.height);
            window->PageControl1->SetActivePageIndex(tab);
            driver::ProcessEvents();
            ASSERT_EQ(window->ClientHeight(), size.height);
            TRichEdit* editor = editors[tab];
            EXPECT_EQ(editor->Height() - editorSize0[tab].height(), size.height - 328);
            EXPECT_EQ(editor->Width() - editorSize0[tab].width(), size.width - 480);
            const QRect shown = RectIn(window, editor);
            for (std::size_t i = 0; i < below.size(); ++i) {
                EXPECT_EQ(bottomGap(below[i]), gaps[i]) << below[i]->Name();
                EXPECT_FALSE(RectIn(window, below[i]).intersects(shown)) << below[i]->Name();
            }
        }
    }
    // Smaller than it opened it does not go.
    window->SetClientSize(200, 100);
    driver::ProcessEvents();
    EXPECT_EQ(window->Width(), width0);
    EXPECT_EQ(window->Height(), height0);
    window->SetClientSize(1000, 700);
    driver::ProcessEvents();
    EXPECT_TRUE(driver::SavePng(window, "script-window-enlarged.png"));
}

TEST_F(ScriptWindowTest, PictureWithGeneratedLinesAndOutput)
{
    ShowModel(FiveLayers(), {"print(\"layers: \", 5)", "print(\"film thickness \", thickness[1])"},
              {});
    driver::ChooseMenuItem(form, "Open Script Window");
    driver::ChooseComboItem(window->ComboBox1, GenerateSigmaBoundaryCheck);
    window->PageControl1->SetActivePageIndex(0);
    driver::Click(window->Execute);
    window->PageControl1->SetActivePageIndex(1);
    driver::ProcessEvents();
    EXPECT_EQ(MemoOutput(), (std::vector<std::string>{"layers: 5", "film thickness 4"}));
    EXPECT_EQ(Lines(window->BeforeCalculationEditor->Lines()).size(), 3u);
    // Both editors fill their sheet but for a few pixels of margin.
    for (TRichEdit* editor : {window->DefaultEditor, window->BeforeCalculationEditor}) {
        EXPECT_GE(editor->Width(), 460);
        EXPECT_GE(editor->Height(), 220);
    }
    EXPECT_TRUE(driver::SavePng(window, "script-window.png"));
}

} // namespace
