#include "gui/views/DiagramBuilders.h"

#include "engine/calc/Drivers.h"
#include "engine/numbers/Units.h"
#include "gui/shell/chart/Chart1.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/views/MeasurementCorrection.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

using namespace tk;

namespace
{

constexpr int DiagramCurves = 4;

// Every builder starts from an inverted range that the added points widen to their exact
// extent; YMax starts just above 0 so a log axis never begins at 0.
void ResetRanges(TChart1& chart)
{
    chart.XMin = 1e300;
    chart.YMin = 1e300;
    chart.XMax = -1e300;
    chart.YMax = 1e-300;
}

// Curves 0 to 3 emptied, title emptied, the range start, the y axis and the legend names (set
// whether or not a curve gets points). A null x label leaves the x label as it is.
void StartDiagram(TChart1& chart, bool logY, const char* xLabel, const char* yLabel,
                  std::initializer_list<const char*> names)
{
    for (int i = 0; i < DiagramCurves; ++i)
        chart.ClearCurve(i);
    chart.Title.clear();
    ResetRanges(chart);
    chart.LogY = logY;
    chart.YLabel = yLabel;
    if (xLabel)
        chart.XLabel = xLabel;
    int i = 0;
    for (const char* name : names) {
        if (i < static_cast<int>(chart.CurveNames.size()))
            chart.CurveNames[i] = name;
        ++i;
    }
}

// The measured set as it is drawn: its own corrections applied, then smoothed.
CDataSet CorrectedCopy(const CDataSet& measured, const DiagramSettings& settings)
{
    CDataSet copy = measured;
    ApplyMeasurementCorrection(copy, copy.qztranslation, copy.multiplicator, copy.translator);
    SmoothDataSet(&copy, AveragingWindow(settings.averaging));
    return copy;
}

void RepaintGuarded(TChart1& chart)
{
    try {
        chart.Redraw();
    } catch (...) {
        ShowMessage("Update of diagram failed");
    }
}

// Runs a builder's body; nothing it raises (a failed copy, a drawing error) leaves the builder.
template <class Body> void Build(Body&& body)
{
    try {
        body();
    } catch (...) {
        ShowMessage("Update of diagram failed");
    }
}

int Shortest(std::initializer_list<const CVector<double>*> curves)
{
    int n = -1;
    for (const CVector<double>* c : curves)
        n = n < 0 ? c->Count() : std::min(n, c->Count());
    return std::max(n, 0);
}

// (eng, value) of every point into one curve, or (eng, Rp) and (eng, Rm) into two.
void AddEnergyPoints(TChart1& chart, const CDataSet& set, const CVector<double>& values, int curve)
{
    const int n = Shortest({&set.eng, &values});
    for (int i = 0; i < n; ++i)
        chart.AddPoint(curve, set.eng[i], values[i]);
}

enum class Quantity { Asymmetry, Reflectivity, Dichroic };

// One source (the calculated set or the measured copy) of a reflectivity-type diagram into the
// curve `first` (and `first` + 1 for Rp and Rm). On the qz axis only points with qz > 0 are
// drawn (and, for intensities, only positive ones, so a log axis never receives them). On the
// angle axis a point beyond |qz / 2k| = 1 has no angle: false after the message.
bool AddSource(TChart1& chart, const CDataSet& set, Quantity quantity, int first, bool angle,
               double k)
{
    int n = 0;
    switch (quantity) {
    case Quantity::Asymmetry:
        if (set.A.IsEmpty())
            return true;
        n = Shortest({&set.qz, &set.A});
        break;
    case Quantity::Reflectivity:
        if (set.R0.IsEmpty() || set.qz.IsEmpty())
            return true;
        n = Shortest({&set.qz, &set.R0});
        break;
    case Quantity::Dichroic:
        if (set.Rp.IsEmpty() || set.Rm.IsEmpty())
            return true;
        n = Shortest({&set.qz, &set.Rp, &set.Rm});
        break;
    }
    for (int i = 0; i < n; ++i) {
        const double qz = set.qz[i];
        double x = qz;
        if (angle) {
            const double w = qz / (2.0 * k);
            if (w > 1.0 || w < -1.0) {
                ShowMessage("qz-value exceeds maximum");
                return false;
            }
            x = std::asin(w) * 180.0 / std::numbers::pi;
        }
        const bool inRange = angle || qz > 0;
        switch (quantity) {
        case Quantity::Asymmetry:
            if (inRange)
                chart.AddPoint(first, x, set.A[i]);
            break;
        case Quantity::Reflectivity:
            if (inRange && set.R0[i] > 0)
                chart.AddPoint(first, x, set.R0[i]);
            break;
        case Quantity::Dichroic:
            if (inRange && set.Rp[i] > 0 && set.Rm[i] > 0) {
                chart.AddPoint(first, x, set.Rp[i]);
                chart.AddPoint(first + 1, x, set.Rm[i]);
            }
            break;
        }
    }
    return true;
}

void PlotAgainstQzOrAngle(TChart1& chart, const DiagramSettings& settings,
                          const CDataSet& calculated, const CDataSet& measured, double lambda,
                          Quantity quantity)
{
    const bool angle = settings.xAxis == 1;
    const char* xLabel = angle ? "alpha" : "qz";
    switch (quantity) {
    case Quantity::Asymmetry:
        StartDiagram(chart, false, xLabel, "A", {"simul. A", "meas. A"});
        break;
    case Quantity::Reflectivity:
        StartDiagram(chart, !settings.multiplyQz4, xLabel, "R", {"simul. R", "meas. R"});
        break;
    case Quantity::Dichroic:
        StartDiagram(chart, true, xLabel, "R", {"simul. R+", "simul. R-", "meas. R+", "meas. R-"});
        break;
    }
    const CDataSet copy = CorrectedCopy(measured, settings);
    const double k = WaveNumber(&lambda);
    const int measuredCurve = quantity == Quantity::Dichroic ? 2 : 1;
    // Points added before a point without an angle stay in the curves for the next repaint.
    if (!AddSource(chart, calculated, quantity, 0, angle, k))
        return;
    if (!AddSource(chart, copy, quantity, measuredCurve, angle, k))
        return;
    RepaintGuarded(chart);
}

} // namespace

