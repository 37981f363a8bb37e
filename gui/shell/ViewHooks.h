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
    // The diagram of a fit or evolution step on the main chart, by the fit type `fitasymmetry`:
    // 0 reflectivity, 1 asymmetry, 2 dichroic reflectivity (against qz, lambda in Angstrom),
    // 3 energy scan, 4 dichroic energy scan; any other type draws nothing.
    std::function<void(int fitType, const CDataSet& calculated, const CDataSet& measured,
                       double lambda)>
        plotFitStep;
    // The evolution's worst, best and mean fitness per generation on the main chart.
    std::function<void(const CVector<double>& worst, const CVector<double>& best,
                       const CVector<double>& mean)>
        plotFitness;
};

// The one set of hooks of the library.
MainWindowViewHooks& ViewHooks();
