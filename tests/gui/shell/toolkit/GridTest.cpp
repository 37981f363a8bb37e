// The string grid and the key/value editor as the model tables use them.

#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Grids.h"
#include "gui/shell/toolkit/StdCtrls.h"
#include "tests/gui/TestDriver.h"
#include "tests/gui/shell/toolkit/ToolkitTestSupport.h"
#include "tests/support/CaseNames.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace tk;
namespace drv = tk::driver;

namespace
{

// Each test gets a 3-column, 5-row grid, shown and activated. Every cell holds its "col,row" text;
// for example (2,4) holds "2,4".
class Grid : public ToolkitTest
{
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        form->SetClientSize(600, 400);
        grid = new TStringGrid(form);
        grid->SetName("SchichtEingabe");
        grid->SetParent(form);
        grid->SetBounds(0, 0, 560, 300);
        grid->SetColCount(3);
        grid->SetRowCount(5);
        grid->SetDefaultRowHeight(20);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c)
                grid->SetCells(c, r, std::to_string(c) + "," + std::to_string(r));
        form->Show();
        drv::Activate(form);
    }
    TStringGrid* grid = nullptr;
};

// Column 3 and row 5 are one past the last valid index, then come negatives and a far-off cell.
// Writes to any of them, text or tag, are dropped, and reads give "" and 0.
TEST_F(Grid, CellsOutsideReadEmptyAndWritesThereAreDropped)
{
    struct Case {
        int col, row;
    } outside[] = {{3, 0}, {0, 5}, {-1, 2}, {1, -1}, {100, 100}};
    for (const auto& c : outside) {
        grid->SetCells(c.col, c.row, "x");
        grid->SetCellTag(c.col, c.row, 7);
        EXPECT_EQ(grid->Cells(c.col, c.row), "") << c.col << "," << c.row;
        EXPECT_EQ(grid->CellTag(c.col, c.row), 0) << c.col << "," << c.row;
    }
    // Growing shows empty cells, not the dropped writes.
    grid->SetColCount(4);
    EXPECT_EQ(grid->Cells(3, 0), "");
    EXPECT_EQ(grid->Cells(2, 4), "2,4");
}

// The selection rectangle is written as left, top, right, bottom. Selecting (1,2) and then
// extending to (2,4) gives {1,2,2,4}.
TEST_F(Grid, ShrinkingClampsTheCurrentCellAndTheSelection)
{
    grid->SetOptions(grid->Options() | goRangeSelect);
    ASSERT_TRUE(grid->UserSelectCell(1, 2));
    ASSERT_TRUE(grid->UserSelectCell(2, 4, true));
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 2, 2, 4}));
    // With only rows 0..1 left, the current row 4 clamps to 1. Both the selection's top and bottom
    // clamp to 1, and the one fixed row stays.
    grid->SetRowCount(2);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 1}));
    EXPECT_EQ(grid->FixedRows(), 1);
    // One row: no fixed row is left, and the row that exists is selected.
    grid->SetRowCount(1);
    EXPECT_EQ(grid->FixedRows(), 0);
    EXPECT_EQ(grid->Row(), 0);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 0, 2, 0}));
    grid->SetColCount(1);
    EXPECT_EQ(grid->FixedCols(), 0);
    EXPECT_EQ(grid->Col(), 0);
}

// Negative widths are stored as 0. Column 7 does not exist, so its write is dropped and it reads
// 0.
TEST_F(Grid, ColumnWidthsBelowZeroAreZero)
{
    grid->SetColWidths(1, -5);
    EXPECT_EQ(grid->ColWidths(1), 0);
    grid->SetColWidths(0, 140);
    EXPECT_EQ(grid->ColWidths(0), 140);
    grid->SetColWidths(7, 10); // no such column
    EXPECT_EQ(grid->ColWidths(7), 0);
    // A new default width replaces every column's width, including the 140 just given to column 0.
    grid->SetDefaultColWidth(70);
    EXPECT_EQ(grid->ColWidths(0), 70);
    EXPECT_EQ(grid->ColWidths(2), 70);
}

