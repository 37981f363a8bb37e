// The chart's mouse, wheel and popup-menu behaviour: coordinate readout, zoom by rectangle and
// wheel, marked x intervals.

#include "gui/shell/chart/Chart1.h"

#include "gui/shell/chart/ChartScale.h"

#include <algorithm>
#include <utility>

using namespace tk;

// False when the menu item is missing, so a chart without it never marks.
bool TChart1::MarkMode() const
{
    return m_markAreaItem && m_markAreaItem->Checked();
}

void TChart1::ToggleMarkArea()
{
    if (m_markAreaItem)
        m_markAreaItem->SetChecked(!m_markAreaItem->Checked());
}

void TChart1::ClearMarkedAreas()
{
    // Only the count is reset; the old entries stay and later presses overwrite them from index 0.
    MarkedAreaCount = 0;
    Redraw();
}

void TChart1::ChartMouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y)
{
    if (Button == mbLeft && MarkMode()) {
        // With every area in use the press starts nothing: no area is overwritten.
        if (MarkedAreaCount < MaxMarkedAreas) {
            Marking = true;
            double x = 0.0, y = 0.0;
            PixelToData(X, Y, x, y);
            // A new area starts as a zero-width interval at the pressed x; the y is not used.
            MarkedAreas[MarkedAreaCount] = {x, x};
            ++MarkedAreaCount;
        }
    } else if (Button == mbLeft) {
        RubberBand = true;
        RubberRect = {X, Y, X, Y};
    }
    // Any press records MousePos, so a right click places the centre that the popup menu's Zoom
    // Out uses.
    MousePos = {static_cast<double>(X), static_cast<double>(Y)};
}

void TChart1::ChartMouseMove(TObject*, TShiftState, int X, int Y)
{
    const int w = Width(), h = Height();
    // Each move stretches the newest area to the pointer's x and repaints the whole chart.
    if (Marking && MarkedAreaCount > 0) {
        double x = 0.0, y = 0.0;
        PixelToData(X, Y, x, y);
        MarkedAreas[MarkedAreaCount - 1].end = x;
        Redraw();
    }
    TCanvas& picture = *Bitmap()->Canvas();
    if (RubberBand) {
        // The clean picture first: it removes the previous rectangle and readout.
        picture.Draw(0, 0, *ChartBitmap);
        RubberRect[2] = X;
        RubberRect[3] = Y;
        const int left = std::min(RubberRect[0], X), right = std::max(RubberRect[0], X);
        const int top = std::min(RubberRect[1], Y), bottom = std::max(RubberRect[1], Y);
        picture.Pen.Color = clBlack;
        picture.Pen.Width = 1;
        picture.MoveTo(left, top);
        picture.LineTo(right, top);
        picture.LineTo(right, bottom);
        picture.LineTo(left, bottom);
        picture.LineTo(left, top);
    }

    // The old readout is covered in white (the default plot background).
    picture.Brush.Color = clWhite;
    picture.Brush.Style = bsSolid;
    picture.Font.Color = clWhite;
    picture.TextOut(w - picture.TextWidth(LastReadout) - 2, h - 56, LastReadout);
    // A log axis with a non-positive minimum leaves the old readout erased and LastReadout
    // unchanged.
    if ((LogY && YMin <= 0) || (LogX && XMin <= 0))
        return;
    // The y pixel span runs from the top (YMax) to the plot's bottom edge (YMin); x runs from the
    // left margin to the right edge.
    const double y = LogY ? ScaleLogInverse(0, Y, h - PlotBottomMargin, YMax, YMin)
                          : ScaleLinear(0, Y, h - PlotBottomMargin, YMax, YMin);
    const double x = LogX ? ScaleLogInverse(PlotLeftMargin, X, w, XMin, XMax)
                          : ScaleLinear(PlotLeftMargin, X, w, XMin, XMax);
    // Both values use ChartYText, so the readout shows four significant digits on each axis.
    LastReadout = "X: " + ChartYText(x) + "  Y: " + ChartYText(y);
    picture.Font.Color = clBlack;
    picture.TextOut(w - picture.TextWidth(LastReadout) - 2, h - 56, LastReadout);
}

// The released button is not checked: any release ends both a marking and a rubber-band drag.
void TChart1::ChartMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    if (Marking) {
        Marking = false;
        if (MarkedAreaCount > 0) {
            TMarkedArea& area = MarkedAreas[MarkedAreaCount - 1];
            // The area is stored with start below end whichever way it was dragged; a click
            // without movement leaves a zero-width area, which is dropped.
            if (area.start > area.end)
                std::swap(area.start, area.end);
            if (area.start == area.end)
                --MarkedAreaCount;
        }
    }
    if (RubberBand) {
        RubberBand = false;
        // After the swaps corner 0 is the top left and corner 2 the bottom right, which ZoomToRect
        // relies on to read YMax from corner 0.
        if (RubberRect[2] < RubberRect[0])
            std::swap(RubberRect[0], RubberRect[2]);
        if (RubberRect[3] < RubberRect[1])
            std::swap(RubberRect[1], RubberRect[3]);
        ZoomToRect(false);
    }
}

void TChart1::ChartMouseWheelDown(TObject*, TShiftState, TPoint Pos, bool& Handled)
{
    MousePos = {static_cast<double>(Pos.X), static_cast<double>(Pos.Y)};
    ZoomOut();
    Handled = true;
}

void TChart1::ChartMouseWheelUp(TObject*, TShiftState, TPoint Pos, bool& Handled)
{
    MousePos = {static_cast<double>(Pos.X), static_cast<double>(Pos.Y)};
    ZoomToRect(true);
    Handled = true;
}

// The new corners lie one control width and height either side of MousePos, while the plot covers
// less than the control, so a linear x range grows by 2w / (w - 65), e.g. 600 / 235 = 2.55 at w =
// 300.
void TChart1::ZoomOut()
{
    const double w = Width(), h = Height();
    // Mouse positions are pixels of the control, so these stay far inside int's range.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    PixelToData(static_cast<int>(MousePos.x - w), static_cast<int>(MousePos.y + h), x1, y1);
    PixelToData(static_cast<int>(MousePos.x + w), static_cast<int>(MousePos.y - h), x2, y2);
    XMin = x1;
    YMin = y1;
    XMax = x2;
    YMax = y2;
    // The swaps keep each range ascending even if a conversion returns the corners in the other
    // order.
    if (XMin > XMax)
        std::swap(XMin, XMax);
    if (YMin > YMax)
        std::swap(YMin, YMax);
    Redraw();
}

void TChart1::ZoomToRect(bool aroundMouse)
{
    if (aroundMouse) {
        // Integer quarters: a 300 x 200 control zooms to the 150 x 100 pixel rectangle around the
        // wheel; below 4 pixels the quarter is 0 and the check below stops the zoom.
        const int qw = Width() / 4, qh = Height() / 4;
        RubberRect = {static_cast<int>(MousePos.x - qw), static_cast<int>(MousePos.y - qh),
                      static_cast<int>(MousePos.x + qw), static_cast<int>(MousePos.y + qh)};
    }
    if (RubberRect[0] == RubberRect[2] || RubberRect[1] == RubberRect[3])
        return;
    double xa = 0, ya = 0, xb = 0, yb = 0;
    PixelToData(RubberRect[0], RubberRect[1], xa, ya);
    PixelToData(RubberRect[2], RubberRect[3], xb, yb);
    XMin = xa;
    XMax = xb;
    // The upper corner carries the larger y.
    YMax = ya;
    YMin = yb;
    Redraw();
}
