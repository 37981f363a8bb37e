/*
 * Explicitly instantiates the three Parratt routines from ParrattImpl.h for each number type,
 * answering the extern template declarations of Parratt.h so that other translation units link to
 * these copies instead of building their own.
 */
#include "engine/calc/ParrattImpl.h"

// Each signature here must match its extern declaration in Parratt.h exactly, or the two no longer
// name the same instantiation.
#define OMBRIX_PARRATT_INSTANTIATE(T)                                                              \
    template void ParrattWaveVectors<T>(CVector<Schicht<T>>*, const T&, const T&, const T&,        \
                                        std::vector<ComplexOf<T>>*);                               \
    template void ParrattInterfaces<T>(CVector<Schicht<T>>*, const std::vector<ComplexOf<T>>*,     \
                                       std::vector<ComplexOf<T>>*, std::vector<ComplexOf<T>>*);    \
    template T ParrattRecursion<T>(const CVector<Schicht<T>>*, const std::vector<ComplexOf<T>>*,   \
                                   const std::vector<ComplexOf<T>>*,                               \
                                   const std::vector<ComplexOf<T>>*, const CPolarization*, int);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_PARRATT_INSTANTIATE)
#undef OMBRIX_PARRATT_INSTANTIATE