// The handler fills cell (1,2) completely in red. If the grid drew its text after the handler,
// text pixels would show through, so zero non-red pixels proves the handler ran last.
TEST_F(Grid, DrawCellRunsAfterTheGridDrewTheCellsText)
{
    std::vector<std::string> textsSeen;
    grid->OnDrawCell = [&](TObject*, int col, int row, TRect rect, TGridDrawState state) {
        if (col == 1 && row == 2) {
            // Fill the whole cell: the grid's text must already be under it.
            grid->Canvas()->Brush.Color = RGBColor(255, 64, 64);
            grid->Canvas()->FillRect(rect);
            EXPECT_FALSE(state & gdFixed);
        }
        if (row == 0) {
            EXPECT_TRUE(state & gdFixed);
        }
    };
    // Cell rectangles are in client pixels, inside the grid's border.
    const QImage image = drv::Grab(grid).copy(grid->viewport()->geometry());
    const TRect flagged = grid->CellRect(1, 2);
    const TRect plain = grid->CellRect(2, 2);
    int red = 0, other = 0, dark = 0;
    for (int y = flagged.Top; y < flagged.Bottom; ++y)
        for (int x = flagged.Left; x < flagged.Right; ++x)
            (image.pixelColor(x, y) == QColor(255, 64, 64) ? red : other)++;
    // The untouched cell (2,2) must contain dark pixels (lightness below 128), which shows that
    // the default text drawing happened.
    for (int y = plain.Top; y < plain.Bottom; ++y)
        for (int x = plain.Left; x < plain.Right; ++x)
            if (image.pixelColor(x, y).lightness() < 128)
                ++dark;
    EXPECT_EQ(other, 0);
    EXPECT_GT(red, 0);
    EXPECT_GT(dark, 0); // the default drawing shows the text of an untouched cell
}

// The handler refuses only (2,2). The asked list shows that UserSelectCell consults it too, which
// is why (1,1) comes first.
TEST_F(Grid, AVetoOrAFixedCellKeepsTheOldCell)
{
    std::vector<std::pair<int, int>> asked;
    grid->OnSelectCell = [&](TObject*, int col, int row, bool& can) {
        asked.emplace_back(col, row);
        can = !(col == 2 && row == 2);
    };
    ASSERT_TRUE(grid->UserSelectCell(1, 1));
    // The click is made even though the cell is refused, so ClickCell's result does not report the
    // veto; Col and Row show it.
    ASSERT_TRUE(drv::ClickCell(grid, 2, 2));
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
    const TRect fixed = grid->CellRect(0, 3);
    // Column 0 is fixed, so a click inside (0,3) neither moves the current cell nor asks the
    // handler.
    drv::ClickAt(grid, fixed.Left + 5, fixed.Top + 5);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
    ASSERT_TRUE(drv::ClickCell(grid, 2, 3));
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 3);
    // The fixed cell was never offered to the handler.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {2, 3}}));
}

// With the editor always shown, the editor is open as soon as the grid has focus. The recorded
// list proves Enter's key-up comes once and sees the typed text already stored.
TEST_F(Grid, EnterInTheEditorFiresKeyUpOnceWithTheTypedTextAlreadyInTheCell)
{
    grid->SetOptions(grid->Options() | goEditing | goAlwaysShowEditor);
    ASSERT_TRUE(grid->UserSelectCell(1, 3));
    grid->SetFocus();
    drv::ProcessEvents();
    ASSERT_TRUE(grid->EditorMode());
    std::vector<std::string> enterSeen;
    grid->OnKeyUp = [&](TObject*, WORD& key, TShiftState) {
        if (key == VK_RETURN)
            enterSeen.push_back(grid->Cells(1, 3));
    };
    drv::TypeText(grid, "abc");
    EXPECT_EQ(grid->Cells(1, 3), "abc"); // each change lands in the cell at once
    drv::Key(grid, VK_RETURN);
    EXPECT_EQ(enterSeen, std::vector<std::string>{"abc"});
}

