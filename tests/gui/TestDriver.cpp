/*
 * Implements the test driver on top of Qt's test events. Find splits a dotted path, matches its
 * first part against the roots (the application, then ownerless top-level components) or anything
 * they own, and resolves each further part breadth-first under the previous match. The input
 * functions map a toolkit control to the Qt widget a user's input would reach: a scroll area's
 * viewport for the mouse, the focused widget inside the control for keys. They then send QTest or
 * hand-built events and process pending events, so handlers have run before the call returns. Grid
 * and key/value helpers build on ClickAt, DoubleClick, TypeText and Key.
 */
#include "tests/gui/TestDriver.h"

#include "gui/shell/toolkit/Canvas.h"
#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/Grids.h"
#include "gui/shell/toolkit/Menus.h"
#include "gui/shell/toolkit/StdCtrls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <sstream>
#include <vector>

namespace tk::driver
{

namespace
{

TComponent* FindOwned(TComponent* owner, const std::string& part)
{
    // Breadth first, so that the nearest component of that name wins.
    std::vector<TComponent*> level{owner};
    while (!level.empty()) {
        std::vector<TComponent*> next;
        for (TComponent* c : level)
            for (int i = 0; i < c->ComponentCount(); ++i) {
                TComponent* child = c->Components(i);
                if (child->Name() == part)
                    return child;
                next.push_back(child);
            }
        for (TComponent* c : next)
            if (c->Name().empty() && c->ClassName() == part)
                return c;
        // The owner itself is never matched; once a level has no owned components the loop ends
        // and the result is nullptr.
        level = std::move(next);
    }
    return nullptr;
}

std::vector<TComponent*> Roots()
{
    std::vector<TComponent*> roots;
    // The application comes first, so Find tries it before any top-level window; owned windows are
    // reached through their owners instead.
    if (Application)
        roots.push_back(Application);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = dynamic_cast<TComponent*>(w); c && !c->Owner())
            roots.push_back(c);
    return roots;
}

std::vector<std::string> Split(const std::string& path)
{
    std::vector<std::string> parts;
    std::stringstream in(path);
    std::string part;
    // "TFrame15.Edit1" gives {"TFrame15", "Edit1"}; an empty path gives no parts, which Find
    // answers with nullptr.
    while (std::getline(in, part, '.'))
        parts.push_back(part);
    return parts;
}

QPoint Centre(TControl* c)
{
    // Client coordinates with integer division: a 75 x 20 control gives (37, 10).
    return QPoint(c->Width() / 2, c->Height() / 2);
}

// Keys go where a user's keys go: to the window's focus widget, the window made active first.
void Activate(QWidget* w)
{
    QWidget* window = w->window();
    if (!window->isActiveWindow()) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        // The activation is processed before focusWidget is read, otherwise the previous window's
        // focus would still be reported.
        QCoreApplication::processEvents();
    }
}

QWidget* KeyTarget(TControl* control)
{
    QWidget* w = control->Widget();
    Activate(w);
    QWidget* focus = QApplication::focusWidget();
    // A focused child, such as an inner editor, gets the keys; otherwise the control's own widget
    // does.
    if (focus && (focus == w || w->isAncestorOf(focus)))
        return focus;
    return w;
}

// Mouse and wheel events of a scrolled control arrive through its viewport.
QWidget* MouseTarget(TControl* c)
{
    if (auto* area = dynamic_cast<QAbstractScrollArea*>(c->Widget()))
        return area->viewport();
    return c->Widget();
}

Qt::MouseButton QtButton(TMouseButton b)
{
    // Every button other than right and middle becomes the left button.
    return b == mbRight ? Qt::RightButton : b == mbMiddle ? Qt::MiddleButton : Qt::LeftButton;
}

Qt::KeyboardModifiers Modifiers(TShiftState s)
{
    Qt::KeyboardModifiers m;
    if (s & ssShift)
        m |= Qt::ShiftModifier;
    if (s & ssCtrl)
        m |= Qt::ControlModifier;
    if (s & ssAlt)
        m |= Qt::AltModifier;
    return m;
}

} // namespace

TComponent* Find(const std::string& path)
{
    const auto parts = Split(path);
    if (parts.empty())
        return nullptr;
    TComponent* current = nullptr;
    for (TComponent* root : Roots()) {
        // A root matches the first part by name or class name; otherwise its owned components are
        // searched before the next root is tried.
        if (root->Name() == parts[0] || root->ClassName() == parts[0]) {
            current = root;
            break;
        }
        if ((current = FindOwned(root, parts[0])))
            break;
    }
    // A part with no match makes current nullptr, which ends the loop and is returned.
    for (std::size_t i = 1; current && i < parts.size(); ++i)
        current = FindOwned(current, parts[i]);
    return current;
}

void ProcessEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Click(TControl* control)
{
    // Buttons get a real mouse click at their centre; other controls go through ClickAt, so scroll
    // areas receive it on their viewport.
    if (auto* b = dynamic_cast<QAbstractButton*>(control->Widget())) {
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, Centre(control));
    } else {
        ClickAt(control, control->Width() / 2, control->Height() / 2);
    }
    ProcessEvents();
}

void ClickAt(TControl* control, int x, int y, TMouseButton button, TShiftState shift)
{
    QTest::mouseClick(MouseTarget(control), QtButton(button), Modifiers(shift), QPoint(x, y));
    ProcessEvents();
}

void ClickRadioItem(TControl* radioGroup, int index)
{
    if (auto* g = dynamic_cast<TRadioGroup*>(radioGroup))
        if (QRadioButton* b = g->Button(index))
            QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(8, b->height() / 2));
    ProcessEvents();
}

void DoubleClick(TControl* control, int x, int y)
{
    // A negative x selects the centre and y is then ignored.
    const QPoint p = x < 0 ? Centre(control) : QPoint(x, y);
    QWidget* w = MouseTarget(control);
    // A plain click precedes the double click, giving the press/release sequence a real double
    // click produces.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, p);
    ProcessEvents();
}

void MouseDown(TControl* control, int x, int y, TMouseButton button)
{
    QTest::mousePress(MouseTarget(control), QtButton(button), Qt::NoModifier, QPoint(x, y));
    ProcessEvents();
}

void MouseMove(TControl* control, int x, int y, TShiftState buttons)
{
    Qt::MouseButtons b;
    // Only left and right are mapped; the moved event carries no button of its own, just the held
    // buttons, and is sent synchronously.
    if (buttons & ssLeft)
        b |= Qt::LeftButton;
    if (buttons & ssRight)
        b |= Qt::RightButton;
    QWidget* w = MouseTarget(control);
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), Qt::NoButton, b,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    ProcessEvents();
}

void MouseUp(TControl* control, int x, int y, TMouseButton button)
{
    QTest::mouseRelease(MouseTarget(control), QtButton(button), Qt::NoModifier, QPoint(x, y));
    ProcessEvents();
}

void Wheel(TControl* control, int delta, int x, int y)
{
    const QPointF p = x < 0 ? QPointF(Centre(control)) : QPointF(x, y);
    QWidget* w = MouseTarget(control);
    // The delta goes into the vertical angle delta; the pixel delta stays empty and the direction
    // is not inverted.
    QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    ProcessEvents();
}

void TypeText(TControl* control, const std::string& text)
{
    QWidget* w = control->Widget();
    Activate(w);
    QWidget* focus = QApplication::focusWidget();
    // Focus is moved into the control only when it is not already inside it, then processed so
    // KeyTarget sees it.
    if (!focus || !(focus == w || w->isAncestorOf(focus))) {
        w->setFocus();
        ProcessEvents();
    }
    QWidget* target = KeyTarget(control);
    // Typing replaces what an edit holds, as after selecting it all.
    if (auto* edit = dynamic_cast<QLineEdit*>(target))
        edit->selectAll();
    // Each character is sent as its own key press and release.
    QTest::keyClicks(target, QString::fromStdString(text));
    ProcessEvents();
}

void TypeAndCommit(TControl* control, const std::string& text)
{
    TypeText(control, text);
    Key(control, VK_RETURN);
}

void Key(TControl* control, WORD key, TShiftState shift)
{
    QWidget* target = KeyTarget(control);
    // The toolkit's virtual key code is translated into a Qt key.
    QTest::keyClick(target, static_cast<Qt::Key>(QtKeyFromKey(key)), Modifiers(shift));
    ProcessEvents();
}

void ChooseComboItem(TControl* comboBox, int index)
{
    // Non-combo controls are ignored, but pending events are still processed.
    if (auto* c = dynamic_cast<TComboBox*>(comboBox))
        c->UserSelect(index);
    ProcessEvents();
}

