/*
 * Implements a string grid on a scroll area. Cells are kept in a row-major vector of text and tag,
 * with a width for each column and a height for each row. Fixed rows and columns never scroll, and
 * a top row and left column mark where the scrolling part starts. Painting, hit testing and the
 * scroll bars all take their positions from ColumnX and RowY. A line editor placed on the viewport
 * edits the current cell; its keys reach the grid first, and PlaceEditor moves it after every
 * change of cell, size or scroll. TValueListEditor builds a two-column key/value list on the grid
 * and validates a row when the user leaves it.
 */
#include "gui/shell/toolkit/Grids.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace tk
{

namespace
{

constexpr int kLine = 1;      // grid line width in pixels
constexpr int kTextInset = 2; // a cell's text starts this far from its left and top edge
const TColor kHighlight = RGBColor(0, 120, 215);
const TColor kFixedLine = RGBColor(160, 160, 160);
const TColor kLineColor = RGBColor(208, 208, 208);

// The shift state of a key; Backtab is Shift+Tab whether or not the window system reports Shift.
TShiftState KeyShift(const QKeyEvent* e)
{
    // Passing NoButton means only the keyboard modifiers count here.
    TShiftState shift = ShiftFromQt(e->modifiers(), Qt::NoButton);
    if (e->key() == Qt::Key_Backtab)
        shift |= ssShift;
    return shift;
}

// The in-place editor: its keys belong to the grid first.
class GridEditor : public QLineEdit
{
public:
    GridEditor(TStringGrid* grid, QWidget* parent) : QLineEdit(parent), m_grid(grid) {}

protected:
    bool event(QEvent* e) override
    {
        // Qt takes Tab for the focus chain before the key handlers see it.
        if (e->type() == QEvent::KeyPress && m_grid->TakesTab(static_cast<QKeyEvent*>(e))) {
            keyPressEvent(static_cast<QKeyEvent*>(e));
            return true;
        }
        return QLineEdit::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // EditorKeyPressed returns true when it has used the key (Enter, Escape, vertical
        // movement, Tab). Any other key goes to the line edit, so Left, Right, Home and End move
        // its cursor.
        if (!m_grid->EditorKeyPressed(e))
            QLineEdit::keyPressEvent(e);
        e->accept(); // never again through the grid
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        // Releases are passed on so that OnKeyUp also fires for keys pressed while the editor has
        // the focus.
        m_grid->EditorKeyReleased(e);
        e->accept();
    }

private:
    TStringGrid* m_grid;
};

} // namespace

TStringGrid::TStringGrid(TComponent* owner, std::string className)
    : TControlImpl<QAbstractScrollArea>(owner, std::move(className))
{
    m_clickOnRelease = true;
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport paints a white background under the cells.
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    // The editor is a child of the viewport, so the geometry it gets from CellRect is in the same
    // coordinates as the painting.
    m_editor = new GridEditor(this, viewport());
    m_editor->setFrame(false);
    m_editor->hide();
    // textEdited fires only for the user's edits, not for setText, so SetCells below does not loop
    // back into this handler.
    QObject::connect(m_editor, &QLineEdit::textEdited, [this](const QString& text) {
        // The cell holds what is typed at once.
        SetCells(m_col, m_row, text.toStdString());
        EditorTextChanged();
    });
    // The grid is the context object, so the connection to the application-wide focus signal ends
    // when the grid is destroyed.
    QObject::connect(qApp, &QApplication::focusChanged, this,
                     [this](QWidget* from, QWidget* to) { FocusMoved(from, to); });
    // Builds the cell storage, widths and heights for the starting counts. The width and height
    // vectors are still empty here, so no cells are copied.
    Resize(m_colCount, m_rowCount);
}

TStringGrid::~TStringGrid() = default;

// The counts are floored at 1, so the grid always has a cell. The old dimensions come from the
// width and height vectors, because the counts are overwritten only afterwards.
void TStringGrid::Resize(int cols, int rows)
{
    cols = std::max(1, cols);
    rows = std::max(1, rows);
    std::vector<Cell> cells(static_cast<std::size_t>(cols) * rows);
    const int oldCols = static_cast<int>(m_colWidths.size());
    const int oldRows = static_cast<int>(m_rowHeights.size());
    // Only the overlapping top-left block survives, copied with the new row stride. Example: a 3×2
    // grid resized to 2×4 keeps cells (0..1, 0..1); cell (1,1) moves from index 1*3+1=4 to
    // 1*2+1=3.
    for (int r = 0; r < std::min(rows, oldRows); ++r)
        for (int c = 0; c < std::min(cols, oldCols); ++c)
            cells[static_cast<std::size_t>(r) * cols + c] =
                m_cells[static_cast<std::size_t>(r) * oldCols + c];
    m_cells = std::move(cells);
    // Existing columns and rows keep their sizes; only the added ones get the defaults.
    m_colWidths.resize(cols, m_defaultColWidth);
    m_rowHeights.resize(rows, m_defaultRowHeight);
    m_colCount = cols;
    m_rowCount = rows;
    ClampIntoGrid();
}

// Keeps the fixed counts below the totals, so at least one scrollable row and column remain. It
// then clamps the current cell, the anchor, the selection and the scroll origin into the
// scrollable range. Example: 5 rows with 1 fixed and a current row of 7 gives row 4. Afterwards it
// refreshes hosted controls, scroll bars and the editor, and repaints.
void TStringGrid::ClampIntoGrid()
{
    if (m_fixedRows >= m_rowCount)
        m_fixedRows = m_rowCount - 1;
    if (m_fixedCols >= m_colCount)
        m_fixedCols = m_colCount - 1;
    auto clampRow = [&](int r) { return std::clamp(r, m_fixedRows, m_rowCount - 1); };
    auto clampCol = [&](int c) { return std::clamp(c, m_fixedCols, m_colCount - 1); };
    m_row = clampRow(m_row);
    m_col = clampCol(m_col);
    m_anchorRow = clampRow(m_anchorRow);
    m_anchorCol = clampCol(m_anchorCol);
    m_selection = {clampCol(m_selection.Left), clampRow(m_selection.Top),
                   clampCol(m_selection.Right), clampRow(m_selection.Bottom)};
    m_topRow = clampRow(m_topRow);
    m_leftCol = clampCol(m_leftCol);
    UpdateHostedControls();
    UpdateScrollBars();
    PlaceEditor();
    viewport()->update();
}

void TStringGrid::SetColCount(int count)
{
    Resize(count, m_rowCount);
}
void TStringGrid::SetRowCount(int count)
{
    Resize(m_colCount, count);
}

void TStringGrid::SetFixedCols(int count)
{
    // The count is clamped to 0..ColCount-1 before ClampIntoGrid moves positions that now fall
    // inside the fixed part.
    m_fixedCols = std::clamp(count, 0, m_colCount - 1);
    ClampIntoGrid();
}

void TStringGrid::SetFixedRows(int count)
{
    m_fixedRows = std::clamp(count, 0, m_rowCount - 1);
    ClampIntoGrid();
}

void TStringGrid::SetDefaultColWidth(int width)
{
    // Every column is reset to the new default, so widths set one by one are lost.
    m_defaultColWidth = std::max(0, width);
    std::fill(m_colWidths.begin(), m_colWidths.end(), m_defaultColWidth);
    ClampIntoGrid();
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    m_defaultRowHeight = std::max(0, height);
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), m_defaultRowHeight);
    ClampIntoGrid();
}

