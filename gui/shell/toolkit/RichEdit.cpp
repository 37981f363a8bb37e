#include "gui/shell/toolkit/RichEdit.h"

#include <QTextBlock>
#include <QTextCursor>

namespace tk
{

TRichEdit::TRichEdit(TComponent* owner) : TMemo(owner, "TRichEdit")
{
    SetWordWrap(false);
    SetScrollBars(ssBoth);
    setTabChangesFocus(false);
}

int TRichEdit::CaretLine() const
{
    return textCursor().blockNumber();
}

void TRichEdit::SetCaretLine(int line)
{
    QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid())
        block = document()->lastBlock();
    QTextCursor c(block);
    setTextCursor(c);
}

bool TRichEdit::CanUndo() const
{
    return document()->isUndoAvailable();
}

void TRichEdit::Undo()
{
    if (CanUndo())
        undo();
}

void TRichEdit::CutToClipboard()
{
    if (textCursor().hasSelection())
        cut();
}

void TRichEdit::CopyToClipboard()
{
    if (textCursor().hasSelection())
        copy();
}

void TRichEdit::PasteFromClipboard()
{
    paste();
}

int TRichEdit::SelLength() const
{
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

std::string TRichEdit::SelText() const
{
    // The selection separates paragraphs with U+2029; as text they are line feeds.
    return textCursor().selectedText().replace(QChar(0x2029), '\n').toStdString();
}

void TRichEdit::ClearSelection()
{
    QTextCursor c = textCursor();
    if (c.hasSelection()) {
        c.removeSelectedText();
        setTextCursor(c);
    }
}

void TRichEdit::SelectAll()
{
    selectAll();
}

} // namespace tk
