/*
 * Keeps the chart's curves as parallel lists of points and names, widens the axis ranges as points
 * arrive, and sizes the bitmaps to the control. The constructor sets the sizes and pen colours,
 * then InitCurves makes CurveCount empty curves and Redraw paints the background. AddPoint and
 * AutoScale both feed Widen, which only ever grows the ranges. ChartResize rebuilds the bitmaps
 * after a size change, and PixelToData maps mouse pixels back through the plot margins.
 */
#include "gui/shell/Chart1.h"

using namespace tk;

TChart1::TChart1(TComponent* owner, int curveCount) : TImage(owner, "TChart1")
{
    SetBounds(0, 0, 100, 100);
    SetStretch(true);
    // A negative count becomes zero, so InitCurves then makes no curves.
    CurveCount = curveCount > 0 ? curveCount : 0;
    ChartBitmap = std::make_unique<TBitmap>(Width(), Height());
    // The plot area leaves out the left and bottom margins: the first 100 by 100 chart gives a 35
    // by 60 plot bitmap.
    PlotBitmap = std::make_unique<TBitmap>(Width() - PlotLeftMargin, Height() - PlotBottomMargin);
    // Each of 100 pen slots starts red; the first eight are then overwritten with distinct
    // colours.
    PenColors.assign(100, RGBColor(255, 0, 0));
    const TColor first[8] = {RGBColor(160, 0, 0),     RGBColor(0, 160, 0),
                             RGBColor(0, 0, 255),     RGBColor(255, 0, 255),
                             RGBColor(255, 128, 128), RGBColor(128, 255, 128),
                             RGBColor(128, 128, 255), RGBColor(255, 128, 255)};
    for (int i = 0; i < 8; ++i)
        PenColors[i] = first[i];
    OnResize = [this](TObject* s) { ChartResize(s); };
    InitCurves();
    Redraw();
}

void TChart1::InitCurves()
{
    // Curves and CurveNames are kept the same length, so the index checks against Curves also
    // cover CurveNames.
    Curves.assign(CurveCount, {});
    CurveNames.assign(CurveCount, "");
}

void TChart1::ClearCurve(int i)
{
    if (i < 0 || i >= static_cast<int>(Curves.size()))
        return;
    Curves[i].clear();
    CurveNames[i].clear();
}

void TChart1::CopyCurve(int from, int to)
{
    const int n = static_cast<int>(Curves.size());
    if (from < 0 || from >= n || to < 0 || to >= n)
        return;
    Curves[to] = Curves[from];
    CurveNames[to] = CurveNames[from];
}

void TChart1::Widen(double x, double y)
{
    // Ranges only grow: a point inside the current ranges changes nothing.
    if (x > XMax)
        XMax = x;
    if (x < XMin)
        XMin = x;
    if (y > YMax)
        YMax = y;
    if (y < YMin)
        YMin = y;
}

void TChart1::AddPoint(int i, double x, double y)
{
    // The unsigned cast turns a negative index into a huge value, so one comparison rejects both
    // ends.
    if (static_cast<unsigned>(i) >= Curves.size())
        return;
    Curves[i].push_back({x, y});
    if (AutoRange)
        Widen(x, y);
}

void TChart1::AutoScale()
{
    // Widens from the current ranges and never shrinks them; with no points it changes nothing.
    for (const auto& curve : Curves)
        for (const TVector2& p : curve)
            Widen(p.x, p.y);
}

void TChart1::Redraw()
{
    const int w = Width();
    const int h = Height();
    if (w <= 0 || h <= 0)
        return;
    Bitmap()->SetSize(w, h);
    TCanvas* c = Bitmap()->Canvas();
    c->Brush.Color = BorderColor;
    c->Brush.Style = bsSolid;
    c->FillRect({0, 0, w, h});
    c->Brush.Color = BackgroundColor;
    c->FillRect({PlotLeftMargin, 0, w, h - PlotBottomMargin});
    c->Pen.Color = clBlack;
    c->Pen.Width = 1;
    c->FrameRect({PlotLeftMargin, 0, w, h - PlotBottomMargin + 1});
}

void TChart1::ChartResize(TObject*)
{
    if (Width() == 0 || Height() == 0)
        return;
    Bitmap()->SetSize(Width(), Height());
    ChartBitmap = std::make_unique<TBitmap>(Width(), Height());
    // At a width below 66 or a height of 40 or less, the margins leave no plot area, so that side
    // falls back to 1 pixel.
    PlotBitmap = std::make_unique<TBitmap>(Width() < 66 ? 1 : Width() - PlotLeftMargin,
                                           Height() <= 40 ? 1 : Height() - PlotBottomMargin);
}

void TChart1::PixelToData(double px, double py, double& x, double& y) const
{
    // Linear axes only until the chart's drawing is built.
    const double w = Width();
    const double h = Height();
    // Example with width 265, XMin 0 and XMax 100: pixel 165 maps to (165-65)/200*100 = 50. The y
    // axis is flipped because pixel rows grow downward.
    x = XMin + (px - PlotLeftMargin) / (w - PlotLeftMargin) * (XMax - XMin);
    y = YMin + (h - PlotBottomMargin - py) / (h - PlotBottomMargin) * (YMax - YMin);
}
