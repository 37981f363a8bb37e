#pragma once

#include "engine/model/DataSet.h"

#include <span>

// The error functions that the fits minimise: one calculated and one measured data set become one
// number. Points are paired by index; the qz window [qzmin, qzmax] (both ends inclusive) is tested
// against the measured qz values, and the qz values of `calc` are not read. The measured value
// that enters a logarithm is the corrected value m (t + meas), with m the multiplicator and t the
// translator of the measured set; the calculated value enters unchanged. "log" is log10.
//
// Each member visits the points that every curve it reads has (the shorter curve ends the loop).
// A point passes its filter when it lies in the window and, where logarithms are taken, its
// calculated and raw measured values are above 0; for the asymmetry, both its values must be
// numbers. So a NaN (the place of a value a state file could not give) is never compared: it is
// not above 0, and a NaN qz lies in no window. The member returns the mean over the passing
// points, 0 when none passes. A passing point whose corrected measured value m (t + meas) is not
// above 0 has no logarithm: the error is undefined and the member returns +infinity, which no
// fit takes (ErrorFunctionPoints names the point).
//
// The members that write residuals write the residual of point j to r[j] for the points that pass
// and leave the other entries as they were; an empty r takes no residuals, and entries beyond r's
// end are not written. A member that returns +infinity may have written some of them.

// What the error function of fit type `fitType` (a FitType; the reflectivity members all filter
// alike) compares on a pair of sets, with the same arguments: the points that pass its filter,
// and the first of them whose corrected measured value is not above 0, -1 when there is none.
// Also the first compared point whose raw measured value is +infinity: its logarithm is infinite,
// and so is the error (NaN and -infinity are not above 0 and are skipped).
struct ErrorFunctionPoints {
    int compared = 0;
    int uncorrectable = -1;
    const char* curve = ""; // the curve of that point: "R", "Rp" or "Rm"
    double measured = 0.0;  // its raw measured value
    int infinite = -1;
    const char* infiniteCurve = ""; // the curve of that point
};
ErrorFunctionPoints CheckErrorFunctionPoints(int fitType, const CDataSet& calc,
                                             const CDataSet& meas, double qzmin, double qzmax,
                                             double m, double t);

// Mean of d_j^2, d_j = log(m (t + meas.R0_j)) - log(calc.R0_j); r[j] := d_j.
double LogChiSquare(const CDataSet& calc, const CDataSet& meas, std::span<double> r, double qzmin,
                    double qzmax, double m, double t);

// As LogChiSquare with a multiplicator of its own: m' := 10^-D, D the mean over the passing
// points of log(meas.R0_j) - log(calc.R0_j) (without translator and multiplicator), so that the
// measured curve sits on the calculated one on average. On entry `m` holds the data set's present
// multiplicator, on return m'. When no point passes or 10^-D is not a positive finite number, the
// present multiplicator stays (1 when it is not a positive finite number itself).
double LogChiSquareWithMultiplicator(const CDataSet& calc, const CDataSet& meas,
                                     std::span<double> r, double qzmin, double qzmax, double& m,
                                     double t);

// With X_j = log(m (t + meas.R0_j)) and Y_j = log(calc.R0_j) over the passing points:
// sum (X_j - Y_j)^2 / sum (X_j^2 + Y_j^2), or the numerator when the denominator is 0. At most 2.
double LogChiSquareNormed(const CDataSet& calc, const CDataSet& meas, std::span<double> r,
                          double qzmin, double qzmax, double m, double t);

// Mean of a_j^2, a_j = meas.A_j - calc.A_j over the points in the window whose two values are
// numbers (a NaN is passed over); r[j] := a_j. No logarithm, multiplicator or translator (m and t
// are ignored).
double AsymmetryChiSquare(const CDataSet& calc, const CDataSet& meas, std::span<double> r,
                          double qzmin, double qzmax, double m, double t);

// sum a_j^2 / sum (meas.A_j^2 + calc.A_j^2), or the numerator when the denominator is 0.
double AsymmetryChiSquareNormed(const CDataSet& calc, const CDataSet& meas, std::span<double> r,
                                double qzmin, double qzmax, double m, double t);

// Mean of p_j^2 + q_j^2 (one count per point), p_j and q_j the log differences of Rp and of Rm;
// a point passes when all four values are positive. r[j] := |q_j| + |p_j|.
double DichroicLogChiSquare(const CDataSet& calc, const CDataSet& meas, std::span<double> r,
                            double qzmin, double qzmax, double m, double t);

// The normalised form over both channels.
double DichroicLogChiSquareNormed(const CDataSet& calc, const CDataSet& meas, std::span<double> r,
                                  double qzmin, double qzmax, double m, double t);

// The energy-scan members: the same values as their reflectivity counterparts.
double EScanLogChiSquare(const CDataSet& calc, const CDataSet& meas, std::span<double> r,
                         double qzmin, double qzmax, double m, double t);
double EScanLogChiSquareNormed(const CDataSet& calc, const CDataSet& meas, std::span<double> r,
                               double qzmin, double qzmax, double m, double t);
double DicEScanLogChiSquare(const CDataSet& calc, const CDataSet& meas, std::span<double> r,
                            double qzmin, double qzmax, double m, double t);
double DicEScanLogChiSquareNormed(const CDataSet& calc, const CDataSet& meas, std::span<double> r,
                                  double qzmin, double qzmax, double m, double t);
