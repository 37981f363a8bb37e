#pragma once

#include "engine/numbers/ComplexMatrix4.h"
#include "engine/numbers/NumberTraits.h"

// The four eigenmodes of one layer at one glancing angle, as the full-matrix stack consumes
// them. Frame: x normal to the plane of incidence (the sigma direction), y in the surface along
// the beam, z the surface normal growing towards the substrate; in units of k a mode's wave
// vector is (0, cos theta, kz) and H = (0, cos theta, kz) x E.
//   kz: the four normal wave-vector components divided by k.
//   F:  row m holds the tangential fields of mode m in the order (Ex, Ey, Hx, Hy).
//   P:  diag(exp(-i k d kz[m])), the phase of each mode across the thickness d (Angstrom).
// theta is the glancing angle in the ambient (radians), k = 2 pi / lambda (1/Angstrom).
//
// Every routine raises angles below 1e-4 rad to 1e-4, so all layers of a stack share one
// tangential component cos theta, and forms the radicands e - cos^2 theta as
// (e - 1) + sin^2 theta: near grazing incidence cos^2 theta lies within delta of 1 and the
// written difference would keep only a few digits of it (none in float, where cos 1e-4 is 1).

// Classes of a layer's dielectric tensor.
enum TensorClass : int { ISOTROPIC = 0, ANISOTROPIC = 1, TETRAGONAL = 2 };

// Isotropic layer of refractive index n. Modes 0 and 1 travel towards the substrate
// (kz = +kappa, kappa = sqrt(n^2 - cos^2 theta), principal root), modes 2 and 3 back
// (kz = -kappa); modes 0 and 2 are sigma (E along x), modes 1 and 3 pi. Rows of F:
// [1, 0, 0, kappa], [0, q, -n, 0], [1, 0, 0, -kappa], [0, -q, -n, 0] with q = kappa / n.
template <class T>
void IsotropicLayerModes(ComplexMatrix4<T>& P, ComplexMatrix4<T>& F, ComplexOf<T>* kz, T theta, T k,
                         T d, ComplexOf<T> n);

// The same with n - 1 given on its own: the stack passes -delta + i beta, whose digits the sum
// 1 - delta would round away in float.
template <class T>
void IsotropicModes(ComplexMatrix4<T>& P, ComplexMatrix4<T>& F, ComplexOf<T>* kz, const T& theta,
                    const T& k, const T& d, const ComplexOf<T>& n, const ComplexOf<T>& nm1);

// Replaces F, the rows of isotropic modes as IsotropicLayerModes gives them, by its inverse in
// closed form: with kappa = F[0][3] and n = -F[1][2] the sigma columns (0, 3) and the pi columns
// (1, 2) invert as two 2x2 blocks, F^-1 holding 1/2, +-1/(2 kappa), +-n/(2 kappa) = +-1/(2q) and
// -1/(2n). kappa = 0 or n = 0 yield non-finite elements, as the cofactor inverse does.
template <class T> void InvertIsotropicBoundary(ComplexMatrix4<T>& F);

// Diagonal tensor with unequal elements (tetragonal, optic axis along a frame axis): modes
// +s, -s, +p, -p. The sigma pair sees e00 (kz^2 = e00 - cos^2), the pi pair e11 and e22
// (e22 kz^2 = e11 (e22 - cos^2)); pi rows (0, e22 - cos^2, -e22 kz, 0) are not normalised.
// n is not used.
template <class T>
void UniaxialLayerModes(ComplexMatrix4<T>& P, ComplexMatrix4<T>& F, ComplexOf<T>* kz, T theta, T k,
                        T d, ComplexOf<T> n, const ComplexMatrix4<T>& tensor);

// The same tensor as an ambient or substrate half-space: modes in the order the stack's final
// step reads them (+s, +p, -s, -p), each pair's + mode the principal root (decaying towards the
// substrate), and the pi rows scaled as the isotropic ones, so that e = n^2 I gives exactly the
// isotropic rows: (0, +-sqrt(e22) kz / e11, -sqrt(e22), 0).
template <class T>
void UniaxialHalfSpaceModes(ComplexMatrix4<T>& P, ComplexMatrix4<T>& F, ComplexOf<T>* kz, T theta,
                            T k, T d, const ComplexMatrix4<T>& tensor);

// ANISOTROPIC when the largest off-diagonal modulus of the 3x3 block reaches epsilon, else
// TETRAGONAL when the largest difference of two diagonal elements reaches it, else ISOTROPIC.
// NaN elements never change the class. Row 3 and column 3 are ignored.
template <class T> TensorClass ClassifyLayerTensor(const T& epsilon, const ComplexMatrix4<T>& e);

