/*
 * Compiles the layer-mode function templates defined in LayerModesImpl.h once for each number
 * type, so that callers using those types can link against these copies without the definitions.
 */
#include "engine/matrix/LayerModesImpl.h"

// Each line names one function template with its exact parameter list, by value or by reference as
// declared; an explicit instantiation that matches no declaration does not compile, and a type or
// signature left out here gets no compiled copy from this file.
#define OMBRIX_LAYERMODES_INSTANTIATE(T)                                                           \
    template void IsotropicLayerModes<T>(ComplexMatrix4<T>&, ComplexMatrix4<T>&, ComplexOf<T>*, T, \
                                         T, T, ComplexOf<T>);                                      \
    template void IsotropicModes<T>(ComplexMatrix4<T>&, ComplexMatrix4<T>&, ComplexOf<T>*,         \
                                    const T&, const T&, const T&, const ComplexOf<T>&,             \
                                    const ComplexOf<T>&);                                          \
    template void InvertIsotropicBoundary<T>(ComplexMatrix4<T>&);                                  \
    template void UniaxialLayerModes<T>(ComplexMatrix4<T>&, ComplexMatrix4<T>&, ComplexOf<T>*, T,  \
                                        T, T, ComplexOf<T>, const ComplexMatrix4<T>&);             \
    template void UniaxialHalfSpaceModes<T>(ComplexMatrix4<T>&, ComplexMatrix4<T>&, ComplexOf<T>*, \
                                            T, T, T, const ComplexMatrix4<T>&);                    \
    template TensorClass ClassifyLayerTensor<T>(const T&, const ComplexMatrix4<T>&);               \
    template void EigenmodeQuartic<T>(const ComplexMatrix4<T>&, const T&, ComplexOf<T>(&)[5]);     \
    template void LayerModesOfClass<T>(TensorClass, ComplexMatrix4<T>&, ComplexMatrix4<T>&,        \
                                       ComplexOf<T>*, T, T, T, ComplexOf<T>,                       \
                                       const ComplexMatrix4<T>&, bool);                            \
    template void EigenmodeQuarticAt<T>(const ComplexMatrix4<T>&, const T&, const T&,              \
                                        ComplexOf<T>(&)[5]);                                       \
    template TensorClass LayerModes<T>(ComplexMatrix4<T>&, ComplexMatrix4<T>&, ComplexOf<T>*, T,   \
                                       T, T, ComplexOf<T>, const ComplexMatrix4<T>&, T, bool);
// Expands the list once for each type that OMBRIX_FOR_EACH_NUMBER_TYPE names, the same list
// FullMatrixFormalism.cpp instantiates its struct for.
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_LAYERMODES_INSTANTIATE)
#undef OMBRIX_LAYERMODES_INSTANTIATE
