// The chart's repaint: curves into the plot bitmap, then frame, ticks, labels, legend and marked
// areas into the chart bitmap, copied to the control in one step.

#include "gui/shell/chart/Chart1.h"

#include "gui/shell/chart/ChartScale.h"

#include <algorithm>
#include <cmath>

using namespace tk;

namespace
{

// Liang-Barsky clipping of the segment (x0, y0)-(x1, y1) to [left, right] x [top, bottom]: the
// part inside keeps its slope. False when no part lies inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top,
                 double right, double bottom)
{
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    double t0 = 0.0, t1 = 1.0;
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0.0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
    }
    const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
    const double bx = x0 + t1 * dx, by = y0 + t1 * dy;
    // Rounding may leave an end a hair outside; an overflowing difference leaves no finite end.
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
        return false;
    x0 = std::clamp(ax, left, right);
    y0 = std::clamp(ay, top, bottom);
    x1 = std::clamp(bx, left, right);
    y1 = std::clamp(by, top, bottom);
    return true;
}

// A point of the plot in bitmap pixels, not yet truncated, with whether it may be drawn.
struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
    bool valid = false;
};

// The X mark of arm length 3 without its centre.
constexpr int MarkOffsets[12][2] = {{-1, -1}, {1, -1}, {-1, 1},  {1, 1},  {-2, -2}, {2, -2},
                                    {-2, 2},  {2, 2},  {-3, -3}, {3, -3}, {-3, 3},  {3, 3}};

void DrawMark(TCanvas& canvas, const PlotPoint& p, int width, int height, TColor color)
{
    // Only a point whose mark can reach the bitmap is converted to integer pixels.
    if (!(p.x > -4.0 && p.x < width + 4.0 && p.y > -4.0 && p.y < height + 4.0))
        return;
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    for (const auto& o : MarkOffsets)
        canvas.SetPixel(x + o[0], y + o[1], color);
}

} // namespace

void TChart1::DrawCurves()
{
    const int w = Width(), h = Height();
    const double plotW = w - PlotLeftMargin, plotH = h - PlotBottomMargin;
    TCanvas& canvas = *PlotBitmap->Canvas();
    // Segments are clipped a little outside the bitmap, so a line ending on an edge keeps its
    // full width there.
    const double left = -2.0, top = -2.0, right = plotW + 2.0, bottom = plotH + 2.0;
    const auto toPlot = [&](const TVector2& v) {
        PlotPoint p;
        p.x = ScaleX(XMin, v.x, XMax, 0.0, plotW);
        p.y = ScaleY(YMin, v.y, YMax, plotH, 0.0);
        p.valid = Drawable(v.x, v.y) && std::isfinite(p.x) && std::isfinite(p.y);
        return p;
    };
    for (int i = static_cast<int>(Curves.size()) - 1; i >= 0; --i) {
        const auto& curve = Curves[i];
        if (curve.empty())
            continue;
        const TColor color = i < static_cast<int>(PenColors.size()) ? PenColors[i] : clRed;
        canvas.Pen.Color = color;
        canvas.Pen.Width = 2;
        PlotPoint previous = toPlot(curve.front());
        for (const TVector2& v : curve) {
            const PlotPoint point = toPlot(v);
            if (previous.valid && point.valid) {
                double x0 = previous.x, y0 = previous.y, x1 = point.x, y1 = point.y;
                if (ClipSegment(x0, y0, x1, y1, left, top, right, bottom)) {
                    const int ax = static_cast<int>(x0), ay = static_cast<int>(y0);
                    const int bx = static_cast<int>(x1), by = static_cast<int>(y1);
                    // A segment of zero length (a curve's first point with itself) draws no
                    // line, only its marks.
                    if (ax != bx || ay != by) {
                        canvas.MoveTo(ax, ay);
                        canvas.LineTo(bx, by);
                    }
                    if (ShowPoints) {
                        DrawMark(canvas, previous, static_cast<int>(plotW), static_cast<int>(plotH),
                                 color);
                        DrawMark(canvas, point, static_cast<int>(plotW), static_cast<int>(plotH),
                                 color);
                    }
                }
            }
            previous = point;
        }
    }
}

void TChart1::DrawFrameAndTicks(bool& complete)
{
    complete = false;
    const int w = Width(), h = Height();
    TCanvas& c = *ChartBitmap->Canvas();
    c.Draw(PlotLeftMargin, 1, *PlotBitmap);
    c.Font.SetSize(8);
    c.Pen.Color = clBlack;
    c.Brush.Color = BorderColor;
    c.Brush.Style = bsSolid;
    c.FillRect({0, 0, PlotLeftMargin, h});
    c.FillRect({0, h - PlotBottomMargin, w, h});

    c.Pen.Width = 1;
    c.MoveTo(65, 0);
    c.LineTo(65, h - 35);
    c.MoveTo(62, h - 40);
    c.LineTo(w, h - 40);
    c.MoveTo(65, 0);
    c.LineTo(w, 0);
    c.MoveTo(w - 1, 0);
    c.LineTo(w - 1, h - 35);

    if (YSteps == 0)
        return;
    const int plotH = h - PlotBottomMargin;
    for (int n = 0; n <= YSteps; ++n) {
        const double value = LogY ? ScaleLogInverse(0, n, YSteps, YMax, YMin)
                                  : YMax - static_cast<double>(n) / YSteps * (YMax - YMin);
        const int t = static_cast<int>(static_cast<long long>(n) * plotH / YSteps);
        c.MoveTo(62, t);
        c.LineTo(65, t);
        const int textY =
            n == 0 ? 0 : static_cast<int>(static_cast<double>(n) * plotH / YSteps - 8.0);
        c.TextOut(2, textY, ChartYText(value));
    }

    if (XSteps == 0)
        return;
    const int plotW = w - PlotLeftMargin;
    for (int n = 0; n <= XSteps; ++n) {
        const double value = LogX ? ScaleLogInverse(0, n, XSteps, XMin, XMax)
                                  : XMin + static_cast<double>(n) / XSteps * (XMax - XMin);
        const std::string text = ChartXText(value);
        const int x = static_cast<int>(static_cast<long long>(plotW) * n / XSteps);
        if (n == XSteps)
            c.TextOut(w - c.TextWidth(text) - 2, h - 34, text);
        else
            c.TextOut(x + 30, h - 34, text);
        c.MoveTo(x + 65, h - 40);
        c.LineTo(x + 65, h - 37);
    }
    complete = true;
}

