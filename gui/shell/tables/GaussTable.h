#pragma once
// The magnetisation-profile table's model side: the spline built from a gauss function and the
// items of the binding list.

#include "engine/model/GaussFunc.h"

#include <string>
#include <vector>

// Replaces the spline of `function` by number + 5 points of its gauss shape
// exp(-(x - z)^2 / (2 s^2)), s = |variance|, spread evenly over z - 6 s .. z + 6 s, and switches
// the function to its spline form. The amplitudes delta and beta stay and scale the shape. A
// variance of 0 (or not finite) has no shape to sample and a number below 0 gives too few
// points: both change nothing and return false.
bool BuildGaussSpline(CGaussFunc& function, int number);

// The items of the "bind to layer" list for a model of `layerCount` layers: "all", one item per
// layer from the ambient down ("air", the middle layers by their index, "bulk"), "none". Item k
// stands for the binding k - 1, so the last one is the binding `layerCount`, which switches the
// function off.
std::vector<std::string> GaussBindingItems(int layerCount);