// The current cell leaves the view while the grid is hidden (a column before it widened): the
// editor does not come back with the grid over another cell, and returns with its cell.
TEST_F(Grid, AnEditorWhoseCellLeftTheViewWhileTheGridWasHiddenReturnsWithItsCell)
{
    // The grid is moved into a panel so that hiding the panel hides the grid without changing the
    // grid's own visibility.
    auto* box = new TPanel(form);
    box->SetParent(form);
    box->SetBounds(0, 0, 600, 400);
    grid->SetParent(box);
    grid->SetOptions(grid->Options() | goEditing | goAlwaysShowEditor);
    ASSERT_TRUE(grid->UserSelectCell(2, 3));
    drv::ProcessEvents();
    ASSERT_TRUE(grid->EditorMode());
    box->Hide();
    drv::ProcessEvents();
    // Widening column 1 to 1000 pushes column 2 out of the 560-pixel grid, which CellRect reports
    // as zero width.
    grid->SetColWidths(1, 1000);
    box->Show();
    drv::ProcessEvents();
    ASSERT_EQ(grid->CellRect(2, 3).Width(), 0);
    EXPECT_FALSE(grid->EditorMode());
    // Back at 64 pixels, column 2 is in view again, and the editor reopens at its cell's left edge
    // with the cell's text.
    grid->SetColWidths(1, 64);
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->Editor()->geometry().x(), grid->CellRect(2, 3).Left);
    EXPECT_EQ(grid->Editor()->text().toStdString(), "2,3");
}

// The shift-click extends from the current cell (1,2) to (2,4). Once goRangeSelect is removed, a
// shift-click selects only the cell clicked. A click on the nonexistent column 7 reports false.
TEST_F(Grid, ADoubleClickOnACellRunsDblClickAndRangeSelectionFollowsShiftClicks)
{
    int doubles = 0;
    grid->OnDblClick = [&](TObject*) { ++doubles; };
    ASSERT_TRUE(drv::DoubleClickCell(grid, 1, 2));
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(grid->Row(), 2);
    ASSERT_TRUE(drv::ClickCell(grid, 2, 4, ssShift));
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 2, 2, 4}));
    grid->SetOptions(grid->Options() & ~goRangeSelect);
    ASSERT_TRUE(drv::ClickCell(grid, 1, 1, ssShift));
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 1, 1}));
    EXPECT_FALSE(drv::ClickCell(grid, 7, 1));
}

TEST_F(Grid, HostedControlsHideWithTheirCellAndComeBackWithIt)
{
    // Row 6 only exists after growing to 8 rows.
    grid->SetRowCount(8);
    auto* box = new TCheckBox(form);
    box->SetName("GaussFitCheckbox4");
    grid->SetCellControl(2, 6, box);
    EXPECT_TRUE(box->Widget()->isVisible());
    EXPECT_EQ(grid->CellControl(2, 6), box);
    // Shrinking to 3 rows hides the control in row 6. Growing again shows it, still parented to
    // the grid.
    grid->SetRowCount(3);
    EXPECT_FALSE(box->Widget()->isVisible());
    grid->SetRowCount(8);
    EXPECT_TRUE(box->Widget()->isVisible());
    EXPECT_EQ(box->Parent(), grid);
}

// Focus moving from the grid into its own editor is not an exit. Only leaving for the other edit
// counts, once.
TEST_F(Grid, ExitRunsWhenFocusLeavesGridAndEditorOnly)
{
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(0, 320, 100, 22);
    grid->SetOptions(grid->Options() | goEditing | goAlwaysShowEditor);
    int exits = 0;
    grid->OnExit = [&](TObject*) { ++exits; };
    grid->SetFocus();
    ASSERT_TRUE(grid->UserSelectCell(1, 1)); // the editor takes the focus
    drv::ProcessEvents();
    EXPECT_TRUE(grid->Editor()->hasFocus());
    EXPECT_EQ(exits, 0);
    other->SetFocus();
    drv::ProcessEvents();
    EXPECT_EQ(exits, 1);
}

