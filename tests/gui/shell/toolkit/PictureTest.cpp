// A form of the table controls as a user sees it; the picture is written for inspection.

#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Grids.h"
#include "gui/shell/toolkit/RichEdit.h"
#include "gui/shell/toolkit/StdCtrls.h"
#include "tests/gui/TestDriver.h"
#include "tests/gui/shell/toolkit/ToolkitTestSupport.h"

using namespace tk;
namespace drv = tk::driver;

namespace
{

using Pictures = ToolkitTest;

// Builds one form with a string grid, a value list editor and a rich edit, shows it, grabs it
// offscreen and saves the picture as a PNG. It then checks one pixel of the tagged cell and that
// the controls placed in grid cells are visible.
TEST_F(Pictures, AFormOfGridValueListAndRichEditRendersOffscreen)
{
    form->SetCaption("Tables");
    form->SetClientSize(720, 420);
    TFont font;
    font.Height = -14;
    form->SetFont(font);

    auto* grid = new TStringGrid(form);
    grid->SetParent(form);
    grid->SetBounds(8, 8, 420, 200);
    grid->SetColCount(6);
    grid->SetRowCount(4);
    grid->SetDefaultRowHeight(20);
    grid->SetColWidths(0, 40);
    const char* headers[] = {"layers", "thickness / \u00c5", "db", "d ", "b ", "s "};
    for (int c = 0; c < 6; ++c)
        grid->SetCells(c, 0, headers[c]);
    // Each row's first entry is never copied, because the copy loop starts at column 1; OnDrawCell
    // paints the column-0 captions instead.
    const char* rows[][6] = {{"", "--", "vacuum", "0.00000E+00", "0.00000E+00", "0"},
                             {"", "200", "Fe", "1.00000E-05", "2.00000E-06", "3"},
                             {"", "--", "Si", "7.60000E-06", "1.70000E-07", "2"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 1; c < 6; ++c)
            grid->SetCells(c, r + 1, rows[r][c]);
    // Tag 1 marks cell (3, 2), which holds "1.00000E-05" of the Fe row; only cells tagged 1 take
    // the coloured fill in OnDrawCell.
    grid->SetCellTag(3, 2, 1);
    grid->OnDrawCell = [grid](TObject*, int col, int row, TRect rect, TGridDrawState) {
        TCanvas* canvas = grid->Canvas();
        if (col == 0 && row >= 1) {
            // Row 1 is "air" and the last row (RowCount-1 = 3 here) is "bulk". Rows between count
            // up from the bottom: with 4 rows, row 2 gets 4 - 2 - 1 = 1.
            const std::string caption = row == 1 ? "air"
                                        : row == grid->RowCount() - 1
                                            ? "bulk"
                                            : std::to_string(grid->RowCount() - row - 1);
            canvas->TextOut(rect.Left + 3, rect.Top + 2, caption);
        }
        if (row == 0 && col >= 3) {
            // The Greek letter, then the rest of the header in the grid's font.
            const std::string header = grid->Cells(col, row);
            canvas->FillRect(rect);
            canvas->Font.Name = "Symbol";
            canvas->TextOut(rect.Left + 3, rect.Top + 2, header.substr(0, 1));
            // The grid's font is put back so that cells painted after this one in the same pass do
            // not draw in Symbol.
            canvas->Font = grid->Font();
        }
        // The fill colour set here is the one the pixel check after the grab compares against. The
        // text is drawn again over the fill, and a frame is drawn around the cell edge.
        if (row >= 1 && grid->CellTag(col, row) == 1) {
            canvas->Brush.Color = 4210943;
            canvas->FillRect(rect);
            canvas->TextOut(rect.Left + 2, rect.Top + 2, grid->Cells(col, row));
            canvas->FrameRect(rect);
        }
    };
    auto* check = new TCheckBox(form);
    check->SetCheckedSilent(true);
    grid->SetCellControl(5, 1, check);
    auto* combo = new TComboBox(form);
    for (const char* item : {"none", "1", "2"})
        combo->Items()->Add(item);
    combo->SetItemIndex(0);
    grid->SetCellControl(5, 3, combo);
    // The cell controls are positioned from CellRect: the check box is 15x16, set 20 px in and 2
    // px down in cell (5, 1), and the combo fills cell (5, 3).
    const TRect checkCell = grid->CellRect(5, 1);
    check->SetBounds(checkCell.Left + 20, checkCell.Top + 2, 15, 16);
    const TRect comboCell = grid->CellRect(5, 3);
    combo->SetBounds(comboCell.Left, comboCell.Top, comboCell.Width(), comboCell.Height());

    auto* values = new TValueListEditor(form);
    values->SetParent(form);
    values->SetBounds(440, 8, 272, 200);
    values->SetColWidths(0, 84);
    // The two columns take 84 + 175 = 259 px of the editor's 272 px width.
    values->SetColWidths(1, 175);
    const char* keys[][2] = {{" Title", "Empty"},
                             {" Energy", "1000"},
                             {" Resolution", "0"},
                             {" polarization 1", "sigma"},
                             {" Datapoints", "0"}};
    for (auto& kv : keys)
        values->InsertRow(kv[0], kv[1]);

    auto* script = new TRichEdit(form);
    script->SetParent(form);
    script->SetBounds(8, 220, 704, 190);
    TFont mono;
    mono.Name = "Courier New";
    mono.Height = -13;
    script->SetFont(mono);
    for (const char* line :
         {"for i = 0, 2, 1 do", "    if (sigma[i] > thickness[i]) then sigma[i] = thickness[i] end",
          "end", "beta[1] = 0.2000000000 * delta[1]"})
        script->Lines()->Add(line);

    form->Show();
    // ASSERT stops the test here on a null image, because every pixel read below needs a real
    // picture.
    const QImage image = drv::Grab(form);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(drv::SavePng(form, "toolkit-tables.png"));
    // The flagged cell is red where no text is drawn.
    const TRect flagged = grid->CellRect(3, 2);
    // CellRect is taken relative to the grid's viewport, so the viewport's offset inside the grid
    // and the grid's offset inside the form are added to reach form pixels. Reading at Right-3,
    // Bottom-3 stays inside the one-pixel frame and away from the text drawn at Left+2, Top+2.
    const QPoint inForm = grid->Widget()->mapTo(form->Widget(), QPoint(0, 0)) +
                          grid->viewport()->mapTo(grid->Widget(), QPoint(0, 0));
    EXPECT_EQ(image.pixelColor(inForm.x() + flagged.Right - 3, inForm.y() + flagged.Bottom - 3),
              QColor(255, 64, 64));
    EXPECT_TRUE(check->Widget()->isVisible());
    EXPECT_TRUE(combo->Widget()->isVisible());
}

} // namespace
