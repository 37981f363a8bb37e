#include "engine/calc/FastParratt.h"

#include "engine/calc/CalcResult.h"
#include "engine/calc/CalcStack.h"
#include "engine/calc/CalcTraits.h"
#include "engine/calc/FastMatrix.h"
#include "engine/calc/FastParrattKernel.h"
#include "engine/calc/Resolution.h"
#include "engine/matrix/ModeAngle.h"
#include "engine/numbers/NumberTraits.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{

FastParrattIsa DetectIsa()
{
    // libgcc's detection also asks the system whether it saves the wider registers (XCR0).
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return FastParrattIsa::Avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return FastParrattIsa::Avx2;
    return FastParrattIsa::Baseline;
}

template <class R> void RunParrattKernel(const FastParrattBatch<R>& batch, FastParrattIsa isa)
{
    switch (isa) {
    case FastParrattIsa::Avx512:
        FastParrattAvx512(batch);
        break;
    case FastParrattIsa::Avx2:
        FastParrattAvx2(batch);
        break;
    default:
        FastParrattSse2(batch);
        break;
    }
}

// The squared norms of a ray's sigma and pi amplitudes, formed in double as ParrattRecursion
// forms them.
struct RayWeights {
    double sigma2;
    double pi2;
};
RayWeights WeightsOfRay(const CPolarization& pol, int ray)
{
    if (ray == 1)
        return {pol.ray1sigmare * pol.ray1sigmare + pol.ray1sigmaim * pol.ray1sigmaim,
                pol.ray1pire * pol.ray1pire + pol.ray1piim * pol.ray1piim};
    return {pol.ray2sigmare * pol.ray2sigmare + pol.ray2sigmaim * pol.ray2sigmaim,
            pol.ray2pire * pol.ray2pire + pol.ray2piim * pol.ray2piim};
}

} // namespace

FastParrattIsa DetectedFastParrattIsa()
{
    static const FastParrattIsa isa = DetectIsa();
    return isa;
}

std::vector<FastParrattIsa> SupportedFastParrattIsas()
{
    std::vector<FastParrattIsa> isas{FastParrattIsa::Baseline};
    const FastParrattIsa widest = DetectedFastParrattIsa();
    if (widest == FastParrattIsa::Avx2 || widest == FastParrattIsa::Avx512) {
        // An AVX-512 processor without FMA does not exist, but ask rather than assume.
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
            isas.push_back(FastParrattIsa::Avx2);
    }
    if (widest == FastParrattIsa::Avx512)
        isas.push_back(FastParrattIsa::Avx512);
    return isas;
}

template <class R> void FastParrattStack<R>::Assign(const CVector<Schicht<R>>& layers)
{
    const std::size_t count = std::size_t(layers.Count());
    for (std::vector<R>* v : {&d, &delta, &beta, &ddelta, &dbeta, &sigma})
        v->resize(count);
    for (std::size_t j = 0; j < count; ++j) {
        const Schicht<R>& layer = layers[int(j)];
        d[j] = layer.d;
        delta[j] = layer.delta;
        beta[j] = layer.beta;
        ddelta[j] = layer.ddelta;
        dbeta[j] = layer.dbeta;
        sigma[j] = layer.sigma;
    }
}

template <class R>
void FastParrattIntensities(const FastParrattStack<R>& stack, R k, R magnetic, R pi2, R sigma2,
                            const std::vector<R>& cosTheta, const std::vector<R>& sinTheta2,
                            std::vector<R>* intensity, std::vector<unsigned char>* scalar,
                            FastParrattIsa isa)
{
    const std::size_t count = cosTheta.size();
    intensity->resize(count);
    scalar->resize(count);
    FastParrattBatch<R> batch;
    batch.layers = int(stack.d.size());
    batch.d = stack.d.data();
    batch.delta = stack.delta.data();
    batch.beta = stack.beta.data();
    batch.ddelta = stack.ddelta.data();
    batch.dbeta = stack.dbeta.data();
    batch.sigma = stack.sigma.data();
    batch.k = k;
    batch.magnetic = magnetic;
    batch.pi2 = pi2;
    batch.sigma2 = sigma2;
    batch.count = int(count);
    batch.cosTheta = cosTheta.data();
    batch.sinTheta2 = sinTheta2.data();
    batch.intensity = intensity->data();
    batch.scalar = scalar->data();
    if (batch.layers < 2) {
        // No interface: the scalar path decides (the drivers refuse such stacks earlier).
        for (std::size_t i = 0; i < count; ++i)
            (*scalar)[i] = 1;
        return;
    }
    // The terms of each layer that every sample shares, in the scalar path's arithmetic:
    // 2 d and -2 sigma^2 (ParrattRecursion, ParrattInterfaces) and, without magnetism, the
    // complex products (n - 1)(n + 1) and n n of ParrattWaveVectors and ParrattInterfaces.
    const std::size_t layers = stack.d.size();
    const bool magnetized = magnetic != R(0);
    std::vector<R> terms((magnetized ? 2 : 6) * layers);
    R* twoD = terms.data();
    R* minusTwoSigma2 = twoD + layers;
    for (std::size_t j = 0; j < layers; ++j) {
        twoD[j] = R(2) * stack.d[j];
        minusTwoSigma2[j] = R(-2) * stack.sigma[j] * stack.sigma[j];
    }
    batch.twoD = twoD;
    batch.minusTwoSigma2 = minusTwoSigma2;
    if (!magnetized) {
        R* n2m1re = minusTwoSigma2 + layers;
        R* n2m1im = n2m1re + layers;
        R* n2re = n2m1im + layers;
        R* n2im = n2re + layers;
        for (std::size_t j = 0; j < layers; ++j) {
            // n - 1 = re + i im; products as (ac - bd, ad + bc).
            const R re = -stack.delta[j];
            const R im = stack.beta[j];
            const R twoPlusRe = R(2) + re;
            const R onePlusRe = R(1) + re;
            n2m1re[j] = re * twoPlusRe - im * im;
            n2m1im[j] = re * im + im * twoPlusRe;
            n2re[j] = onePlusRe * onePlusRe - im * im;
            n2im[j] = onePlusRe * im + im * onePlusRe;
        }
        batch.n2m1re = n2m1re;
        batch.n2m1im = n2m1im;
        batch.n2re = n2re;
        batch.n2im = n2im;
    }
    RunParrattKernel(batch, isa);
}

