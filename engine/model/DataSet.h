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
