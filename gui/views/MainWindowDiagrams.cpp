// The diagram builders on the main window's chart, with the settings its frames show.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/chart/Chart1.h"
#include "gui/shell/window/MainForm.h"
#include "gui/views/DiagramBuilders.h"

// Without a main window, all three fields keep their defaults: the qz axis, the logarithmic
// reflectivity axis and no smoothing.
DiagramSettings ReadDiagramSettings()
{
    DiagramSettings settings;
    if (!Form1)
        return settings;
    // Each frame is tested on its own, so a window that has only one of them still passes that
    // frame's choices and the other frame's defaults.
    if (Form1->SettingsFrame)
        settings.xAxis = Form1->SettingsFrame->RadioGroup2->ItemIndex();
    if (Form1->SimulationFrame) {
        settings.multiplyQz4 = Form1->SimulationFrame->CheckBox1->Checked();
        // The text goes on unparsed; AveragingWindow later turns a text such as "abc" or "-3" into
        // 0.
        settings.averaging = Form1->SimulationFrame->Edit6->Text();
    }
    return settings;
}

void PlotEnergyScan(const CDataSet& calculated, const CDataSet& measured)
{
    // The settings are read again at each call, so a change in the frames shows at the next plot.
    if (Chart)
        PlotEnergyScan(*Chart, ReadDiagramSettings(), calculated, measured);
}

void PlotEnergyScanAsymmetry(const CDataSet& calculated, const CDataSet& measured)
{
    if (Chart)
        PlotEnergyScanAsymmetry(*Chart, ReadDiagramSettings(), calculated, measured);
}

void PlotEnergyScanDichroic(const CDataSet& calculated, const CDataSet& measured)
{
    if (Chart)
        PlotEnergyScanDichroic(*Chart, ReadDiagramSettings(), calculated, measured);
}

void PlotAsymmetry(const CDataSet& calculated, const CDataSet& measured, double lambda)
{
    if (Chart)
        PlotAsymmetry(*Chart, ReadDiagramSettings(), calculated, measured, lambda);
}

void PlotReflectivity(const CDataSet& calculated, const CDataSet& measured, double lambda)
{
    if (Chart)
        PlotReflectivity(*Chart, ReadDiagramSettings(), calculated, measured, lambda);
}

void PlotDichroic(const CDataSet& calculated, const CDataSet& measured, double lambda)
{
    if (Chart)
        PlotDichroic(*Chart, ReadDiagramSettings(), calculated, measured, lambda);
}

void PlotFitness(const CVector<double>& maxHistory, const CVector<double>& minHistory,
                 const CVector<double>& avgHistory)
{
    // The fitness builder takes no settings, so none are read here.
    if (Chart)
        PlotFitness(*Chart, maxHistory, minHistory, avgHistory);
}
