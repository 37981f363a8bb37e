#pragma once

#include "engine/calc/CalcResult.h"
#include "engine/calc/CalcStack.h"
#include "engine/calc/CalcTraits.h"
#include "engine/calc/Parratt.h"
#include "engine/calc/Resolution.h"
#include "engine/matrix/FullMatrixFormalism.h"
#include "engine/matrix/ZakFormalism.h"
#include "engine/model/DataSetInterpolation.h"
#include "engine/model/OpticalConstants.h"
#include "engine/profile/ElementProfile.h"
#include "engine/profile/ProfileTraits.h"
#include "engine/profile/SliceSystem.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

template <class T>
int BuildCalculationStack(CStateHandler* state, CVector<Schicht<T>>* layers,
                          const CVector<CGaussFunc>* gauss, bool gausscoupling)
{
    using N = NumberTraits<T>;
    if (!AlgorithmAvailable(state->algorithm))
        return CalcException;
    // Every calculation passes here after its script and fit variables have written the layers:
    // a tensor built from constants they have since changed is built again from the new ones.
    RefreshMagnetoOpticTensors(*state);
    layers->Clear();
    if (state->mode == 1) {
        if (!BuildElementProfile<T>(state, layers)) {
            if (ClaimStackFailureReport())
                std::fprintf(stderr,
                             "Error: the element profile would need more than %i slices; check "
                             "the thicknesses of the element layers\n",
                             ProfileTraits<T>::MaxSlices());
            return CalcException;
        }
        return layers->Count() < 2 ? CalcException : CalcSuccess;
    }
    const CVector<Schicht<double>>& source = state->layers;
    if (source.Count() < 2)
        return CalcException; // no substrate and ambient
    // Room for every layer at once: grown layer by layer, a new stack (one per point of the
    // parallel scan) constructed and copied each layer, texts included, at every step of the
    // growth, which cost a map point more than its recursion. A reused stack keeps its room.
    if (layers->capacity < source.Count()) {
        layers->SetSize(source.Count(), Schicht<T>());
        layers->Clear();
    }
    // Only what a calculation reads travels, straight into the stack's own records; n, the file
    // name, the density and the material get the defaults of a new layer. A record whose texts
    // are the defaults already keeps them, so a reused stack copies and allocates no text.
    const ComplexOf<T> defaultN(T(1.0), T(0.0)); // as a new layer has it
    for (int i = 0; i < source.Count(); ++i) {
        Schicht<T>& layer = layers->items[i];
        layer.CopyCalculationFields(source[i]);
        layer.n = defaultN;
        if (layer.layer_db.View() != "vacuum")
            layer.layer_db = "vacuum";
        layer.layer_density = 0.0;
        if (!layer.layer_material.IsEmpty())
            layer.layer_material.Clear();
    }
    layers->count = source.Count();
    // Depths of the upper interfaces, from the substrate's own z upwards.
    CumulateLayerDepths(layers);
    const SlicingResult sliced =
        BuildSliceSystem<T>(layers, gauss, state->layersegmentationmode, state->magnetizationmode,
                            state->segmentationmodel, N::FromDouble(state->minlayerthickness),
                            N::FromDouble(state->maxlayerthickness),
                            N::FromDouble(state->gradientscale), gausscoupling);
    if (sliced != SlicingResult::Sliced) {
        if (ClaimStackFailureReport())
            std::fprintf(stderr, "%s\n",
                         SlicingFailureText(sliced, ProfileTraits<T>::MaxSlices()).c_str());
        return CalcException;
    }
    if (layers->Count() < 2)
        return CalcException; // the segmentation range lies empty (heights below -60 Angstrom)
    return CalcSuccess;
}

