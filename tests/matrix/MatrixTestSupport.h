#pragma once

#include "engine/model/Polarization.h"
#include "engine/model/Schicht.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/ComplexMatrix4.h"
#include "engine/numbers/NumberTraits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <vector>

using Cd = std::complex<double>;

inline const double kPi = std::acos(-1.0);

template <class T> ComplexOf<T> ToT(const Cd& z)
{
    return ComplexOf<T>(NumberTraits<T>::FromDouble(z.real()),
                        NumberTraits<T>::FromDouble(z.imag()));
}

template <class T> Cd ToCd(const ComplexOf<T>& z)
{
    return Cd(NumberTraits<T>::ToDouble(real(z)), NumberTraits<T>::ToDouble(imag(z)));
}

template <class T> T FromD(double x)
{
    return NumberTraits<T>::FromDouble(x);
}

// One entry of a test stack: delta, beta, thickness and roughness (Angstrom).
struct LayerSpec {
    double delta;
    double beta;
    double d;
    double sigma;
};

// The stack in T, substrate first, ambient last, without tensors.
template <class T> CVector<Schicht<T>> MakeStack(std::initializer_list<LayerSpec> specs)
{
    CVector<Schicht<T>> layers;
    for (const LayerSpec& s : specs) {
        Schicht<double> plain;
        plain.delta = s.delta;
        plain.beta = s.beta;
        plain.d = s.d;
        plain.sigma = s.sigma;
        Schicht<T> layer;
        layer.CopyFrom(plain);
        layers.Add(layer);
    }
    return layers;
}

// A 3x3 tensor block in T (row 3 and column 3 zero).
template <class T> ComplexMatrix4<T> MakeTensor(const Cd (&e)[3][3])
{
    ComplexMatrix4<T> t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = ToT<T>(e[i][j]);
    return t;
}

inline ::testing::AssertionResult ComplexNear(const Cd& actual, const Cd& expected, double tol)
{
    const double scale = std::max(std::abs(expected), 1.0);
    if (std::abs(actual - expected) <= tol * scale)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual << " differs from " << expected << " by " << std::abs(actual - expected);
}

// The two rays of a polarization case, each by its sigma and pi amplitudes.
inline CPolarization Beams(Cd s1, Cd p1, Cd s2, Cd p2)
{
    CPolarization pol;
    pol.ray1sigmare = s1.real();
    pol.ray1sigmaim = s1.imag();
    pol.ray1pire = p1.real();
    pol.ray1piim = p1.imag();
    pol.ray2sigmare = s2.real();
    pol.ray2sigmaim = s2.imag();
    pol.ray2pire = p2.real();
    pol.ray2piim = p2.imag();
    return pol;
}

// Layers of double in the number type T.
template <class T> CVector<Schicht<T>> InT(const std::vector<Schicht<double>>& layers)
{
    CVector<Schicht<T>> out;
    for (const Schicht<double>& l : layers) {
        Schicht<T> t;
        t.CopyFrom(l);
        out.Add(t);
    }
    return out;
}
