/*
 * Translates the window system's key, modifier and mouse values into the toolkit's codes, and
 * implements TControl on top of one widget: its place, parent link, anchors, font, colour and
 * caption, plus turning widget events into handler calls. Geometry changes go through
 * SetGeometryInternal, which calls SizeChanged so that anchored children follow and OnResize fires
 * at once. SetBounds also records a new anchor base, and ApplyAnchors measures the parent's growth
 * against that base. Key releases are matched against presses recorded in m_keysDown. Wheel deltas
 * build up in an accumulator until they reach a full step of 120.
 */
#include "gui/shell/toolkit/Controls.h"

#include "gui/shell/toolkit/Menus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

namespace tk
{

namespace
{

// Any button other than right or middle, including an extra button or none, maps to mbLeft.
TMouseButton ButtonFromQt(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

// Truncates toward zero, so (3.7, -0.4) becomes (3, 0).
TPoint PointOf(const QPointF& p)
{
    return {static_cast<int>(p.x()), static_cast<int>(p.y())};
}

} // namespace

// Letters, digits and F1..F24 map by their offset from the start of the range, so Qt::Key_C gives
// 'A' + 2 = 'C'. Named keys go through the switch. Any other key falls back to the event text,
// then to the key code.
WORD KeyFromQt(int qtKey, const QString& text)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<WORD>('A' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<WORD>('0' + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<WORD>(VK_F1 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    default:
        break;
    }
    // Only a single ASCII character is used, and it is uppercased so that it matches the letter
    // codes; a key typed as "-" yields '-'.
    if (text.size() == 1 && text[0].unicode() < 128)
        return static_cast<WORD>(text[0].toUpper().unicode());
    // Keeps only the low 16 bits of the window system's key code.
    return static_cast<WORD>(qtKey & 0xFFFF);
}

// Reverses KeyFromQt for letters, digits, function keys and the named keys; any other value is
// returned unchanged as a Qt key code.
int QtKeyFromKey(WORD key)
{
    if (key >= 'A' && key <= 'Z')
        return Qt::Key_A + (key - 'A');
    if (key >= '0' && key <= '9')
        return Qt::Key_0 + (key - '0');
    // Twenty-four function keys, the same range that KeyFromQt accepts.
    if (key >= VK_F1 && key < VK_F1 + 24)
        return Qt::Key_F1 + (key - VK_F1);
    switch (key) {
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_DELETE:
        return Qt::Key_Delete;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_UP:
        return Qt::Key_Up;
    case VK_DOWN:
        return Qt::Key_Down;
    case VK_HOME:
        return Qt::Key_Home;
    case VK_END:
        return Qt::Key_End;
    case VK_PRIOR:
        return Qt::Key_PageUp;
    case VK_NEXT:
        return Qt::Key_PageDown;
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_SHIFT:
        return Qt::Key_Shift;
    case VK_CONTROL:
        return Qt::Key_Control;
    case VK_MENU:
        return Qt::Key_Alt;
    default:
        return key;
    }
}

// Builds a bit set: Shift held with the left button down gives ssShift | ssLeft. Key handlers pass
// Qt::NoButton, so their state carries only modifiers.
TShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// "&File && Edit" becomes "File & Edit": the first '&' is skipped, and the pair yields one '&'
// while i steps over its second half. A trailing lone '&' is dropped.
std::string StripAccelerators(const std::string& caption)
{
    std::string text;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                text += '&';
                ++i;
            }
            continue;
        }
        text += caption[i];
    }
    return text;
}

TControl::TControl(TComponent* owner, std::string className, QWidget* widget)
    : TComponent(owner, std::move(className)), m_widget(widget)
{
    // A control is shown only once it has a parent; until then it lives, hidden, with its owner.
    if (auto* ownerControl = dynamic_cast<TControl*>(owner))
        m_widget->setParent(ownerControl->ClientWidget());
    if (m_widget->parentWidget())
        m_widget->hide();
    // m_sizeKnown stays false, so the first SizeChanged fires even when the size equals this
    // recorded one.
    m_lastSize = m_widget->size();
}

TControl::~TControl() = default;

// The widget's object name follows the component name.
void TControl::SetName(const std::string& name)
{
    TComponent::SetName(name);
    m_widget->setObjectName(QString::fromStdString(name));
}

// The geometry is saved before setParent and restored after it, so the control keeps its
// coordinates in the new container. The anchor base is then retaken against the new parent's size.
// A null parent detaches the widget without showing it.
void TControl::SetParent(TControl* parent)
{
    m_parent = parent;
    const QRect r = m_widget->geometry();
    m_widget->setParent(parent ? parent->ClientWidget() : nullptr);
    m_widget->setGeometry(r);
    RecordAnchorBase();
    if (parent && m_visible)
        m_widget->show();
}

