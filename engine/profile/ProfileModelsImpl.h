#pragma once

#include "engine/profile/ProfileModels.h"
#include "engine/profile/ProfileStack.h"

#include <cstddef>

// The models on an unpacked stack. `Tensor` false evaluates only delta, beta, ddelta and dbeta
// and leaves the tensor block of the record alone: the segmentation's gradient probes need no
// more, and their records never leave the segmentation.

namespace profile_detail
{

template <bool Tensor> constexpr std::size_t BlendCount()
{
    return Tensor ? kBlendCount : kScalarBlendCount;
}

template <bool Tensor, class T> void ClearSums(ProfileStack<T>& st)
{
    for (std::size_t k = 0; k < BlendCount<Tensor>(); ++k)
        st.sums[k] = st.zero;
}

// Writes the model's result; with `normalise` every value is divided by the weight sum `scale`.
template <bool Tensor, class T>
void WriteResult(ProfileStack<T>& st, Schicht<T>& result, const T& x, bool normalise,
                 const T& scale)
{
    result.z = x;
    SetProfileName(result.layer_db);
    result.sigma = st.zero;
    if (normalise) {
        // A weight sum of exactly 0 leaves every value 0 (even next to an infinite value).
        if (scale == st.zero)
            ClearSums<Tensor>(st);
        else
            for (std::size_t k = 0; k < BlendCount<Tensor>(); ++k)
                st.sums[k] = st.sums[k] / scale;
    }
    result.delta = st.sums[0];
    result.beta = st.sums[1];
    result.ddelta = st.sums[2];
    result.dbeta = st.sums[3];
    if constexpr (Tensor) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                result.tensor.e[r][c] = ComplexOf<T>(st.sums[std::size_t(4 + 2 * (3 * r + c))],
                                                     st.sums[std::size_t(5 + 2 * (3 * r + c))]);
    }
}

template <bool Tensor, class T>
void AddWeighted(ProfileStack<T>& st, const BlendValues<T>& v, const T& w)
{
    for (std::size_t k = 0; k < BlendCount<Tensor>(); ++k)
        st.sums[k] += w * v[k];
}

// (1 - A) (B + 1) / 4 with A the erf at the layer's upper and B at its lower interface.
template <class T> T OccupancyFromErfs(const ProfileStack<T>& st, const T& a, const T& b)
{
    return (st.one - a) * (b + st.one) * st.quarter;
}

template <class T> T Occupancy(const ProfileStack<T>& st, int j, const T& x)
{
    using Traits = ProfileTraits<T>;
    const int n = st.count;
    if (j < 0 || j >= n)
        return st.zero; // names no layer
    if (j == 0)
        return OccupancyFromErfs(st, Traits::Erf(st.U(0, x)), Traits::Erf((x - st.lowEnd) * st.c));
    if (j == n - 1)
        return OccupancyFromErfs(st, Traits::Erf((x - st.highEnd) * st.c),
                                 Traits::Erf(st.U(std::size_t(n - 2), x)));
    return OccupancyFromErfs(st, Traits::Erf(st.U(std::size_t(j), x)),
                             Traits::Erf(st.U(std::size_t(j - 1), x)));
}

template <bool Tensor, class T> void Product(ProfileStack<T>& st, Schicht<T>& result, const T& x)
{
    using Traits = ProfileTraits<T>;
    const int n = st.count;
    ClearSums<Tensor>(st);
    T weights = st.zero;
    if (n == 1) {
        weights = st.one;
        AddWeighted<Tensor>(st, st.values[0], st.one);
    } else if (n > 1) {
        // The erf of an interface does not depend on the layer; only the choice between its two
        // smoothed steps does.
        const std::size_t interfaces = std::size_t(n - 1);
        for (std::size_t i = 0; i < interfaces; ++i) {
            const T e = Traits::Erf(st.U(i, x));
            st.up[i] = (e + st.one) * st.half;
            st.down[i] = (st.one - e) * st.half;
        }
        for (std::size_t j = 0; j < std::size_t(n); ++j) {
            T w = st.one;
            // Positions decide, not indices: a layer of thickness 0 lies below its own lower
            // interface.
            for (std::size_t i = 0; i < interfaces; ++i)
                w = (st.z[j] > st.z[i] ? st.up[i] : st.down[i]) * w;
            weights += w;
            AddWeighted<Tensor>(st, st.values[j], w);
        }
    }
    WriteResult<Tensor>(st, result, x, true, weights);
}