// Tab and Shift+Tab with goTabs move the current cell, the last column on to the next row's
// first; from an open editor the typed text stays in the cell it leaves and the editor (with
// the focus) moves along. Past the last (first) cell the focus goes on to the next (previous)
// control of the window. A cell the program vetoes is passed over. Without goTabs Tab is the
// window's.
TEST_F(Grid, TabMovesBetweenTheCellsWithTheTabsOptionAndLeavesAtTheEnds)
{
    auto* before = new TEdit(form);
    before->SetParent(form);
    before->SetBounds(0, 310, 100, 22);
    auto* after = new TEdit(form);
    after->SetParent(form);
    after->SetBounds(0, 340, 100, 22);
    // The tab chain runs before, grid, after, so leaving the grid at either end has a known
    // target.
    QWidget::setTabOrder(before->Widget(), grid->Widget());
    QWidget::setTabOrder(grid->Widget(), after->Widget());
    grid->OnSelectCell = [](TObject*, int col, int row, bool& can) {
        can = !(col == 1 && row == 3);
    };
    // The editor is a child of the grid, so focus in it counts as in the grid.
    const auto focusInGrid = [&] {
        QWidget* f = QApplication::focusWidget();
        return f == grid->Widget() || grid->Widget()->isAncestorOf(f);
    };
    const auto cell = [&] { return std::pair{grid->Col(), grid->Row()}; };

    struct Case {
        const char* name;
        bool tabs;
        bool editing;
    };
    // The three cases run in order on one grid. The options are assigned outright, which clears
    // goTabs where a case lacks it, and the cells are rewritten because an earlier case typed into
    // them.
    for (const Case& c : {Case{"tabs, editor open", true, true}, Case{"tabs", true, false},
                          Case{"no tabs, editor open", false, true}}) {
        SCOPED_TRACE(c.name);
        grid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine |
                         (c.tabs ? goTabs : 0) | (c.editing ? goEditing | goAlwaysShowEditor : 0));
        for (int r = 1; r < 5; ++r)
            for (int col = 1; col < 3; ++col)
                grid->SetCells(col, r, std::to_string(col) + "," + std::to_string(r));
        ASSERT_TRUE(grid->UserSelectCell(1, 2));
        grid->SetFocus();
        drv::ProcessEvents();
        ASSERT_TRUE(focusInGrid());
        ASSERT_EQ(grid->EditorMode(), c.editing);
        if (c.editing)
            drv::TypeText(grid, "typed");
        drv::Key(grid, VK_TAB);
        if (!c.tabs) {
            // The window's focus chain takes the focus out of the grid; the cell stays.
            EXPECT_EQ(cell(), (std::pair{1, 2}));
            EXPECT_FALSE(focusInGrid());
            EXPECT_EQ(grid->Cells(1, 2), "typed");
            continue;
        }
        EXPECT_EQ(cell(), (std::pair{2, 2}));
        EXPECT_TRUE(focusInGrid());
        if (c.editing) {
            EXPECT_EQ(grid->Cells(1, 2), "typed");
            EXPECT_TRUE(grid->Editor()->hasFocus());
            EXPECT_EQ(grid->Editor()->text().toStdString(), "2,2");
            // The editor arrives with the cell's text selected: keys typed at once replace it.
            EXPECT_EQ(grid->Editor()->selectedText().toStdString(), "2,2");
            // Typing "mo" into the editor with "2,2" selected leaves exactly "mo", so the
            // selection was replaced.
            QTest::keyClicks(grid->Editor(), "mo");
            drv::ProcessEvents();
            EXPECT_EQ(grid->Editor()->text().toStdString(), "mo");
            drv::TypeText(grid, "more");
        }
        // On to the next row's first cell, which is vetoed: the one after it.
        drv::Key(grid, VK_TAB);
        EXPECT_EQ(cell(), (std::pair{2, 3}));
        EXPECT_TRUE(focusInGrid());
        // The moves pass over the vetoed (1,3) in both directions: (2,2) to (2,3), then (1,4), and
        // back by Shift+Tab to (2,3), then (2,2).
        drv::Key(grid, VK_TAB);
        EXPECT_EQ(cell(), (std::pair{1, 4}));
        drv::Key(grid, VK_TAB, ssShift);
        EXPECT_EQ(cell(), (std::pair{2, 3}));
        drv::Key(grid, VK_TAB, ssShift);
        EXPECT_EQ(cell(), (std::pair{2, 2}));
        EXPECT_TRUE(focusInGrid());
        if (c.editing) {
            EXPECT_EQ(grid->Cells(2, 2), "more");
            EXPECT_EQ(grid->Editor()->text().toStdString(), "more");
        }
        // The last cell: Tab leaves for the next control; the first: Shift+Tab for the previous.
        ASSERT_TRUE(grid->UserSelectCell(2, 4));
        grid->SetFocus();
        drv::Key(grid, VK_TAB);
        EXPECT_EQ(cell(), (std::pair{2, 4}));
        EXPECT_TRUE(after->Widget()->hasFocus());
        ASSERT_TRUE(grid->UserSelectCell(1, 1));
        grid->SetFocus();
        drv::Key(grid, VK_TAB, ssShift);
        EXPECT_EQ(cell(), (std::pair{1, 1}));
        EXPECT_TRUE(before->Widget()->hasFocus());
    }
}