template <class T>
int EvaluateAngleSample(const CStateHandler& state, CVector<Schicht<T>>& layers, const T& k,
                        const T& theta, bool bothrays, SampleWork<T>& work, T& r1, T& r2,
                        bool& computed)
{
    computed = false;
    if (!AlgorithmAvailable(state.algorithm))
        return CalcException;
    switch (state.algorithm) {
    case AlgorithmParratt: {
        const T m = NumberTraits<T>::FromDouble(state.magnetizationmode != 0 ? 1.0 : 0.0);
        ParrattWaveVectors(&layers, k, theta, m, &work.kz);
        ParrattInterfaces(&layers, &work.kz, &work.rp, &work.rs);
        r1 = ParrattRecursion(&layers, &work.kz, &work.rp, &work.rs, &state.polarization, 1);
        if (!IsFiniteValue(r1))
            return CalcException;
        if (bothrays) {
            // n depends on the sign of the magnetic term: ray 2 sees the reversed magnetisation.
            const T minus = -m;
            ParrattWaveVectors(&layers, k, theta, minus, &work.kz);
            ParrattInterfaces(&layers, &work.kz, &work.rp, &work.rs);
            r2 = ParrattRecursion(&layers, &work.kz, &work.rp, &work.rs, &state.polarization, 2);
            if (!IsFiniteValue(r2))
                return CalcException;
        }
        computed = true;
        return CalcSuccess;
    }
    case AlgorithmFullMatrix: {
        using N = NumberTraits<T>;
        // Both beams come from one stack: the magnetisation lives in the layers' tensors.
        // FullMatrixStack's parameter list is fixed with ray 2 in its first output and ray 1 in
        // its second, hence (r2, r1).
        const FullMatrixFormalism<T> formalism{&layers, state.scattering != 0};
        formalism.FullMatrixStack(theta, N::FromDouble(state.maggamma), N::FromDouble(state.magphi),
                                  k, state.magnetizationmode != 0, r2, r1, state.polarization,
                                  N::FromDouble(state.epsilon));
        if (!IsFiniteValue(r1) || (bothrays && !IsFiniteValue(r2)))
            return CalcException;
        computed = true;
        return CalcSuccess;
    }
    case AlgorithmZak: {
        using N = NumberTraits<T>;
        // The magnetisation comes from the state's direction and each layer's ddelta and dbeta.
        const ZakFormalism<T> formalism{&layers, state.scattering != 0};
        formalism.ZakStack(theta, N::FromDouble(state.maggamma), N::FromDouble(state.magphi), k,
                           state.magnetizationmode != 0, r2, r1, state.polarization,
                           N::FromDouble(state.epsilon));
        if (!IsFiniteValue(r1) || (bothrays && !IsFiniteValue(r2)))
            return CalcException;
        computed = true;
        return CalcSuccess;
    }
    default:
        return CalcSuccess; // an unknown algorithm computes nothing
    }
}

template <class T>
int ResolutionKernel(const CStateHandler& state, CVector<Schicht<T>>& layers, const T& k, double qz,
                     bool dichroic, SampleWork<T>& work, double* out1, double* out2)
{
    using std::abs;
    using N = NumberTraits<T>;
    const double resolution = state.resolution;
    // One sample below the threshold; a NaN resolution takes all nine.
    const int samples = resolution < kSingleSampleResolution ? 1 : kResolutionSamples;
    const T zero = N::FromDouble(0.0);
    const T one = N::FromDouble(1.0);
    const T twok = N::FromDouble(2.0) * k;
    T sum1 = zero;
    T sum2 = zero;
    T r1 = zero;
    T r2 = zero;
    for (int j = 0; j < samples; ++j) {
        // The single sample keeps offset 1.0: it lies at qz + resolution, not at qz.
        const T w = N::FromDouble(samples == 1 ? 1.0 : ResolutionWeights[j]);
        const T x = SampleSine<T>(qz, ResolutionOffsets[j] * resolution, twok);
        if (dichroic ? x > one : abs(x) >= one)
            return CalcAngleCriterion;
        const T theta = CalcTraits<T>::Angle(x);
        if (!(theta >= zero))
            continue; // negative or undefined angle: the sample adds nothing, no renormalisation
        bool computed = false;
        int result;
        try {
            result = EvaluateAngleSample(state, layers, k, theta, dichroic, work, r1, r2, computed);
        } catch (...) {
            return CalcException;
        }
        if (result != CalcSuccess)
            return result;
        if (computed) {
            sum1 += w * r1;
            *out1 = N::ToDouble(sum1);
            if (dichroic) {
                sum2 += w * r2;
                *out2 = N::ToDouble(sum2);
            }
        }
    }
    return CalcSuccess;
}

