#include "gui/shell/toolkit/Menus.h"

#include "gui/shell/toolkit/Controls.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace tk
{

TShortCut ShortCut(WORD key, TShiftState shift)
{
    TShortCut s = key & 0xFF;
    if (shift & ssShift)
        s |= scShift;
    if (shift & ssCtrl)
        s |= scCtrl;
    if (shift & ssAlt)
        s |= scAlt;
    return s;
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner, "TMenuItem"), m_action(new QAction())
{
    DeleteWithOwner();
    QObject::connect(m_action, &QAction::triggered, [this] {
        // The check mark changes only through Checked, never by the choice itself.
        m_action->setChecked(m_checked);
        Click();
    });
}

TMenuItem::~TMenuItem()
{
    Clear();
    if (m_parentItem)
        m_parentItem->Remove(this);
    delete m_subMenu;
    delete m_action;
}

void TMenuItem::SetCaption(const std::string& caption)
{
    m_caption = caption;
    m_action->setSeparator(caption == "-");
    m_action->setText(QString::fromStdString(caption));
}

void TMenuItem::SetShortCut(TShortCut shortCut)
{
    m_shortCut = shortCut;
    if (shortCut == 0) {
        m_action->setShortcut(QKeySequence());
        return;
    }
    int key = QtKeyFromKey(shortCut & 0xFF);
    if (shortCut & scShift)
        key |= Qt::SHIFT;
    if (shortCut & scCtrl)
        key |= Qt::CTRL;
    if (shortCut & scAlt)
        key |= Qt::ALT;
    m_action->setShortcut(QKeySequence(key));
}

void TMenuItem::SetChecked(bool checked)
{
    m_checked = checked;
    if (checked)
        m_action->setCheckable(true);
    m_action->setChecked(checked);
}

void TMenuItem::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    m_action->setEnabled(enabled);
}

void TMenuItem::SetVisible(bool visible)
{
    m_visible = visible;
    m_action->setVisible(visible);
}

QMenu* TMenuItem::SubMenu()
{
    if (!m_subMenu) {
        m_subMenu = new QMenu();
        if (m_parentItem)
            m_action->setMenu(m_subMenu);
        for (TMenuItem* item : m_items)
            m_subMenu->addAction(item->m_action);
    }
    return m_subMenu;
}

void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (!item || item == this)
        return;
    if (item->m_parentItem)
        item->m_parentItem->Remove(item);
    index = std::clamp(index, 0, Count());
    QMenu* menu = SubMenu();
    QAction* before = index < Count() ? m_items[index]->m_action : nullptr;
    m_items.insert(m_items.begin() + index, item);
    item->m_parentItem = this;
    menu->insertAction(before, item->m_action);
    if (m_parentItem)
        m_action->setMenu(menu);
}

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return;
    m_items.erase(it);
    item->m_parentItem = nullptr;
    if (m_subMenu)
        m_subMenu->removeAction(item->m_action);
}

void TMenuItem::Clear()
{
    while (!m_items.empty())
        delete m_items.back(); // removes itself
}

TMenuItem* TMenuItem::Find(const std::string& caption) const
{
    for (TMenuItem* item : m_items)
        if (StripAccelerators(item->m_caption) == StripAccelerators(caption))
            return item;
    return nullptr;
}

void TMenuItem::Click()
{
    if (m_enabled)
        Fire(OnClick, this);
}

TMenu::TMenu(TComponent* owner, std::string className)
    : TComponent(owner, std::move(className)), m_items(new TMenuItem(nullptr))
{
    DeleteWithOwner();
}

TMenu::~TMenu()
{
    delete m_items;
}

namespace
{
TMenuItem* FindDeep(const TMenuItem* root, const std::string& caption)
{
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* item = root->Items(i);
        if (StripAccelerators(item->Caption()) == StripAccelerators(caption))
            return item;
        if (TMenuItem* found = FindDeep(item, caption))
            return found;
    }
    return nullptr;
}
} // namespace

TMenuItem* TMenu::FindItem(const std::string& caption) const
{
    return FindDeep(m_items, caption);
}

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner, "TMainMenu") {}

void TMainMenu::FillMenuBar(QMenuBar* bar) const
{
    bar->clear();
    for (int i = 0; i < Items()->Count(); ++i) {
        TMenuItem* item = Items()->Items(i);
        item->SubMenu();
        bar->addAction(item->Action());
    }
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner, "TPopupMenu"), m_menu(Items()->SubMenu())
{
}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(int x, int y)
{
    Fire(OnPopup, this);
    m_menu->popup(QPoint(x, y));
}

bool TPopupMenu::IsShown() const
{
    return m_menu->isVisible();
}

void TPopupMenu::CloseMenu()
{
    m_menu->hide();
}

} // namespace tk
