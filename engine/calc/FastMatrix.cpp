/*
 * Turns a layer stack into per-entry constant arrays for the vectorised full-matrix and Zak
 * kernels, then runs the kernel for the chosen instruction set over every angle sample of a curve.
 * FastMatrixStack::Assign must run first. FastMatrixIntensities points a FastMatrixBatch at the
 * stack's arrays, so the stack must live until that call returns. Entries the lanes do not handle
 * reach the scalar layer modes through two callbacks. Both callbacks share one ScalarModesContext,
 * which can also count how often each was used. The cube roots for the lanes' quartic solver are
 * computed here in scalar arithmetic.
 */
#include "engine/calc/FastMatrix.h"

#include "engine/matrix/LayerModes.h"
#include "engine/matrix/Quartic.h"
#include "engine/matrix/QuarticImpl.h"
#include "engine/matrix/ZakFormalism.h"
#include "engine/numbers/NumberTraits.h"

#include <cstddef>

namespace
{

// Any isa other than Avx512 or Avx2 runs the SSE2 kernel.
template <class R> void RunMatrixKernel(const FastMatrixBatch<R>& batch, FastParrattIsa isa)
{
    switch (isa) {
    case FastParrattIsa::Avx512:
        FastMatrixAvx512(batch);
        break;
    case FastParrattIsa::Avx2:
        FastMatrixAvx2(batch);
        break;
    default:
        FastMatrixSse2(batch);
        break;
    }
}

// Passed to the kernel only as its opaque `context`. The three arrays are indexed by the kernel's
// sample index, so they must be the vectors whose data the batch reads.
template <class R> struct ScalarModesContext {
    const FastMatrixStack<R>* stack;
    const R* theta;
    const R* cosTheta;
    const R* sinTheta2;
    long* generalCalls; // scalar modes of General entries, or null
    long* startCalls;   // scalar start values of General entries, or null
};

// The kernel's `modes`: the full matrix's entry modes (FullMatrixEntries::Modes) of a tensor
// entry at one sample, by the scalar layer modes.
template <class R> void ScalarModes(const void* context, int layer, int sample, R* F, R* P, R* kz)
{
    const auto& ctx = *static_cast<const ScalarModesContext<R>*>(context);
    const FastMatrixStack<R>& stack = *ctx.stack;
    const Schicht<R>& entry = (*stack.layers)[layer];
    const bool halfspace = layer == 0 || layer == stack.layers->Count() - 1;
    // Counts only General entries. Scalar entries call this for every lane, but General entries
    // call it only for lanes flagged bad, so the counter measures how many General pairs fell
    // back.
    if (ctx.generalCalls && stack.kind[std::size_t(layer)] == FastMatrixEntry::General)
        ++*ctx.generalCalls;
    ComplexMatrix4<R> Pm;
    ComplexMatrix4<R> Fm;
    ComplexOf<R> modes[4];
    const ComplexOf<R> n(NumberTraits<R>::FromDouble(1.0) - entry.delta, entry.beta);
    LayerModesOfClass<R>(stack.tensorClass[std::size_t(layer)], Pm, Fm, modes, ctx.theta[sample],
                         stack.k, stack.d[std::size_t(layer)], n, entry.tensor, halfspace);
    // F is written row-major as interleaved (re, im) pairs. For example, element (1, 2) goes to
    // F[12] and F[13]. Only the diagonal of Pm is passed on, because the kernel treats these
    // entries' P as diagonal.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            F[2 * (4 * r + c)] = Fm[r][c].real();
            F[2 * (4 * r + c) + 1] = Fm[r][c].imag();
        }
        P[2 * r] = Pm[r][r].real();
        P[2 * r + 1] = Pm[r][r].imag();
        kz[2 * r] = modes[r].real();
        kz[2 * r + 1] = modes[r].imag();
    }
}

