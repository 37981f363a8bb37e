#pragma once
// Main menus and popup menus, built at design time or at run time.

#include "gui/shell/toolkit/Classes.h"

#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace tk
{

class TControl;

// A shortcut: a key code with scShift, scCtrl, scAlt.
using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
TShortCut ShortCut(WORD key, TShiftState shift);

class TMenuItem : public TComponent
{
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    std::string Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut shortCut);
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);

    // Sub-items; an item owns the items inserted into it.
    int Count() const { return static_cast<int>(m_items.size()); }
    TMenuItem* Items(int index) const { return m_items.at(index); }
    void Add(TMenuItem* item) { Insert(Count(), item); }
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    void Clear();
    TMenuItem* Parent() const { return m_parentItem; }
    TMenuItem* Find(const std::string& caption) const;

    // What a choice of the item does: OnClick, exceptions going to the exception box.
    void Click();

    TNotifyEvent OnClick;

    QAction* Action() const { return m_action; }
    QMenu* SubMenu();

private:
    std::string m_caption;
    TShortCut m_shortCut = 0;
    bool m_checked = false;
    bool m_enabled = true;
    bool m_visible = true;
    QAction* m_action;
    QMenu* m_subMenu = nullptr;
    TMenuItem* m_parentItem = nullptr;
    std::vector<TMenuItem*> m_items;
};

class TMenu : public TComponent
{
public:
    TMenu(TComponent* owner, std::string className);
    ~TMenu() override;
    // The root item: its sub-items are the menu's entries.
    TMenuItem* Items() const { return m_items; }
    // Depth-first search by caption as shown (accelerators ignored).
    TMenuItem* FindItem(const std::string& caption) const;

private:
    TMenuItem* m_items;
};

class TMainMenu : public TMenu
{
public:
    explicit TMainMenu(TComponent* owner);
    // Builds the menu bar of the items for a form's window.
    void FillMenuBar(QMenuBar* bar) const;
};

class TPopupMenu : public TMenu
{
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;
    // Opens the menu at screen coordinates without blocking; the choice arrives as a click.
    void Popup(int x, int y);
    bool IsShown() const;
    void CloseMenu();
    TControl* PopupComponent() const { return m_popupComponent; }
    void SetPopupComponent(TControl* c) { m_popupComponent = c; }
    QMenu* Menu() const { return m_menu; }

    TNotifyEvent OnPopup;

private:
    QMenu* m_menu;
    TControl* m_popupComponent = nullptr;
};

} // namespace tk
