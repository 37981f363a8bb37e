// The script editor: lines, the caret line seen before a key acts, undo, clipboard, selection.

#include "gui/shell/toolkit/RichEdit.h"
#include "tests/gui/TestDriver.h"
#include "tests/gui/shell/toolkit/ToolkitTestSupport.h"

#include <QTextCursor>

#include <string>
#include <vector>

using namespace tk;
namespace drv = tk::driver;

namespace
{

// Each test starts with three lines in the editor, and the form is shown and activated. The edit
// has focus so that the driver's key events reach it.
class RichEdit : public ToolkitTest
{
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        edit = new TRichEdit(form);
        edit->SetParent(form);
        edit->SetBounds(0, 0, 300, 200);
        // The second line carries non-ASCII characters, so the Lines text can be checked as UTF-8.
        for (const char* line : {"beta[0] = 0.1 * delta[0]", "-- Gr\u00fc\u00dfe", "sigma[1] = 3"})
            edit->Lines()->Add(line);
        form->Show();
        drv::Activate(form);
        edit->SetFocus();
    }
    TRichEdit* edit = nullptr;
};

TEST_F(RichEdit, LinesAreUtf8TextWithoutWordWrap)
{
    EXPECT_EQ(edit->Lines()->Count(), 3);
    EXPECT_EQ(edit->Lines()->Strings(1), "-- Gr\u00fc\u00dfe");
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(RichEdit, KeyDownSeesTheCaretLineBeforeTheKeyActs)
{
    std::vector<int> linesSeen;
    edit->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        if (key == VK_RETURN)
            linesSeen.push_back(edit->CaretLine() + 1);
    };
    edit->SetCaretLine(2);
    edit->moveCursor(QTextCursor::EndOfLine);
    drv::Key(edit, VK_RETURN);
    EXPECT_EQ(linesSeen, std::vector<int>{3});
    EXPECT_EQ(edit->CaretLine(), 3);
    EXPECT_EQ(edit->Lines()->Count(), 4);
}

TEST_F(RichEdit, AKeySwallowedInKeyDownNeverArrives)
{
    edit->OnKeyDown = [](TObject*, WORD& key, TShiftState) {
        if (key == 'X')
            key = 0;
    };
    edit->SetCaretLine(0);
    drv::TypeText(edit, "xy");
    EXPECT_EQ(edit->Lines()->Strings(0), "ybeta[0] = 0.1 * delta[0]");
}

TEST_F(RichEdit, UndoClipboardAndSelection)
{
    const std::string before = edit->Text();
    edit->SetCaretLine(0);
    drv::TypeText(edit, "z");
    EXPECT_NE(edit->Text(), before);
    EXPECT_TRUE(edit->CanUndo());
    edit->Undo();
    EXPECT_EQ(edit->Text(), before);

    // The round trip is: select all, copy, clear (0 lines), paste (text back), cut (empty), paste
    // (text back).
    edit->SelectAll();
    EXPECT_EQ(edit->SelText(), before);
    edit->CopyToClipboard();
    edit->ClearSelection();
    EXPECT_EQ(edit->Lines()->Count(), 0);
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), before);
    edit->SelectAll();
    edit->CutToClipboard();
    EXPECT_EQ(edit->Text(), "");
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), before);
    // Without a selection, cut and copy leave the clipboard alone.
    edit->SetCaretLine(0);
    edit->CutToClipboard();
    EXPECT_EQ(edit->Text(), before);
    EXPECT_EQ(edit->SelLength(), 0);
}

} // namespace