// The kernel's `generalStart`: the quartic of a General entry's tensor at one sample (as
// LayerModes forms it: cosTheta and sinTheta2 are those of ModeAngle) and the scalar solver's
// start values.
template <class R> void GeneralStart(const void* context, int layer, int sample, R* monic, R* roots)
{
    const auto& ctx = *static_cast<const ScalarModesContext<R>*>(context);
    const Schicht<R>& entry = (*ctx.stack->layers)[layer];
    // Incremented once per lane that the kernel's vector start values leave to the scalar solver.
    if (ctx.startCalls)
        ++*ctx.startCalls;
    ComplexOf<R> A[5];
    EigenmodeQuarticAt<R>(entry.tensor, ctx.cosTheta[sample], ctx.sinTheta2[sample], A);
    ComplexOf<R> m[4];
    ComplexOf<R> r[4];
    QuarticStartValues<R>(A[0], A[1], A[2], A[3], A[4], m, r);
    // Same interleaving as the kernel reads back: monic[0..7] become b, c, d and e; roots[2m] and
    // roots[2m+1] hold root m.
    for (int i = 0; i < 4; ++i) {
        monic[2 * i] = m[i].real();
        monic[2 * i + 1] = m[i].imag();
        roots[2 * i] = r[i].real();
        roots[2 * i + 1] = r[i].imag();
    }
}

} // namespace

namespace
{

template <class R> void CubeRoots(const R* re, const R* im, int count, R* rootRe, R* rootIm)
{
    using N = NumberTraits<R>;
    // Every value is raised to the same exponent, 1/3 rounded in R, through PowerOf.
    const R third = N::FromDouble(1.0) / N::FromDouble(3.0);
    for (int i = 0; i < count; ++i) {
        const ComplexOf<R> u = quartic_detail::PowerOf<R>(ComplexOf<R>(re[i], im[i]), third);
        rootRe[i] = u.real();
        rootIm[i] = u.imag();
    }
}

} // namespace

void FastQuarticCubeRoots(const double* re, const double* im, int count, double* rootRe,
                          double* rootIm)
{
    CubeRoots<double>(re, im, count, rootRe, rootIm);
}

void FastQuarticCubeRoots(const float* re, const float* im, int count, float* rootRe, float* rootIm)
{
    CubeRoots<float>(re, im, count, rootRe, rootIm);
}

// The values must follow the order of FastGeneralConstant. e00 and e22 are stored minus one, so
// the kernel gets e - c^2 by adding sin^2: (e - 1) + s^2 = e - c^2. e22 also appears unshifted as
// the quartic's leading coefficient.
template <class R> void FastMatrixStack<R>::AssignGeneral(std::size_t j, const ComplexMatrix4<R>& e)
{
    using C = ComplexOf<R>;
    const C one(NumberTraits<R>::FromDouble(1.0), NumberTraits<R>::FromDouble(0.0));
    const C values[kGenCount] = {e[0][0] - one, e[2][2] - one, e[0][1], e[0][2], e[1][0],
                                 e[1][1],       e[1][2],       e[2][0], e[2][1], e[2][2]};
    // Writes entry j's slice, kFastGeneralStride reals from j times that stride. Assign sizes
    // `general` before calling this.
    R* out = general.data() + j * std::size_t(kFastGeneralStride);
    for (int i = 0; i < kGenCount; ++i) {
        out[2 * i] = values[i].real();
        out[2 * i + 1] = values[i].imag();
    }
}

