/*
 * Explicitly instantiates the dichroic driver templates for every number type, so that files
 * seeing only their declarations link against these definitions.
 */
#include "engine/calc/AsymmetryDriverImpl.h"

#define OMBRIX_ASYMMETRY_INSTANTIATE(T)                                                            \
    template int AsymmetryDriver<T>(CDataSet*, CStateHandler*);                                    \
    template int DichroicPoint<T>(CStateHandler*, CVector<Schicht<T>>*, const T&, int, CDataSet*,  \
                                  SampleWork<T>*);                                                 \
    template int DichroicPoint<T>(CStateHandler*, CVector<Schicht<T>>*, const T&, int, CDataSet*); \
    template int DichroicAtAngle<T>(CStateHandler*, double, CVector<Schicht<T>>*, const T&, int,   \
                                    CDataSet*, SampleWork<T>*);                                    \
    template int DichroicAtAngle<T>(CStateHandler*, double, CVector<Schicht<T>>*, const T&, int,   \
                                    CDataSet*);
// The macro expands once for each listed type, covering the driver and both overloads of the point
// and angle functions (with and without a SampleWork the caller keeps).
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_ASYMMETRY_INSTANTIATE)
#undef OMBRIX_ASYMMETRY_INSTANTIATE