template <class T>
int FastAngleScan(CDataSet* set, const CStateHandler& state, CVector<Schicht<T>>& layers,
                  const T& k, bool dichroic, SampleWork<T>& work)
{
    int stopped = 0;
    return FastAngleScan(set, state, layers, k, dichroic, work, 0, set->qz.Count(), &stopped);
}

template <class T>
int FastAngleScan(CDataSet* set, const CStateHandler& state, CVector<Schicht<T>>& layers,
                  const T& k, bool dichroic, SampleWork<T>& work, int begin, int end, int* stopped)
{
    using N = NumberTraits<T>;
    using std::abs;
    using std::cos;
    const int n = end;
    const double resolution = state.resolution;
    // One sample below the threshold; a NaN resolution takes all nine (as ResolutionKernel).
    const int samples = resolution < kSingleSampleResolution ? 1 : kResolutionSamples;
    const T zero = N::FromDouble(0.0);
    const T one = N::FromDouble(1.0);
    const T twok = N::FromDouble(2.0) * k;

    const bool parratt = state.algorithm == AlgorithmParratt;
    FastParrattStack<T> stack;
    FastMatrixStack<T> matrixStack;
    if (parratt)
        stack.Assign(layers);
    else
        matrixStack.Assign(state, layers, k);
    const FastParrattIsa isa = DetectedFastParrattIsa();
    // Ray 1 sees the magnetic factor +1, ray 2 -1.
    const T m = N::FromDouble(state.magnetizationmode != 0 ? 1.0 : 0.0);
    const bool magnetic = state.magnetizationmode != 0;
    const RayWeights w1 = WeightsOfRay(state.polarization, 1);
    const RayWeights w2 = WeightsOfRay(state.polarization, 2);

    // The points go in chunks of about kChunkSamples samples, so the work arrays stay small and
    // are reused from chunk to chunk (no allocation per chunk once they have grown).
    constexpr int kChunkSamples = 1024;
    const int chunkPoints = std::max(1, kChunkSamples / samples);
    std::vector<unsigned char> planned;
    std::vector<T> theta; // Parratt: the sine x of each angle, the matrix formalisms: the angle
    std::vector<T> cosTheta;
    std::vector<T> sinTheta2;
    std::vector<T> r1;
    std::vector<T> r2;
    std::vector<unsigned char> scalar1;
    std::vector<unsigned char> scalar2;
    for (int first = begin; first < n; first += chunkPoints) {
        const int last = std::min(n, first + chunkPoints);
        // Plan: the samples of every point of the chunk up to the first one beyond the angle
        // criterion; a sample with a negative or undefined angle is left out (it adds nothing).
        const std::size_t slots = std::size_t(last - first) * std::size_t(samples);
        std::size_t stop = slots; // slot of the first sample beyond the criterion
        planned.assign(slots, 0);
        theta.clear();
        cosTheta.clear();
        sinTheta2.clear();
        for (std::size_t slot = 0; slot < slots; ++slot) {
            const int i = first + int(slot / std::size_t(samples));
            const int j = int(slot % std::size_t(samples));
            const T x = SampleSine<T>(set->qz[i], ResolutionOffsets[j] * resolution, twok);
            if (dichroic ? x > one : abs(x) >= one) {
                stop = slot;
                break;
            }
            if (parratt) {
                // The arcsine keeps the sign of x, so x >= 0 is the test angle >= 0 (false for
                // NaN as well); the angle itself is formed only where the scalar path takes over.
                // sin(arcsin x)^2 is x^2, and the cosine only enters through the magnetic term:
                // the library's sine and cosine per sample were most of a thin stack's time.
                if (!(x >= zero))
                    continue;
                planned[slot] = 1;
                theta.push_back(x);
                cosTheta.push_back(magnetic ? cos(CalcTraits<T>::Angle(x)) : zero);
                sinTheta2.push_back(x * x);
            } else {
                const T angle = CalcTraits<T>::Angle(x);
                if (!(angle >= zero))
                    continue;
                planned[slot] = 1;
                theta.push_back(angle);
                // The matrix formalisms' layer modes raise the angle to their floor first.
                const ModeAngle<T> modeAngle(angle);
                cosTheta.push_back(modeAngle.c);
                sinTheta2.push_back(modeAngle.s2);
            }
        }

        // Compute: one batch per beam (Parratt) or one for both (the matrix formalisms).
        if (parratt) {
            FastParrattIntensities<T>(stack, k, m, N::FromDouble(w1.pi2), N::FromDouble(w1.sigma2),
                                      cosTheta, sinTheta2, &r1, &scalar1, isa);
            if (dichroic)
                FastParrattIntensities<T>(stack, k, -m, N::FromDouble(w2.pi2),
                                          N::FromDouble(w2.sigma2), cosTheta, sinTheta2, &r2,
                                          &scalar2, isa);
        } else {
            FastMatrixIntensities<T>(matrixStack, theta, cosTheta, sinTheta2, &r1, &r2, &scalar1,
                                     isa);
            scalar2 = scalar1;
        }

        // Sum in the order of ResolutionKernel, writing every running sum where it would.
        std::size_t next = 0;
        for (int i = first; i < last; ++i) {
            double* out1 = dichroic ? &set->Rp[i] : &set->R0[i];
            double* out2 = dichroic ? &set->Rm[i] : nullptr;
            if (!dichroic)
                *out1 = 0.0; // Rp and Rm of a dichroic point keep their values until a sample adds
            T sum1 = zero;
            T sum2 = zero;
            for (int j = 0; j < samples; ++j) {
                const std::size_t slot =
                    std::size_t(i - first) * std::size_t(samples) + std::size_t(j);
                if (slot == stop) {
                    *stopped = i;
                    return CalcAngleCriterion;
                }
                if (planned[slot] == 0)
                    continue;
                const T w = N::FromDouble(samples == 1 ? 1.0 : ResolutionWeights[j]);
                T v1 = r1[next];
                T v2 = dichroic ? r2[next] : zero;
                if (scalar1[next] != 0 || (dichroic && scalar2[next] != 0)) {
                    bool computed = false;
                    int result;
                    try {
                        const T angle = parratt ? CalcTraits<T>::Angle(theta[next]) : theta[next];
                        result = EvaluateAngleSample(state, layers, k, angle, dichroic, work, v1,
                                                     v2, computed);
                    } catch (...) {
                        *stopped = i;
                        return CalcException;
                    }
                    if (result != CalcSuccess) {
                        *stopped = i;
                        return result;
                    }
                }
                ++next;
                sum1 += w * v1;
                *out1 = N::ToDouble(sum1);
                if (dichroic) {
                    sum2 += w * v2;
                    *out2 = N::ToDouble(sum2);
                }
            }
        }
    }
    return CalcSuccess;
}

template struct FastParrattStack<float>;
template struct FastParrattStack<double>;
template void FastParrattIntensities<float>(const FastParrattStack<float>&, float, float, float,
                                            float, const std::vector<float>&,
                                            const std::vector<float>&, std::vector<float>*,
                                            std::vector<unsigned char>*, FastParrattIsa);
template void FastParrattIntensities<double>(const FastParrattStack<double>&, double, double,
                                             double, double, const std::vector<double>&,
                                             const std::vector<double>&, std::vector<double>*,
                                             std::vector<unsigned char>*, FastParrattIsa);
template int FastAngleScan<float>(CDataSet*, const CStateHandler&, CVector<Schicht<float>>&,
                                  const float&, bool, SampleWork<float>&);
template int FastAngleScan<double>(CDataSet*, const CStateHandler&, CVector<Schicht<double>>&,
                                   const double&, bool, SampleWork<double>&);
template int FastAngleScan<float>(CDataSet*, const CStateHandler&, CVector<Schicht<float>>&,
                                  const float&, bool, SampleWork<float>&, int, int, int*);
template int FastAngleScan<double>(CDataSet*, const CStateHandler&, CVector<Schicht<double>>&,
                                   const double&, bool, SampleWork<double>&, int, int, int*);
