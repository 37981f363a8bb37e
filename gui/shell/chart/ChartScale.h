#pragma once
// Linear and decimal-logarithmic maps of one interval onto another: data to pixels and back for
// the chart, and the sliders and spline editors of the model tables.

// b's position within [a, c] carried linearly onto [d, e]: d - (a - b) / (a - c) * (d - e).
double ScaleLinear(double a, double b, double c, double d, double e);

// b's position within the decimal-logarithmic range [a, c] carried linearly onto [d, e] (data to
// pixel on a log axis). Each of a, b, c that is <= 0 counts as 1e-50 (a NaN is kept).
double ScaleLog(double a, double b, double c, double d, double e);

// b's linear position within [a, c] carried logarithmically onto [d, e] (pixel to data on a log
// axis): 10^(lg d - (lg d - lg e) (a - b) / (a - c)). A d or e that is <= 0 counts as 1e-50.
double ScaleLogInverse(double a, double b, double c, double d, double e);
