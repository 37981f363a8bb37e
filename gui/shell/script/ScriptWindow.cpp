#include "gui/shell/script/ScriptWindow.h"

#include "gui/shell/ControlFactory.h"

#include <initializer_list>

using namespace tk;

namespace
{

TRichEdit* MakeEditor(TScriptWindow* form, TTabSheet* sheet, const char* name, int left, int width)
{
    auto* e = new TRichEdit(form);
    e->SetName(name);
    e->SetParent(sheet);
    e->SetBounds(left, 3, width, 225);
    TFont font;
    font.Name = "Courier New";
    font.Height = -13;
    e->SetFont(font);
    e->SetScrollBars(ssBoth);
    e->SetWordWrap(false);
    e->SetAnchors(akLeft | akTop | akRight | akBottom);
    return e;
}

} // namespace

TScriptWindow::TScriptWindow(TComponent* owner) : TForm(owner, "TScriptWindow")
{
    SetName("ScriptWindow");
    SetCaption("Script Window");
    TFont font;
    font.Name = "Tahoma";
    font.Height = -11;
    SetFont(font);
    SetClientSize(480, 328);
    // Opened over the main window, whose place the user chose.
    Position = poMainFormCenter;

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    auto item = [this](const char* name, const char* caption,
                       void (TScriptWindow::*handler)(TObject*)) {
        auto* i = new TMenuItem(PopupMenu1);
        i->SetName(name);
        i->SetCaption(caption);
        i->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
        PopupMenu1->Items()->Add(i);
        return i;
    };
    Undo1 = item("Undo1", "Undo", &TScriptWindow::Undo1Click);
    Cut1 = item("Cut1", "Cut", &TScriptWindow::Cut1Click);
    Copy1 = item("Copy1", "Copy", &TScriptWindow::Copy1Click);
    Paste1 = item("Paste1", "Paste", &TScriptWindow::Paste1Click);
    Delete1 = item("Delete1", "Delete", &TScriptWindow::Delete1Click);
    SelectAll1 = item("SelectAll1", "Select All", &TScriptWindow::SelectAll1Click);

    PageControl1 = new TPageControl(this);
    PageControl1->SetName("PageControl1");
    PageControl1->SetParent(this);
    PageControl1->SetBounds(-3, 0, 478, 258);
    PageControl1->SetAnchors(akLeft | akTop | akRight | akBottom);
    PageControl1->SetPopupMenu(PopupMenu1);
    DefaultSheet = new TTabSheet(this);
    DefaultSheet->SetName("TabSheet1");
    DefaultSheet->SetCaption("Default");
    DefaultSheet->SetPageControl(PageControl1);
    BeforeCalculationSheet = new TTabSheet(this);
    BeforeCalculationSheet->SetName("TabSheet2");
    BeforeCalculationSheet->SetCaption("BeforeCalculation");
    BeforeCalculationSheet->SetPageControl(PageControl1);
    PageControl1->SetActivePageIndex(1);
    // The editors are anchored on all sides to their sheet: the sheets take the client size the
    // 478 x 258 tab control gives them before the editors are placed. A sheet still at the
    // window system's default size would make that the anchors' base, and the editors would
    // shrink to nothing once the tab control lays the sheets out.
    for (TTabSheet* sheet : {DefaultSheet, BeforeCalculationSheet})
        sheet->SetBounds(0, 0, 470, 230);

    DefaultEditor = MakeEditor(this, DefaultSheet, "RichEdit1", 6, 461);
    DefaultEditor->SetPopupMenu(PopupMenu1);
    BeforeCalculationEditor = MakeEditor(this, BeforeCalculationSheet, "RichEdit2", 3, 464);
    for (TRichEdit* editor : {DefaultEditor, BeforeCalculationEditor})
        editor->OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) {
            RichEditKeyDown(s, key, shift);
        };

    Label1 = place::Label(this, this, "line", 6, 264, "Label1");
    Label1->SetAnchors(akLeft | akBottom);
    Execute = place::Button(this, this, "Execute", "Execute", 6, 276, 121, 43);
    Execute->SetDefault(true);
    Label2 = place::Label(this, this, "Code Generator", 150, 264, "Label2");
    ComboBox1 = place::ComboBox(this, this, "ComboBox1", 150, 281, 163,
                                {"do nothing", "delta / beta ratio", "deltam / betam ratio",
                                 "coupling of layers", "sigma boundary check"},
                                -1);
    CheckBox1 =
        place::CheckBox(this, this, "CheckBox1", "Window Stay on Top", 150, 309, 160, false);
    CheckBox1->OnClick = [this](TObject* s) { CheckBox1Click(s); };
    // The controls under the editors keep their distance to the bottom edge, as the line label
    // and the debug memo do, so that an enlarged window gives the editors the room it gains.
    for (TControl* c : std::initializer_list<TControl*>{Execute, Label2, ComboBox1, CheckBox1})
        c->SetAnchors(akLeft | akBottom);
    Memo1 = new TMemo(this);
    Memo1->SetName("Memo1");
    Memo1->SetParent(this);
    Memo1->SetBounds(317, 264, 158, 61);
    Memo1->SetAnchors(akLeft | akRight | akBottom);
    Memo1->Lines()->Add("Debug Window");
    // Smaller than it opens, the controls under the editors would cover them.
    SetMinSize(Width(), Height());
}