int TStringGrid::ColWidths(int col) const
{
    // A column outside the grid reads as width 0.
    return col >= 0 && col < m_colCount ? m_colWidths[col] : 0;
}

// Measures every row of the column, header included, with the grid's font on a canvas that has no
// painter. The result adds the inset on both sides plus the grid line: a widest text of 40 gives
// 40 + 4 + 1 = 45. An all-empty column gives 0.
int TStringGrid::ColumnTextWidth(int col) const
{
    if (col < 0 || col >= m_colCount)
        return 0;
    TCanvas probe;
    probe.Font = Font();
    int widest = 0;
    for (int r = 0; r < m_rowCount; ++r)
        widest = std::max(widest, probe.TextWidth(Cells(col, r)));
    return widest == 0 ? 0 : widest + 2 * kTextInset + kLine;
}

void TStringGrid::SetColWidths(int col, int width)
{
    if (col < 0 || col >= m_colCount)
        return;
    // Negative widths become 0. The counts do not change, so a repaint and relayout are enough and
    // no clamping is needed.
    m_colWidths[col] = std::max(0, width);
    UpdateScrollBars();
    PlaceEditor();
    viewport()->update();
}

int TStringGrid::RowHeights(int row) const
{
    return row >= 0 && row < m_rowCount ? m_rowHeights[row] : 0;
}

void TStringGrid::SetRowHeights(int row, int height)
{
    if (row < 0 || row >= m_rowCount)
        return;
    m_rowHeights[row] = std::max(0, height);
    UpdateScrollBars();
    PlaceEditor();
    viewport()->update();
}

// Cells outside the grid read as empty and are ignored by SetCells.
std::string TStringGrid::Cells(int col, int row) const
{
    if (col < 0 || row < 0 || col >= m_colCount || row >= m_rowCount)
        return {};
    return m_cells[static_cast<std::size_t>(row) * m_colCount + col].text;
}

void TStringGrid::SetCells(int col, int row, const std::string& text)
{
    if (col < 0 || row < 0 || col >= m_colCount || row >= m_rowCount)
        return;
    m_cells[static_cast<std::size_t>(row) * m_colCount + col].text = text;
    // The editor follows its cell also while the grid is hidden (another tab, a folded box): it
    // shows again with its parent without being placed anew, and the next keystroke copies its
    // whole text into the cell. The user's own typing arrives here with the editor's text and
    // leaves the editor (cursor, selection) alone.
    if (col == m_col && row == m_row && m_editor->text().toStdString() != text)
        m_editor->setText(QString::fromStdString(text));
    viewport()->update();
}