template <class R>
void FastMatrixStack<R>::Assign(const CStateHandler& state, const CVector<Schicht<R>>& stack,
                                const R& wavenumber)
{
    using C = ComplexOf<R>;
    using N = NumberTraits<R>;
    algorithm = state.algorithm;
    k = wavenumber;
    epsilon = N::FromDouble(state.epsilon);
    transmission = state.scattering != 0;
    // Only a pointer is kept: ScalarModes and GeneralStart read the layers later, so `stack` must
    // outlive the FastMatrixIntensities call and stay unchanged until then.
    layers = &stack;
    const CPolarization& pol = state.polarization;
    s1Re = N::FromDouble(pol.ray1sigmare);
    s1Im = N::FromDouble(pol.ray1sigmaim);
    p1Re = N::FromDouble(pol.ray1pire);
    p1Im = N::FromDouble(pol.ray1piim);
    s2Re = N::FromDouble(pol.ray2sigmare);
    s2Im = N::FromDouble(pol.ray2sigmaim);
    p2Re = N::FromDouble(pol.ray2pire);
    p2Im = N::FromDouble(pol.ray2piim);
    const bool magnetic = state.magnetizationmode != 0;
    // For other algorithms mx, my and mz keep whatever they held; only the kernel's ZakEntry reads
    // them.
    if (algorithm == AlgorithmZak)
        ZakMagnetisation<R>(N::FromDouble(state.maggamma), N::FromDouble(state.magphi), mx, my, mz);

    const std::size_t count = std::size_t(stack.Count());
    // These arrays are fully overwritten by the loop, so resizing suffices. tensorClass and
    // general are reset with assign, because the loop writes them only for tensor entries.
    for (std::vector<R>* v : {&d, &sigma, &nRe, &nIm, &invnRe, &invnIm, &radRe, &radIm, &qRe, &qIm,
                              &wRe, &wIm, &hnqRe, &hnqIm, &iqRe, &iqIm})
        v->resize(count);
    kind.resize(count);
    tensorClass.assign(count, ISOTROPIC);
    general.assign(count * std::size_t(kFastGeneralStride), R(0));
    const R zero = N::FromDouble(0.0);
    const R one = N::FromDouble(1.0);
    const R two = N::FromDouble(2.0);
    for (std::size_t j = 0; j < count; ++j) {
        const Schicht<R>& entry = stack[int(j)];
        // Half-spaces get d = 0, so their w is also 0. The kernel never applies their propagation.
        const bool halfspace = j == 0 || j + 1 == count;
        d[j] = halfspace ? zero : entry.d;
        sigma[j] = entry.sigma;
        C n(one - entry.delta, entry.beta);
        // n - 1 is formed from -delta + i beta, not by subtracting 1 from n, so a tiny delta keeps
        // its low bits. For example, delta = 1e-6 and beta = 0 give rad = -1e-6 * (2 - 1e-6), so
        // kappa = sqrt(sin^2 - 2e-6).
        C nm1(-entry.delta, entry.beta);
        kind[j] = FastMatrixEntry::Isotropic;
        // Only full-matrix entries with their own tensor leave the Isotropic kind. Zak entries
        // stay Isotropic, and the kernel ignores `kind` for Zak.
        if (algorithm == AlgorithmFullMatrix && entry.usetensor != 0) {
            // As LayerModes: an isotropic tensor gives the isotropic modes of sqrt(e00).
            tensorClass[j] = ClassifyLayerTensor(epsilon, entry.tensor);
            if (tensorClass[j] == ISOTROPIC) {
                n = PrincipalSqrt(entry.tensor[0][0]);
                // Here nm1 must come from the tensor's n, because delta and beta do not describe
                // this entry.
                nm1 = n - C(one, zero);
            } else if (tensorClass[j] == ANISOTROPIC && !halfspace &&
                       entry.tensor[2][2] != C(zero, zero)) {
                // (A zero e22 has no quartic: the scalar modes give NaN, which the calculation
                // reports.)
                kind[j] = FastMatrixEntry::General;
                AssignGeneral(j, entry.tensor);
            } else {
                // The tetragonal class, anisotropic half-spaces and a zero e22 all take the scalar
                // layer modes.
                kind[j] = FastMatrixEntry::Scalar;
            }
        }
        const C invn = Reciprocal(n);
        const C rad = nm1 * (nm1 + C(two, zero));
        nRe[j] = n.real();
        nIm[j] = n.imag();
        invnRe[j] = invn.real();
        invnIm[j] = invn.imag();
        radRe[j] = rad.real();
        radIm[j] = rad.imag();
        // Zak's magneto-optic constants (ZakLayerMatricesAt), Q = 2 (-ddelta + i dbeta).
        const C Q = magnetic ? C(-(two * entry.ddelta), two * entry.dbeta) : C(zero, zero);
        const C w = (n * (N::FromDouble(0.5) * k * d[j])) * Q;
        const C hnq = C(zero, N::FromDouble(0.5)) * (n * Q);
        const C iq = C(zero, one) * Q;
        qRe[j] = Q.real();
        qIm[j] = Q.imag();
        wRe[j] = w.real();
        wIm[j] = w.imag();
        hnqRe[j] = hnq.real();
        hnqIm[j] = hnq.imag();
        iqRe[j] = iq.real();
        iqIm[j] = iq.imag();
    }
}

