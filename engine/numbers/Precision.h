#pragma once

#include "engine/numbers/MpReal.h"

#include <utility>

// The state's `precision` picks the number type of a calculation: 0 float, 2 long double,
// 3 MpReal, every other value double.
template <class T> struct NumberTypeTag {
    using Type = T;
};

// Calls f(NumberTypeTag<T>{}) with the number type that `precision` selects and returns its
// result; the entry points use it to run one instance of a driver per call.
template <class F> decltype(auto) DispatchPrecision(int precision, F&& f)
{
    switch (precision) {
    case 0:
        return std::forward<F>(f)(NumberTypeTag<float>{});
    case 2:
        return std::forward<F>(f)(NumberTypeTag<long double>{});
    case 3:
        return std::forward<F>(f)(NumberTypeTag<MpReal>{});
    default:
        return std::forward<F>(f)(NumberTypeTag<double>{});
    }
}