// Tags outside the grid read as 0.
int TStringGrid::CellTag(int col, int row) const
{
    if (col < 0 || row < 0 || col >= m_colCount || row >= m_rowCount)
        return 0;
    return m_cells[static_cast<std::size_t>(row) * m_colCount + col].tag;
}

void TStringGrid::SetCellTag(int col, int row, int tag)
{
    if (col < 0 || row < 0 || col >= m_colCount || row >= m_rowCount)
        return;
    m_cells[static_cast<std::size_t>(row) * m_colCount + col].tag = tag;
    viewport()->update();
}

// The lookup is by (col, row) alone, so a control stored beyond the current counts is still found.
TControl* TStringGrid::CellControl(int col, int row) const
{
    const auto it = m_hosted.find({col, row});
    return it == m_hosted.end() ? nullptr : it->second;
}

// Only negative positions are refused. A control beyond the counts is stored and stays hidden
// until the grid grows to reach it. A null control only drops the map entry; the control's widget
// and parent are left as they are.
void TStringGrid::SetCellControl(int col, int row, TControl* control)
{
    if (col < 0 || row < 0)
        return;
    if (!control) {
        m_hosted.erase({col, row});
        return;
    }
    // The grid owns the control from now on (it goes with the grid) and shows it in its cells.
    control->Widget()->setParent(viewport());
    control->LinkParent(this);
    m_hosted[{col, row}] = control;
    // The control is shown only if its cell exists and the control wants to be visible.
    if (col < m_colCount && row < m_rowCount && control->Visible())
        control->Widget()->show();
    UpdateHostedControls();
}

// The "hiddenByGrid" property marks the widgets this loop hid itself. When their cell exists
// again, only those are shown, and only if the control is Visible, so a widget the program hid
// stays hidden.
void TStringGrid::UpdateHostedControls()
{
    for (auto& [cell, control] : m_hosted) {
        const bool inside = cell.first < m_colCount && cell.second < m_rowCount;
        QWidget* w = control->Widget();
        const bool hiddenByGrid = w->property("hiddenByGrid").toBool();
        if (!inside && !w->isHidden()) {
            w->hide();
            w->setProperty("hiddenByGrid", true);
        } else if (inside && hiddenByGrid) {
            w->setProperty("hiddenByGrid", false);
            if (control->Visible())
                w->show();
        }
    }
}

void TStringGrid::SetOptions(TGridOptions options)
{
    // Turning goEditing off also ends the editing request, so PlaceEditor hides the editor.
    m_options = options;
    if (!(m_options & goEditing))
        m_editing = false;
    PlaceEditor();
    viewport()->update();
}

// Rows inside the fixed part or past the end are ignored without effect. CurrentRowLeaving runs
// while m_row is still the old row. Setting the row collapses the selection and the anchor to the
// single current cell.
void TStringGrid::SetRow(int row)
{
    if (row < m_fixedRows || row >= m_rowCount)
        return;
    if (row != m_row)
        CurrentRowLeaving(m_row);
    m_row = m_anchorRow = row;
    m_selection = {m_col, row, m_col, row};
    MakeVisible(m_col, m_row);
    PlaceEditor();
    viewport()->update();
}

// Unlike SetRow, this does not call CurrentRowLeaving, because the row stays the same.
void TStringGrid::SetCol(int col)
{
    if (col < m_fixedCols || col >= m_colCount)
        return;
    m_col = m_anchorCol = col;
    m_selection = {col, m_row, col, m_row};
    MakeVisible(m_col, m_row);
    PlaceEditor();
    viewport()->update();
}

void TStringGrid::SetSelection(TGridRect s)
{
    // The rectangle is only clamped into the scrollable range; Left ≤ Right and Top ≤ Bottom are
    // not enforced.
    m_selection = s;
    ClampIntoGrid();
}

// Gives the left edge of a column in viewport pixels, each column counting its width plus a
// one-pixel line. Fixed columns are measured from 0. A scrolling column follows the fixed ones,
// counted from m_leftCol, and gives -1 once scrolled out to the left. Example: one fixed column of
// 64, m_leftCol 3, columns 3 and 4 of 50: column 5 is at 65 + 51 + 51 = 167. Columns past the
// right edge still give x ≥ the viewport width.
int TStringGrid::ColumnX(int col) const
{
    if (col < 0 || col >= m_colCount)
        return -1;
    int x = 0;
    if (col < m_fixedCols) {
        for (int c = 0; c < col; ++c)
            x += m_colWidths[c] + kLine;
        return x;
    }
    if (col < m_leftCol)
        return -1;
    for (int c = 0; c < m_fixedCols; ++c)
        x += m_colWidths[c] + kLine;
    for (int c = m_leftCol; c < col; ++c)
        x += m_colWidths[c] + kLine;
    return x;
}

