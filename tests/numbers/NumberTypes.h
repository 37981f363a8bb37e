#pragma once

#include "engine/numbers/NumberTraits.h"

#include <gtest/gtest.h>

using AllNumberTypes = ::testing::Types<float, double, long double, MpReal>;

// Relative agreement expected between a calculation in T and the same one in double.
template <class T> double Tolerance()
{
    return NumberTraits<T>::kTolerance;
}