void ChooseListItem(TControl* listBox, int index)
{
    if (auto* l = dynamic_cast<QListWidget*>(listBox->Widget())) {
        const QRect r = l->visualItemRect(l->item(index));
        // The click lands at the middle of the item's rectangle, in viewport coordinates.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    ProcessEvents();
}

TMenuItem* MenuItem(TForm* form, const std::string& caption)
{
    return form && form->Menu() ? form->Menu()->FindItem(caption) : nullptr;
}

bool ChooseMenuItem(TForm* form, const std::string& caption)
{
    TMenuItem* item = MenuItem(form, caption);
    // Missing and disabled items both give false; the item's action is triggered directly, without
    // opening the menu.
    if (!item || !item->Enabled())
        return false;
    item->Action()->trigger();
    ProcessEvents();
    return true;
}

bool ChoosePopupItem(TControl* control, const std::string& caption, int x, int y)
{
    const QPoint p = x < 0 ? Centre(control) : QPoint(x, y);
    QTest::mouseClick(MouseTarget(control), Qt::RightButton, Qt::NoModifier, p);
    ProcessEvents();
    TPopupMenu* menu = nullptr;
    // The first popup menu found on the control or its parents is used.
    for (TControl* c = control; c && !menu; c = c->Parent())
        menu = c->PopupMenu();
    if (!menu)
        return false;
    TMenuItem* item = menu->FindItem(caption);
    // The menu opened by the right click is closed whether or not the item exists.
    menu->CloseMenu();
    if (!item || !item->Enabled())
        return false;
    item->Action()->trigger();
    ProcessEvents();
    return true;
}

void FireTimer(TTimer* timer)
{
    timer->Tick();
    ProcessEvents();
}

std::string ShownCellText(TControl* control, int col, int row)
{
    auto* grid = dynamic_cast<TStringGrid*>(control);
    if (!grid)
        return {};
    // The grid draws a cell's text 2 pixels in from the cell's left edge and clips it at the
    // cell's right edge.
    const int room = grid->ColWidths(col) - 2;
    TCanvas probe;
    probe.Font = grid->Font();
    const QString text = QString::fromStdString(grid->Cells(col, row));
    int shown = text.size();
    while (shown > 0 && probe.TextWidth(text.left(shown).toStdString()) > room)
        --shown;
    return text.left(shown).toStdString();
}

std::string ShownEditText(TControl* control)
{
    auto* edit = dynamic_cast<QLineEdit*>(control->Widget());
    if (!edit)
        return {};
    // The edit settles its scroll position when it paints.
    edit->grab();
    const int middle = edit->height() / 2;
    // The positions under the left and right edges bound the visible characters; the text between
    // them is returned.
    const int first = edit->cursorPositionAt(QPoint(0, middle));
    const int last = edit->cursorPositionAt(QPoint(edit->width() - 1, middle));
    return edit->text().mid(first, last - first).toStdString();
}

QImage Grab(TControl* control)
{
    // Pending updates are processed first so the picture shows the latest state.
    ProcessEvents();
    return control->Widget()->grab().toImage();
}

bool SavePng(TControl* control, const std::string& fileName)
{
    return Grab(control).save(QString::fromStdString(fileName), "PNG");
}

void Activate(TControl* control)
{
    Activate(control->Widget());
}

bool ClickCell(TControl* grid, int col, int row, TShiftState shift)
{
    auto* g = dynamic_cast<TStringGrid*>(grid);
    if (!g)
        return false;
    const TRect r = g->CellRect(col, row);
    // An empty rectangle means the cell is not in view.
    if (r.Width() <= 0 || r.Height() <= 0)
        return false;
    // A cell from (64, 24) to (128, 48) is clicked at (96, 36).
    ClickAt(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, mbLeft, shift);
    return true;
}

bool DoubleClickCell(TControl* grid, int col, int row)
{
    auto* g = dynamic_cast<TStringGrid*>(grid);
    if (!g)
        return false;
    const TRect r = g->CellRect(col, row);
    if (r.Width() <= 0 || r.Height() <= 0)
        return false;
    DoubleClick(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    return true;
}

bool TypeIntoCell(TControl* grid, int col, int row, const std::string& text)
{
    auto* g = dynamic_cast<TStringGrid*>(grid);
    // The click must also have made this the current cell; otherwise nothing is typed.
    if (!g || !ClickCell(grid, col, row) || g->Col() != col || g->Row() != row)
        return false;
    TypeText(grid, text);
    return true;
}

bool CommitValue(TControl* valueListEditor, const std::string& key, const std::string& value)
{
    auto* v = dynamic_cast<TValueListEditor*>(valueListEditor);
    if (!v)
        return false;
    const int row = v->FindRow(key);
    // The value is typed into column 1 of the key's row; a missing key returns false before any
    // typing.
    if (row < 0 || !TypeIntoCell(valueListEditor, 1, row, value))
        return false;
    Key(valueListEditor, VK_RETURN);
    return true;
}

} // namespace tk::driver