int TStringGrid::RowY(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return -1;
    int y = 0;
    if (row < m_fixedRows) {
        for (int r = 0; r < row; ++r)
            y += m_rowHeights[r] + kLine;
        return y;
    }
    if (row < m_topRow)
        return -1;
    for (int r = 0; r < m_fixedRows; ++r)
        y += m_rowHeights[r] + kLine;
    for (int r = m_topRow; r < row; ++r)
        y += m_rowHeights[r] + kLine;
    return y;
}

// Empty unless the cell starts inside the viewport; the rectangle may run past the right or bottom
// edge.
TRect TStringGrid::CellRect(int col, int row) const
{
    const int x = ColumnX(col), y = RowY(row);
    if (x < 0 || y < 0 || x >= viewport()->width() || y >= viewport()->height())
        return {};
    return {x, y, x + m_colWidths[col], y + m_rowHeights[row]};
}

// Scans every column and row. The hit band of a cell includes the grid line to its right and
// below, so a click on a line picks the cell before it. Either output stays -1 when nothing is
// hit.
bool TStringGrid::MouseToCell(int x, int y, int& col, int& row) const
{
    col = row = -1;
    for (int c = 0; c < m_colCount; ++c) {
        const int cx = ColumnX(c);
        if (cx >= 0 && x >= cx && x < cx + m_colWidths[c] + kLine)
            col = c;
    }
    for (int r = 0; r < m_rowCount; ++r) {
        const int ry = RowY(r);
        if (ry >= 0 && y >= ry && y < ry + m_rowHeights[r] + kLine)
            row = r;
    }
    return col >= 0 && row >= 0;
}

// This reports whether the editor is visible, not m_editing, so an editor shown by
// goAlwaysShowEditor counts too.
bool TStringGrid::EditorMode() const
{
    return m_editor->isVisible();
}

void TStringGrid::SetEditorMode(bool on)
{
    m_editing = on && (m_options & goEditing);
    PlaceEditor();
}

void TStringGrid::PlaceEditor()
{
    // The editor is wanted when editing is allowed and either asked for or always shown. It still
    // hides when the current cell is fixed or does not start on the viewport.
    const bool wanted = (m_options & goEditing) && (m_editing || (m_options & goAlwaysShowEditor));
    const TRect r = CellRect(m_col, m_row);
    if (!wanted || r.Width() <= 0 || m_col < m_fixedCols || m_row < m_fixedRows) {
        // Hidden also while the grid is: it would come back with the grid over a cell that is
        // no longer the current one.
        if (!m_editor->isHidden()) {
            const bool hadFocus = m_editor->hasFocus();
            m_editor->hide();
            // The grid takes back the focus the editor had, so the keyboard keeps working in the
            // grid.
            if (hadFocus)
                setFocus();
        }
        return;
    }
    // An open editor that moves to another cell (Tab, the arrow keys) arrives with the cell's
    // text selected, so that typing replaces the value rather than appending to it.
    const bool moved = m_editor->isVisible() && (m_editorCol != m_col || m_editorRow != m_row);
    m_editorCol = m_col;
    m_editorRow = m_row;
    const QString text = QString::fromStdString(Cells(m_col, m_row));
    if (m_editor->text() != text)
        m_editor->setText(text);
    if (moved)
        m_editor->selectAll();
    m_editor->setGeometry(r.Left, r.Top, r.Width(), r.Height());
    m_editor->setFont(font());
    // The editor takes the focus only if the grid or the editor already had it, so moving the
    // editor never pulls the focus away from another control.
    const bool focusHere = hasFocus() || m_editor->hasFocus();
    m_editor->show();
    if (focusHere)
        m_editor->setFocus();
}

// Scrolls the least needed. A row above the top becomes the new top row at once. Below, the top
// row advances one at a time until the cell's bottom fits in the viewport or the cell itself is
// the top row. The same applies to columns. Fixed rows and columns never change the scroll origin.
void TStringGrid::MakeVisible(int col, int row)
{
    if (row >= m_fixedRows) {
        if (row < m_topRow)
            m_topRow = row;
        while (m_topRow < row) {
            const int y = RowY(row);
            if (y >= 0 && y + m_rowHeights[row] <= viewport()->height())
                break;
            ++m_topRow;
        }
    }
    if (col >= m_fixedCols) {
        if (col < m_leftCol)
            m_leftCol = col;
        while (m_leftCol < col) {
            const int x = ColumnX(col);
            if (x >= 0 && x + m_colWidths[col] <= viewport()->width())
                break;
            ++m_leftCol;
        }
    }
    UpdateScrollBars();
}