// Coefficients (fourth power first) of the quartic in q = kz / k whose roots are the layer's
// modes: det(e + kappa kappa^T - (kappa . kappa) I) = 0 with kappa = (0, cos theta, q), theta
// raised to the angle floor as in the modes. For the consistency page and the eigenvalue views.
template <class T>
void EigenmodeQuartic(const ComplexMatrix4<T>& tensor, const T& theta,
                      ComplexOf<T> (&coefficients)[5]);

// The same at the floored angle's cos theta and sin^2 theta as ModeAngle forms them (x - cos^2 is
// formed as (x - 1) + sin^2), for a caller that has them already.
template <class T>
void EigenmodeQuarticAt(const ComplexMatrix4<T>& tensor, const T& c, const T& s2,
                        ComplexOf<T> (&coefficients)[5]);

// The modes of a layer with its own tensor: ISOTROPIC through IsotropicLayerModes with
// n' = sqrt(e00), TETRAGONAL through UniaxialLayerModes (UniaxialHalfSpaceModes when
// `halfspace` is set), ANISOTROPIC through the quartic: kz in the order of SolveQuartic, E the
// null vector of the wave matrix normalised to unit length, H = (0, c, kz) x E. A pair of roots
// the solver does not tell apart (the wave matrix of rank one at a root, or the two fields with
// sin^2 of their angle below sqrt(machine epsilon)) is split to first order from the wave
// matrix's 2x2 Schur complement, both roots and fields, in the solver's order within the pair;
// an exact double root keeps the solver's kz and takes two independent fields of the plane
// orthogonal to the largest row, the more sigma-like one for the lower mode. n is not used.
// Returns the class used. A zero e22 in the general path has no quartic: every output is NaN.
template <class T>
TensorClass LayerModes(ComplexMatrix4<T>& P, ComplexMatrix4<T>& F, ComplexOf<T>* kz, T theta, T k,
                       T d, ComplexOf<T> n, const ComplexMatrix4<T>& tensor, T epsilon,
                       bool halfspace = false);

// The same for a class the caller has already found with ClassifyLayerTensor (it depends on the
// tensor and epsilon only, so a stack classifies each layer once for all its angle samples).
// The vectorised full-matrix kernel (GeneralEntry in engine/calc/FastMatrixKernelImpl.h) repeats
// the general path's Newton steps, sort and fields operation for operation, leaving nearly
// degenerate pairs to this routine: a change there must be made in both.
template <class T>
void LayerModesOfClass(TensorClass cls, ComplexMatrix4<T>& P, ComplexMatrix4<T>& F,
                       ComplexOf<T>* kz, T theta, T k, T d, ComplexOf<T> n,
                       const ComplexMatrix4<T>& tensor, bool halfspace = false);

#define OMBRIX_LAYERMODES_EXTERN(T)                                                                \
    extern template void IsotropicLayerModes<T>(ComplexMatrix4<T>&, ComplexMatrix4<T>&,            \
                                                ComplexOf<T>*, T, T, T, ComplexOf<T>);             \
    extern template void IsotropicModes<T>(ComplexMatrix4<T>&, ComplexMatrix4<T>&, ComplexOf<T>*,  \
                                           const T&, const T&, const T&, const ComplexOf<T>&,      \
                                           const ComplexOf<T>&);                                   \
    extern template void InvertIsotropicBoundary<T>(ComplexMatrix4<T>&);                           \
    extern template void UniaxialLayerModes<T>(ComplexMatrix4<T>&, ComplexMatrix4<T>&,             \
                                               ComplexOf<T>*, T, T, T, ComplexOf<T>,               \
                                               const ComplexMatrix4<T>&);                          \
    extern template void UniaxialHalfSpaceModes<T>(                                                \
        ComplexMatrix4<T>&, ComplexMatrix4<T>&, ComplexOf<T>*, T, T, T, const ComplexMatrix4<T>&); \
    extern template TensorClass ClassifyLayerTensor<T>(const T&, const ComplexMatrix4<T>&);        \
    extern template void EigenmodeQuartic<T>(const ComplexMatrix4<T>&, const T&,                   \
                                             ComplexOf<T>(&)[5]);                                  \
    extern template void LayerModesOfClass<T>(TensorClass, ComplexMatrix4<T>&, ComplexMatrix4<T>&, \
                                              ComplexOf<T>*, T, T, T, ComplexOf<T>,                \
                                              const ComplexMatrix4<T>&, bool);                     \
    extern template void EigenmodeQuarticAt<T>(const ComplexMatrix4<T>&, const T&, const T&,       \
                                               ComplexOf<T>(&)[5]);                                \
    extern template TensorClass LayerModes<T>(ComplexMatrix4<T>&, ComplexMatrix4<T>&,              \
                                              ComplexOf<T>*, T, T, T, ComplexOf<T>,                \
                                              const ComplexMatrix4<T>&, T, bool);
OMBRIX_FOR_EACH_NUMBER_TYPE(OMBRIX_LAYERMODES_EXTERN)
#undef OMBRIX_LAYERMODES_EXTERN
