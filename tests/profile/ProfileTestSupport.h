#pragma once

#include "engine/model/Schicht.h"
#include "engine/numbers/CVector.h"
#include "engine/numbers/NumberTraits.h"

#include <cmath>
#include <initializer_list>

// One layer of a profile test in double: upper-interface height z (Angstrom, already cumulated),
// roughness of that interface and the four optical constants.
struct ProfileLayer {
    double z = 0.0;
    double sigma = 0.0;
    double delta = 0.0;
    double beta = 0.0;
    double ddelta = 0.0;
    double dbeta = 0.0;
};

template <class T> Schicht<T> MakeLayer(const ProfileLayer& p)
{
    using N = NumberTraits<T>;
    Schicht<T> layer;
    layer.z = N::FromDouble(p.z);
    layer.sigma = N::FromDouble(p.sigma);
    layer.delta = N::FromDouble(p.delta);
    layer.beta = N::FromDouble(p.beta);
    layer.ddelta = N::FromDouble(p.ddelta);
    layer.dbeta = N::FromDouble(p.dbeta);
    return layer;
}

template <class T> CVector<Schicht<T>> MakeStack(std::initializer_list<ProfileLayer> layers)
{
    CVector<Schicht<T>> stack;
    for (const ProfileLayer& p : layers)
        stack.Add(MakeLayer<T>(p));
    return stack;
}

template <class T> double D(const T& x)
{
    return NumberTraits<T>::ToDouble(x);
}

// Share of a layer between interfaces at zLow (roughness sLow) and zHigh (sHigh) when each is
// displaced by a gaussian: the closed form the occupancy weights approximate, from std::erf.
inline double ExactOccupancy(double x, double zLow, double sLow, double zHigh, double sHigh)
{
    const double c = 1.0 / std::sqrt(2.0);
    return (1.0 - std::erf((x - zHigh) / sHigh * c)) * (1.0 + std::erf((x - zLow) / sLow * c)) /
           4.0;
}

// A smoothed step from `below` to `above` across an interface at z with roughness sigma.
inline double ExactStep(double x, double z, double sigma, double below, double above)
{
    const double rise = 0.5 * (1.0 + std::erf((x - z) / (sigma * std::sqrt(2.0))));
    return below + (above - below) * rise;
}

// The tabulated erf agrees with the exact one to about 1e-7; the blends inherit that.
inline constexpr double kErfAccuracy = 3e-7;
