#pragma once

#include "engine/calc/CalcResult.h"
#include "engine/calc/CalcStack.h"
#include "engine/calc/CalcTraits.h"
#include "engine/calc/Parratt.h"

template <class T>
int BuildCalculationStack(CStateHandler* state, CVector<Schicht<T>>* layers,
                          const CVector<CGaussFunc>* gauss, bool gausscoupling)
{
    (void)gauss; // read by the slicing once it is available
    (void)gausscoupling;
    if (!AlgorithmAvailable(state->algorithm))
        return CalcException;
    layers->Clear();
    if (state->mode == 1)
        return CalcException; // the element profile is not available in this build
    const CVector<Schicht<double>>& source = state->layers;
    if (source.Count() < 2)
        return CalcException; // no substrate and ambient
    for (int i = 0; i < source.Count(); ++i) {
        // Only the geometry, the optical block and the roughness travel; n, the file name, the
        // density and the material keep the defaults of a new layer.
        Schicht<double> plain;
        plain.z = source[i].z;
        plain.d = source[i].d;
        plain.delta = source[i].delta;
        plain.beta = source[i].beta;
        plain.ddelta = source[i].ddelta;
        plain.dbeta = source[i].dbeta;
        plain.usetensor = source[i].usetensor;
        plain.tensor = source[i].tensor;
        plain.sigma = source[i].sigma;
        Schicht<T> layer;
        layer.CopyFrom(plain);
        layers->Add(layer);
    }
    // Depths of the upper interfaces, from the substrate's own z upwards.
    for (int i = 1; i < layers->Count(); ++i)
        (*layers)[i].z = (*layers)[i - 1].z + (*layers)[i].d;
    if (state->layersegmentationmode != 0)
        return CalcException; // the slicing is not available in this build
    return CalcSuccess;
}

template <class T>
int EvaluateAngleSample(const CStateHandler& state, CVector<Schicht<T>>& layers, const T& k,
                        const T& theta, bool bothrays, SampleWork<T>& work, T& r1, T& r2,
                        bool& computed)
{
    computed = false;
    switch (state.algorithm) {
    case 0: {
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
    case 1:
    case 2:
        return CalcException; // the matrix formalisms are not available in this build
    default:
        return CalcSuccess; // an unknown algorithm computes nothing
    }
}
