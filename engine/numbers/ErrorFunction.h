#pragma once

// The error function that shapes every rough interface, from the regularised incomplete gamma
// function (series and Lentz continued fraction, single-precision running sums, accuracy about
// 1e-7), served from a table of 20001 values built on first use.

double LnGamma(double x);
void GammaSeries(double* p, double a, double x, double* lnGamma);
void GammaContinuedFraction(double* q, double a, double x, double* lnGamma);
double GammaP(double a, double x);
double Erf(double x);

// erf(x) by linear interpolation in the table at x_i = -5 + 10 i / 19999, i = 0..20000; exactly
// -1 below -5 and +1 above 5; NaN for NaN. The first call from any number of threads builds the
// table once; it then lives, unchanged, until the process ends.
double TabulatedErf(double x);
