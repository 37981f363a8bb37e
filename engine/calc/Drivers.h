#pragma once

#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"

// The calculation drivers, one instance per number type. Each writes its curves into the
// caller's data set in place, may change the caller's state (optical constants, script, lambda)
// and returns a CalcResult code.
template <class T> int ReflectivityDriver(CDataSet* set, CStateHandler* state);
template <class T> int AsymmetryDriver(CDataSet* set, CStateHandler* state);
template <class T> int EScanDriver(CDataSet* set, CStateHandler* state);
template <class T> int DicEScanDriver(CDataSet* set, CStateHandler* state);

// Rescales the result curves: qz^4, cos^2(2 theta) for pure pi light, moving average, asymmetry.
void PostProcessDataSet(CDataSet* set, int multiplyqz4, int dividecos2theta, unsigned averaging);