template <class R>
void FastMatrixIntensities(const FastMatrixStack<R>& stack, const std::vector<R>& theta,
                           const std::vector<R>& cosTheta, const std::vector<R>& sinTheta2,
                           std::vector<R>* intensity1, std::vector<R>* intensity2,
                           std::vector<unsigned char>* scalar, FastParrattIsa isa,
                           long* scalarGeneralModes, long* scalarStartValues)
{
    const std::size_t count = theta.size();
    intensity1->resize(count);
    intensity2->resize(count);
    scalar->resize(count);
    // Returns before resetting the counters, so they keep their previous values. Every sample is
    // flagged, and the intensities are whatever the resize left.
    if (stack.d.size() < 2) {
        // No interface: the scalar path decides (the drivers refuse such stacks earlier).
        for (std::size_t i = 0; i < count; ++i)
            (*scalar)[i] = 1;
        return;
    }
    if (scalarGeneralModes)
        *scalarGeneralModes = 0;
    if (scalarStartValues)
        *scalarStartValues = 0;
    // Lives in this frame. The kernel only calls back during RunMatrixKernel, before this function
    // returns.
    const ScalarModesContext<R> context{&stack,           theta.data(),       cosTheta.data(),
                                        sinTheta2.data(), scalarGeneralModes, scalarStartValues};
    FastMatrixBatch<R> b;
    b.algorithm = stack.algorithm;
    // Equals layers->Count() after Assign.
    b.layers = int(stack.d.size());
    b.d = stack.d.data();
    b.sigma = stack.sigma.data();
    b.nRe = stack.nRe.data();
    b.nIm = stack.nIm.data();
    b.invnRe = stack.invnRe.data();
    b.invnIm = stack.invnIm.data();
    b.radRe = stack.radRe.data();
    b.radIm = stack.radIm.data();
    b.qRe = stack.qRe.data();
    b.qIm = stack.qIm.data();
    b.wRe = stack.wRe.data();
    b.wIm = stack.wIm.data();
    b.hnqRe = stack.hnqRe.data();
    b.hnqIm = stack.hnqIm.data();
    b.iqRe = stack.iqRe.data();
    b.iqIm = stack.iqIm.data();
    b.kind = stack.kind.data();
    b.general = stack.general.data();
    b.k = stack.k;
    b.mx = stack.mx;
    b.my = stack.my;
    b.mz = stack.mz;
    b.transmission = stack.transmission;
    b.s1Re = stack.s1Re;
    b.s1Im = stack.s1Im;
    b.p1Re = stack.p1Re;
    b.p1Im = stack.p1Im;
    b.s2Re = stack.s2Re;
    b.s2Im = stack.s2Im;
    b.p2Re = stack.p2Re;
    b.p2Im = stack.p2Im;
    // cosTheta and sinTheta2 must hold at least theta.size() values.
    b.count = int(count);
    b.cosTheta = cosTheta.data();
    b.sinTheta2 = sinTheta2.data();
    b.modes = &ScalarModes<R>;
    b.generalStart = &GeneralStart<R>;
    b.context = &context;
    b.intensity1 = intensity1->data();
    b.intensity2 = intensity2->data();
    b.scalar = scalar->data();
    RunMatrixKernel(b, isa);
}

// Only float and double are instantiated, matching the extern declarations; other types stay on
// the scalar path.
template struct FastMatrixStack<float>;
template struct FastMatrixStack<double>;
template void FastMatrixIntensities<float>(const FastMatrixStack<float>&, const std::vector<float>&,
                                           const std::vector<float>&, const std::vector<float>&,
                                           std::vector<float>*, std::vector<float>*,
                                           std::vector<unsigned char>*, FastParrattIsa, long*,
                                           long*);
template void FastMatrixIntensities<double>(const FastMatrixStack<double>&,
                                            const std::vector<double>&, const std::vector<double>&,
                                            const std::vector<double>&, std::vector<double>*,
                                            std::vector<double>*, std::vector<unsigned char>*,
                                            FastParrattIsa, long*, long*);
