/*
 * Instantiates the three matrix templates once for every number type in
 * OMBRIX_FOR_EACH_NUMBER_TYPE, matching the extern declarations in the header, and spells out
 * zeroing and copying for the MpReal matrix.
 */
#include "engine/numbers/ComplexMatrix4Impl.h"

#define OMBRIX_MATRIX4_INSTANTIATE(T)                                                              \
    template void MultiplyMatrix4<T>(const ComplexMatrix4<T>&, const ComplexMatrix4<T>&,           \
                                     ComplexMatrix4<T>&);                                          \
    template void MultiplyBlockDiagonal2<T>(const ComplexMatrix4<T>&, ComplexMatrix4<T>&);         \
    template void InvertMatrix4<T>(ComplexMatrix4<T>&);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_MATRIX4_INSTANTIATE)
#undef OMBRIX_MATRIX4_INSTANTIATE

void InitMatrix4Mp(ComplexMatrix4<MpReal>& m)
{
    for (auto& row : m.e)
        for (auto& x : row)
            x = MpComplex(0.0, 0.0);
}

// Clearing only resets values: each MpComplex entry already holds initialised MPFR storage from
// its construction.
void ClearMatrix4Mp(ComplexMatrix4<MpReal>& m)
{
    InitMatrix4Mp(m);
}

void CopyMatrix4Mp(const ComplexMatrix4<MpReal>& source, ComplexMatrix4<MpReal>& destination)
{
    destination = source;
}
