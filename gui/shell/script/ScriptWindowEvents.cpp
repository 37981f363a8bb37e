// The script window's own events: the caret-line label, "Window Stay on Top" and the editors'
// popup menu.

#include "gui/shell/script/ScriptWindow.h"

#include "gui/shell/toolkit/SysUtils.h"

using namespace tk;

TRichEdit* TScriptWindow::ActiveEditor() const
{
    return PageControl1->ActivePageIndex() == 1 ? BeforeCalculationEditor : DefaultEditor;
}

void TScriptWindow::RichEditKeyDown(TObject* Sender, WORD&, TShiftState)
{
    // The editor that received the key, before the key moves the caret.
    const auto* editor = dynamic_cast<TRichEdit*>(Sender);
    if (!editor)
        return;
    Label1->SetCaption("line " + IntToStr(editor->CaretLine() + 1));
}

void TScriptWindow::CheckBox1Click(TObject*)
{
    SetFormStyle(CheckBox1->Checked() ? fsStayOnTop : fsNormal);
}

void TScriptWindow::Undo1Click(TObject*)
{
    TRichEdit* editor = ActiveEditor();
    if (editor->CanUndo())
        editor->Undo();
}

void TScriptWindow::Cut1Click(TObject*)
{
    TRichEdit* editor = ActiveEditor();
    if (editor->SelLength() > 0)
        editor->CutToClipboard();
}

void TScriptWindow::Copy1Click(TObject*)
{
    TRichEdit* editor = ActiveEditor();
    if (editor->SelLength() > 0)
        editor->CopyToClipboard();
}

void TScriptWindow::Paste1Click(TObject*)
{
    ActiveEditor()->PasteFromClipboard();
}

void TScriptWindow::Delete1Click(TObject*)
{
    TRichEdit* editor = ActiveEditor();
    if (editor->SelLength() > 0)
        editor->ClearSelection();
}

void TScriptWindow::SelectAll1Click(TObject*)
{
    ActiveEditor()->SelectAll();
}
