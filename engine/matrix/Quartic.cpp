/*
 * Compiles the quartic solver once for each number type, so that other translation units use these
 * copies instead of instantiating the templates themselves.
 */
#include "engine/matrix/QuarticImpl.h"

// These signatures must match the extern declarations in Quartic.h exactly.
#define OMBRIX_QUARTIC_INSTANTIATE(T)                                                              \
    template bool QuarticStartValues<T>(ComplexOf<T>, ComplexOf<T>, ComplexOf<T>, ComplexOf<T>,    \
                                        ComplexOf<T>, ComplexOf<T>(&)[4], ComplexOf<T>(&)[4]);     \
    template bool SolveQuartic<T>(ComplexOf<T>, ComplexOf<T>, ComplexOf<T>, ComplexOf<T>,          \
                                  ComplexOf<T>, ComplexOf<T>(&)[4]);                               \
    template bool SolveQuartic<T>(ComplexOf<T>, ComplexOf<T>, ComplexOf<T>, ComplexOf<T>,          \
                                  ComplexOf<T>, CVector<ComplexOf<T>>&);
// One expansion per number type.
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_QUARTIC_INSTANTIATE)
#undef OMBRIX_QUARTIC_INSTANTIATE
