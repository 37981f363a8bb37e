#pragma once
// The script window: the model's two Lua scripts in two editors, the Execute button, the code
// generator's list and the debug memo of every script the GUI runs. Created hidden by the main
// window; its Execute and code-generator events are bound to the main window.

#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/Menus.h"
#include "gui/shell/toolkit/RichEdit.h"
#include "gui/shell/toolkit/StdCtrls.h"

class TScriptWindow : public tk::TForm
{
public:
    explicit TScriptWindow(tk::TComponent* owner);

    tk::TPageControl* PageControl1;
    tk::TTabSheet* DefaultSheet;
    tk::TTabSheet* BeforeCalculationSheet;
    tk::TRichEdit* DefaultEditor;
    tk::TRichEdit* BeforeCalculationEditor;
    tk::TLabel* Label1;
    tk::TButton* Execute;
    tk::TLabel* Label2;
    tk::TComboBox* ComboBox1;
    tk::TCheckBox* CheckBox1;
    tk::TMemo* Memo1;
    tk::TPopupMenu* PopupMenu1;
    tk::TMenuItem* Undo1;
    tk::TMenuItem* Cut1;
    tk::TMenuItem* Copy1;
    tk::TMenuItem* Paste1;
    tk::TMenuItem* Delete1;
    tk::TMenuItem* SelectAll1;

    // Both editors' key-down: "line " and the caret's line (from 1) before the key acts.
    void RichEditKeyDown(tk::TObject* Sender, tk::WORD& Key, tk::TShiftState Shift);
    // "Window Stay on Top".
    void CheckBox1Click(tk::TObject* Sender);
    // The popup items, each on the editor of the shown tab.
    void Undo1Click(tk::TObject* Sender);
    void Cut1Click(tk::TObject* Sender);
    void Copy1Click(tk::TObject* Sender);
    void Paste1Click(tk::TObject* Sender);
    void Delete1Click(tk::TObject* Sender);
    void SelectAll1Click(tk::TObject* Sender);
    // The BeforeCalculation editor on tab 1, else the Default editor.
    tk::TRichEdit* ActiveEditor() const;
};
