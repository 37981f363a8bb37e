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
};