void TStringGrid::UpdateScrollBars()
{
    // Counts the whole items that fit from first, at least 1. Example: 100 pixels and rows of 24
    // leave 75, 50, 25 and 0 after each row and its line, so 4 rows fit.
    auto visible = [](int available, const std::vector<int>& sizes, int first) {
        int n = 0;
        for (int i = first; i < static_cast<int>(sizes.size()) && available >= sizes[i]; ++i, ++n)
            available -= sizes[i] + kLine;
        return std::max(1, n);
    };
    int fixedHeight = 0, fixedWidth = 0;
    for (int r = 0; r < m_fixedRows; ++r)
        fixedHeight += m_rowHeights[r] + kLine;
    for (int c = 0; c < m_fixedCols; ++c)
        fixedWidth += m_colWidths[c] + kLine;
    const int scrollRows = m_rowCount - m_fixedRows;
    const int scrollCols = m_colCount - m_fixedCols;
    // The last page of rows (columns) that fits decides how far the bars reach.
    const int rowsOnLastPage = [&] {
        int available = viewport()->height() - fixedHeight, n = 0;
        for (int r = m_rowCount - 1; r >= m_fixedRows && available >= m_rowHeights[r]; --r, ++n)
            available -= m_rowHeights[r] + kLine;
        return std::max(1, n);
    }();
    const int colsOnLastPage = [&] {
        int available = viewport()->width() - fixedWidth, n = 0;
        for (int c = m_colCount - 1; c >= m_fixedCols && available >= m_colWidths[c]; --c, ++n)
            available -= m_colWidths[c] + kLine;
        return std::max(1, n);
    }();
    QScrollBar* v = verticalScrollBar();
    // Signals are blocked so that setting the range and value does not come back through
    // scrollContentsBy and reset the top row.
    v->blockSignals(true);
    // The maximum is the number of scrollable rows minus those that fit on the last page, so the
    // end of the bar shows the last row at the bottom. Example: 20 scrollable rows with 8 fitting
    // gives a range of 0..12.
    v->setRange(0, std::max(0, scrollRows - rowsOnLastPage));
    v->setPageStep(visible(viewport()->height() - fixedHeight, m_rowHeights, m_topRow));
    v->setValue(m_topRow - m_fixedRows);
    v->blockSignals(false);
    QScrollBar* h = horizontalScrollBar();
    h->blockSignals(true);
    h->setRange(0, std::max(0, scrollCols - colsOnLastPage));
    h->setPageStep(visible(viewport()->width() - fixedWidth, m_colWidths, m_leftCol));
    h->setValue(m_leftCol - m_fixedCols);
    h->blockSignals(false);
}

// The pixel deltas are ignored. The scroll origin is read back from the bar values, offset by the
// fixed counts, and the whole viewport is repainted instead of scrolled.
void TStringGrid::scrollContentsBy(int, int)
{
    m_topRow = std::clamp(m_fixedRows + verticalScrollBar()->value(), m_fixedRows, m_rowCount - 1);
    m_leftCol =
        std::clamp(m_fixedCols + horizontalScrollBar()->value(), m_fixedCols, m_colCount - 1);
    PlaceEditor();
    viewport()->update();
}

void TStringGrid::resizeEvent(QResizeEvent* event)
{
    // A new size changes what fits, so the page sizes, ranges and editor geometry are worked out
    // again.
    TControlImpl<QAbstractScrollArea>::resizeEvent(event);
    UpdateScrollBars();
    PlaceEditor();
}

void TStringGrid::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    m_canvas.SetPainter(&p);
    const int width = viewport()->width(), height = viewport()->height();
    const TFont gridFont = Font();
    // For each cell that starts inside the viewport, this fills the cell, draws its clipped text
    // and the lines to its right and below, adds a dotted focus frame, then calls OnDrawCell. The
    // lines sit on rect.Right and rect.Bottom, the one-pixel gap that ColumnX and RowY leave.
    auto drawRows = [&](int rowFrom, int rowTo, bool fixedRows) {
        for (int r = rowFrom; r < rowTo; ++r) {
            const int y = RowY(r);
            if (y < 0 || y >= height)
                continue;
            for (int c = 0; c < m_colCount; ++c) {
                const int x = ColumnX(c);
                if (x < 0 || x >= width)
                    continue;
                const TRect rect{x, y, x + m_colWidths[c], y + m_rowHeights[r]};
                const bool fixed = fixedRows || c < m_fixedCols;
                const bool selected = !fixed && c >= m_selection.Left && c <= m_selection.Right &&
                                      r >= m_selection.Top && r <= m_selection.Bottom;
                const bool focused = c == m_col && r == m_row;
                TGridDrawState state = 0;
                if (fixed)
                    state |= gdFixed;
                if (selected)
                    state |= gdSelected;
                if (focused)
                    state |= gdFocused;
                // The focused cell is left unhighlighted within the selection unless
                // goDrawFocusSelected is set, so it stands out.
                const bool highlight = selected && (!focused || (m_options & goDrawFocusSelected));
                m_canvas.Brush = TBrush{fixed       ? clBtnFace
                                        : highlight ? kHighlight
                                                    : clWindow,
                                        bsSolid};
                m_canvas.Pen = TPen{};
                m_canvas.Font = gridFont;
                m_canvas.Font.Color = highlight ? clWhite : gridFont.Color;
                m_canvas.FillRect(rect);
                p.save();
                // The clip keeps long text inside its own cell.
                p.setClipRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()));
                m_canvas.TextOut(rect.Left + kTextInset, rect.Top + kTextInset, Cells(c, r));
                p.restore();
                // Grid lines right of and below the cell.
                p.setPen(ToQColor(fixed ? kFixedLine : kLineColor));
                p.drawLine(rect.Right, rect.Top, rect.Right, rect.Bottom);
                p.drawLine(rect.Left, rect.Bottom, rect.Right, rect.Bottom);
                if (focused && !fixed && hasFocus()) {
                    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
                    p.drawRect(QRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1));
                }
                // The program draws over the grid's own drawing.
                if (OnDrawCell)
                    CallHandler([&] { OnDrawCell(this, c, r, rect, state); });
            }
        }
    };
    // Fixed rows are drawn first, then the scrolling rows; RowY skips rows scrolled above the top.
    drawRows(0, m_fixedRows, true);
    drawRows(m_fixedRows, m_rowCount, false);
    // The painter is released because it goes out of scope when painting ends.
    m_canvas.SetPainter(nullptr);
}

