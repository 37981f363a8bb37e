#pragma once
// The rich edit as the script editors use it: plain UTF-8 text in lines, no word wrap, the caret
// line, undo, the clipboard and the selection. OnKeyDown runs before the key takes effect.

#include "gui/shell/toolkit/StdCtrls.h"

namespace tk
{

class TRichEdit : public TMemo
{
public:
    explicit TRichEdit(TComponent* owner);
    // The caret's line, counted from 0.
    int CaretLine() const;
    void SetCaretLine(int line);
    bool CanUndo() const;
    void Undo();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    int SelLength() const;
    std::string SelText() const;
    void ClearSelection();
    void SelectAll();
};

} // namespace tk