int AveragingWindow(const std::string& text)
{
    int w = 0;
    if (!TryStrToInt(text, w) || w < 0)
        return 0;
    return w;
}

void PlotEnergyScan(TChart1& chart, const DiagramSettings& settings, const CDataSet& calculated,
                    const CDataSet& measured)
{
    Build([&] {
        StartDiagram(chart, false, "energy", "R", {"simul. R", "meas. R"});
        const CDataSet copy = CorrectedCopy(measured, settings);
        AddEnergyPoints(chart, calculated, calculated.R0, 0);
        if (!copy.eng.IsEmpty() && !copy.R0.IsEmpty())
            AddEnergyPoints(chart, copy, copy.R0, 1);
        RepaintGuarded(chart);
    });
}

void PlotEnergyScanAsymmetry(TChart1& chart, const DiagramSettings& settings,
                             const CDataSet& calculated, const CDataSet& measured)
{
    Build([&] {
        StartDiagram(chart, false, "energy", "A", {"simul. A", "meas. A"});
        const CDataSet copy = CorrectedCopy(measured, settings);
        AddEnergyPoints(chart, calculated, calculated.A, 0);
        if (!copy.eng.IsEmpty() && !copy.A.IsEmpty())
            AddEnergyPoints(chart, copy, copy.A, 1);
        RepaintGuarded(chart);
    });
}

void PlotEnergyScanDichroic(TChart1& chart, const DiagramSettings& settings,
                            const CDataSet& calculated, const CDataSet& measured)
{
    Build([&] {
        StartDiagram(chart, false, "energy", "R",
                     {"simul. R+", "simul. R-", "meas. R+", "meas. R-"});
        const CDataSet copy = CorrectedCopy(measured, settings);
        AddEnergyPoints(chart, calculated, calculated.Rp, 0);
        AddEnergyPoints(chart, calculated, calculated.Rm, 1);
        if (!copy.eng.IsEmpty() && !copy.Rp.IsEmpty() && !copy.Rm.IsEmpty()) {
            AddEnergyPoints(chart, copy, copy.Rp, 2);
            AddEnergyPoints(chart, copy, copy.Rm, 3);
        }
        RepaintGuarded(chart);
    });
}

void PlotAsymmetry(TChart1& chart, const DiagramSettings& settings, const CDataSet& calculated,
                   const CDataSet& measured, double lambda)
{
    Build([&] {
        PlotAgainstQzOrAngle(chart, settings, calculated, measured, lambda, Quantity::Asymmetry);
    });
}

void PlotReflectivity(TChart1& chart, const DiagramSettings& settings, const CDataSet& calculated,
                      const CDataSet& measured, double lambda)
{
    Build([&] {
        PlotAgainstQzOrAngle(chart, settings, calculated, measured, lambda, Quantity::Reflectivity);
    });
}

void PlotDichroic(TChart1& chart, const DiagramSettings& settings, const CDataSet& calculated,
                  const CDataSet& measured, double lambda)
{
    Build([&] {
        PlotAgainstQzOrAngle(chart, settings, calculated, measured, lambda, Quantity::Dichroic);
    });
}

void PlotFitness(TChart1& chart, const CVector<double>& maxHistory,
                 const CVector<double>& minHistory, const CVector<double>& avgHistory)
{
    Build([&] {
        chart.LogY = false;
        for (int i = 0; i < DiagramCurves; ++i)
            chart.ClearCurve(i);
        chart.Title.clear();
        chart.XMin = 1e300;
        chart.YMin = 0.0;
        chart.XMax = -1e300;
        chart.YMax = 1e-300;
        chart.YLabel = "F";
        if (maxHistory.Count() < 2 || minHistory.Count() < 2 || avgHistory.Count() < 2)
            return;
        const char* const names[3] = {"max E.", "min E.", "avg E."};
        for (int i = 0; i < 3 && i < static_cast<int>(chart.CurveNames.size()); ++i)
            chart.CurveNames[i] = names[i];
        const int n = Shortest({&maxHistory, &minHistory, &avgHistory});
        for (int i = 0; i < n; ++i) {
            chart.AddPoint(0, i, maxHistory[i]);
            chart.AddPoint(1, i, minHistory[i]);
            chart.AddPoint(2, i, avgHistory[i]);
        }
        RepaintGuarded(chart);
    });
}