template <class T>
int EvaluateAtAngle(const CStateHandler& state, double theta, CVector<Schicht<T>>& layers,
                    const T& k, bool dichroic, SampleWork<T>& work, double* out1, double* out2)
{
    using N = NumberTraits<T>;
    T r1 = N::FromDouble(0.0);
    T r2 = N::FromDouble(0.0);
    bool computed = false;
    int result;
    try {
        result = EvaluateAngleSample(state, layers, k, N::FromDouble(theta), dichroic, work, r1, r2,
                                     computed);
    } catch (...) {
        return CalcException;
    }
    if (result != CalcSuccess)
        return result;
    if (computed) {
        *out1 = N::ToDouble(r1);
        if (dichroic)
            *out2 = N::ToDouble(r2);
    }
    return CalcSuccess;
}

template <class T>
int FastResolution(CDataSet* set, const CStateHandler& state, CVector<Schicht<T>>& layers,
                   const T& k, bool dichroic, SampleWork<T>& work)
{
    using std::abs;
    using N = NumberTraits<T>;
    const int n = set->qz.Count();
    const T zero = N::FromDouble(0.0);
    const T one = N::FromDouble(1.0);
    const T twok = N::FromDouble(2.0) * k;
    for (int i = 0; i < n; ++i) {
        const T x = SampleSine<T>(set->qz[i], 0.0, twok);
        if (dichroic ? x >= one : abs(x) >= one)
            return CalcAngleCriterion;
        const T theta = CalcTraits<T>::Angle(x);
        if (!(theta >= zero))
            continue;
        const int result = EvaluateAtAngle(state, N::ToDouble(theta), layers, k, dichroic, work,
                                           &set->Rp[i], dichroic ? &set->Rm[i] : nullptr);
        if (result != CalcSuccess)
            return result;
    }
    // The interpolation reads the unconvolved curves, never values already convolved. A point
    // whose qz is NaN (a value a state file could not give) has no place among the others: the
    // grid holds the other points only, or the neighbours of such a point would interpolate
    // towards it and become NaN too. `place` is a point's index on the grid.
    CDataSet unconvolved;
    std::vector<unsigned> place(std::size_t(n), 0u);
    for (int i = 0; i < n; ++i) {
        if (std::isnan(set->qz[i]))
            continue;
        place[std::size_t(i)] = unsigned(unconvolved.qz.Count());
        unconvolved.qz.Add(set->qz[i]);
        unconvolved.Rp.Add(set->Rp[i]);
        if (dichroic)
            unconvolved.Rm.Add(set->Rm[i]);
    }
    const double* grid = unconvolved.qz.items;
    const double resolution = state.resolution;
    for (int i = 0; i < n; ++i) {
        T sump = zero;
        T summ = zero;
        for (int j = 0; j < kResolutionSamples; ++j) {
            double q = set->qz[i] + ResolutionOffsets[j] * resolution;
            if (!(q >= 0.0))
                continue;
            q = N::ToDouble(N::FromDouble(q)); // the sample position in T (float rounds it)
            const DataSetPoint p =
                InterpolateDataSetAtQz(unconvolved, q, place[std::size_t(i)], grid);
            const T w = N::FromDouble(ResolutionWeights[j]);
            sump += w * N::FromDouble(p.Rp);
            summ += w * N::FromDouble(p.Rm);
        }
        if (dichroic) {
            set->Rp[i] = N::ToDouble(sump);
            set->Rm[i] = N::ToDouble(summ);
        } else {
            set->R0[i] = N::ToDouble(sump);
        }
    }
    return CalcSuccess;
}
