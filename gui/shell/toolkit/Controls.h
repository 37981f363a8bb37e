#pragma once
// Controls: the common part of every visible component (place, anchors, font, hint, popup menu,
// mouse, key, wheel and resize events) over one widget of the window system.

#include "gui/shell/toolkit/Classes.h"
#include "gui/shell/toolkit/Graphics.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QMouseEvent;
class QKeyEvent;
class QWheelEvent;

namespace tk
{

class TPopupMenu;

enum TAnchorKind { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = int;

// Runs one event handler: an exception it throws is shown in the application's exception box
// and goes no further, so no exception crosses the window system's event loop.
void CallHandler(const std::function<void()>& call);

template <class Handler, class... Args> void Fire(const Handler& handler, Args&&... args)
{
    if (handler)
        CallHandler([&] { handler(std::forward<Args>(args)...); });
}

WORD KeyFromQt(int qtKey, const QString& text);
int QtKeyFromKey(WORD key);
TShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// Turns a caption with "&" accelerators into the text a plain label shows: "&&" is one "&",
// a single "&" is dropped.
std::string StripAccelerators(const std::string& caption);

class TControl : public TComponent
{
public:
    TControl(TComponent* owner, std::string className, QWidget* widget);
    ~TControl() override;

    QWidget* Widget() const { return m_widget; }
    // The widget that children placed into this control become children of.
    virtual QWidget* ClientWidget() const { return m_widget; }
    QObject* Object() override { return m_widget; }

    void SetName(const std::string& name) override;

    TControl* Parent() const { return m_parent; }
    virtual void SetParent(TControl* parent);
    // Names the parent control without moving the widget (a container that places the widget
    // itself, such as a page control or a grid hosting a control in a cell, has done that).
    void LinkParent(TControl* parent) { m_parent = parent; }
    int ControlCount() const;
    TControl* Controls(int index) const;

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    virtual void SetBounds(int left, int top, int width, int height);
    virtual int ClientWidth() const;
    virtual int ClientHeight() const;
    virtual void SetClientSize(int width, int height);
    TRect ClientRect() const { return {0, 0, ClientWidth(), ClientHeight()}; }

    bool Visible() const { return m_visible; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const;
    void SetEnabled(bool enabled);

    TAnchors Anchors() const { return m_anchors; }
    void SetAnchors(TAnchors anchors);

    const std::string& Hint() const { return m_hint; }
    void SetHint(const std::string& hint);
    bool ShowHint = true;

    // The control's own font, else its parent's (as the window system shows it).
    TFont Font() const;
    void SetFont(const TFont& font);
    TColor Color() const { return m_color; }
    virtual void SetColor(TColor color);

    virtual std::string Caption() const { return m_caption; }
    virtual void SetCaption(const std::string& caption);

    TPopupMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(TPopupMenu* menu) { m_popupMenu = menu; }

    void SetFocus();
    bool Focused() const;
    void BringToFront();
    void Repaint();
    void Invalidate() { Repaint(); }
    TPoint ClientToScreen(TPoint p) const;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnResize;
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;

    // Hooks of the widget's events; each returns true when the widget's own handling may follow.
    virtual bool MousePressed(QMouseEvent* event);
    virtual bool MouseReleased(QMouseEvent* event);
    virtual bool MouseDoubleClicked(QMouseEvent* event);
    virtual bool MouseMoved(QMouseEvent* event);
    virtual bool KeyPressed(QKeyEvent* event);
    virtual bool KeyReleased(QKeyEvent* event);
    virtual bool WheelTurned(QWheelEvent* event);
    virtual void FocusEntered();
    virtual void FocusLeft();
    // The widget's size changed (by the program or by the user): anchored children follow, then
    // OnResize runs.
    virtual void SizeChanged();
    // A right-button release: the control's popup menu, else the nearest parent's, opens.
    bool ShowPopupAt(TPoint clientPos);
    // The wheel as the control sees it: OnMouseWheel, then per full step of 120 OnMouseWheelDown
    // or OnMouseWheelUp unless handled. Returns whether any handler took it.
    bool DoMouseWheel(TShiftState shift, int delta, TPoint pos);

    // Re-applies this control's anchors against its container's present size.
    void ApplyAnchors();
    void ApplyAnchorsToChildren();

protected:
    // Whether a left press and release over the control fires OnClick (controls with their own
    // click semantics, such as buttons, turn it off).
    bool m_clickOnRelease = true;
    // Whether the widget's own wheel handling runs when no handler took the wheel.
    bool m_ownWheel = true;

    void RecordAnchorBase();
    void SetGeometryInternal(int left, int top, int width, int height);
    virtual void ApplyCaption() {}
    // OnKeyUp runs only for a key whose press this control received: the release of a key that
    // went down in another window (the Enter that closed a message box) starts nothing here.
    // NoteKeyDown records a press, TakeKeyDown answers for a release and forgets the key,
    // ForgetKeysDown drops them all when the focus leaves.
    void NoteKeyDown(const QKeyEvent* event);
    bool TakeKeyDown(const QKeyEvent* event);
    void ForgetKeysDown() { m_keysDown.clear(); }

    std::string m_caption;

private:
    QWidget* m_widget;
    TControl* m_parent = nullptr;
    bool m_visible = true;
    TAnchors m_anchors = akLeft | akTop;
    QRect m_anchorRect;
    QSize m_anchorParentSize;
    QSize m_lastSize;
    bool m_sizeKnown = false;
    std::string m_hint;
    TFont m_font;
    bool m_fontSet = false;
    TColor m_color = clBtnFace;
    TPopupMenu* m_popupMenu = nullptr;
    bool m_pressedInside = false;
    int m_wheelAccumulator = 0;
    std::vector<int> m_keysDown; // the window system's key codes
};

// The bridge between a widget class of the window system and the control: every event goes to
// the control's hook first.
template <class Base> class TControlImpl : public Base, public TControl
{
public:
    template <class... Args>
    TControlImpl(TComponent* owner, std::string className, Args&&... args)
        : Base(std::forward<Args>(args)...), TControl(owner, std::move(className), this)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (MousePressed(e))
            Base::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (MouseReleased(e))
            Base::mouseReleaseEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (MouseDoubleClicked(e))
            Base::mouseDoubleClickEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (MouseMoved(e))
            Base::mouseMoveEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (KeyPressed(e))
            Base::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        if (KeyReleased(e))
            Base::keyReleaseEvent(e);
    }
    void wheelEvent(QWheelEvent* e) override
    {
        if (WheelTurned(e))
            Base::wheelEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        Base::focusInEvent(e);
        FocusEntered();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        Base::focusOutEvent(e);
        FocusLeft();
    }
    void resizeEvent(QResizeEvent* e) override
    {
        Base::resizeEvent(e);
        SizeChanged();
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        // The control's own popup menu opens on the right-button release; the widget's built-in
        // menu only where no popup menu is assigned anywhere up the parents.
        for (TControl* c = this; c; c = c->Parent())
            if (c->PopupMenu())
                return;
        Base::contextMenuEvent(e);
    }
};

} // namespace tk