void TChart1::DrawLabelsLegendAndAreas()
{
    const int w = Width(), h = Height();
    TCanvas& c = *ChartBitmap->Canvas();
    c.Font.SetSize(7);
    c.TextOut(w - c.TextWidth(XLabel) - 2, h - c.TextHeight(XLabel) - 3, XLabel);
    c.TextOut(3, c.TextHeight(YLabel), YLabel);
    c.Brush.Color = BackgroundColor;
    c.TextOut(75, 2, Title);

    for (int k = 0; k < static_cast<int>(CurveNames.size()); ++k) {
        if (CurveNames[k].empty())
            continue;
        c.TextOut(w - 135, 12 * k + 2, CurveNames[k]);
        c.Pen.Color = k < static_cast<int>(PenColors.size()) ? PenColors[k] : clRed;
        c.MoveTo(w - 90, 12 * k + 8);
        c.LineTo(w - 60, 12 * k + 8);
    }

    if (MarkedAreaCount > 0) {
        c.Brush.Color = RGBColor(170, 170, 255);
        c.Brush.Style = bsDiagCross;
        c.Pen.Color = clBlack;
        const int count = std::min(MarkedAreaCount, MaxMarkedAreas);
        for (int i = 0; i < count; ++i) {
            double a = ScaleX(XMin, MarkedAreas[i].start, XMax, PlotLeftMargin, w);
            double b = ScaleX(XMin, MarkedAreas[i].end, XMax, PlotLeftMargin, w);
            if (!std::isfinite(a) || !std::isfinite(b))
                continue;
            // An edge far outside the control is drawn just beyond it.
            a = std::clamp(a, -1.0, w + 1.0);
            b = std::clamp(b, -1.0, w + 1.0);
            c.Rectangle(static_cast<int>(a), 0, static_cast<int>(b), h - 39);
        }
        c.Brush.Style = bsSolid;
    }
}

void TChart1::UseDefaultRangesWhenEmpty()
{
    for (const std::vector<TVector2>& curve : Curves)
        if (!curve.empty())
            return;
    // The commands start from an inverted range that the added points widen to their extent;
    // with no point to widen it the frame would run from the top down and from right to left.
    // A linear axis takes the new chart's range, a log axis ten decades up to 1 (the span of a
    // reflectivity).
    if (XMin > XMax) {
        XMin = LogX ? 1e-10 : 0.0;
        XMax = LogX ? 1.0 : 100.0;
    }
    if (YMin > YMax) {
        YMin = LogY ? 1e-10 : 0.0;
        YMax = LogY ? 1.0 : 1000.0;
    }
}

void TChart1::Redraw()
{
    const int w = Width(), h = Height();
    if (w == 0 || h == 0)
        return;
    // The default range of an empty chart is drawn only: the stored inverted range stays for the
    // points still to come, which widen it to their exact extent.
    bool empty = true;
    for (const std::vector<TVector2>& curve : Curves)
        empty = empty && curve.empty();
    struct KeepInvertedRanges {
        TChart1& chart;
        const bool x, y;
        const double xMin, xMax, yMin, yMax;
        ~KeepInvertedRanges()
        {
            if (x) {
                chart.XMin = xMin;
                chart.XMax = xMax;
            }
            if (y) {
                chart.YMin = yMin;
                chart.YMax = yMax;
            }
        }
    } keep{*this, empty && XMin > XMax, empty && YMin > YMax, XMin, XMax, YMin, YMax};
    UseDefaultRangesWhenEmpty();
    if (YMin == YMax || XMin == XMax)
        return;
    // The largest magnitudes the axes are drawn for.
    if (XMin < -1e10)
        XMin = -1e10;
    if (YMin < -1e10)
        YMin = -1e10;
    if (XMax > 1e10)
        XMax = 1e10;
    if (YMax > 1e10)
        YMax = 1e10;
    if (LogX && (XMin <= 0 || XMax <= 0))
        return;
    if (LogY && (YMin <= 0 || YMax <= 0))
        return;

    TCanvas& plot = *PlotBitmap->Canvas();
    plot.Brush.Color = BackgroundColor;
    plot.Brush.Style = bsSolid;
    plot.FillRect({0, 0, w - PlotLeftMargin, h - PlotBottomMargin});
    DrawCurves();

    bool complete = false;
    DrawFrameAndTicks(complete);
    if (!complete)
        return;
    DrawLabelsLegendAndAreas();
    Bitmap()->Canvas()->Draw(0, 0, *ChartBitmap);
}
