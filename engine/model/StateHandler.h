#pragma once

#include "engine/model/DataSet.h"
#include "engine/model/FitVariable.h"
#include "engine/model/GaussFunc.h"
#include "engine/model/MaterialConstants.h"
#include "engine/model/Polarization.h"
#include "engine/model/Schicht.h"
#include "engine/model/StateFieldValues.h"
#include "engine/numbers/CString.h"
#include "engine/numbers/CVector.h"

#include <cstdint>

// The energy-by-qz map request: energies along the first dimension, qz along the second.
struct MapParameters {
    int32_t type1 = 0;
    int32_t type2 = 1;
    double min1 = 0.0;
    double max1 = 0.0;
    double min2 = 0.0;
    double max2 = 0.0;
    int32_t n1 = 1;
    int32_t n2 = 1;
    // Energy scans compute every point's angle with the wavelength the state had before the scan.
    int32_t staticenergy = 0;
    bool operator==(const MapParameters&) const = default;
};

// The state: the whole model and every setting. A value type; copies share nothing. Field order
// and widths are fixed, since states are handed between deliverables by address.
struct CStateHandler {
    CVector<Schicht<double>> layers; // 0 the substrate, last the ambient
    int32_t mode = 0;                // 0 material mode, 1 element mode
    CVector<ElementLayerSystem> elementsystems;
    int32_t selectedelement = -1;
    double lambda = 0.0; // Angstrom; the energy is always 12398.326 / lambda
    double resolution = 0.0;
    double fitqzmin = 0.0;
    double fitqzmax = 10.0;
    double fittemp = 0.0;
    double fitdtemp = 0.0;
    double qzmax = 0.0;
    int32_t numberofpoints = 200;
    int32_t averaging = 0;
    double engscanqz = 0.0;
    double engscanmin = 0.0;
    double engscanmax = 0.0;
    double minlayerthickness = 0.0;
    double maxlayerthickness = 0.0;
    double gradientscale = 0.0;
    int32_t segmentationmodel = 2;
    int32_t layersegmentationmode = 0;
    int32_t fitasymmetry = FitReflectivity;       // a FitType
    int32_t fiterrorfunction = ErrorLogChiSquare; // a FitErrorFunction
    double occamq = 0.0;
    int32_t precision = 1; // 0 float, 2 long double, 3 MpReal, else double
    bool fitresolution = false;
    bool fitmeasmult = false;
    bool fitdeltaqz = false;
    bool gausscoupling = false;
    bool usemeasurementqz = false;
    bool fastresolution = false;
    int32_t showangle = 0;
    int32_t fitalgorithm = FitSimplex;    // a FitAlgorithm
    int32_t algorithm = AlgorithmParratt; // a ReflectivityAlgorithm
    int32_t scattering = 0;
    int32_t magnetizationmode = 0;
    double maggamma = 0.0; // degrees
    double magphi = 0.0;   // degrees
    CPolarization polarization;
    int32_t activedatasetindex = 0;
    int32_t selectedgauss = 0;
    int32_t evo_population = 50;
    double evo_elite = 0.0;
    double evo_parents = 0.0;
    double evo_range = 0.0;
    double evo_mixing = 0.0;
    uint32_t evo_random = 0;
    double evo_probability = 0.0;
    bool evo_takeeliteasparents = false;
    bool evo_evorestrictfitparameters = false;
    double epsilon = 5e-5;
    MapParameters mapparameters;
    CVector<TFitVariable> fitvariables;
    CVector<CDataSet> datasets; // 0 the calculation set
    CVector<CGaussFunc> gaussfunctions;
    int32_t ocautomatic = 0;
    CVector<CMaterialConstants> materials;
    int32_t multiplyqz4 = 0;
    int32_t dividecos2theta = 0;
    CVector<double> scriptparameters;
    CVector<CString> scriptline;
    CVector<CString> defaultscriptline;

    bool operator==(const CStateHandler&) const = default;

    // The active data set, or nullptr when `activedatasetindex` names none.
    CDataSet* ActiveDataSet();
    const CDataSet* ActiveDataSet() const;
};

// A copy of the active data set with every qz shifted by the set's `qztranslation`: the points a
// calculation on measured qz (`usemeasurementqz`) computes. False, leaving `set` as it was, when
// `activedatasetindex` names no data set.
bool CopyActiveDataSetAtShiftedQz(const CStateHandler& state, CDataSet& set);