// Four keys are inserted with leading blanks. Keys start at row 1, so " Energy" is row 2, and it
// holds "1000".
class ValueList : public ToolkitTest
{
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        editor = new TValueListEditor(form);
        editor->SetName("DataListEditor");
        editor->SetParent(form);
        editor->SetBounds(0, 0, 300, 260);
        editor->SetColWidths(0, 84);
        editor->SetColWidths(1, 175);
        for (const char* key : {" Title", " Energy", " Resolution", " Multiplicator"})
            editor->InsertRow(key, "");
        editor->SetValues(" Energy", "1000");
        form->Show();
        drv::Activate(form);
    }
    TValueListEditor* editor = nullptr;
};

// Keys match exactly: without its blank, "Energy" is not found (-1). Reading an unknown key gives
// "".
TEST_F(ValueList, KeysKeepTheirLeadingBlanks)
{
    EXPECT_EQ(editor->KeyCount(), 4);
    EXPECT_EQ(editor->Keys(1), " Title");
    EXPECT_EQ(editor->FindRow(" Energy"), 2);
    EXPECT_EQ(editor->FindRow("Energy"), -1);
    EXPECT_EQ(editor->Values(" Energy"), "1000");
    EXPECT_EQ(editor->Values(" Nothing"), "");
}

// A commit validates once with key and value. An extra Enter without a new edit adds nothing.
TEST_F(ValueList, ACommittedEditValidatesOnceWithKeyAndValue)
{
    std::vector<std::pair<std::string, std::string>> validated;
    editor->OnValidate = [&](TObject*, int, int, const std::string& key, const std::string& value) {
        validated.emplace_back(key, value);
    };
    ASSERT_TRUE(drv::CommitValue(editor, " Energy", "700"));
    drv::Key(editor, VK_RETURN); // nothing new to commit
    EXPECT_EQ(validated, (std::vector<std::pair<std::string, std::string>>{{" Energy", "700"}}));
    // Leaving the row commits as well.
    ASSERT_TRUE(editor->UserSelectCell(1, 3));
    drv::TypeText(editor, "0.001");
    ASSERT_TRUE(editor->UserSelectCell(1, 4));
    ASSERT_EQ(validated.size(), 2u);
    EXPECT_EQ(validated[1], (std::pair<std::string, std::string>{" Resolution", "0.001"}));
}

// StrToFloat throws on "abc". That gives one exception dialog with its message, and the cell keeps
// "abc" rather than reverting to "1000".
TEST_F(ValueList, AThrowingValidationIsShownOnceAndTheCellKeepsTheText)
{
    editor->OnValidate = [](TObject*, int, int, const std::string&, const std::string& value) {
        StrToFloat(value);
    };
    editor->SetFocus();
    ASSERT_TRUE(editor->UserSelectCell(1, 2));
    drv::TypeAndCommit(editor, "abc");
    const auto boxes = dialogs->Texts(RecordingDialogService::Kind::Exception);
    EXPECT_EQ(boxes, std::vector<std::string>{"'abc' is not a valid floating point value"});
    EXPECT_EQ(editor->Values(" Energy"), "abc");
}

