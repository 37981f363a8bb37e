#pragma once
// Chart steps shared by the commands that plot the model itself (profiles, densities, spectra)
// rather than a calculated reflectivity.

#include "gui/shell/chart/Chart1.h"
#include "gui/shell/toolkit/Dialogs.h"

#include <initializer_list>
#include <string>

// Empties the given curves, sets title and axis labels and the inverted start of the ranges
// that the points then widen. A cleared curve loses its name, so names are set afterwards.
inline void StartModelPlot(TChart1& chart, std::initializer_list<int> curves,
                           const std::string& title, const char* xLabel, const char* yLabel)
{
    for (int c : curves)
        chart.ClearCurve(c);
    chart.Title = title;
    chart.XMin = 1e300;
    chart.XMax = -1e300;
    chart.YMin = 1e300;
    chart.YMax = 1e-300;
    chart.XLabel = xLabel;
    chart.YLabel = yLabel;
}

inline void NameCurve(TChart1& chart, int curve, const std::string& name)
{
    if (curve >= 0 && curve < static_cast<int>(chart.CurveNames.size()))
        chart.CurveNames[curve] = name;
}

// The finished plot drawn once; a failing repaint is reported, not passed on.
inline void FinishModelPlot(TChart1& chart)
{
    try {
        chart.Redraw();
    } catch (...) {
        tk::ShowMessage("Update of diagram failed");
    }
}
