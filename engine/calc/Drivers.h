#pragma once

#include "engine/calc/CalcResult.h"
#include "engine/calc/CalcStack.h"
#include "engine/calc/Resolution.h"
#include "engine/model/DataSet.h"
#include "engine/model/Schicht.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/NumberTraits.h"

// The calculation drivers, one instance per number type. Each writes its curves into the
// caller's data set in place, may change the caller's state (optical constants, script, lambda)
// and returns a CalcResult code.
template <class T> int ReflectivityDriver(CDataSet* set, CStateHandler* state);
template <class T> int AsymmetryDriver(CDataSet* set, CStateHandler* state);
template <class T> int EScanDriver(CDataSet* set, CStateHandler* state);
template <class T> int DicEScanDriver(CDataSet* set, CStateHandler* state);
// Every driver passes over a point whose qz is NaN, and the energy scans also over a point whose
// energy (eng) is NaN: its R0, or its Rp and Rm, become NaN and the other points are calculated
// and post-processed as without it.

// What EnergyGroupScan keeps from one group to the next, so that a caller that hands it many
// groups allocates nothing per point once the arrays have grown.
template <class T> struct EnergyGroupWork {
    CVector<Schicht<T>> layers;
    SampleWork<T> work;
    CDataSet point;
};

// The points of `set` (qz, R0 and eng, one energy for all) of an energy scan of a state without
// script lines, each with the value and code that the energy scan of that point alone on this
// state gives (EScanDriver of a one-point set with the set's polarisation): results[i] gets the
// code and R0[i] the value, post-processed when the point succeeded and otherwise as the scan
// leaves it. The optical constants and the stack are set once for the group, and float and
// double compute its points in one batch of the fast path. The state changes as one such scan
// changes it.
template <class T>
void EnergyGroupScan(CDataSet* set, CStateHandler* state, EnergyGroupWork<T>* work, int* results);

// Rescales the result curves, in this order: qz^4, cos^2(2 theta) for pure pi beams, the
// asymmetry (Rp - Rm) / (Rp + Rm), the moving average of half width `averaging`.
void PostProcessDataSet(CDataSet* set, int multiplyqz4, int dividecos2theta, unsigned averaging);

// Moving average of half width w over R0, Rp, Rm and A (each when not empty): point i becomes the
// unweighted mean of the unsmoothed values of the w points before it and the w points after it
// that lie within the set. A point whose qz or value is NaN keeps its value and is passed over,
// as if the curve did not hold it: the window counts the points with a value on either side of
// it. w <= 0 changes nothing.
void SmoothDataSet(CDataSet* set, int w);

// The per-point routines. `layers` is the stack of BuildCalculationStack, k = 2 pi / lambda in
// 1/Angstrom, i a point of the data set whose written curves hold at least i + 1 entries. The
// overloads with `work` reuse the caller's work arrays; the others keep their own for one call.

// R0[i]: the resolution-weighted reflectivity of ray 1 at qz[i] (state's `resolution`). 1, 2 when
// a sample has |q / 2k| >= 1, or 5 when a sample failed.
template <class T>
int ReflectivityPoint(CStateHandler* state, CVector<Schicht<T>>* layers, const T& k, int i,
                      CDataSet* set, SampleWork<T>* work);
template <class T>
int ReflectivityPoint(CStateHandler* state, CVector<Schicht<T>>* layers, const T& k, int i,
                      CDataSet* set);

// Rp[i]: the reflectivity of ray 1 at the glancing angle theta (radians), without resolution.
template <class T>
int ReflectivityAtAngle(CStateHandler* state, double theta, CVector<Schicht<T>>* layers, const T& k,
                        int i, CDataSet* set, SampleWork<T>* work);
template <class T>
int ReflectivityAtAngle(CStateHandler* state, double theta, CVector<Schicht<T>>* layers, const T& k,
                        int i, CDataSet* set);

// Rp[i] (ray 1, magnetic factor +1) and Rm[i] (ray 2, factor -1) through the resolution kernel.
// 1, 2 when a sample has q / 2k above 1, or 5.
template <class T>
int DichroicPoint(CStateHandler* state, CVector<Schicht<T>>* layers, const T& k, int i,
                  CDataSet* set, SampleWork<T>* work);
template <class T>
int DichroicPoint(CStateHandler* state, CVector<Schicht<T>>* layers, const T& k, int i,
                  CDataSet* set);

// Rp[i] and Rm[i] at the glancing angle (radians) without resolution.
template <class T>
int DichroicAtAngle(CStateHandler* state, double angle, CVector<Schicht<T>>* layers, const T& k,
                    int i, CDataSet* set, SampleWork<T>* work);
template <class T>
int DichroicAtAngle(CStateHandler* state, double angle, CVector<Schicht<T>>* layers, const T& k,
                    int i, CDataSet* set);

#define OMBRIX_DRIVERS_EXTERN(T)                                                                   \
    extern template int ReflectivityDriver<T>(CDataSet*, CStateHandler*);                          \
    extern template int AsymmetryDriver<T>(CDataSet*, CStateHandler*);                             \
    extern template int EScanDriver<T>(CDataSet*, CStateHandler*);                                 \
    extern template int DicEScanDriver<T>(CDataSet*, CStateHandler*);                              \
    extern template void EnergyGroupScan<T>(CDataSet*, CStateHandler*, EnergyGroupWork<T>*, int*); \
    extern template int ReflectivityPoint<T>(CStateHandler*, CVector<Schicht<T>>*, const T&, int,  \
                                             CDataSet*, SampleWork<T>*);                           \
    extern template int ReflectivityPoint<T>(CStateHandler*, CVector<Schicht<T>>*, const T&, int,  \
                                             CDataSet*);                                           \
    extern template int ReflectivityAtAngle<T>(CStateHandler*, double, CVector<Schicht<T>>*,       \
                                               const T&, int, CDataSet*, SampleWork<T>*);          \
    extern template int ReflectivityAtAngle<T>(CStateHandler*, double, CVector<Schicht<T>>*,       \
                                               const T&, int, CDataSet*);                          \
    extern template int DichroicPoint<T>(CStateHandler*, CVector<Schicht<T>>*, const T&, int,      \
                                         CDataSet*, SampleWork<T>*);                               \
    extern template int DichroicPoint<T>(CStateHandler*, CVector<Schicht<T>>*, const T&, int,      \
                                         CDataSet*);                                               \
    extern template int DichroicAtAngle<T>(CStateHandler*, double, CVector<Schicht<T>>*, const T&, \
                                           int, CDataSet*, SampleWork<T>*);                        \
    extern template int DichroicAtAngle<T>(CStateHandler*, double, CVector<Schicht<T>>*, const T&, \
                                           int, CDataSet*);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_DRIVERS_EXTERN)
#undef OMBRIX_DRIVERS_EXTERN
