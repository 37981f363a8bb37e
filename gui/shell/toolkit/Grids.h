#pragma once
// The string grid: cells with a text, an integer tag and optionally a hosted control, fixed rows
// and columns, selection, an in-place editor, and drawing after the grid's own; and the key/value
// editor built on it.

#include "gui/shell/toolkit/Canvas.h"
#include "gui/shell/toolkit/Controls.h"

#include <QAbstractScrollArea>

#include <map>
#include <string>
#include <utility>
#include <vector>

class QLineEdit;

namespace tk
{

enum TGridOption {
    goFixedVertLine = 1,
    goFixedHorzLine = 2,
    goVertLine = 4,
    goHorzLine = 8,
    goRangeSelect = 16,
    goDrawFocusSelected = 32,
    goRowSizing = 64,
    goColSizing = 128,
    goEditing = 512,
    goTabs = 1024,
    goAlwaysShowEditor = 2048,
};
using TGridOptions = int;

enum TGridDrawStateFlag { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = int;

struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TGridRect&) const = default;
};

using TDrawCellEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State)>;
using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;

class TStringGrid : public TControlImpl<QAbstractScrollArea>
{
public:
    explicit TStringGrid(TComponent* owner, std::string className = "TStringGrid");
    ~TStringGrid() override;

    int ColCount() const { return m_colCount; }
    int RowCount() const { return m_rowCount; }
    // Shrinking clamps Row, Col and Selection into the grid and lowers FixedRows/FixedCols
    // below the count; hosted controls of cells outside are hidden and come back with their cell.
    void SetColCount(int count);
    void SetRowCount(int count);
    int FixedCols() const { return m_fixedCols; }
    int FixedRows() const { return m_fixedRows; }
    void SetFixedCols(int count);
    void SetFixedRows(int count);
    int DefaultColWidth() const { return m_defaultColWidth; }
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    // Sets every column (row) to the new default.
    void SetDefaultColWidth(int width);
    void SetDefaultRowHeight(int height);
    int ColWidths(int col) const;
    // A width below 0 becomes 0; a column outside the grid is ignored.
    void SetColWidths(int col, int width);
    // The width column `col` needs to show the text of each of its cells whole in the grid's
    // font, with the text's inset on both sides and the grid line; 0 for a column of empty
    // cells or outside the grid.
    int ColumnTextWidth(int col) const;
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);

    // Cells outside the grid read "" (tag 0) and writes there are dropped.
    std::string Cells(int col, int row) const;
    void SetCells(int col, int row, const std::string& text);
    int CellTag(int col, int row) const;
    void SetCellTag(int col, int row, int tag);
    // The control hosted in a cell (the grid becomes its parent); nullptr for none.
    TControl* CellControl(int col, int row) const;
    void SetCellControl(int col, int row, TControl* control);

    TGridOptions Options() const { return m_options; }
    void SetOptions(TGridOptions options);
    int Row() const { return m_row; }
    int Col() const { return m_col; }
    // Moves the current cell (no OnSelectCell: that event asks about the user's choices).
    void SetRow(int row);
    void SetCol(int col);
    TGridRect Selection() const { return m_selection; }
    void SetSelection(TGridRect selection);
    int TopRow() const { return m_topRow; }
    int LeftCol() const { return m_leftCol; }
    // The cell's rectangle in client pixels (empty when the cell is not in view).
    TRect CellRect(int col, int row) const;
    // The cell under a client point; false outside the cells.
    bool MouseToCell(int x, int y, int& col, int& row) const;
    // The canvas of the grid while it paints (OnDrawCell draws with it).
    TCanvas* Canvas() { return &m_canvas; }

    bool EditorMode() const;
    void SetEditorMode(bool on);
    QLineEdit* Editor() const { return m_editor; }

    // A choice of a cell as the user makes it: fixed cells are never chosen, OnSelectCell may
    // veto; with `extend` and range selection the selection grows from the anchor.
    bool UserSelectCell(int col, int row, bool extend = false);

    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;

    bool MousePressed(QMouseEvent* e) override;
    bool MouseMoved(QMouseEvent* e) override;
    bool MouseReleased(QMouseEvent* e) override;
    bool MouseDoubleClicked(QMouseEvent* e) override;
    bool KeyPressed(QKeyEvent* e) override;
    // The grid's focus goes on to its editor while that shows.
    void FocusEntered() override;
    void FocusLeft() override {}
    // Keys arriving in the in-place editor: the grid's key events, then navigation.
    bool EditorKeyPressed(QKeyEvent* e);
    void EditorKeyReleased(QKeyEvent* e);
    // Tab or Shift+Tab (without Ctrl or Alt) with goTabs: the grid's key, which moves between
    // its cells, not the window's focus chain.
    bool TakesTab(const QKeyEvent* e) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Hooks of the key/value editor.
    virtual void CurrentRowLeaving(int /*row*/) {}
    virtual void EditorCommitted() {}
    virtual void EditorTextChanged() {}

    void UpdateScrollBars();
    void PlaceEditor();
    void MakeVisible(int col, int row);

