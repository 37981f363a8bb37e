#pragma once

#include "engine/model/Schicht.h"
#include "engine/numbers/CVector.h"
#include "engine/profile/ProfileTraits.h"

#include <array>
#include <cstddef>
#include <vector>

// The layers as the profile models read them, unpacked once per slicing so that the hot path of
// the segmentation neither allocates nor repeats work that does not depend on the height: the
// interface heights, the roughnesses with their floor, and the blended values of every layer.
// The scratch arrays hold per-height intermediate results.

// Blended values of a layer: 0 delta, 1 beta, 2 ddelta, 3 dbeta, then for every element (r, c)
// of the tensor's 3x3 block its real part at 4 + 2 (3 r + c) and its imaginary part after it.
constexpr int kScalarBlendCount = 4;
constexpr int kBlendCount = 22;
template <class T> using BlendValues = std::array<T, kBlendCount>;

template <class T> void ReadBlendValues(const Schicht<T>& layer, BlendValues<T>& v)
{
    v[0] = layer.delta;
    v[1] = layer.beta;
    v[2] = layer.ddelta;
    v[3] = layer.dbeta;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            v[4 + 2 * (3 * r + c)] = real(layer.tensor.e[r][c]);
            v[5 + 2 * (3 * r + c)] = imag(layer.tensor.e[r][c]);
        }
}

// The one-character name every profile evaluation gives its record; assigned only when the
// record holds another name, so that a reused record allocates nothing.
inline void SetProfileName(CString& name)
{
    if (!(name.Length() == 1 && name.CStr()[0] == '0'))
        name = "0";
}

template <class T> struct ProfileStack {
    using Traits = ProfileTraits<T>;
    using N = NumberTraits<T>;

    int count = 0;
    std::vector<T> z;                     // height of layer i's upper interface
    std::vector<T> s;                     // its roughness, 0 replaced by the floor
    std::vector<BlendValues<T>> values;   // layer i's blended values
    std::vector<BlendValues<T>> halfstep; // (v_i - v_(i+1)) * 0.5 per interface (step sum)
    std::vector<T> e;                     // scratch: erf(u_i(x)) per interface
    std::vector<T> up;                    // scratch: (1 + erf) / 2 per interface (product)
    std::vector<T> down;                  // scratch: (1 - erf) / 2 per interface (product)
    BlendValues<T> sums;                  // scratch: weighted sums

    T c = Traits::InvSqrt2();
    T zero = N::FromDouble(0.0);
    T one = N::FromDouble(1.0);
    T half = N::FromDouble(0.5);
    T quarter = N::FromDouble(0.25);
    T lowEnd = N::FromDouble(-1e10);
    T highEnd = N::FromDouble(1e10);

    explicit ProfileStack(const CVector<Schicht<T>>& layers) { Load(layers); }

    void Load(const CVector<Schicht<T>>& layers)
    {
        count = layers.Count();
        const std::size_t n = std::size_t(count > 0 ? count : 0);
        const std::size_t interfaces = n > 0 ? n - 1 : 0;
        z.assign(n, zero);
        s.assign(n, zero);
        values.resize(n);
        halfstep.resize(interfaces);
        e.assign(n, zero);
        up.assign(n, zero);
        down.assign(n, zero);
        const T floor = Traits::RoughnessFloor();
        for (std::size_t i = 0; i < n; ++i) {
            const Schicht<T>& layer = layers[int(i)];
            z[i] = layer.z;
            s[i] = layer.sigma == zero ? floor : layer.sigma;
            ReadBlendValues(layer, values[i]);
        }
        for (std::size_t i = 0; i < interfaces; ++i)
            for (int k = 0; k < kBlendCount; ++k)
                halfstep[i][std::size_t(k)] =
                    (values[i][std::size_t(k)] - values[i + 1][std::size_t(k)]) * half;
    }

    // u_i(x) = (x - z_i) / s_i * c, in this order.
    T U(std::size_t i, const T& x) const { return (x - z[i]) / s[i] * c; }
};
