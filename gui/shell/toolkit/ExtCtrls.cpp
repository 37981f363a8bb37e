#include "gui/shell/toolkit/ExtCtrls.h"

#include <QEvent>
#include <QPainter>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tk
{

// ---- TPanel

TPanel::TPanel(TComponent* owner) : TControlImpl<QFrame>(owner, "TPanel")
{
    setFrameStyle(QFrame::NoFrame);
    SetColor(clBtnFace);
}

void TPanel::SetBevelInner(TBevelCut cut)
{
    m_inner = cut;
    update();
}

void TPanel::SetBevelOuter(TBevelCut cut)
{
    m_outer = cut;
    update();
}

void TPanel::SetColor(TColor color)
{
    TControl::SetColor(color);
}

void TPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    QRect r = rect();
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone)
            return;
        const QColor light(255, 255, 255), dark(160, 160, 160);
        p.setPen(cut == bvRaised ? light : dark);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(cut == bvRaised ? dark : light);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    };
    bevel(m_outer);
    bevel(m_inner);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, QString::fromStdString(StripAccelerators(m_caption)));
}

// ---- TGroupBox

TGroupBox::TGroupBox(TComponent* owner) : TControlImpl<QGroupBox>(owner, "TGroupBox") {}

// ---- TRadioGroup

TRadioGroup::TRadioGroup(TComponent* owner) : TControlImpl<QGroupBox>(owner, "TRadioGroup")
{
    m_items.Changed = [this] { Rebuild(); };
}

TRadioGroup::~TRadioGroup()
{
    m_items.Changed = nullptr;
}

void TRadioGroup::SetItemIndex(int index)
{
    const int before = m_itemIndex;
    SetItemIndexSilent(index);
    if (m_itemIndex != before)
        Fire(OnClick, this);
}

void TRadioGroup::SetItemIndexSilent(int index)
{
    m_itemIndex = index >= 0 && index < m_items.Count() ? index : -1;
    ShowIndex();
}

void TRadioGroup::SetColumns(int columns)
{
    m_columns = std::max(1, columns);
    Arrange();
}

QRadioButton* TRadioGroup::Button(int index) const
{
    return index >= 0 && index < static_cast<int>(m_buttons.size()) ? m_buttons[index] : nullptr;
}

void TRadioGroup::Rebuild()
{
    for (QRadioButton* b : m_buttons)
        delete b;
    m_buttons.clear();
    for (int i = 0; i < m_items.Count(); ++i) {
        auto* b = new QRadioButton(QString::fromStdString(m_items.Strings(i)), this);
        b->setAutoExclusive(false);
        QObject::connect(b, &QRadioButton::clicked, [this, i] {
            if (i == m_itemIndex) {
                ShowIndex();
                return;
            }
            m_itemIndex = i;
            ShowIndex();
            Fire(OnClick, this);
        });
        b->show();
        m_buttons.push_back(b);
    }
    if (m_itemIndex >= m_items.Count())
        m_itemIndex = -1;
    ShowIndex();
    Arrange();
}

void TRadioGroup::ShowIndex()
{
    for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i)
        m_buttons[i]->setChecked(i == m_itemIndex);
}

void TRadioGroup::Arrange()
{
    const int n = static_cast<int>(m_buttons.size());
    if (n == 0)
        return;
    // The rows share the inside of the frame, below the caption, as the style draws them (some
    // styles draw the caption above the frame's top line).
    const QRect inside = contentsRect();
    const int top = inside.top();
    const int rows = (n + m_columns - 1) / m_columns;
    const int inner = width() - 16;
    const int h = std::max(1, inside.height() / rows);
    // Columns of equal width; where that would cut an item's text but the columns sized to
    // their widest items fit, those sizes, with the room left shared out equally.
    std::vector<int> widths(std::size_t(m_columns), std::max(1, inner / m_columns));
    std::vector<int> needed(std::size_t(m_columns), 0);
    for (int i = 0; i < n; ++i) {
        // What the button draws: its indicator, the gap and the text.
        QRadioButton* b = m_buttons[i];
        QStyleOptionButton look;
        look.initFrom(b);
        const int drawn = b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &look, b) +
                          b->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &look, b) +
                          b->fontMetrics().horizontalAdvance(b->text());
        needed[std::size_t(i / rows)] = std::max(needed[std::size_t(i / rows)], drawn);
    }
    int total = 0;
    bool cut = false;
    for (int c = 0; c < m_columns; ++c) {
        total += needed[std::size_t(c)];
        cut = cut || needed[std::size_t(c)] > widths[std::size_t(c)];
    }
    // Sized to their items, the columns may reach to 2 pixels from the right edge (equal
    // columns keep 8 there as on the left).
    const int room = width() - 10;
    if (cut && total <= room)
        for (int c = 0; c < m_columns; ++c)
            widths[std::size_t(c)] = needed[std::size_t(c)] + (room - total) / m_columns;
    std::vector<int> lefts(std::size_t(m_columns), 8);
    for (int c = 1; c < m_columns; ++c)
        lefts[std::size_t(c)] = lefts[std::size_t(c - 1)] + widths[std::size_t(c - 1)];
    for (int i = 0; i < n; ++i) {
        const std::size_t column = std::size_t(i / rows);
        const int row = i % rows;
        m_buttons[i]->setGeometry(lefts[column], top + row * h + std::max(0, (h - 17) / 2),
                                  widths[column], std::min(h, 17));
    }
}

