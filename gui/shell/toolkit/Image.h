#pragma once
// The image control: shows its picture's bitmap, stretched or at its own size, and reports the
// mouse and the wheel in client pixels. Derived controls (the chart) draw into the bitmap.

#include "gui/shell/toolkit/Canvas.h"
#include "gui/shell/toolkit/Controls.h"

#include <QWidget>

namespace tk
{

class TImage : public TControlImpl<QWidget>
{
public:
    explicit TImage(TComponent* owner, std::string className = "TImage");
    // The picture's bitmap; drawing on it repaints the control.
    TBitmap* Bitmap() { return &m_bitmap; }
    TCanvas* Canvas() { return m_bitmap.Canvas(); }
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBitmap m_bitmap;
    bool m_stretch = false;
};

} // namespace tk