// Fixed or outside cells are refused, and OnSelectCell may refuse a cell too. With extend and
// goRangeSelect, the selection spans from the anchor to the new cell: anchor (2,3) and a cell of
// (4,1) give {2,1,4,3}. Otherwise the anchor moves to the cell.
bool TStringGrid::UserSelectCell(int col, int row, bool extend)
{
    if (col < m_fixedCols || row < m_fixedRows || col >= m_colCount || row >= m_rowCount)
        return false;
    bool can = true;
    if (OnSelectCell)
        CallHandler([&] { OnSelectCell(this, col, row, can); });
    if (!can)
        return false;
    if (row != m_row)
        CurrentRowLeaving(m_row);
    m_col = col;
    m_row = row;
    if (extend && (m_options & goRangeSelect)) {
        m_selection = {std::min(m_anchorCol, col), std::min(m_anchorRow, row),
                       std::max(m_anchorCol, col), std::max(m_anchorRow, row)};
    } else {
        m_anchorCol = col;
        m_anchorRow = row;
        m_selection = {col, row, col, row};
    }
    MakeVisible(col, row);
    PlaceEditor();
    viewport()->update();
    return true;
}

// Only the left button selects or starts sizing. The base handler runs first for every button.
bool TStringGrid::MousePressed(QMouseEvent* e)
{
    TControl::MousePressed(e);
    if (e->button() != Qt::LeftButton)
        return false;
    const int x = static_cast<int>(e->position().x()), y = static_cast<int>(e->position().y());
    // Dragging a border of the fixed row (column) sizes the column (row).
    if ((m_options & goColSizing) && y < RowY(m_fixedRows < m_rowCount ? m_fixedRows : 0) + 1) {
        for (int c = 0; c < m_colCount; ++c) {
            const int right = ColumnX(c) + m_colWidths[c];
            if (ColumnX(c) >= 0 && std::abs(x - right) <= 2) {
                m_sizingCol = c;
                m_sizingStart = x - m_colWidths[c];
                return false;
            }
        }
    }
    // Row sizing works the same way, but only inside the fixed columns.
    if ((m_options & goRowSizing) && m_fixedCols > 0 &&
        x < ColumnX(m_fixedCols - 1) + m_colWidths[m_fixedCols - 1]) {
        for (int r = 0; r < m_rowCount; ++r) {
            const int bottom = RowY(r) + m_rowHeights[r];
            if (RowY(r) >= 0 && std::abs(y - bottom) <= 2) {
                m_sizingRow = r;
                m_sizingStart = y - m_rowHeights[r];
                return false;
            }
        }
    }
    int col, row;
    if (MouseToCell(x, y, col, row)) {
        setFocus();
        // Shift extends the selection from the anchor.
        UserSelectCell(col, row, e->modifiers() & Qt::ShiftModifier);
        m_selecting = true;
    }
    return false;
}

bool TStringGrid::MouseMoved(QMouseEvent* e)
{
    TControl::MouseMoved(e);
    const int x = static_cast<int>(e->position().x()), y = static_cast<int>(e->position().y());
    // While a border is being dragged, each move sets the new size. Otherwise, with the left
    // button held, the current cell follows the mouse and the selection spans it and the anchor,
    // without asking OnSelectCell and without scrolling.
    if (m_sizingCol >= 0) {
        SetColWidths(m_sizingCol, x - m_sizingStart);
    } else if (m_sizingRow >= 0) {
        SetRowHeights(m_sizingRow, y - m_sizingStart);
    } else if (m_selecting && (m_options & goRangeSelect) && (e->buttons() & Qt::LeftButton)) {
        int col, row;
        if (MouseToCell(x, y, col, row) && col >= m_fixedCols && row >= m_fixedRows &&
            (col != m_col || row != m_row)) {
            m_col = col;
            m_row = row;
            m_selection = {std::min(m_anchorCol, col), std::min(m_anchorRow, row),
                           std::max(m_anchorCol, col), std::max(m_anchorRow, row)};
            PlaceEditor();
            viewport()->update();
        }
    }
    return false;
}

