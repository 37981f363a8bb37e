/*
 * Sets up the chart control and keeps its data. The constructor sizes the control and both
 * bitmaps, binds the events and popup menu, sets colours and ranges, and paints once. Curves and
 * CurveNames are parallel vectors sized by CurveCount, and AddPoint and AutoScale widen XMin..YMax
 * for the drawing to read. A resize only replaces the bitmaps, so a Redraw must follow.
 */
#include "gui/shell/chart/Chart1.h"

#include "gui/shell/chart/ChartPropertyForm.h"
#include "gui/shell/chart/ChartScale.h"
#include "gui/shell/toolkit/SysUtils.h"

#include <algorithm>
#include <cmath>

using namespace tk;

std::string TChart1::LastReadout;

std::string ChartYText(double value)
{
    return FloatToStrF(value, ffExponent, 4, 1);
}

std::string ChartXText(double value)
{
    return FloatToStrF(value, ffExponent, 5, 1);
}

TChart1::TChart1(TComponent* owner, int curveCount) : TImage(owner, "TChart1")
{
    // The bitmaps below are sized from this: at 100 x 100 the plot bitmap is 35 x 60 (100 - 65,
    // 100 - 40).
    SetBounds(0, 0, 100, 100);
    // The readout follows the mouse without a pressed button.
    setMouseTracking(true);
    SetVisible(true);
    AutoRange = true;
    SetStretch(true);
    ShowPoints = false;
    // A negative count becomes zero, so InitCurves never gets a negative size.
    CurveCount = std::max(0, curveCount);

    ChartBitmap = std::make_unique<TBitmap>(Width(), Height());
    PlotBitmap = std::make_unique<TBitmap>(Width() - PlotLeftMargin, Height() - PlotBottomMargin);
    Bitmap()->SetSize(Width(), Height());
    update();

    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        ChartMouseDown(s, b, sh, x, y);
    };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        ChartMouseUp(s, b, sh, x, y);
    };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { ChartMouseMove(s, sh, x, y); };
    OnResize = [this](TObject* s) { ChartResize(s); };
    OnMouseWheelDown = [this](TObject* s, TShiftState sh, TPoint p, bool& handled) {
        ChartMouseWheelDown(s, sh, p, handled);
    };
    OnMouseWheelUp = [this](TObject* s, TShiftState sh, TPoint p, bool& handled) {
        ChartMouseWheelUp(s, sh, p, handled);
    };

    // The menu's items call this chart, so the chart owns it: it can never outlive the chart.
    ChartPopupMenu = new TPopupMenu(this);
    // Returns the new item so the caller can keep one, as the Mark Area item is kept for MarkMode.
    const auto addItem = [this](const std::string& caption, std::function<void()> action) {
        auto* item = new TMenuItem(ChartPopupMenu);
        item->SetCaption(caption);
        item->OnClick = [action = std::move(action)](TObject*) { action(); };
        ChartPopupMenu->Items()->Add(item);
        return item;
    };
    addItem("Zoom Out", [this] { ZoomOut(); });
    addItem("Save Picture", [this] { SavePicture(); });
    addItem("Properties", [this] { ShowProperties(); });
    m_markAreaItem = addItem("Mark Area", [this] { ToggleMarkArea(); });
    addItem("Clear Marked Area", [this] { ClearMarkedAreas(); });
    SetPopupMenu(ChartPopupMenu);

    RubberBand = false;
    Marking = false;
    BackgroundColor = RGBColor(255, 255, 255);
    BorderColor = RGBColor(224, 224, 224);
    // Every pen starts red and only the first eight get their own colours, so curves 8 to 99 all
    // draw in red.
    PenColors.assign(PenColorCount, RGBColor(255, 0, 0));
    const TColor firstEight[8] = {RGBColor(160, 0, 0),     RGBColor(0, 160, 0),
                                  RGBColor(0, 0, 255),     RGBColor(255, 0, 255),
                                  RGBColor(255, 128, 128), RGBColor(128, 255, 128),
                                  RGBColor(128, 128, 255), RGBColor(255, 128, 255)};
    std::copy(std::begin(firstEight), std::end(firstEight), PenColors.begin());

    XMin = 0.0;
    XMax = 100.0;
    YMin = 0.0;
    YMax = 1000.0;
    XSteps = 5;
    YSteps = 5;
    LogX = LogY = false;
    XLabel.clear();
    YLabel.clear();
    Title.clear();
    MarkedAreaCount = 0;

    // The face lasts only until the first resize replaces the bitmap (the platform's default
    // face follows); the repaint sets only sizes.
    ChartBitmap->Canvas()->Font.Name = "Arial";
    ChartBitmap->Canvas()->Font.SetSize(6);

    // The curves must exist before the first paint, which then shows the 0..100 by 0..1000 frame
    // with no points.
    InitCurves();
    Redraw();
}

