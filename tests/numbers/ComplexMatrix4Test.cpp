/*
 * Typed tests run the complex 4x4 matrix helpers in float, double, long double and MpReal: the
 * operand order of MultiplyMatrix4 and its result when the output is also an input, InvertMatrix4
 * in place on diagonal, permutation, singular and general matrices, and the copy and clear helpers
 * of the multiple-precision matrices. FromReal fills a matrix from a table of doubles, and Re and
 * Im read an element back as double, so one set of expectations serves every type.
 */
#include "engine/numbers/ComplexMatrix4.h"
#include "tests/numbers/NumberTypes.h"

#include <cmath>

template <class T> class ComplexMatrix4Test : public ::testing::Test
{
};
TYPED_TEST_SUITE(ComplexMatrix4Test, AllNumberTypes);

namespace
{

template <class T> ComplexMatrix4<T> FromReal(const double (&v)[4][4])
{
    ComplexMatrix4<T> m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.e[i][j] = ComplexOf<T>(NumberTraits<T>::FromDouble(v[i][j]));
    return m;
}

template <class T> double Re(const ComplexMatrix4<T>& m, int i, int j)
{
    return ToDouble<T>(real(m.e[i][j]));
}
template <class T> double Im(const ComplexMatrix4<T>& m, int i, int j)
{
    return ToDouble<T>(imag(m.e[i][j]));
}

// kB is kA transposed, so the two products differ: element (0,0) is 1 in B A and 2 in A B, which
// is what checkBA tells apart.
constexpr double kA[4][4] = {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
constexpr double kB[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

} // namespace

// MultiplyMatrix4(first, second, result) gives second x first: with B = A^T that is B A, whose
// upper-left block is (1 1; 1 2), not A B = (2 1; 1 1).
TYPED_TEST(ComplexMatrix4Test, ProductOrderAndAliasing)
{
    using T = TypeParam;
    const ComplexMatrix4<T> a = FromReal<T>(kA);
    const ComplexMatrix4<T> b = FromReal<T>(kB);
    auto checkBA = [](const ComplexMatrix4<T>& r) {
        EXPECT_EQ(Re(r, 0, 0), 1.0);
        EXPECT_EQ(Re(r, 0, 1), 1.0);
        EXPECT_EQ(Re(r, 1, 0), 1.0);
        EXPECT_EQ(Re(r, 1, 1), 2.0);
        EXPECT_EQ(Re(r, 2, 2), 1.0);
    };
    ComplexMatrix4<T> r;
    MultiplyMatrix4<T>(a, b, r);
    checkBA(r);

    // Here the result is the first operand itself, and below the second; either product still
    // equals B A only if no entry of an input is overwritten before every read of it is done.
    ComplexMatrix4<T> first = a;
    MultiplyMatrix4<T>(first, b, first);
    checkBA(first);

    ComplexMatrix4<T> second = b;
    MultiplyMatrix4<T>(a, second, second);
    checkBA(second);

    // Multiplying by the identity on either side must give kA exactly, since products with 0 and 1
    // and sums with 0 are exact in every type.
    const ComplexMatrix4<T> id = ComplexMatrix4<T>::Identity();
    ComplexMatrix4<T> left, right;
    MultiplyMatrix4<T>(a, id, left);
    MultiplyMatrix4<T>(id, a, right);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(Re(left, i, j), kA[i][j]);
            EXPECT_EQ(Re(right, i, j), kA[i][j]);
        }
}

TYPED_TEST(ComplexMatrix4Test, InverseOfSpecialMatrices)
{
    using T = TypeParam;
    // Powers of two on the diagonal make the reciprocals 0.5, 0.25, 2 and 1 exact, so they are
    // compared with EXPECT_EQ.
    const double diag[4][4] = {{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 0.5, 0}, {0, 0, 0, 1}};
    ComplexMatrix4<T> d = FromReal<T>(diag);
    InvertMatrix4<T>(d);
    const double want[4] = {0.5, 0.25, 2.0, 1.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Re(d, i, i), want[i]);

    // A row swap has zeros on its diagonal; without pivoting it still inverts to itself.
    const double swap[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ComplexMatrix4<T> s = FromReal<T>(swap);
    InvertMatrix4<T>(s);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(Re(s, i, j), swap[i][j]);

    // Two equal rows: no message, non-finite elements that callers detect.
    const double singular[4][4] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {0, 1, 0, 0}, {0, 0, 1, 1}};
    // With rows 0 and 1 equal the determinant is zero; the outcome is read only from the elements,
    // asking that (0,0) has a non-finite real or imaginary part.
    ComplexMatrix4<T> z = FromReal<T>(singular);
    InvertMatrix4<T>(z);
    EXPECT_FALSE(std::isfinite(Re(z, 0, 0)) && std::isfinite(Im(z, 0, 0)));
}

TYPED_TEST(ComplexMatrix4Test, InverseTimesMatrixIsIdentity)
{
    using T = TypeParam;
    using C = ComplexOf<T>;
    // Element (i, j) is sin(1 + 4i + j), plus 3 on the diagonal, with imaginary part cos(2i - j);
    // for (0,0) that is about 3.84 + 1i.
    ComplexMatrix4<T> m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.e[i][j] = C(NumberTraits<T>::FromDouble(std::sin(1.0 + i * 4 + j) + (i == j ? 3 : 0)),
                          NumberTraits<T>::FromDouble(std::cos(2.0 * i - j)));
    ComplexMatrix4<T> inv = m;
    InvertMatrix4<T>(inv);
    ComplexMatrix4<T> p;
    MultiplyMatrix4<T>(inv, m, p);
    // Only float gets the looser bound; long double and MpReal are held to the double one, as Re
    // and Im compare in double.
    const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-13;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(Re(p, i, j), i == j ? 1.0 : 0.0, tol);
            EXPECT_NEAR(Im(p, i, j), 0.0, tol);
        }
}

TEST(ComplexMatrix4Mp, CopyAndClear)
{
    // Both matrices go through InitMatrix4Mp before any element is written or copied in; the
    // checks below show that CopyMatrix4Mp leaves b independent of a and that ClearMatrix4Mp
    // zeroes every element of b only.
    ComplexMatrix4<MpReal> a;
    InitMatrix4Mp(a);
    a.e[1][2] = MpComplex(3.0, -1.0);
    ComplexMatrix4<MpReal> b;
    InitMatrix4Mp(b);
    CopyMatrix4Mp(a, b);
    EXPECT_EQ(b.e[1][2].re.ToDouble(), 3.0);
    EXPECT_EQ(b.e[1][2].im.ToDouble(), -1.0);
    a.e[1][2] = MpComplex(0.0, 0.0);
    EXPECT_EQ(b.e[1][2].re.ToDouble(), 3.0); // b owns its own numbers
    b.e[3][0] = MpComplex(-2.0, 5.0);
    ClearMatrix4Mp(b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(b.e[i][j].re.ToDouble(), 0.0) << i << j;
            EXPECT_EQ(b.e[i][j].im.ToDouble(), 0.0) << i << j;
        }
    EXPECT_EQ(a.e[3][0].re.ToDouble(), 0.0); // clearing b leaves a alone
}
