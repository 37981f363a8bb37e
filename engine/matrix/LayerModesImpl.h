#pragma once

#include "engine/matrix/LayerModes.h"
#include "engine/matrix/ModeAngle.h"
#include "engine/matrix/PhaseFactor.h"
#include "engine/matrix/Quartic.h"

#include <cmath>

namespace layer_modes_detail
{

template <class T> using C = ComplexOf<T>;

template <class T> C<T> Cx(double re, double im = 0.0)
{
    return C<T>(NumberTraits<T>::FromDouble(re), NumberTraits<T>::FromDouble(im));
}

template <class T> T Norm2(const C<T>& z)
{
    return real(z) * real(z) + imag(z) * imag(z);
}

// P = diag(exp(-i k d kz[m])). Modes often come in equal or opposite pairs (isotropic: kappa,
// kappa, -kappa, -kappa); a pair reuses the factors of its partner instead of new exponentials.
template <class T> void Propagation(ComplexMatrix4<T>& P, const C<T>* kz, const T& k, const T& d)
{
    const C<T> zero = Cx<T>(0.0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            P[r][c] = zero;
    C<T> backward[4];
    for (int m = 0; m < 4; ++m) {
        int same = -1;
        int opposite = -1;
        for (int j = 0; j < m; ++j) {
            if (kz[j] == kz[m])
                same = j;
            else if (kz[j] == -kz[m])
                opposite = j;
        }
        if (same >= 0) {
            P[m][m] = P[same][same];
            backward[m] = backward[same];
        } else if (opposite >= 0) {
            P[m][m] = backward[opposite];
            backward[m] = P[opposite][opposite];
        } else {
            const PhaseFactor<T> phase(k, d, kz[m]);
            P[m][m] = phase.forward;
            backward[m] = phase.backward;
        }
    }
}

template <class T> struct Vec3 {
    C<T> x, y, z;
};

template <class T> Vec3<T> Cross(const Vec3<T>& a, const Vec3<T>& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

template <class T> T Norm2(const Vec3<T>& v)
{
    return Norm2<T>(v.x) + Norm2<T>(v.y) + Norm2<T>(v.z);
}

// The rows of the wave matrix M(q) = e + kappa kappa^T - (kappa . kappa) I, kappa = (0, c, q), with
// wx = e00 - c^2 and wz = e22 - c^2 formed by the caller.
template <class T>
void WaveMatrix(const ComplexMatrix4<T>& e, const C<T>& wx, const C<T>& wz, const T& c,
                const C<T>& q, C<T> (&M)[3][3])
{
    const C<T> cq = c * q;
    const C<T> qq = q * q;
    const C<T> rows[3][3] = {{wx - qq, e[0][1], e[0][2]},
                             {e[1][0], e[1][1] - qq, e[1][2] + cq},
                             {e[2][0], e[2][1] + cq, wz}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            M[r][k] = rows[r][k];
}

} // namespace layer_modes_detail

template <class T>
void IsotropicModes(ComplexMatrix4<T>& P, ComplexMatrix4<T>& F, ComplexOf<T>* kz, const T& theta,
                    const T& k, const T& d, const ComplexOf<T>& n, const ComplexOf<T>& nm1)
{
    using namespace layer_modes_detail;
    const ModeAngle<T> angle(theta);
    const C<T> one = Cx<T>(1.0);
    const C<T> two = Cx<T>(2.0);
    const C<T> zero = Cx<T>(0.0);
    // kappa^2 = n^2 - cos^2 = (n - 1)(n + 1) + sin^2; the principal root decays (Im >= 0) in an
    // absorbing layer and is +i sqrt(|x|) below the critical angle of a lossless one.
    const C<T> kappa = PrincipalSqrt(nm1 * (nm1 + two) + angle.s2);
    // One reciprocal of n (Smith's scaling) instead of a library complex division per sample.
    const C<T> q = kappa * Reciprocal(n);
    kz[0] = kappa;
    kz[1] = kappa;
    kz[2] = -kappa;
    kz[3] = -kappa;
    const C<T> rows[4][4] = {{one, zero, zero, kappa},
                             {zero, q, -n, zero},
                             {one, zero, zero, -kappa},
                             {zero, -q, -n, zero}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            F[r][c] = rows[r][c];
    Propagation<T>(P, kz, k, d);
}

template <class T>
void IsotropicLayerModes(ComplexMatrix4<T>& P, ComplexMatrix4<T>& F, ComplexOf<T>* kz, T theta, T k,
                         T d, ComplexOf<T> n)
{
    IsotropicModes<T>(P, F, kz, theta, k, d, n, n - ComplexOf<T>(T(1.0), T(0.0)));
}

template <class T> void InvertIsotropicBoundary(ComplexMatrix4<T>& F)
{
    using namespace layer_modes_detail;
    const T half = NumberTraits<T>::FromDouble(0.5);
    const C<T> kappa = F[0][3];
    const C<T> n = -F[1][2];
    const C<T> rk = Reciprocal(kappa) * half; // 1 / (2 kappa)
    const C<T> nk = n * rk;                   // 1 / (2 q)
    const C<T> hn = -(Reciprocal(n) * half);  // -1 / (2 n)
    const C<T> zero = Cx<T>(0.0);
    const C<T> h(half, NumberTraits<T>::FromDouble(0.0));
    const C<T> rows[4][4] = {
        {h, zero, h, zero}, {zero, nk, zero, -nk}, {zero, hn, zero, hn}, {rk, zero, -rk, zero}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            F[r][c] = rows[r][c];
}

template <class T>
void UniaxialLayerModes(ComplexMatrix4<T>& P, ComplexMatrix4<T>& F, ComplexOf<T>* kz, T theta, T k,
                        T d, ComplexOf<T> /*n*/, const ComplexMatrix4<T>& tensor)
{
    using namespace layer_modes_detail;
    const ModeAngle<T> angle(theta);
    const C<T> one = Cx<T>(1.0);
    const C<T> zero = Cx<T>(0.0);
    const C<T>& e00 = tensor[0][0];
    const C<T>& e11 = tensor[1][1];
    const C<T>& e22 = tensor[2][2];
    const C<T> ez = (e22 - one) + angle.s2; // e22 - cos^2
    const C<T> s = PrincipalSqrt((e00 - one) + angle.s2);
    const C<T> Y = PrincipalSqrt((Cx<T>(4.0) * e11) * e22 * ez);
    const C<T> twoe22 = Cx<T>(2.0) * e22;
    kz[0] = s;
    kz[1] = -s;
    kz[2] = Y / twoe22;
    kz[3] = (-Y) / twoe22;
    // Pi fields E = (0, e22 - c^2, -c kz): divergence-free (c e11 Ey + kz e22 Ez = 0) on the
    // dispersion relation, with Hx = c Ez - kz Ey = -e22 kz.
    const C<T> rows[4][4] = {{one, zero, zero, s},
                             {one, zero, zero, -s},
                             {zero, ez, -(e22 * kz[2]), zero},
                             {zero, ez, -(e22 * kz[3]), zero}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            F[r][c] = rows[r][c];
    Propagation<T>(P, kz, k, d);
}

template <class T>
void UniaxialHalfSpaceModes(ComplexMatrix4<T>& P, ComplexMatrix4<T>& F, ComplexOf<T>* kz, T theta,
                            T k, T d, const ComplexMatrix4<T>& tensor)
{
    using namespace layer_modes_detail;
    const ModeAngle<T> angle(theta);
    const C<T> one = Cx<T>(1.0);
    const C<T> zero = Cx<T>(0.0);
    const C<T>& e00 = tensor[0][0];
    const C<T>& e11 = tensor[1][1];
    const C<T>& e22 = tensor[2][2];
    const C<T> ez = (e22 - one) + angle.s2;
    const C<T> s = PrincipalSqrt((e00 - one) + angle.s2);
    const C<T> p = PrincipalSqrt(e11 * ez / e22);
    const C<T> root22 = PrincipalSqrt(e22);
    // Scaled by 1 / (kz sqrt(e22)) against the inner rows: Ey = (e22 - c^2) / (kz sqrt(e22)),
    // which the dispersion relation turns into sqrt(e22) kz / e11, and Hx = -sqrt(e22).
    const C<T> ey = root22 * p / e11;
    kz[0] = s;
    kz[1] = p;
    kz[2] = -s;
    kz[3] = -p;
    const C<T> rows[4][4] = {{one, zero, zero, s},
                             {zero, ey, -root22, zero},
                             {one, zero, zero, -s},
                             {zero, -ey, -root22, zero}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            F[r][c] = rows[r][c];
    Propagation<T>(P, kz, k, d);
}

template <class T> TensorClass ClassifyLayerTensor(const T& epsilon, const ComplexMatrix4<T>& e)
{
    using std::sqrt;
    const T zero = NumberTraits<T>::FromDouble(0.0);
    T m = zero;
    const int off[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
    for (const auto& ij : off) {
        const T a = ComplexAbs(e[ij[0]][ij[1]]);
        const T v = a * a;
        if (v > m)
            m = v;
    }
    if (sqrt(m) >= epsilon)
        return ANISOTROPIC;
    m = zero;
    const int diag[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& ij : diag) {
        const T a = ComplexAbs(e[ij[0]][ij[0]] - e[ij[1]][ij[1]]);
        const T v = a * a;
        if (v > m)
            m = v;
    }
    return sqrt(m) >= epsilon ? TETRAGONAL : ISOTROPIC;
}

namespace layer_modes_detail
{

// The quartic of the wave matrix at the floored angle.
template <class T> void Quartic(const ComplexMatrix4<T>& e, const ModeAngle<T>& angle, C<T> (&A)[5])
{
    EigenmodeQuarticAt<T>(e, angle.c, angle.s2, A);
}

} // namespace layer_modes_detail

template <class T>
void EigenmodeQuarticAt(const ComplexMatrix4<T>& e, const T& c, const T& s2, ComplexOf<T> (&A)[5])
{
    using layer_modes_detail::Cx;
    using C = ComplexOf<T>;
    const C one = Cx<T>(1.0);
    const C wx = (e[0][0] - one) + s2; // e00 - c^2
    const C wz = (e[2][2] - one) + s2; // e22 - c^2
    const C sym = e[2][1] + e[1][2];
    A[0] = e[2][2];
    A[1] = c * sym;
    A[2] = -(wx * e[2][2] + wz * e[1][1] - e[2][0] * e[0][2] - e[2][1] * e[1][2]);
    A[3] = -(c * (sym * wx - e[2][0] * e[0][1] - e[0][2] * e[1][0]));
    A[4] = (wz * wx - e[2][0] * e[0][2]) * e[1][1] - e[1][0] * e[0][1] * wz -
           e[2][1] * e[1][2] * wx + e[2][0] * e[0][1] * e[1][2] + e[0][2] * e[1][0] * e[2][1];
}

namespace layer_modes_detail
{

// The two roots near q0 of a pair the quartic returned as one (or nearly one), and their
// fields, from the wave matrix M(q) itself. With its largest element M[p][s] as pivot,
// det M = M[p][s] det S, S the 2x2 Schur complement of the other rows and columns; to first
// order in delta = q - q0, det(S0 + delta S1) = 0 is a quadratic whose coefficients keep the
// splitting, as they are formed from the tensor's elements (in the quartic's coefficients a
// splitting of second order in the magneto-optic constant cancels below rounding). False when
// the two roots are not resolved above the rounding of S0 (an exact double root), or their
// fields are not independent.
template <class T>
bool SplitPair(const ComplexMatrix4<T>& e, const C<T>& wx, const C<T>& wz, const T& c,
               const C<T>& q0, const T& parallel, C<T> (&q)[2], Vec3<T> (&E)[2])
{
    using N = NumberTraits<T>;
    const T zeroT = N::FromDouble(0.0);
    const C<T> zero = Cx<T>(0.0);
    const C<T> cq = c * q0;
    const C<T> qq = q0 * q0;
    C<T> M[3][3];
    WaveMatrix<T>(e, wx, wz, c, q0, M);
    // What rounding leaves of each element: the squared moduli of the terms it is formed from.
    const T e11q = Norm2<T>(e[1][1]) + Norm2<T>(qq);
    const T mag[3][3] = {{Norm2<T>(wx) + Norm2<T>(qq), Norm2<T>(e[0][1]), Norm2<T>(e[0][2])},
                         {Norm2<T>(e[1][0]), e11q, Norm2<T>(e[1][2]) + Norm2<T>(cq)},
                         {Norm2<T>(e[2][0]), Norm2<T>(e[2][1]) + Norm2<T>(cq), Norm2<T>(wz)}};
    // dM/dq.
    const C<T> m2q = Cx<T>(-2.0) * q0;
    const C<T> cc(c, zeroT);
    const C<T> D[3][3] = {{m2q, zero, zero}, {zero, m2q, cc}, {zero, cc, zero}};
    int p = 0;
    int s = 0;
    T pivot = Norm2<T>(M[0][0]);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            if (Norm2<T>(M[r][k]) > pivot) {
                p = r;
                s = k;
                pivot = Norm2<T>(M[r][k]);
            }
    if (!(pivot > zeroT))
        return false;
    const int R[2] = {p == 0 ? 1 : 0, p == 2 ? 1 : 2};
    const int K[2] = {s == 0 ? 1 : 0, s == 2 ? 1 : 2};
    const C<T> inv = Reciprocal(M[p][s]);
    C<T> S0[2][2];
    C<T> S1[2][2];
    T slope = zeroT;
    T size = zeroT;
    for (int x = 0; x < 2; ++x) {
        const C<T> a = M[R[x]][s] * inv;
        const C<T> da = (D[R[x]][s] - a * D[p][s]) * inv;
        for (int y = 0; y < 2; ++y) {
            S0[x][y] = M[R[x]][K[y]] - a * M[p][K[y]];
            const T m = mag[R[x]][K[y]] + Norm2<T>(a) * mag[p][K[y]];
            if (m > size)
                size = m;
            S1[x][y] = D[R[x]][K[y]] - a * D[p][K[y]] - da * M[p][K[y]];
            if (Norm2<T>(S1[x][y]) > slope)
                slope = Norm2<T>(S1[x][y]);
        }
    }
    const C<T> A = S1[0][0] * S1[1][1] - S1[0][1] * S1[1][0];
    const C<T> B =
        S0[0][0] * S1[1][1] + S1[0][0] * S0[1][1] - S0[0][1] * S1[1][0] - S1[0][1] * S0[1][0];
    const C<T> C0 = S0[0][0] * S0[1][1] - S0[0][1] * S0[1][0];
    C<T> root = PrincipalSqrt(B * B - Cx<T>(4.0) * A * C0);
    // -B - root without cancellation; the other root from the product C0 / A.
    if (real(B) * real(root) + imag(B) * imag(root) < zeroT)
        root = -root;
    const C<T> den = -(B + root);
    if (!(Norm2<T>(den) > zeroT))
        return false;
    const C<T> delta[2] = {den / (Cx<T>(2.0) * A), (Cx<T>(2.0) * C0) / den};
    // Resolved: the two roots further apart than the rounding of S0's terms moves them; and
    // both corrections small against the root itself.
    const T noise = N::FromDouble(64.0 * N::kEpsilon * 64.0 * N::kEpsilon);
    if (!(Norm2<T>(delta[0] - delta[1]) * slope > noise * size))
        return false;
    const T scale = Norm2<T>(q0) + c * c;
    for (int m = 0; m < 2; ++m) {
        if (!(Norm2<T>(delta[m]) <= parallel * scale))
            return false;
        C<T> Tm[2][2];
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 2; ++y)
                Tm[x][y] = S0[x][y] + delta[m] * S1[x][y];
        // The null vector of the rank-one 2x2 matrix, from its larger row.
        C<T> z0 = Tm[0][1];
        C<T> z1 = -Tm[0][0];
        if (Norm2<T>(Tm[1][0]) + Norm2<T>(Tm[1][1]) > Norm2<T>(z0) + Norm2<T>(z1)) {
            z0 = Tm[1][1];
            z1 = -Tm[1][0];
        }
        // The pivot row of M(q0 + delta) gives the pivot column's component.
        C<T> row[3];
        for (int k = 0; k < 3; ++k)
            row[k] = M[p][k] + delta[m] * D[p][k];
        C<T> v[3];
        v[K[0]] = z0;
        v[K[1]] = z1;
        v[s] = -(row[K[0]] * z0 + row[K[1]] * z1) / row[s];
        E[m] = {v[0], v[1], v[2]};
        q[m] = q0 + delta[m];
        const T n = Norm2<T>(E[m]);
        if (!(n > zeroT) || !(n - n == zeroT))
            return false;
    }
    return Norm2<T>(Cross(E[0], E[1])) > parallel * Norm2<T>(E[0]) * Norm2<T>(E[1]);
}

// One root q of the quartic: its field, the largest of the cross products of two rows of the
// wave matrix, the wave matrix's largest row, and whether the matrix is of rank one there (its
// largest cross product below `rank1` relative to that row).
template <class T> struct RootField {
    Vec3<T> field;
    Vec3<T> largestRow;
    bool degenerate = false;
};

template <class T>
void FieldOfRoot(const ComplexMatrix4<T>& e, const C<T>& wx, const C<T>& wz, const T& c,
                 const C<T>& q, const T& rank1, RootField<T>& out)
{
    C<T> M[3][3];
    WaveMatrix<T>(e, wx, wz, c, q, M);
    const Vec3<T> r0{M[0][0], M[0][1], M[0][2]};
    const Vec3<T> r1{M[1][0], M[1][1], M[1][2]};
    const Vec3<T> r2{M[2][0], M[2][1], M[2][2]};
    const Vec3<T> cand[3] = {Cross(r2, r0), Cross(r0, r1), Cross(r1, r2)};
    int best = 0;
    T bestNorm = Norm2<T>(cand[0]);
    for (int i = 1; i < 3; ++i) {
        const T v = Norm2<T>(cand[i]);
        if (v > bestNorm) {
            best = i;
            bestNorm = v;
        }
    }
    out.field = cand[best];
    const Vec3<T>* rows[3] = {&r0, &r1, &r2};
    int big = 0;
    T rowNorm = Norm2<T>(r0);
    for (int i = 1; i < 3; ++i) {
        const T v = Norm2<T>(*rows[i]);
        if (v > rowNorm) {
            big = i;
            rowNorm = v;
        }
    }
    out.largestRow = *rows[big];
    out.degenerate = bestNorm <= rank1 * rowNorm * rowNorm;
}

// Two independent fields orthogonal to the one row r of a wave matrix of rank one: r's cross
// products with the axes span them, and the two largest are independent. The sigma-like one
// (larger share of Ex) comes first, as the isotropic modes order them.
template <class T> void PlaneOfFields(const Vec3<T>& r, Vec3<T>& first, Vec3<T>& second)
{
    const C<T> zero = Cx<T>(0.0);
    Vec3<T> axes[3] = {{zero, r.z, -r.y}, {-r.z, zero, r.x}, {r.y, -r.x, zero}};
    T norms[3] = {Norm2<T>(axes[0]), Norm2<T>(axes[1]), Norm2<T>(axes[2])};
    int i1 = 0;
    for (int a = 1; a < 3; ++a)
        if (norms[a] > norms[i1])
            i1 = a;
    int i2 = i1 == 0 ? 1 : 0;
    for (int a = 0; a < 3; ++a)
        if (a != i1 && norms[a] > norms[i2])
            i2 = a;
    first = axes[i1];
    second = axes[i2];
    if (Norm2<T>(second.x) * norms[i1] > Norm2<T>(first.x) * norms[i2]) {
        const Vec3<T> t = first;
        first = second;
        second = t;
    }
}

// Rows of the wave matrix at a root are linearly dependent; their cross product is the field.
// A pair of roots the solver does not tell apart needs more: a transverse magnetisation splits
// sigma from pi only at second order in the magneto-optic constant, a longitudinal one near
// normal incidence only in proportion to cos theta, and the solver then returns one root twice;
// both modes would take the same field and leave F singular. Such a pair (a root where the wave
// matrix is of rank one, or two fields that are nearly parallel) is split from the wave matrix
// itself (SplitPair), which gives both roots and their fields. Where even that does not resolve
// them (an exact double root, e.g. a diagonal tensor with equal elements) the wave matrix keeps
// one independent row and a plane of fields: the pair takes two independent fields of that
// plane, the more sigma-like one for the lower mode; with equal kz any basis of the plane
// propagates alike. Pairs are formed in mode order, each mode not yet paired with the nearest
// root not yet paired; kz and the fields change where a pair is split.
template <class T>
void SeparatePairs(const ComplexMatrix4<T>& e, const C<T>& wx, const C<T>& wz, const T& c,
                   const T& parallel, C<T>* kz, RootField<T> (&roots)[4])
{
    using N = NumberTraits<T>;
    bool taken[4] = {false, false, false, false};
    for (int i = 0; i < 4; ++i) {
        if (taken[i])
            continue;
        taken[i] = true;
        int j = -1;
        T distance = N::FromDouble(0.0);
        for (int l = 0; l < 4; ++l) {
            if (taken[l])
                continue;
            const T v = Norm2<T>(kz[l] - kz[i]);
            if (j < 0 || v < distance) {
                j = l;
                distance = v;
            }
        }
        // |a x b|^2 = |a|^2 |b|^2 sin^2 of the angle between two complex fields.
        const bool joint =
            j >= 0 && (roots[i].degenerate || roots[j].degenerate ||
                       Norm2<T>(Cross(roots[i].field, roots[j].field)) <=
                           parallel * Norm2<T>(roots[i].field) * Norm2<T>(roots[j].field));
        if (j >= 0)
            taken[j] = true;
        if (!joint && !roots[i].degenerate)
            continue;
        C<T> split[2];
        Vec3<T> splitFields[2];
        if (joint && SplitPair<T>(e, wx, wz, c, kz[i], parallel, split, splitFields)) {
            // The solver's order within the pair: in the pairs (0, 1) and (2, 3) the larger
            // imaginary part first, elsewhere the larger real part.
            const bool solverPair = j == i + 1 && i % 2 == 0;
            const bool swap =
                solverPair ? imag(split[1]) > imag(split[0]) : real(split[1]) > real(split[0]);
            const int a = swap ? 1 : 0;
            kz[i] = split[a];
            kz[j] = split[1 - a];
            roots[i].field = splitFields[a];
            roots[j].field = splitFields[1 - a];
            continue;
        }
        Vec3<T> first;
        Vec3<T> second;
        PlaneOfFields<T>(roots[i].largestRow, first, second);
        roots[i].field = first;
        if (joint)
            roots[j].field = second;
    }
}

// The general class: kz from the quartic (in SolveQuartic's order, pairs separated by
// SeparatePairs), one field per mode, F's rows from the fields normalised to unit length, and
// the propagation.
template <class T>
void GeneralModes(ComplexMatrix4<T>& P, ComplexMatrix4<T>& F, ComplexOf<T>* kz, const T& theta,
                  const T& k, const T& d, const ComplexMatrix4<T>& e)
{
    using N = NumberTraits<T>;
    using std::sqrt;
    const ModeAngle<T> angle(theta);
    const T& c = angle.c;
    const C<T> one = Cx<T>(1.0);
    C<T> A[5];
    Quartic<T>(e, angle, A);
    C<T> solved[4];
    SolveQuartic<T>(A[0], A[1], A[2], A[3], A[4], solved);
    const C<T> wx = (e[0][0] - one) + angle.s2;
    const C<T> wz = (e[2][2] - one) + angle.s2;
    const T rank1 = N::FromDouble(1024.0 * N::kEpsilon * 1024.0 * N::kEpsilon);
    const T parallel = N::FromDouble(std::sqrt(N::kEpsilon));
    RootField<T> roots[4];
    for (int m = 0; m < 4; ++m) {
        kz[m] = solved[m];
        FieldOfRoot<T>(e, wx, wz, c, solved[m], rank1, roots[m]);
    }
    SeparatePairs<T>(e, wx, wz, c, parallel, kz, roots);
    for (int m = 0; m < 4; ++m) {
        const C<T>& q = kz[m];
        Vec3<T> E = roots[m].field;
        // Unit length in the real sense: |Ex|^2 + |Ey|^2 + |Ez|^2 = 1.
        const T inv = N::FromDouble(1.0) / sqrt(Norm2<T>(E));
        E.x = E.x * inv;
        E.y = E.y * inv;
        E.z = E.z * inv;
        F[m][0] = E.x;
        F[m][1] = E.y;
        F[m][2] = c * E.z - q * E.y;
        F[m][3] = q * E.x;
    }
    Propagation<T>(P, kz, k, d);
}

} // namespace layer_modes_detail

template <class T>
void EigenmodeQuartic(const ComplexMatrix4<T>& tensor, const T& theta,
                      ComplexOf<T> (&coefficients)[5])
{
    layer_modes_detail::Quartic<T>(tensor, ModeAngle<T>(theta), coefficients);
}

template <class T>
void LayerModesOfClass(TensorClass cls, ComplexMatrix4<T>& P, ComplexMatrix4<T>& F,
                       ComplexOf<T>* kz, T theta, T k, T d, ComplexOf<T> n,
                       const ComplexMatrix4<T>& e, bool halfspace)
{
    using namespace layer_modes_detail;
    if (cls == TETRAGONAL) {
        if (halfspace)
            UniaxialHalfSpaceModes<T>(P, F, kz, theta, k, d, e);
        else
            UniaxialLayerModes<T>(P, F, kz, theta, k, d, n, e);
        return;
    }
    if (cls == ISOTROPIC) {
        IsotropicLayerModes<T>(P, F, kz, theta, k, d, PrincipalSqrt(e[0][0]));
        return;
    }
    GeneralModes<T>(P, F, kz, theta, k, d, e);
}

template <class T>
TensorClass LayerModes(ComplexMatrix4<T>& P, ComplexMatrix4<T>& F, ComplexOf<T>* kz, T theta, T k,
                       T d, ComplexOf<T> n, const ComplexMatrix4<T>& e, T epsilon, bool halfspace)
{
    const TensorClass cls = ClassifyLayerTensor(epsilon, e);
    LayerModesOfClass<T>(cls, P, F, kz, theta, k, d, n, e, halfspace);
    return cls;
}