TChart1::~TChart1()
{
    // The dialog outlives every chart; it must not write back to this one any more.
    if (PForm1 && PForm1->EditedChart == this)
        PForm1->EditedChart = nullptr;
}

// Assign replaces any earlier points and names, and sizes both vectors together to CurveCount.
void TChart1::InitCurves()
{
    Curves.assign(CurveCount, {});
    CurveNames.assign(CurveCount, "");
}

// The name is cleared only when CurveNames reaches index i; both vectors are public and may differ
// in size.
void TChart1::ClearCurve(int i)
{
    if (i < 0 || i >= static_cast<int>(Curves.size()))
        return;
    Curves[i].clear();
    if (i < static_cast<int>(CurveNames.size()))
        CurveNames[i].clear();
}

void TChart1::CopyCurve(int from, int to)
{
    const int n = static_cast<int>(Curves.size());
    // The name follows only when both indexes fit CurveNames.
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    Curves[to] = Curves[from];
    if (from < static_cast<int>(CurveNames.size()) && to < static_cast<int>(CurveNames.size()))
        CurveNames[to] = CurveNames[from];
}

bool TChart1::Drawable(double x, double y) const
{
    return std::isfinite(x) && std::isfinite(y) && (!LogX || x > 0.0) && (!LogY || y > 0.0);
}

// The four tests are independent, so from an inverted range one point can set both ends: XMin =
// 10, XMax = 0 and x = 5 leave XMin = XMax = 5.
void TChart1::WidenRanges(double x, double y)
{
    if (!Drawable(x, y))
        return;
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
    // Compared unsigned, so a negative index is ignored as well.
    if (static_cast<unsigned>(i) >= static_cast<unsigned>(Curves.size()))
        return;
    // The point is kept even when it is not drawable; only the range ignores it.
    Curves[i].push_back({x, y});
    if (AutoRange)
        WidenRanges(x, y);
}

void TChart1::AutoScale()
{
    for (const auto& curve : Curves)
        for (const TVector2& p : curve)
            WidenRanges(p.x, p.y);
}

double TChart1::ScaleX(double a, double b, double c, double d, double e) const
{
    return LogX ? ScaleLog(a, b, c, d, e) : ScaleLinear(a, b, c, d, e);
}

double TChart1::ScaleY(double a, double b, double c, double d, double e) const
{
    return LogY ? ScaleLog(a, b, c, d, e) : ScaleLinear(a, b, c, d, e);
}

double TChart1::ScaleXInverse(double a, double b, double c, double d, double e) const
{
    // A linear axis uses the forward linear map as its inverse, the callers passing the pixel span
    // where the forward call passes the data span.
    return LogX ? ScaleLogInverse(a, b, c, d, e) : ScaleLinear(a, b, c, d, e);
}

double TChart1::ScaleYInverse(double a, double b, double c, double d, double e) const
{
    return LogY ? ScaleLogInverse(a, b, c, d, e) : ScaleLinear(a, b, c, d, e);
}

void TChart1::PixelToData(double px, double py, double& x, double& y) const
{
    const double w = Width(), h = Height();
    // x maps the pixels from the left margin to the right edge onto XMin..XMax; y maps the plot's
    // bottom, Height - 40, to YMin and the top, 0, to YMax.
    x = ScaleXInverse(PlotLeftMargin, px, w, XMin, XMax);
    y = ScaleYInverse(h - PlotBottomMargin, py, 0.0, YMin, YMax);
}

void TChart1::ChartResize(TObject*)
{
    const int w = Width(), h = Height();
    if (w == 0 || h == 0)
        return;
    Bitmap()->SetSize(w, h);
    ChartBitmap = std::make_unique<TBitmap>(w, h);
    // The plot bitmap keeps at least one pixel each way: 300 x 200 gives 235 x 160, but a width of
    // 60 gives 1 rather than -5.
    PlotBitmap = std::make_unique<TBitmap>(w < 66 ? 1 : w - PlotLeftMargin,
                                           h <= 40 ? 1 : h - PlotBottomMargin);
}
