#pragma once

#include "engine/profile/ProfileModelsImpl.h"
#include "engine/profile/Segmentation.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace profile_detail
{

// The settings of one segmentation in T with the constants of the step rule.
template <class T> struct StepRule {
    using N = NumberTraits<T>;
    T minimum;
    T maximum;
    T scale;
    T zero = N::FromDouble(0.0);
    T one = N::FromDouble(1.0);
    T h = ProfileTraits<T>::ProbeDistance();
    T gradientFloor = ProfileTraits<T>::GradientFloor();
    T hundredThousand = N::FromDouble(100000.0);
    T floor = N::FromDouble(kStepFloor);

    // step(g): 1 / (g gradientscale 1e5), g = 0 counted as the gradient floor; p = 0 gives the
    // minimum; then clamped by the maximum and, winning over it, the minimum.
    T Step(const T& g) const
    {
        const T gg = g == zero ? gradientFloor : g;
        const T p = gg * scale * hundredThousand;
        T s = p == zero ? minimum : one / p;
        if (s > maximum)
            s = maximum;
        if (minimum > s)
            s = minimum;
        // The rule cannot give a positive step here (settings at 0 or below, or undefined): the
        // walk would never end.
        if (!(s > zero))
            s = floor;
        return s;
    }

    // The largest of |Q'.v - Q.v| / h over delta, beta, ddelta and dbeta.
    T Gradient(const Schicht<T>& q, const Schicht<T>& qh) const
    {
        using std::abs;
        T g = abs(qh.delta - q.delta) / h;
        const T b = abs(qh.beta - q.beta) / h;
        const T dd = abs(qh.ddelta - q.ddelta) / h;
        const T db = abs(qh.dbeta - q.dbeta) / h;
        if (b > g)
            g = b;
        if (dd > g)
            g = dd;
        if (db > g)
            g = db;
        return g;
    }
};

} // namespace profile_detail

template <class T>
SlicingResult SegmentLayers(CVector<Schicht<T>>& layers, int model, const T& minlayerthickness,
                            const T& maxlayerthickness, const T& gradientscale,
                            CVector<Schicht<T>>& slices)
{
    using profile_detail::EvaluateModel;
    using N = NumberTraits<T>;
    using Traits = ProfileTraits<T>;
    slices.Clear();
    const int n = layers.Count();
    if (n < 2)
        return SlicingResult::Sliced; // no interface to slice, and the range needs entry N-2

    int flag = 0;
    for (int i = 0; i < n - 1; ++i)
        if (layers[i].usetensor == 1) {
            flag = 1;
            break;
        }

    // The models see the ambient above every interface.
    layers[n - 1].z = Traits::AmbientHeight();
    layers[n - 1].sigma = Traits::RoughnessFloor();

    const T ten = N::FromDouble(10.0);
    const T three = N::FromDouble(3.0);
    const T thirty = N::FromDouble(30.0);
    const Schicht<T>& upper = layers[n - 2];
    const T end = upper.sigma > ten ? upper.z + three * upper.sigma : upper.z + thirty;
    T x = layers[0].sigma > ten ? -(three * layers[0].sigma) : -thirty;

    ProfileStack<T> st(layers);
    profile_detail::StepRule<T> rule{minlayerthickness, maxlayerthickness, gradientscale};
    const T half = N::FromDouble(0.5);
    Schicht<T> a;
    Schicht<T> ah;
    Schicht<T> b;
    Schicht<T> bh;
    // The walk places the slice boundaries. Every slice above the first takes all its values
    // from the post-pass below, so the walk keeps only their top heights, and the first slice
    // (the substrate side), which keeps the values of the first step's centre, whole.
    std::vector<T> tops;
    Schicht<T> first;
    const std::size_t cap = std::size_t(Traits::MaxSlices());
    while (x <= end) {
        if (tops.size() >= cap)
            return SlicingResult::TooManySlices;
        EvaluateModel<false>(model, st, a, x);
        EvaluateModel<false>(model, st, ah, x + rule.h);
        const T s1 = rule.Step(rule.Gradient(a, ah));
        if (tops.empty())
            EvaluateModel<true>(model, st, b, x + s1 * half);
        else
            EvaluateModel<false>(model, st, b, x + s1 * half);
        EvaluateModel<false>(model, st, bh, (x + rule.h) + s1 * half);
        const T s2 = rule.Step(rule.Gradient(b, bh));
        const T boundary = x + s2 * half;
        if (tops.empty()) {
            first = b;
            first.z = boundary;
            first.usetensor = flag;
        }
        tops.push_back(boundary);
        const T next = x + s2;
        if (!(next > x))
            return SlicingResult::WalkCannotAdvance; // the step vanishes against the height
        x = next;
    }
    const int k = int(tops.size());
    if (k == 0)
        return SlicingResult::Sliced;

    // What every slice shares with the records the model writes: d 0, sigma 0, name "0", n 1,
    // no density or material, row and column 3 of the tensor 0.
    Schicht<T> shared;
    SetProfileName(shared.layer_db);
    slices.SetSize(k, shared);
    slices[0] = first;
    // Every slice above the first takes the profile at its own centre.
    for (int i = 1; i < k; ++i) {
        EvaluateModel<true>(model, st, a, (tops[std::size_t(i)] + tops[std::size_t(i - 1)]) * half);
        Schicht<T>& slice = slices[i];
        slice.z = tops[std::size_t(i)];
        slice.delta = a.delta;
        slice.beta = a.beta;
        slice.ddelta = a.ddelta;
        slice.dbeta = a.dbeta;
        slice.usetensor = flag;
        slice.tensor = a.tensor;
    }
    slices[0].usetensor = 0;
    slices[k - 1].usetensor = 0;
    return SlicingResult::Sliced;
}
