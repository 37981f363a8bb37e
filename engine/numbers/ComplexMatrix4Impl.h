#pragma once

#include "engine/numbers/ComplexMatrix4.h"

#include <type_traits>

namespace matrix4_detail
{

// The product of the hardware types in real arithmetic: the same four real products and sums per
// term, in the same order, as the complex operator, but without its recovery of infinities from
// NaN products (a NaN or infinite entry still yields NaN or infinity) and with the parts held
// apart so the compiler can keep them in vector registers.
template <class T>
void MultiplyReal(const ComplexMatrix4<T>& first, const ComplexMatrix4<T>& second,
                  ComplexMatrix4<T>& result)
{
    T fr[4][4];
    T fi[4][4];
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) {
            fr[k][j] = first.e[k][j].real();
            fi[k][j] = first.e[k][j].imag();
        }
    T rr[4][4];
    T ri[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            rr[i][j] = T(0);
            ri[i][j] = T(0);
        }
        for (int k = 0; k < 4; ++k) {
            const T sr = second.e[i][k].real();
            const T si = second.e[i][k].imag();
            for (int j = 0; j < 4; ++j) {
                rr[i][j] += sr * fr[k][j] - si * fi[k][j];
                ri[i][j] += sr * fi[k][j] + si * fr[k][j];
            }
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result.e[i][j] = ComplexOf<T>(rr[i][j], ri[i][j]);
}

} // namespace matrix4_detail

template <class T>
void MultiplyMatrix4(const ComplexMatrix4<T>& first, const ComplexMatrix4<T>& second,
                     ComplexMatrix4<T>& result)
{
    if constexpr (std::is_floating_point_v<T>) {
        matrix4_detail::MultiplyReal<T>(first, second, result);
    } else {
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
}

template <class T> void MultiplyBlockDiagonal2(const ComplexMatrix4<T>& block, ComplexMatrix4<T>& m)
{
    using C = ComplexOf<T>;
    for (int base = 0; base < 4; base += 2) {
        const C& a = block.e[base][base];
        const C& b = block.e[base][base + 1];
        const C& c = block.e[base + 1][base];
        const C& d = block.e[base + 1][base + 1];
        for (int j = 0; j < 4; ++j) {
            const C upper = m.e[base][j];
            const C lower = m.e[base + 1][j];
            m.e[base][j] = a * upper + b * lower;
            m.e[base + 1][j] = c * upper + d * lower;
        }
    }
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

    // One reciprocal instead of sixteen complex divisions.
    const C r = Reciprocal(det);
    ComplexMatrix4<T> inv;
    inv.e[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * r;
    inv.e[0][1] = (-(a[0][1] * c5) + a[0][2] * c4 - a[0][3] * c3) * r;
    inv.e[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * r;
    inv.e[0][3] = (-(a[2][1] * s5) + a[2][2] * s4 - a[2][3] * s3) * r;

    inv.e[1][0] = (-(a[1][0] * c5) + a[1][2] * c2 - a[1][3] * c1) * r;
    inv.e[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * r;
    inv.e[1][2] = (-(a[3][0] * s5) + a[3][2] * s2 - a[3][3] * s1) * r;
    inv.e[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * r;

    inv.e[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * r;
    inv.e[2][1] = (-(a[0][0] * c4) + a[0][1] * c2 - a[0][3] * c0) * r;
    inv.e[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * r;
    inv.e[2][3] = (-(a[2][0] * s4) + a[2][1] * s2 - a[2][3] * s0) * r;

    inv.e[3][0] = (-(a[1][0] * c3) + a[1][1] * c1 - a[1][2] * c0) * r;
    inv.e[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * r;
    inv.e[3][2] = (-(a[3][0] * s3) + a[3][1] * s1 - a[3][2] * s0) * r;
    inv.e[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * r;

    m = inv;
}
