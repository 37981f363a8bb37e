#pragma once

#include "engine/numbers/ComplexMatrix4.h"

template <class T>
void MultiplyMatrix4(const ComplexMatrix4<T>& first, const ComplexMatrix4<T>& second,
                     ComplexMatrix4<T>& result)
{
    using C = ComplexOf<T>;
    ComplexMatrix4<T> temp;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            C sum(T(0.0));
            for (int k = 0; k < 4; ++k)
                sum += second.e[i][k] * first.e[k][j];
            temp.e[i][j] = sum;
        }
    }
    result = temp;
}

// Cofactor inverse. The 3x3 minors are expanded through the twelve 2x2 determinants of the upper
// and lower row pairs (Laplace expansion along rows 0-1 against rows 2-3); this is the full
// permutation expansion with its terms grouped, so results differ from the term-by-term sum only
// in the last bits. Every entry of m is read before anything is written back.
template <class T> void InvertMatrix4(ComplexMatrix4<T>& m)
{
    using C = ComplexOf<T>;
    const auto& a = m.e;

    const C s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const C s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const C s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const C s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const C s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const C s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];

    const C c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const C c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const C c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const C c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const C c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const C c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

    const C det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;

    ComplexMatrix4<T> inv;
    inv.e[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) / det;
    inv.e[0][1] = (-(a[0][1] * c5) + a[0][2] * c4 - a[0][3] * c3) / det;
    inv.e[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) / det;
    inv.e[0][3] = (-(a[2][1] * s5) + a[2][2] * s4 - a[2][3] * s3) / det;

    inv.e[1][0] = (-(a[1][0] * c5) + a[1][2] * c2 - a[1][3] * c1) / det;
    inv.e[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) / det;
    inv.e[1][2] = (-(a[3][0] * s5) + a[3][2] * s2 - a[3][3] * s1) / det;
    inv.e[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) / det;

    inv.e[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) / det;
    inv.e[2][1] = (-(a[0][0] * c4) + a[0][1] * c2 - a[0][3] * c0) / det;
    inv.e[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) / det;
    inv.e[2][3] = (-(a[2][0] * s4) + a[2][1] * s2 - a[2][3] * s0) / det;

    inv.e[3][0] = (-(a[1][0] * c3) + a[1][1] * c1 - a[1][2] * c0) / det;
    inv.e[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) / det;
    inv.e[3][2] = (-(a[3][0] * s3) + a[3][1] * s1 - a[3][2] * s0) / det;
    inv.e[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) / det;

    m = inv;
}
