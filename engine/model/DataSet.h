#pragma once

#include "engine/model/Polarization.h"
#include "engine/numbers/CString.h"
#include "engine/numbers/CVector.h"

#include <cstdint>

// One set of points: measured data, or the request and result of a calculation. Every curve that
// is not empty holds exactly as many entries as `qz`.
struct CDataSet {
    double energy = 10.0; // eV
    double resolution = 0.0;
    double multiplicator = 1.0;
    double translator = 0.0;
    double qztranslation = 0.0;
    CPolarization polarization;
    CVector<double> qz; // 1/Angstrom
    CVector<double> A;
    CVector<double> R0;
    CVector<double> Rp;
    CVector<double> Rm;
    CVector<double> eng; // eV, energy scans
    CString title;
    CString comment;
    CString file;
    int32_t active = 0;

    bool operator==(const CDataSet&) const = default;
};

// True when every curve that is not empty holds as many points as `qz`: the invariant that entry
// points and file readers check before they index the curves by the qz count.
bool CurvesMatchQz(const CDataSet& set);

// Curves of a data set, as bits of a mask.
enum DataSetCurve : unsigned {
    CurveR0 = 1u,
    CurveRp = 2u,
    CurveRm = 4u,
    CurveA = 8u,
    CurveEng = 16u,
};

// The contract of a data set handed to a calculation, checked once at its entry before anything
// changes: every curve is empty or holds exactly as many points as `qz` (CurvesMatchQz), except
// those in `sizedByCalculation`, which the calculation sizes itself and which may hold any count;
// the curves in `required` must not be empty unless there are no points at all.
bool CurvesFitCalculation(const CDataSet& set, unsigned sizedByCalculation, unsigned required);
