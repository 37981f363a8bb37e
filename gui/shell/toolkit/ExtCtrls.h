#pragma once
// Containers and the remaining standard controls: panels, group boxes, radio groups, scroll
// boxes, page controls, scroll bars and timers.

#include "gui/shell/toolkit/Controls.h"

#include <QFrame>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include <memory>
#include <vector>

class QButtonGroup;
class QRadioButton;

namespace tk
{

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TControlImpl<QFrame>
{
public:
    explicit TPanel(TComponent* owner);
    void SetBevelInner(TBevelCut cut);
    void SetBevelOuter(TBevelCut cut);
    void SetColor(TColor color) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void ApplyCaption() override { update(); }

private:
    TBevelCut m_inner = bvNone;
    TBevelCut m_outer = bvRaised;
};

class TGroupBox : public TControlImpl<QGroupBox>
{
public:
    explicit TGroupBox(TComponent* owner);

protected:
    void ApplyCaption() override { setTitle(QString::fromStdString(m_caption)); }
};

// A group box of radio buttons built from its items; an index outside the items shows none and
// reads -1.
class TRadioGroup : public TControlImpl<QGroupBox>
{
public:
    explicit TRadioGroup(TComponent* owner);
    ~TRadioGroup() override;
    TStrings* Items() { return &m_items; }
    int ItemIndex() const { return m_itemIndex; }
    // Fires OnClick when the index changes.
    void SetItemIndex(int index);
    void SetItemIndexSilent(int index);
    int Columns() const { return m_columns; }
    void SetColumns(int columns);
    // The button of an item, for the test driver.
    QRadioButton* Button(int index) const;

protected:
    // The caption and the font move the frame's inside, where the items are.
    void ApplyCaption() override
    {
        setTitle(QString::fromStdString(m_caption));
        Arrange();
    }
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Rebuild();
    void Arrange();
    void ShowIndex();
    TStringList m_items;
    std::vector<QRadioButton*> m_buttons;
    int m_itemIndex = -1;
    int m_columns = 1;
};

// Scrolls its children vertically; the wheel reaches only the handlers (the box does not scroll
// by itself).
class TScrollBox : public TControlImpl<QScrollArea>
{
public:
    explicit TScrollBox(TComponent* owner);
    QWidget* ClientWidget() const override { return m_content; }
    int VertPosition() const;
    void SetVertPosition(int position);
    int ClientWidth() const override;
    int ClientHeight() const override;
    // Fits the scrolled area to the children.
    void UpdateScrollRange();

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
};

class TPageControl;

class TTabSheet : public TControlImpl<QWidget>
{
public:
    explicit TTabSheet(TComponent* owner);
    TPageControl* PageControl() const { return m_pageControl; }
    void SetPageControl(TPageControl* pageControl);
    int PageIndex() const;

protected:
    void ApplyCaption() override;

private:
    TPageControl* m_pageControl = nullptr;
};

class TPageControl : public TControlImpl<QTabWidget>
{
public:
    explicit TPageControl(TComponent* owner);
    int PageCount() const { return count(); }
    TTabSheet* Pages(int index) const;
    int ActivePageIndex() const { return currentIndex(); }
    void SetActivePageIndex(int index) { setCurrentIndex(index); }
    TTabSheet* ActivePage() const { return Pages(currentIndex()); }
    void SetMultiLine(bool value);
    // The size a page has inside the control. The window system lays the pages out only when
    // the control is shown; this is the size it will give them, known before.
    QSize PageClientSize() const;
    TNotifyEvent OnChange;
};

enum TScrollBarKind { sbHorizontal, sbVertical };

class TScrollBar : public TControlImpl<QScrollBar>
{
public:
    explicit TScrollBar(TComponent* owner, TScrollBarKind kind = sbHorizontal);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    void SetMin(int v) { setMinimum(v); }
    void SetMax(int v) { setMaximum(v); }
    int Position() const { return value(); }
    // Fires OnChange when the position changes; positions are clamped into Min .. Max.
    void SetPosition(int position);
    void SetPositionSilent(int position);
    void SetPageSize(int size) { setPageStep(size > 0 ? size : 1); }
    TNotifyEvent OnChange;

private:
    bool m_silent = false;
};

class TTimer : public TComponent
{
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    int Interval() const { return m_interval; }
    void SetInterval(int ms);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    QObject* Object() override { return m_timer.get(); }
    // One tick as the clock would give it.
    void Tick();
    TNotifyEvent OnTimer;

private:
    void Restart();
    std::unique_ptr<QTimer> m_timer;
    int m_interval = 1000;
    bool m_enabled = true;
};

} // namespace tk
