#pragma once
// What the main window needs of the views (gui/views), which the shell may not include: the
// library's entry hands these functions in before it creates the main window.

#include "engine/numbers/CVector.h"

#include <functional>

struct CStateHandler;
struct CDataSet;

class TForm1;

struct MainWindowViewHooks {
    // Creates the views' windows that belong to the main window (hidden, owned by it) and sets
    // their globals; run by the main window's creation.
    std::function<void(TForm1& window)> createWindows;
    // The Layer menu's "Show layers and electric field": draws the state in the layer-and-field
    // window and shows it.
    std::function<void(const CStateHandler& state)> showLayersAndField;

    // The diagram builders on the main window's chart with the window's settings: a calculated
    // set drawn with a measured one (against qz or the angle at `lambda` in Angstrom, or
    // against the energy for the scans).
    using QzDiagram =
        std::function<void(const CDataSet& calculated, const CDataSet& measured, double lambda)>;
    using EnergyDiagram = std::function<void(const CDataSet& calculated, const CDataSet& measured)>;
    QzDiagram plotReflectivity;
    QzDiagram plotDichroic;
    QzDiagram plotAsymmetry;
    EnergyDiagram plotEnergyScan;
    EnergyDiagram plotEnergyScanDichroic;
    EnergyDiagram plotEnergyScanAsymmetry;
    // A data set's own corrections applied to its own curves, in place: qz + shift; R0, Rp and
    // Rm become (value + translator) * multiplicator.
    std::function<void(CDataSet& set, double shift, double multiplicator, double translator)>
        applyMeasurementCorrection;
    // The evolution's worst, best and mean fitness per generation on the main chart.
    std::function<void(const CVector<double>& worst, const CVector<double>& best,
                       const CVector<double>& mean)>
        plotFitness;
};

// The one set of hooks of the library.
MainWindowViewHooks& ViewHooks();