// Counts only children of the client widget whose m_parent is this control; widgets placed there
// by their owner but not yet linked are left out.
int TControl::ControlCount() const
{
    int n = 0;
    for (QObject* o : ClientWidget()->children())
        if (auto* c = dynamic_cast<TControl*>(o); c && c->m_parent == this)
            ++n;
    return n;
}

// Walks the same children that ControlCount counts, in the widget's child order. An index that is
// out of range or negative never reaches zero on the decrement, so the result is nullptr.
TControl* TControl::Controls(int index) const
{
    for (QObject* o : ClientWidget()->children())
        if (auto* c = dynamic_cast<TControl*>(o); c && c->m_parent == this && index-- == 0)
            return c;
    return nullptr;
}

int TControl::Left() const
{
    return m_widget->x();
}
int TControl::Top() const
{
    return m_widget->y();
}
int TControl::Width() const
{
    return m_widget->width();
}
int TControl::Height() const
{
    return m_widget->height();
}
// Each single-side setter goes through SetBounds, so the anchor base is retaken as well.
void TControl::SetLeft(int v)
{
    SetBounds(v, Top(), Width(), Height());
}
void TControl::SetTop(int v)
{
    SetBounds(Left(), v, Width(), Height());
}
void TControl::SetWidth(int v)
{
    SetBounds(Left(), Top(), v, Height());
}
void TControl::SetHeight(int v)
{
    SetBounds(Left(), Top(), Width(), v);
}

// Geometry set by the program becomes the new anchor base, and later parent resizes are measured
// from it.
void TControl::SetBounds(int left, int top, int width, int height)
{
    SetGeometryInternal(left, top, width, height);
    RecordAnchorBase();
}

// Negative sizes are clamped to 0. ApplyAnchors calls this directly so that the anchor base it
// measures from is not overwritten.
void TControl::SetGeometryInternal(int left, int top, int width, int height)
{
    m_widget->setGeometry(left, top, std::max(0, width), std::max(0, height));
    // A hidden widget gets its resize event only when shown; the program expects anchors and
    // OnResize to follow at once.
    SizeChanged();
}

int TControl::ClientWidth() const
{
    return ClientWidget()->width();
}
int TControl::ClientHeight() const
{
    return ClientWidget()->height();
}
// In this class the client size is the widget size, so this only sets the bounds.
void TControl::SetClientSize(int width, int height)
{
    SetBounds(Left(), Top(), width, height);
}

// m_visible is remembered even when the widget cannot be shown yet. A widget that has a parent
// widget but no linked parent control stays hidden until SetParent shows it. A widget with no
// parent widget is shown at once.
void TControl::SetVisible(bool visible)
{
    m_visible = visible;
    if (!visible)
        m_widget->hide();
    else if (m_parent || !m_widget->parentWidget())
        m_widget->show();
}

bool TControl::Enabled() const
{
    return m_widget->isEnabled();
}
void TControl::SetEnabled(bool enabled)
{
    m_widget->setEnabled(enabled);
}

void TControl::SetAnchors(TAnchors anchors)
{
    m_anchors = anchors;
    RecordAnchorBase();
}

// Takes a snapshot of the geometry and the parent's size. With no parent widget, the old parent
// size is kept; it starts invalid, so ApplyAnchors then does nothing.
void TControl::RecordAnchorBase()
{
    m_anchorRect = m_widget->geometry();
    if (QWidget* p = m_widget->parentWidget())
        m_anchorParentSize = p->size();
}

// Example: base rect (10,10,50,20) in a 200x100 parent that grows to 260x100, so dw = 60. With
// akRight, left becomes 70. With akLeft|akRight, width becomes 110. With neither, left moves by
// dw/2 = 30, which keeps the control centred. Vertical anchors follow the same rules with dh.
void TControl::ApplyAnchors()
{
    QWidget* p = m_widget->parentWidget();
    if (!p || !m_anchorParentSize.isValid())
        return;
    const int dw = p->width() - m_anchorParentSize.width();
    const int dh = p->height() - m_anchorParentSize.height();
    QRect r = m_anchorRect;
    int left = r.x(), top = r.y(), width = r.width(), height = r.height();
    if ((m_anchors & akLeft) && (m_anchors & akRight))
        width += dw;
    else if (m_anchors & akRight)
        left += dw;
    else if (!(m_anchors & akLeft))
        left += dw / 2;
    if ((m_anchors & akTop) && (m_anchors & akBottom))
        height += dh;
    else if (m_anchors & akBottom)
        top += dh;
    else if (!(m_anchors & akTop))
        top += dh / 2;
    // Compares against the clamped rectangle that SetGeometryInternal would set, so an unchanged
    // result makes no geometry call.
    if (m_widget->geometry() != QRect(left, top, std::max(0, width), std::max(0, height)))
        SetGeometryInternal(left, top, width, height);
}

