#include "gui/shell/toolkit/Image.h"

#include <QPainter>

namespace tk
{

TImage::TImage(TComponent* owner, std::string className)
    : TControlImpl<QWidget>(owner, std::move(className))
{
    m_ownWheel = false;
    m_bitmap.Canvas()->Changed = [this] { update(); };
}

void TImage::SetStretch(bool value)
{
    m_stretch = value;
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    if (m_bitmap.Image().isNull())
        return;
    QPainter p(this);
    if (m_stretch)
        p.drawImage(rect(), m_bitmap.Image());
    else
        p.drawImage(0, 0, m_bitmap.Image());
}

} // namespace tk
