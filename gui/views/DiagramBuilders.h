#pragma once
// The diagram builders: each rewrites curves 0 to 3 of a chart, its title, labels, legend and
// ranges from a calculated and a measured data set (or from the evolution's fitness histories)
// and repaints once. Held curves 4 to 7, LogX, marked areas, colours, steps and ShowPoints stay.
// The measured set is never changed: a copy is corrected (qz translation, multiplicator,
// translator) and smoothed over the "Averaging" window before it is drawn. No error leaves a
// builder; a failed repaint shows "Update of diagram failed".

#include "engine/model/DataSet.h"
#include "engine/numbers/CVector.h"

#include <string>

class TChart1;

// What the builders read from the main window's settings frames.
struct DiagramSettings {
    // "x-Axis": 1 draws against the glancing angle alpha in degrees, anything else against qz.
    int xAxis = 0;
    // "Multiply Intensity by qz^4": the reflectivity is then drawn on a linear y axis.
    bool multiplyQz4 = false;
    // The "Averaging" text: the half width of the moving average over the measured curves. A
    // text that is no integer, or is negative, draws the curves unsmoothed.
    std::string averaging = "0";
};

// The window of the moving average the "Averaging" text asks for (0 for no smoothing).
int AveragingWindow(const std::string& text);

// Energy scans, x = eng: R0 ("simul. R", "meas. R"), A ("simul. A", "meas. A"), and Rp and Rm
// ("simul. R+", "simul. R-", "meas. R+", "meas. R-").
void PlotEnergyScan(TChart1& chart, const DiagramSettings& settings, const CDataSet& calculated,
                    const CDataSet& measured);
void PlotEnergyScanAsymmetry(TChart1& chart, const DiagramSettings& settings,
                             const CDataSet& calculated, const CDataSet& measured);
void PlotEnergyScanDichroic(TChart1& chart, const DiagramSettings& settings,
                            const CDataSet& calculated, const CDataSet& measured);

// Curves against qz, or against alpha = asin(qz / 2k) in degrees with k = 2 pi / lambda (lambda
// in Angstrom). On the angle axis a point with |qz / 2k| > 1 shows "qz-value exceeds maximum"
// and ends the builder without repaint.
void PlotAsymmetry(TChart1& chart, const DiagramSettings& settings, const CDataSet& calculated,
                   const CDataSet& measured, double lambda);
void PlotReflectivity(TChart1& chart, const DiagramSettings& settings, const CDataSet& calculated,
                      const CDataSet& measured, double lambda);
void PlotDichroic(TChart1& chart, const DiagramSettings& settings, const CDataSet& calculated,
                  const CDataSet& measured, double lambda);

// The evolution's fitness per generation: "max E.", "min E.", "avg E." on a linear y axis from
// 0; histories of fewer than 2 entries leave the chart unrepainted.
void PlotFitness(TChart1& chart, const CVector<double>& maxHistory,
                 const CVector<double>& minHistory, const CVector<double>& avgHistory);

// The settings as the main window shows them: "x-Axis" of "Miscellaneous Settings", "Multiply
// Intensity by qz^4" and "Averaging" of "Simulation Parameters"; the defaults without a window.
DiagramSettings ReadDiagramSettings();

// The builders as the calculation commands and the fit and evolution redraws call them: on the
// main window's chart with the window's settings. Without a chart they do nothing.
void PlotEnergyScan(const CDataSet& calculated, const CDataSet& measured);
void PlotEnergyScanAsymmetry(const CDataSet& calculated, const CDataSet& measured);
void PlotEnergyScanDichroic(const CDataSet& calculated, const CDataSet& measured);
void PlotAsymmetry(const CDataSet& calculated, const CDataSet& measured, double lambda);
void PlotReflectivity(const CDataSet& calculated, const CDataSet& measured, double lambda);
void PlotDichroic(const CDataSet& calculated, const CDataSet& measured, double lambda);
void PlotFitness(const CVector<double>& maxHistory, const CVector<double>& minHistory,
                 const CVector<double>& avgHistory);