private:
    struct Cell {
        std::string text;
        int tag = 0;
    };
    void Resize(int cols, int rows);
    void ClampIntoGrid();
    void UpdateHostedControls();
    void FocusMoved(QWidget* from, QWidget* to);
    bool Owns(QWidget* w) const;
    int ColumnX(int col) const;
    int RowY(int row) const;
    bool Navigate(WORD key, TShiftState shift);
    // To the next (previous) cell that may be chosen, on to the next row's first (the previous
    // row's last); past the last (first) cell the focus leaves the grid.
    void TabToCell(bool backward);
    // The focus to the next (previous) control of the window's Tab order outside the grid.
    void LeaveByTab(bool forward);

    int m_colCount = 5;
    int m_rowCount = 5;
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;
    std::vector<Cell> m_cells; // row-major
    std::map<std::pair<int, int>, TControl*> m_hosted;
    TGridOptions m_options =
        goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    int m_row = 1;
    int m_col = 1;
    TGridRect m_selection{1, 1, 1, 1};
    int m_anchorCol = 1;
    int m_anchorRow = 1;
    int m_topRow = 1;
    int m_leftCol = 1;
    TCanvas m_canvas;
    QLineEdit* m_editor = nullptr;
    bool m_editing = false;
    // The cell the in-place editor was last placed on.
    int m_editorCol = -1;
    int m_editorRow = -1;
    bool m_selecting = false;
    int m_sizingCol = -1;
    int m_sizingRow = -1;
    int m_sizingStart = 0;
    // The grid counts as entered (OnEnter ran, OnExit not yet).
    bool m_hadFocus = false;
};

using TOnValidate = std::function<void(TObject* Sender, int ACol, int ARow,
                                       const std::string& KeyName, const std::string& KeyValue)>;

// Keys in a fixed first column (kept as given, leading blanks included), values in the second.
class TValueListEditor : public TStringGrid
{
public:
    explicit TValueListEditor(TComponent* owner);
    // Appends a row; returns its row number.
    int InsertRow(const std::string& key, const std::string& value);
    int KeyCount() const { return RowCount() - 1; }
    std::string Keys(int row) const { return Cells(0, row); }
    // The row of a key, -1 for none.
    int FindRow(const std::string& key) const;
    std::string Values(const std::string& key) const;
    void SetValues(const std::string& key, const std::string& value);
    // The typed value of the current row becomes final: OnValidate runs (Enter and leaving the
    // row do this).
    void Commit();

    TOnValidate OnValidate;

protected:
    void CurrentRowLeaving(int row) override;
    void EditorCommitted() override { Commit(); }
    void EditorTextChanged() override { m_dirty = true; }

private:
    bool m_dirty = false;
    bool m_usedFirst = false;
};

} // namespace tk
