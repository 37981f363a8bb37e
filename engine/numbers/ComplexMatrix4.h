#pragma once

#include "engine/numbers/NumberTraits.h"

// A 4x4 matrix of complex numbers of one number type, stored row by row; a new matrix is zero.
// The dielectric tensor of a layer lives in its upper-left 3x3 block (axes x, y, z).
template <class T> struct ComplexMatrix4 {
    using Complex = ComplexOf<T>;
    Complex e[4][4];

    Complex* operator[](int row) { return e[row]; }
    const Complex* operator[](int row) const { return e[row]; }

    static ComplexMatrix4 Identity()
    {
        ComplexMatrix4 m;
        for (int i = 0; i < 4; ++i)
            m.e[i][i] = Complex(T(1.0));
        return m;
    }
};

// result = second x first (second's rows times first's columns). result may be the same matrix as
// either factor: the product is formed in a temporary first.
template <class T>
void MultiplyMatrix4(const ComplexMatrix4<T>& first, const ComplexMatrix4<T>& second,
                     ComplexMatrix4<T>& result);

// m := block x m for a block that is zero outside its two diagonal 2x2 blocks (rows and columns
// 0-1 and 2-3), e.g. a diagonal matrix; the entries outside those blocks are not read.
template <class T>
void MultiplyBlockDiagonal2(const ComplexMatrix4<T>& block, ComplexMatrix4<T>& m);

// Replaces m by its inverse (adjugate over determinant), without pivoting and without a test of
// the determinant: a singular matrix yields non-finite elements, which callers detect.
template <class T> void InvertMatrix4(ComplexMatrix4<T>& m);

// The MpReal matrix is a class with its own construction, destruction and copy; these name the
// three steps for the formalisms that spell them out.
void InitMatrix4Mp(ComplexMatrix4<MpReal>& m);
void ClearMatrix4Mp(ComplexMatrix4<MpReal>& m);
void CopyMatrix4Mp(const ComplexMatrix4<MpReal>& source, ComplexMatrix4<MpReal>& destination);

#define OMBRIX_MATRIX4_EXTERN(T)                                                                   \
    extern template void MultiplyMatrix4<T>(const ComplexMatrix4<T>&, const ComplexMatrix4<T>&,    \
                                            ComplexMatrix4<T>&);                                   \
    extern template void MultiplyBlockDiagonal2<T>(const ComplexMatrix4<T>&, ComplexMatrix4<T>&);  \
    extern template void InvertMatrix4<T>(ComplexMatrix4<T>&);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_MATRIX4_EXTERN)
#undef OMBRIX_MATRIX4_EXTERN

template <class T> bool operator==(const ComplexMatrix4<T>& a, const ComplexMatrix4<T>& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(a.e[i][j] == b.e[i][j]))
                return false;
    return true;
}
