/*
 * Lays out the script window: a page control with two tabs, each holding a Courier New rich editor
 * made by MakeEditor. Below them sit an Execute button, a code-generator combo box, a stay-on-top
 * check box and a debug memo. The editors stretch with the window, and the controls anchored to
 * the bottom keep their distance from its lower edge.
 */
#include "gui/shell/ScriptWindow.h"

#include "gui/shell/ControlFactory.h"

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
    // Anchored on all four sides, the editor grows and shrinks with its tab sheet.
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

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    // The menu items only get captions; no click handlers are attached here.
    for (const char* caption : {"Undo", "Cut", "Copy", "Paste", "Delete", "Select All"}) {
        auto* item = new TMenuItem(PopupMenu1);
        item->SetCaption(caption);
        PopupMenu1->Items()->Add(item);
    }

    PageControl1 = new TPageControl(this);
    PageControl1->SetName("PageControl1");
    PageControl1->SetParent(this);
    PageControl1->SetBounds(-3, 0, 478, 258);
    PageControl1->SetAnchors(akLeft | akTop | akRight | akBottom);
    PageControl1->SetPopupMenu(PopupMenu1);
    // The sheets are owned by the form but shown by the page control they are assigned to.
    DefaultSheet = new TTabSheet(this);
    DefaultSheet->SetName("TabSheet1");
    DefaultSheet->SetCaption("Default");
    DefaultSheet->SetPageControl(PageControl1);
    BeforeCalculationSheet = new TTabSheet(this);
    BeforeCalculationSheet->SetName("TabSheet2");
    BeforeCalculationSheet->SetCaption("BeforeCalculation");
    BeforeCalculationSheet->SetPageControl(PageControl1);
    // Index 1 opens the window on the BeforeCalculation tab, not on Default.
    PageControl1->SetActivePageIndex(1);

    DefaultEditor = MakeEditor(this, DefaultSheet, "RichEdit1", 6, 461);
    // Only the Default editor gets the popup menu directly; the page control carries the menu as
    // well.
    DefaultEditor->SetPopupMenu(PopupMenu1);
    BeforeCalculationEditor = MakeEditor(this, BeforeCalculationSheet, "RichEdit2", 3, 464);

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
    Memo1 = new TMemo(this);
    Memo1->SetName("Memo1");
    Memo1->SetParent(this);
    Memo1->SetBounds(317, 264, 158, 61);
    Memo1->SetAnchors(akLeft | akRight | akBottom);
    Memo1->Lines()->Add("Debug Window");
}