// Reaches every TControl child widget of the client widget, whether or not its m_parent is linked
// to this control.
void TControl::ApplyAnchorsToChildren()
{
    for (QObject* o : ClientWidget()->children())
        if (auto* c = dynamic_cast<TControl*>(o))
            c->ApplyAnchors();
}

// Runs both from SetGeometryInternal and from the widget's resize event, so the same size can
// arrive twice. The m_lastSize check lets only the first arrival apply anchors and fire OnResize.
// Anchoring a child can resize it, which repeats this step one level down.
void TControl::SizeChanged()
{
    const QSize now = m_widget->size();
    if (m_sizeKnown && now == m_lastSize)
        return;
    m_sizeKnown = true;
    m_lastSize = now;
    ApplyAnchorsToChildren();
    Fire(OnResize, this);
}

void TControl::SetHint(const std::string& hint)
{
    m_hint = hint;
    m_widget->setToolTip(QString::fromStdString(hint));
}

// Searches up the m_parent links first, then the owner if the owner is a control, and ends at the
// default m_font.
TFont TControl::Font() const
{
    if (m_fontSet)
        return m_font;
    if (m_parent)
        return m_parent->Font();
    if (auto* ownerControl = dynamic_cast<const TControl*>(Owner()))
        return ownerControl->Font();
    return m_font;
}

// Black leaves the palette untouched, so inherited text colours stay. Any other colour sets the
// window, button and plain text roles.
void TControl::SetFont(const TFont& font)
{
    m_font = font;
    m_fontSet = true;
    m_widget->setFont(ToQFont(font));
    if (font.Color != clBlack) {
        QPalette pal = m_widget->palette();
        pal.setColor(QPalette::WindowText, ToQColor(font.Color));
        pal.setColor(QPalette::ButtonText, ToQColor(font.Color));
        pal.setColor(QPalette::Text, ToQColor(font.Color));
        m_widget->setPalette(pal);
    }
}

// Auto-fill is needed for the Window palette colour to be painted behind the widget.
void TControl::SetColor(TColor color)
{
    m_color = color;
    QPalette pal = m_widget->palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    m_widget->setPalette(pal);
    m_widget->setAutoFillBackground(true);
}

// Stores the caption, then calls the virtual ApplyCaption, which does nothing in this class.
void TControl::SetCaption(const std::string& caption)
{
    m_caption = caption;
    ApplyCaption();
}

void TControl::SetFocus()
{
    m_widget->setFocus(Qt::OtherFocusReason);
}
bool TControl::Focused() const
{
    return m_widget->hasFocus();
}
void TControl::BringToFront()
{
    m_widget->raise();
}
void TControl::Repaint()
{
    m_widget->update();
}

// Maps from the widget's coordinates, not the client widget's.
TPoint TControl::ClientToScreen(TPoint p) const
{
    const QPoint g = m_widget->mapToGlobal(QPoint(p.X, p.Y));
    return {g.x(), g.y()};
}

// Only a left press arms the click; any other press disarms it. The widget's own press handling
// always follows.
bool TControl::MousePressed(QMouseEvent* e)
{
    m_pressedInside = e->button() == Qt::LeftButton;
    const TPoint p = PointOf(e->position());
    Fire(OnMouseDown, this, ButtonFromQt(e->button()), ShiftFromQt(e->modifiers(), e->buttons()),
         p.X, p.Y);
    return true;
}

// OnClick requires m_clickOnRelease, a left press seen here, a left release, and a release point
// inside the widget's rect. Pressing, dragging out and releasing outside fires OnMouseUp but no
// OnClick. OnMouseUp always fires before OnClick.
bool TControl::MouseReleased(QMouseEvent* e)
{
    const TPoint p = PointOf(e->position());
    const bool click = m_clickOnRelease && m_pressedInside && e->button() == Qt::LeftButton &&
                       m_widget->rect().contains(p.X, p.Y);
    m_pressedInside = false;
    Fire(OnMouseUp, this, ButtonFromQt(e->button()), ShiftFromQt(e->modifiers(), e->buttons()), p.X,
         p.Y);
    if (click)
        Fire(OnClick, this);
    // When a popup menu opened, the widget's own release handling is skipped.
    if (e->button() == Qt::RightButton && ShowPopupAt(p))
        return false;
    return true;
}

// OnDblClick fires before the OnMouseDown that carries ssDouble.
bool TControl::MouseDoubleClicked(QMouseEvent* e)
{
    Fire(OnDblClick, this);
    // The second press of a double click is a press as well.
    const TPoint p = PointOf(e->position());
    Fire(OnMouseDown, this, ButtonFromQt(e->button()),
         ShiftFromQt(e->modifiers(), e->buttons()) | ssDouble, p.X, p.Y);
    return true;
}

