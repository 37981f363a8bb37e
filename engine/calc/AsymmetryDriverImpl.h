#pragma once

#include "engine/calc/CalcStack.h"
#include "engine/calc/Drivers.h"
#include "engine/calc/ReflectivityDriverImpl.h"

// Rp is always ray 1 (magnetic factor +1 in the Parratt recursion) and Rm ray 2 (factor -1).

template <class T>
int DichroicPoint(CStateHandler* state, CVector<Schicht<T>>* layers, const T& k, int i,
                  CDataSet* set, SampleWork<T>* work)
{
    // Rp[i] and Rm[i] are not reset: a point none of whose samples adds anything keeps them.
    return ResolutionKernel(*state, *layers, k, set->qz[i], true, *work, &set->Rp[i], &set->Rm[i]);
}

template <class T>
int DichroicPoint(CStateHandler* state, CVector<Schicht<T>>* layers, const T& k, int i,
                  CDataSet* set)
{
    SampleWork<T> work;
    return DichroicPoint(state, layers, k, i, set, &work);
}

template <class T>
int DichroicAtAngle(CStateHandler* state, double angle, CVector<Schicht<T>>* layers, const T& k,
                    int i, CDataSet* set, SampleWork<T>* work)
{
    return EvaluateAtAngle(*state, angle, *layers, k, true, *work, &set->Rp[i], &set->Rm[i]);
}

template <class T>
int DichroicAtAngle(CStateHandler* state, double angle, CVector<Schicht<T>>* layers, const T& k,
                    int i, CDataSet* set)
{
    SampleWork<T> work;
    return DichroicAtAngle(state, angle, layers, k, i, set, &work);
}

template <class T> int AsymmetryDriver(CDataSet* set, CStateHandler* state)
{
    return AngleScanDriver<T>(set, state, true);
}