template <bool Tensor, class T>
void OccupancyMean(ProfileStack<T>& st, Schicht<T>& result, const T& x)
{
    using Traits = ProfileTraits<T>;
    const int n = st.count;
    ClearSums<Tensor>(st);
    T weights = st.zero;
    if (n == 1) {
        const T w = Occupancy(st, 0, x);
        weights += w;
        AddWeighted<Tensor>(st, st.values[0], w);
    } else if (n > 1) {
        // Interface i is the upper side of layer i and the lower side of layer i+1: one erf
        // serves both, with the same value as two separate look-ups.
        const std::size_t interfaces = std::size_t(n - 1);
        for (std::size_t i = 0; i < interfaces; ++i)
            st.e[i] = Traits::Erf(st.U(i, x));
        const T bottom = Traits::Erf((x - st.lowEnd) * st.c);
        const T top = Traits::Erf((x - st.highEnd) * st.c);
        for (std::size_t j = 0; j < std::size_t(n); ++j) {
            const T& a = j + 1 < std::size_t(n) ? st.e[j] : top;
            const T& b = j > 0 ? st.e[j - 1] : bottom;
            const T w = OccupancyFromErfs(st, a, b);
            weights += w;
            AddWeighted<Tensor>(st, st.values[j], w);
        }
    }
    WriteResult<Tensor>(st, result, x, true, weights);
}

template <bool Tensor, class T> void StepSum(ProfileStack<T>& st, Schicht<T>& result, const T& x)
{
    using Traits = ProfileTraits<T>;
    const int n = st.count;
    ClearSums<Tensor>(st);
    if (n > 0) {
        for (std::size_t i = 0; i + 1 < std::size_t(n); ++i) {
            // The argument is negated before the division: g runs from 2 far below the
            // interface to 0 far above it.
            const T g = Traits::Erf(-(x - st.z[i]) / st.s[i] * st.c) + st.one;
            AddWeighted<Tensor>(st, st.halfstep[i], g);
        }
        const BlendValues<T>& ambient = st.values[std::size_t(n - 1)];
        for (std::size_t k = 0; k < BlendCount<Tensor>(); ++k)
            st.sums[k] += ambient[k];
    }
    WriteResult<Tensor>(st, result, x, false, st.one);
}

// The model that `segmentationmodel` names: 0 product, 1 occupancy, any other value step sum.
template <bool Tensor, class T>
void EvaluateModel(int model, ProfileStack<T>& st, Schicht<T>& result, const T& x)
{
    if (model == 0)
        Product<Tensor>(st, result, x);
    else if (model == 1)
        OccupancyMean<Tensor>(st, result, x);
    else
        StepSum<Tensor>(st, result, x);
}

} // namespace profile_detail

template <class T>
void ProfileModelProduct(const CVector<Schicht<T>>& layers, Schicht<T>& result, const T& x)
{
    ProfileStack<T> st(layers);
    profile_detail::Product<true>(st, result, x);
}

template <class T>
void ProfileModelOccupancy(const CVector<Schicht<T>>& layers, Schicht<T>& result, const T& x)
{
    ProfileStack<T> st(layers);
    profile_detail::OccupancyMean<true>(st, result, x);
}

template <class T>
void ProfileModelStepSum(const CVector<Schicht<T>>& layers, Schicht<T>& result, const T& x)
{
    ProfileStack<T> st(layers);
    profile_detail::StepSum<true>(st, result, x);
}

template <class T> T LayerOccupancy(const CVector<Schicht<T>>& layers, int j, const T& z)
{
    ProfileStack<T> st(layers);
    return profile_detail::Occupancy(st, j, z);
}
