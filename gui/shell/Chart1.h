#pragma once
// The main window's x-y chart. This is the chart's interface with a placeholder drawing: the
// fields, the curve lists and the range widening are in place; Redraw only clears the picture to
// the background colour and draws the plot frame, until the chart's drawing is built.

#include "gui/shell/toolkit/Canvas.h"
#include "gui/shell/toolkit/Image.h"

#include <memory>
#include <string>
#include <vector>

struct TVector2 {
    double x = 0.0;
    double y = 0.0;
};

class TChart1 : public tk::TImage
{
public:
    static constexpr int PlotLeftMargin = 65;
    static constexpr int PlotBottomMargin = 40;
    static constexpr int MaxMarkedAreas = 100;

    TChart1(tk::TComponent* owner, int curveCount);

    TVector2 MousePos;
    std::unique_ptr<tk::TBitmap> ChartBitmap;
    std::unique_ptr<tk::TBitmap> PlotBitmap;
    bool RubberBand = false;
    int RubberRect[4] = {0, 0, 0, 0};
    int CurveCount = 0;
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
    bool ShowPoints = false;
    int MarkedAreaCount = 0;
    bool Marking = false;
    struct MarkedArea {
        double start = 0.0;
        double end = 0.0;
    };
    MarkedArea MarkedAreas[MaxMarkedAreas];
    std::vector<std::vector<TVector2>> Curves;
    std::vector<tk::TColor> PenColors;
    std::vector<std::string> CurveNames;
    int XSteps = 5;
    int YSteps = 5;
    tk::TColor BackgroundColor = tk::RGBColor(255, 255, 255);
    tk::TColor BorderColor = tk::RGBColor(224, 224, 224);

    void InitCurves();
    void ClearCurve(int i);
    void CopyCurve(int from, int to);
    // Appends a point; an index outside the curves is ignored. With AutoRange the ranges widen
    // to include the point.
    void AddPoint(int i, double x, double y);
    void AutoScale();
    void Redraw();
    void ChartResize(tk::TObject* Sender);
    void PixelToData(double px, double py, double& x, double& y) const;

private:
    void Widen(double x, double y);
};