// The program writes the cell under an open editor while the table may be hidden, then the user
// comes back to the table: the editor shows what the cell holds, and typing starts from it.
enum class Table { Grid, ValueList };
// OtherTab switches to the second page, FoldedBox hides the panel on the first page, and Nothing
// leaves the table shown.
enum class HiddenBy { OtherTab, FoldedBox, Nothing };
// RowCountThenCell first adds a row (grid) or the " Multiplicator" row (list), then writes row 2.
// Cell writes row 2 only.
enum class Write { Cell, RowCountThenCell };

// One test parameter. Its name names the test case and is what PrintTo prints.
struct ProgramWrite {
    const char* name;
    Table table;
    HiddenBy hiddenBy;
    Write write;
};

// googletest finds this PrintTo by argument-dependent lookup and uses it to print the parameter in
// messages.
void PrintTo(const ProgramWrite& write, std::ostream* os)
{
    *os << write.name;
}

class EditorAfterAProgramWrite : public ToolkitTest,
                                 public ::testing::WithParamInterface<ProgramWrite>
{
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        form->SetClientSize(600, 400);
        // A tab holding a box that folds, as the main window's tabs hold their boxes.
        pages = new TPageControl(form);
        pages->SetParent(form);
        pages->SetBounds(0, 0, 600, 400);
        for (const char* caption : {"Sample", "Fit"}) {
            auto* sheet = new TTabSheet(form);
            sheet->SetCaption(caption);
            sheet->SetPageControl(pages);
        }
        box = new TPanel(form);
        box->SetParent(pages->Pages(0));
        box->SetBounds(0, 0, 580, 340);
        // In both branches cell (1,2) starts as "1,2": from the "col,row" loop in the grid, and
        // from " Energy" in the list.
        if (GetParam().table == Table::Grid) {
            grid = new TStringGrid(form);
            grid->SetColCount(3);
            grid->SetRowCount(5);
            grid->SetDefaultRowHeight(20);
            grid->SetOptions(grid->Options() | goEditing | goAlwaysShowEditor);
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 3; ++c)
                    grid->SetCells(c, r, std::to_string(c) + "," + std::to_string(r));
            // The program reads the cell when the user presses Enter.
            grid->OnKeyUp = [this](TObject*, WORD& key, TShiftState) {
                if (key == VK_RETURN)
                    validated.push_back(grid->Cells(grid->Col(), grid->Row()));
            };
        } else {
            list = new TValueListEditor(form);
            for (const char* key : {" Title", " Energy", " Resolution"})
                list->InsertRow(key, "");
            list->SetValues(" Energy", "1,2");
            list->OnValidate = [this](TObject*, int, int, const std::string&,
                                      const std::string& value) { validated.push_back(value); };
            // Assigning the value list editor to grid lets the shared steps treat both kinds
            // alike. list stays null for the plain grid, and WriteRow2 branches on it.
            grid = list;
        }
        grid->SetParent(box);
        grid->SetBounds(0, 0, 560, 300);
        form->Show();
        drv::Activate(form);
        // Clicking (1,2) opens the editor, which every case then starts from.
        ASSERT_TRUE(drv::ClickCell(grid, 1, 2));
        drv::ProcessEvents();
        ASSERT_TRUE(grid->EditorMode());
        ASSERT_EQ(grid->Editor()->text().toStdString(), "1,2");
    }
    void Hide()
    {
        if (GetParam().hiddenBy == HiddenBy::OtherTab)
            pages->SetActivePageIndex(1);
        else if (GetParam().hiddenBy == HiddenBy::FoldedBox)
            box->Hide();
        drv::ProcessEvents();
    }
    void ShowAgain()
    {
        if (GetParam().hiddenBy == HiddenBy::OtherTab)
            pages->SetActivePageIndex(0);
        else if (GetParam().hiddenBy == HiddenBy::FoldedBox)
            box->Show();
        drv::ProcessEvents();
    }
    void WriteRow2(const std::string& text)
    {
        if (GetParam().write == Write::RowCountThenCell) {
            if (list)
                list->InsertRow(" Multiplicator", "1");
            else
                grid->SetRowCount(grid->RowCount() + 1);
        }
        if (list)
            list->SetValues(" Energy", text);
        else
            grid->SetCells(1, 2, text);
    }

    TPageControl* pages = nullptr;
    TPanel* box = nullptr;
    TStringGrid* grid = nullptr;
    TValueListEditor* list = nullptr;
    // This collects what the program was handed: the cell text at Enter for the grid, or the
    // validated value for the list.
    std::vector<std::string> validated;
};

