/*
 * Compiles the reflectivity driver templates from ReflectivityDriverImpl.h once per number type,
 * so callers can link against them without including that implementation header.
 */
#include "engine/calc/ReflectivityDriverImpl.h"

// For each type: the driver, plus both overloads of each point function. The overloads taking a
// SampleWork reuse the caller's scratch; the others build their own.
#define OMBRIX_REFLECTIVITY_INSTANTIATE(T)                                                         \
    template int ReflectivityDriver<T>(CDataSet*, CStateHandler*);                                 \
    template int ReflectivityPoint<T>(CStateHandler*, CVector<Schicht<T>>*, const T&, int,         \
                                      CDataSet*, SampleWork<T>*);                                  \
    template int ReflectivityPoint<T>(CStateHandler*, CVector<Schicht<T>>*, const T&, int,         \
                                      CDataSet*);                                                  \
    template int ReflectivityAtAngle<T>(CStateHandler*, double, CVector<Schicht<T>>*, const T&,    \
                                        int, CDataSet*, SampleWork<T>*);                           \
    template int ReflectivityAtAngle<T>(CStateHandler*, double, CVector<Schicht<T>>*, const T&,    \
                                        int, CDataSet*);
// The macro is expanded through OMBRIX_FOR_EACH_NUMBER_TYPE, then undefined so its name stays
// local to this file.
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_REFLECTIVITY_INSTANTIATE)
#undef OMBRIX_REFLECTIVITY_INSTANTIATE