void TRadioGroup::changeEvent(QEvent* event)
{
    TControlImpl<QGroupBox>::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        Arrange();
}

void TRadioGroup::resizeEvent(QResizeEvent* event)
{
    TControlImpl<QGroupBox>::resizeEvent(event);
    Arrange();
}

// ---- TScrollBox

TScrollBox::TScrollBox(TComponent* owner)
    : TControlImpl<QScrollArea>(owner, "TScrollBox"), m_content(new QWidget())
{
    m_ownWheel = false;
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(m_content);
    m_content->installEventFilter(this);
}

int TScrollBox::VertPosition() const
{
    return verticalScrollBar()->value();
}

void TScrollBox::SetVertPosition(int position)
{
    UpdateScrollRange();
    verticalScrollBar()->setValue(position);
}

int TScrollBox::ClientWidth() const
{
    return viewport()->width();
}
int TScrollBox::ClientHeight() const
{
    return viewport()->height();
}

void TScrollBox::UpdateScrollRange()
{
    int bottom = 0;
    for (QObject* o : m_content->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden())
            bottom = std::max(bottom, w->geometry().bottom() + 1);
    const QSize size(viewport()->width(), std::max(viewport()->height(), bottom));
    if (m_content->size() != size)
        m_content->resize(size);
}

bool TScrollBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::ChildAdded) {
        if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            w->installEventFilter(this);
    } else if (watched != m_content) {
        const auto t = event->type();
        if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide)
            UpdateScrollRange();
    }
    return TControlImpl<QScrollArea>::eventFilter(watched, event);
}

void TScrollBox::resizeEvent(QResizeEvent* event)
{
    UpdateScrollRange();
    TControlImpl<QScrollArea>::resizeEvent(event);
}

// ---- TTabSheet, TPageControl

TTabSheet::TTabSheet(TComponent* owner) : TControlImpl<QWidget>(owner, "TTabSheet") {}

void TTabSheet::SetPageControl(TPageControl* pageControl)
{
    if (m_pageControl) {
        m_pageControl->removeTab(PageIndex());
        LinkParent(nullptr);
    }
    m_pageControl = pageControl;
    if (pageControl) {
        pageControl->addTab(this, QString::fromStdString(m_caption));
        LinkParent(pageControl);
        show();
    }
}

int TTabSheet::PageIndex() const
{
    return m_pageControl ? m_pageControl->indexOf(const_cast<TTabSheet*>(this)) : -1;
}

void TTabSheet::ApplyCaption()
{
    if (m_pageControl)
        m_pageControl->setTabText(PageIndex(), QString::fromStdString(m_caption));
}

TPageControl::TPageControl(TComponent* owner) : TControlImpl<QTabWidget>(owner, "TPageControl")
{
    QObject::connect(this, &QTabWidget::currentChanged, [this](int) { Fire(OnChange, this); });
}

TTabSheet* TPageControl::Pages(int index) const
{
    return dynamic_cast<TTabSheet*>(widget(index));
}

QSize TPageControl::PageClientSize() const
{
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this).size();
}

void TPageControl::SetMultiLine(bool value)
{
    // Rows of tabs are not offered by the window system; scroll buttons take their place.
    tabBar()->setUsesScrollButtons(!value);
    tabBar()->setExpanding(false);
}

// ---- TScrollBar

TScrollBar::TScrollBar(TComponent* owner, TScrollBarKind kind)
    : TControlImpl<QScrollBar>(owner, "TScrollBar")
{
    setOrientation(kind == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
    setRange(0, 100);
    QObject::connect(this, &QScrollBar::valueChanged, [this](int) {
        if (!m_silent)
            Fire(OnChange, this);
    });
}

void TScrollBar::SetPosition(int position)
{
    setValue(position);
}

void TScrollBar::SetPositionSilent(int position)
{
    m_silent = true;
    setValue(position);
    m_silent = false;
}

// ---- TTimer

TTimer::TTimer(TComponent* owner) : TComponent(owner, "TTimer"), m_timer(std::make_unique<QTimer>())
{
    DeleteWithOwner();
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { Tick(); });
    Restart();
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(int ms)
{
    m_interval = std::max(0, ms);
    Restart();
}

void TTimer::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    Restart();
}

void TTimer::Restart()
{
    m_timer->stop();
    if (m_enabled && m_interval > 0)
        m_timer->start(m_interval);
}

void TTimer::Tick()
{
    if (m_enabled)
        Fire(OnTimer, this);
}

} // namespace tk