bool TStringGrid::MouseReleased(QMouseEvent* e)
{
    // Releasing any button ends both selecting and sizing.
    m_selecting = false;
    m_sizingCol = m_sizingRow = -1;
    TControl::MouseReleased(e);
    return false;
}

bool TStringGrid::MouseDoubleClicked(QMouseEvent* e)
{
    TControl::MouseDoubleClicked(e);
    return false;
}

bool TStringGrid::Navigate(WORD key, TShiftState shift)
{
    // A navigation key returns true even when its target lies outside the scrollable cells, so at
    // an edge the key is used up without moving. Home and End move within the row. Page keys move
    // by the vertical bar's page step.
    int col = m_col, row = m_row;
    switch (key) {
    case VK_UP:
        --row;
        break;
    case VK_DOWN:
        ++row;
        break;
    case VK_LEFT:
        --col;
        break;
    case VK_RIGHT:
        ++col;
        break;
    case VK_HOME:
        col = m_fixedCols;
        break;
    case VK_END:
        col = m_colCount - 1;
        break;
    case VK_PRIOR:
        row = std::max(m_fixedRows, row - verticalScrollBar()->pageStep());
        break;
    case VK_NEXT:
        row = std::min(m_rowCount - 1, row + verticalScrollBar()->pageStep());
        break;
    case VK_TAB:
        if (!(m_options & goTabs))
            return false;
        TabToCell((shift & ssShift) != 0);
        return true;
    default:
        return false;
    }
    // Shift extends the selection as with the mouse.
    if (col >= m_fixedCols && col < m_colCount && row >= m_fixedRows && row < m_rowCount)
        UserSelectCell(col, row, (shift & ssShift) != 0);
    return true;
}

void TStringGrid::TabToCell(bool backward)
{
    // What the editor holds is final in the cell it leaves, as after Enter.
    if (m_editor->isVisible()) {
        SetCells(m_col, m_row, m_editor->text().toStdString());
        EditorCommitted();
    }
    // Walks the grid in reading order, wrapping to the first scrollable column of the next row (or
    // the last column of the previous row). Leaving the first or last scrollable row passes the
    // focus out of the grid. Cells that UserSelectCell refuses are skipped.
    int col = m_col, row = m_row;
    for (;;) {
        if (backward) {
            if (--col < m_fixedCols) {
                col = m_colCount - 1;
                --row;
            }
        } else if (++col >= m_colCount) {
            col = m_fixedCols;
            ++row;
        }
        if (row < m_fixedRows || row >= m_rowCount) {
            LeaveByTab(!backward);
            return;
        }
        // A cell the program does not let the user choose is passed over.
        if (UserSelectCell(col, row))
            return;
    }
}

