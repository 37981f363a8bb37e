#pragma once
// TChart1: the GUI's own x-y plot control. It draws its curves, axes, legend and marked x
// intervals into off-screen bitmaps and copies the finished picture into the image control it
// derives from, so the control never shows a half-drawn diagram. The mouse zooms (rectangle,
// wheel), reads out coordinates and marks x intervals; the popup menu zooms out, saves the
// picture, opens the properties dialog and switches mark mode.

#include "gui/shell/toolkit/Canvas.h"
#include "gui/shell/toolkit/Image.h"
#include "gui/shell/toolkit/Menus.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// One point of a curve in data units.
struct TVector2 {
    double x = 0.0;
    double y = 0.0;
};

class TChart1 : public tk::TImage
{
public:
    // Left margin (y tick labels) and bottom margin (x tick labels) in pixels: the plot area is
    // x 65 .. Width, y 0 .. Height - 40 of the control.
    static constexpr int PlotLeftMargin = 65;
    static constexpr int PlotBottomMargin = 40;
    static constexpr int MaxMarkedAreas = 100;
    static constexpr int PenColorCount = 100;

    struct TMarkedArea {
        double start = 0.0;
        double end = 0.0;
    };

    // Builds the chart at 100 x 100 with `curveCount` empty curves and its popup menu, and paints
    // it once.
    TChart1(tk::TComponent* owner, int curveCount);
    ~TChart1() override;

    // Last mouse-press or wheel position in control pixels.
    TVector2 MousePos;
    // Off-screen pictures: the whole control, and the plot area (Width-65) x (Height-40).
    std::unique_ptr<tk::TBitmap> ChartBitmap;
    std::unique_ptr<tk::TBitmap> PlotBitmap;
    // A zoom rectangle being dragged: press x, press y, current x, current y (control pixels).
    bool RubberBand = false;
    std::array<int, 4> RubberRect{};
    int CurveCount = 0;
    // AddPoint widens the ranges to take in every drawable point.
    bool AutoRange = true;
    double XMin = 0.0;
    double YMin = 0.0;
    double XMax = 100.0;
    double YMax = 1000.0;
    bool LogX = false;
    bool LogY = false;
    std::string XLabel;
    std::string YLabel;
    std::string Title;
    // An X mark at every drawn point.
    bool ShowPoints = false;
    int MarkedAreaCount = 0;
    // A marked area being dragged.
    bool Marking = false;
    // Marked x intervals in data units; only the first MarkedAreaCount are in use.
    std::array<TMarkedArea, MaxMarkedAreas> MarkedAreas{};
    std::vector<std::vector<TVector2>> Curves;
    // Curve i is drawn in colour i.
    std::vector<tk::TColor> PenColors;
    // Legend entry of each curve; "" = none.
    std::vector<std::string> CurveNames;
    // Intervals between labelled ticks.
    int XSteps = 5;
    int YSteps = 5;
    tk::TColor BackgroundColor = tk::RGBColor(255, 255, 255);
    tk::TColor BorderColor = tk::RGBColor(224, 224, 224);

    // The chart's popup menu: "Zoom Out", "Save Picture", "Properties", "Mark Area",
    // "Clear Marked Area".
    tk::TPopupMenu* ChartPopupMenu = nullptr;

    // CurveCount empty curves without names.
    void InitCurves();
    // Empties curve i and its name; an index outside the curves is ignored.
    void ClearCurve(int i);
    // Curve `to` becomes a copy of curve `from` with its name; bad indexes are ignored.
    void CopyCurve(int from, int to);
    // Appends (x, y) to curve i (an index outside the curves is ignored); with AutoRange a
    // drawable point widens the ranges.
    void AddPoint(int i, double x, double y);
    // Widens the ranges to every drawable point of every curve (only widens: callers start from
    // an inverted range).
    void AutoScale();
    // Repaints the whole picture; a range it cannot show leaves the previous picture. A chart
    // without points draws its default range in place of an inverted one (which stays stored).
    void Redraw();
    // The control's resize event: new bitmaps of the new size, no repaint.
    void ChartResize(tk::TObject* Sender);
    // Control pixel to data, through the inverse log map on log axes.
    void PixelToData(double px, double py, double& x, double& y) const;
    // Whether the axes can show (x, y): both finite, and positive on a log axis.
    bool Drawable(double x, double y) const;

    // Mouse and wheel (positions in control pixels).
    void ChartMouseDown(tk::TObject* Sender, tk::TMouseButton Button, tk::TShiftState Shift, int X,
                        int Y);
    void ChartMouseMove(tk::TObject* Sender, tk::TShiftState Shift, int X, int Y);
    void ChartMouseUp(tk::TObject* Sender, tk::TMouseButton Button, tk::TShiftState Shift, int X,
                      int Y);
    void ChartMouseWheelDown(tk::TObject* Sender, tk::TShiftState Shift, tk::TPoint Pos,
                             bool& Handled);
    void ChartMouseWheelUp(tk::TObject* Sender, tk::TShiftState Shift, tk::TPoint Pos,
                           bool& Handled);
    // Every range grows to a little more than twice its extent, centred on MousePos.
    void ZoomOut();
    // Zooms to RubberRect, or (aroundMouse) to the rectangle of half the control's size around
    // MousePos. A rectangle of zero width or height changes nothing.
    void ZoomToRect(bool aroundMouse);
    // Asks for a file name and saves ChartBitmap there as a Windows bitmap (extension ".bmp").
    void SavePicture();
    // Writes the curves as a text table of x y column pairs; a failure is reported in a message
    // box and leaves an existing file as it was. Returns whether the file was written.
    bool SaveCurvesAsText(const std::string& fileName);
    // Opens the properties dialog on this chart.
    void ShowProperties();
    // Mark mode is the check mark of the popup item "Mark Area".
    void ToggleMarkArea();
    bool MarkMode() const;
    void ClearMarkedAreas();

    // The coordinate readout last drawn (one for the whole program).
    static std::string LastReadout;

private:
    void DrawCurves();
    void DrawFrameAndTicks(bool& complete);
    void DrawLabelsLegendAndAreas();
    double ScaleX(double a, double b, double c, double d, double e) const;
    double ScaleY(double a, double b, double c, double d, double e) const;
    double ScaleXInverse(double a, double b, double c, double d, double e) const;
    double ScaleYInverse(double a, double b, double c, double d, double e) const;
    void WidenRanges(double x, double y);
    // With every curve empty, an axis whose minimum lies above its maximum gets the default
    // ascending range for the drawing: 0 to 100 (x) or 0 to 1000 (y), on a log axis 1e-10 to 1.
    void UseDefaultRangesWhenEmpty();

    tk::TMenuItem* m_markAreaItem = nullptr;
};

// Tick and readout texts: scientific notation with the locale's decimal separator, 4 significant
// digits on y and in the readout, 5 on x, at least one exponent digit ("1.000E+3").
std::string ChartYText(double value);
std::string ChartXText(double value);