bool TControl::MouseMoved(QMouseEvent* e)
{
    const TPoint p = PointOf(e->position());
    Fire(OnMouseMove, this, ShiftFromQt(e->modifiers(), e->buttons()), p.X, p.Y);
    return true;
}

// A key held down repeats its press events; it is recorded only once.
void TControl::NoteKeyDown(const QKeyEvent* e)
{
    if (std::find(m_keysDown.begin(), m_keysDown.end(), e->key()) == m_keysDown.end())
        m_keysDown.push_back(e->key());
}

bool TControl::TakeKeyDown(const QKeyEvent* e)
{
    const auto it = std::find(m_keysDown.begin(), m_keysDown.end(), e->key());
    if (it == m_keysDown.end())
        return false;
    m_keysDown.erase(it);
    return true;
}

// The press is recorded before the handler runs. The widget's own handling is skipped when the key
// value is 0 after the handler.
bool TControl::KeyPressed(QKeyEvent* e)
{
    NoteKeyDown(e);
    WORD key = KeyFromQt(e->key(), e->text());
    if (OnKeyDown)
        CallHandler([&] { OnKeyDown(this, key, ShiftFromQt(e->modifiers(), Qt::NoButton)); });
    return key != 0;
}

// Auto-repeat releases go straight to the widget without OnKeyUp, so a held key gives many
// OnKeyDown calls and one OnKeyUp.
bool TControl::KeyReleased(QKeyEvent* e)
{
    if (e->isAutoRepeat())
        return true;
    WORD key = KeyFromQt(e->key(), e->text());
    // TakeKeyDown runs only when OnKeyUp is assigned. Without a handler, the key stays recorded
    // until the focus leaves.
    if (OnKeyUp && TakeKeyDown(e))
        CallHandler([&] { OnKeyUp(this, key, ShiftFromQt(e->modifiers(), Qt::NoButton)); });
    return key != 0;
}

// If a handler took the wheel, or m_ownWheel is off, the event is accepted and the widget's own
// wheel handling is skipped. Otherwise the event goes on to the widget.
bool TControl::WheelTurned(QWheelEvent* e)
{
    const bool taken = DoMouseWheel(ShiftFromQt(e->modifiers(), e->buttons()), e->angleDelta().y(),
                                    PointOf(e->position()));
    if (taken || !m_ownWheel) {
        e->accept();
        return false;
    }
    return true;
}

// Example: deltas of 60 then 90, with nothing marked as handled. The accumulator holds 60 after
// the first, with no step. After the second it holds 150, which fires one OnMouseWheelUp and
// leaves 30. A delta of -240 from 0 fires two OnMouseWheelDown calls. The accumulator advances
// even when no up or down handler is assigned. The result is true whenever any wheel handler is
// assigned.
bool TControl::DoMouseWheel(TShiftState shift, int delta, TPoint pos)
{
    bool handled = false;
    const bool any = OnMouseWheel || OnMouseWheelDown || OnMouseWheelUp;
    if (OnMouseWheel)
        CallHandler([&] { OnMouseWheel(this, shift, delta, pos, handled); });
    if (!handled) {
        m_wheelAccumulator += delta;
        while (std::abs(m_wheelAccumulator) >= 120) {
            if (m_wheelAccumulator < 0) {
                m_wheelAccumulator += 120;
                if (OnMouseWheelDown)
                    CallHandler([&] { OnMouseWheelDown(this, shift, pos, handled); });
            } else {
                m_wheelAccumulator -= 120;
                if (OnMouseWheelUp)
                    CallHandler([&] { OnMouseWheelUp(this, shift, pos, handled); });
            }
        }
    }
    return handled || any;
}

void TControl::FocusEntered()
{
    Fire(OnEnter, this);
}
// Clearing the recorded keys means a release that arrives after the focus returns fires no
// OnKeyUp.
void TControl::FocusLeft()
{
    ForgetKeysDown();
    Fire(OnExit, this);
}

// Searches up the m_parent links starting at this control. The first popup menu found opens at the
// screen point of the click, with this control as its popup component. Returns false when no
// control up the chain has a menu, which leaves the release to the widget.
bool TControl::ShowPopupAt(TPoint clientPos)
{
    for (TControl* c = this; c; c = c->Parent()) {
        if (TPopupMenu* menu = c->PopupMenu()) {
            menu->SetPopupComponent(this);
            const TPoint g = ClientToScreen(clientPos);
            menu->Popup(g.X, g.Y);
            return true;
        }
    }
    return false;
}

} // namespace tk