void TStringGrid::LeaveByTab(bool forward)
{
    // The walk starts at the grid itself: its editor and hosted controls come after it in the
    // chain, and the grid would hand the focus straight back to its editor.
    for (QWidget* w = forward ? nextInFocusChain() : previousInFocusChain(); w && w != this;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        // Skips the grid's own children, widgets in other windows and widgets with a focus proxy.
        // If the walk comes back to the grid or ends, the focus stays where it is.
        if (isAncestorOf(w) || w->window() != window() || w->focusProxy())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(window()) &&
            w->isEnabled()) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

bool TStringGrid::TakesTab(const QKeyEvent* e) const
{
    // Ctrl+Tab and Alt+Tab are left to Qt.
    return (m_options & goTabs) && (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) &&
           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool TStringGrid::event(QEvent* e)
{
    // Qt takes Tab for the focus chain before the key handlers see it.
    if (e->type() == QEvent::KeyPress && TakesTab(static_cast<QKeyEvent*>(e))) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return TControlImpl<QAbstractScrollArea>::event(e);
}

bool TStringGrid::KeyPressed(QKeyEvent* e)
{
    NoteKeyDown(e);
    WORD key = KeyFromQt(e->key(), e->text());
    const TShiftState shift = KeyShift(e);
    if (OnKeyDown)
        CallHandler([&] { OnKeyDown(this, key, shift); });
    // A zero key is dropped. Navigation keys are handled and end here too.
    if (key == 0 || Navigate(key, shift))
        return false;
    // A printable character opens the editor and replaces the cell's text with that character.
    if ((m_options & goEditing) && !e->text().isEmpty() && e->text()[0].isPrint()) {
        // Typing into a cell starts the editor with the typed character.
        m_editing = true;
        PlaceEditor();
        if (m_editor->isVisible()) {
            m_editor->setFocus();
            m_editor->setText(e->text());
            SetCells(m_col, m_row, e->text().toStdString());
            EditorTextChanged();
        }
    } else if (key == VK_RETURN) {
        EditorCommitted();
    }
    return false;
}

bool TStringGrid::EditorKeyPressed(QKeyEvent* e)
{
    NoteKeyDown(e);
    WORD key = KeyFromQt(e->key(), e->text());
    const TShiftState shift = KeyShift(e);
    if (OnKeyDown)
        CallHandler([&] { OnKeyDown(this, key, shift); });
    if (key == 0)
        return true;
    if (key == VK_RETURN) {
        EditorCommitted();
        return true;
    }
    // Escape is used up without restoring the cell's earlier text.
    if (key == VK_ESCAPE)
        return true;
    if (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT || key == VK_TAB)
        return Navigate(key, shift);
    return false;
}

void TStringGrid::EditorKeyReleased(QKeyEvent* e)
{
    // Auto-repeat releases are ignored. OnKeyUp fires only when TakeKeyDown matches the release
    // with a recorded press.
    if (e->isAutoRepeat())
        return;
    WORD key = KeyFromQt(e->key(), e->text());
    if (OnKeyUp && TakeKeyDown(e))
        CallHandler([&] { OnKeyUp(this, key, ShiftFromQt(e->modifiers(), Qt::NoButton)); });
}

void TStringGrid::FocusEntered()
{
    // The focus passes straight on to a visible editor.
    if (m_editor->isVisible())
        m_editor->setFocus();
}

bool TStringGrid::Owns(QWidget* w) const
{
    // The grid, its viewport and its editor count as the grid for focus; hosted controls do not.
    return w && (w == this || w == viewport() || w == m_editor);
}

void TStringGrid::FocusMoved(QWidget* from, QWidget* to)
{
    const bool wasHere = Owns(from), isHere = Owns(to);
    // Losing the focus, even to another window, forgets the keys held down and commits the current
    // row.
    if (wasHere && !isHere) {
        ForgetKeysDown();
        CurrentRowLeaving(m_row);
    }
    // OnExit runs only when another control of the grid's own window takes the focus: a message
    // box or another window holding it for a while, or the window losing it altogether, leaves
    // the grid entered, so that what the user was doing in it (editing a cell) goes on when the
    // window is back.
    if (isHere && !m_hadFocus) {
        m_hadFocus = true;
        Fire(OnEnter, this);
    } else if (!isHere && m_hadFocus && to && to->window() == window()) {
        m_hadFocus = false;
        Fire(OnExit, this);
    }
    viewport()->update();
}

// ---- TValueListEditor

TValueListEditor::TValueListEditor(TComponent* owner) : TStringGrid(owner, "TValueListEditor")
{
    SetColCount(2);
    SetRowCount(1);
    SetFixedCols(1);
    // With a single row, the clamp leaves no fixed row. InsertRow sets it to 1 once a second row
    // exists.
    SetFixedRows(1);
    SetCells(0, 0, "Key");
    SetCells(1, 0, "Value");
    SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing |
               goEditing | goAlwaysShowEditor);
}

// On a fresh editor (one row), the first insert grows the grid to 2 rows and writes row 1. The
// empty case applies only to a two-row grid whose row 1 is blank and that has never had a key
// inserted; there, row 1 is reused. Returns the row written.
int TValueListEditor::InsertRow(const std::string& key, const std::string& value)
{
    // The first key replaces the empty row of an empty editor.
    const bool empty =
        RowCount() == 2 && Cells(0, 1).empty() && Cells(1, 1).empty() && m_usedFirst == false;
    if (!empty)
        SetRowCount(RowCount() + 1);
    if (FixedRows() < 1)
        SetFixedRows(1);
    m_usedFirst = true;
    const int row = RowCount() - 1;
    SetCells(0, row, key);
    SetCells(1, row, value);
    return row;
}

int TValueListEditor::FindRow(const std::string& key) const
{
    // The search starts below the header row and returns the first match, or -1.
    for (int r = 1; r < RowCount(); ++r)
        if (Cells(0, r) == key)
            return r;
    return -1;
}

std::string TValueListEditor::Values(const std::string& key) const
{
    const int row = FindRow(key);
    return row < 0 ? std::string() : Cells(1, row);
}

void TValueListEditor::SetValues(const std::string& key, const std::string& value)
{
    // A missing key is appended as a new row.
    const int row = FindRow(key);
    if (row < 0)
        InsertRow(key, value);
    else
        SetCells(1, row, value);
}

void TValueListEditor::Commit()
{
    if (!m_dirty)
        return;
    // m_dirty is cleared before the handler runs, so a Commit reached from inside OnValidate
    // returns at once.
    m_dirty = false;
    // Row() is still the row being left, because SetRow, UserSelectCell and FocusMoved call
    // CurrentRowLeaving before the current row changes.
    const int row = Row();
    if (OnValidate)
        CallHandler([&] { OnValidate(this, 1, row, Cells(0, row), Cells(1, row)); });
}

void TValueListEditor::CurrentRowLeaving(int)
{
    Commit();
}

} // namespace tk