TEST_P(EditorAfterAProgramWrite, ShowsTheNewTextAndTypingStartsFromIt)
{
    Hide();
    // Only the Nothing case leaves the table visible.
    EXPECT_EQ(grid->Widget()->isVisible(), GetParam().hiddenBy == HiddenBy::Nothing);
    WriteRow2("707.25");
    // The editor follows its cell while hidden too.
    EXPECT_EQ(grid->Editor()->text().toStdString(), "707.25");
    ShowAgain();
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->Editor()->text().toStdString(), "707.25");
    const TRect cell = grid->CellRect(1, 2);
    EXPECT_EQ(grid->Editor()->geometry(), QRect(cell.Left, cell.Top, cell.Width(), cell.Height()));
    // A character typed and taken back: the program is handed the value it wrote.
    QLineEdit* editor = grid->Editor();
    // Each keystroke lands in the cell at once: "707.25" plus 9 gives "707.259". Backspace and
    // Return then give back exactly "707.25", and it is validated once.
    QTest::keyClick(editor, Qt::Key_9);
    EXPECT_EQ(grid->Cells(1, 2), "707.259");
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    drv::ProcessEvents();
    EXPECT_EQ(grid->Cells(1, 2), "707.25");
    EXPECT_EQ(validated, std::vector<std::string>{"707.25"});
}

// All 12 combinations: 2 tables × 3 ways of hiding × 2 kinds of write.
const ProgramWrite kProgramWrites[] = {
    {"grid_cell_written_behind_another_tab", Table::Grid, HiddenBy::OtherTab, Write::Cell},
    {"grid_rows_then_cell_behind_another_tab", Table::Grid, HiddenBy::OtherTab,
     Write::RowCountThenCell},
    {"grid_cell_written_in_a_folded_box", Table::Grid, HiddenBy::FoldedBox, Write::Cell},
    {"grid_rows_then_cell_in_a_folded_box", Table::Grid, HiddenBy::FoldedBox,
     Write::RowCountThenCell},
    {"grid_cell_written_while_shown", Table::Grid, HiddenBy::Nothing, Write::Cell},
    {"grid_rows_then_cell_while_shown", Table::Grid, HiddenBy::Nothing, Write::RowCountThenCell},
    {"value_written_behind_another_tab", Table::ValueList, HiddenBy::OtherTab, Write::Cell},
    {"row_added_then_value_behind_another_tab", Table::ValueList, HiddenBy::OtherTab,
     Write::RowCountThenCell},
    {"value_written_in_a_folded_box", Table::ValueList, HiddenBy::FoldedBox, Write::Cell},
    {"row_added_then_value_in_a_folded_box", Table::ValueList, HiddenBy::FoldedBox,
     Write::RowCountThenCell},
    {"value_written_while_shown", Table::ValueList, HiddenBy::Nothing, Write::Cell},
    {"row_added_then_value_while_shown", Table::ValueList, HiddenBy::Nothing,
     Write::RowCountThenCell},
};
// Each instance is named Grid/ followed by the case's name field.
INSTANTIATE_TEST_SUITE_P(Grid, EditorAfterAProgramWrite, ::testing::ValuesIn(kProgramWrites),
                         NameFieldCaseName());

} // namespace
