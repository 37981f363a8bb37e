#include "engine/fit/ChiSquareFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Nelder-Mead downhill simplex (Nelder and Mead, Comput. J. 7, 308 (1965)) in the one-step form of
// Press et al., Numerical Recipes, ch. 10.4, and its simulated-annealing variant (ch. 10.9): every
// vertex value is raised and every trial value lowered by a thermal fluctuation T ln(u), so a
// worse point is taken now and then while the temperature is high.

namespace
{

// ln(u) of a draw u in [0, 1). The draw 0 counts as the smallest positive draw 2^-32, so a
// fluctuation is always finite (about -22.2 T at most) and a temperature of 0 gives exactly 0.
double LogOfDraw(MTRand& generator)
{
    const double u = generator.NextReal();
    return std::log(u > 0.0 ? u : 1.0 / 4294967296.0);
}

} // namespace

void CChiSquareFit::SumVertices()
{
    const int n = parameters.Count();
    vertexsums.SetSize(n, 0.0);
    for (int l = 0; l < n; ++l) {
        double sum = 0.0;
        for (int k = 0; k <= n; ++k)
            sum += vertices[k][l];
        vertexsums[l] = sum;
    }
}

void CChiSquareFit::BuildSimplex()
{
    const int n = parameters.Count();
    vertices.Clear();
    for (int k = 0; k <= n; ++k)
        vertices.Add(parameters);
    vertexvalues.SetSize(n + 1, 0.0);
    for (int j = 0; j < n; ++j)
        vertices[j + 1][j] += variables[j].delta;
    for (int j = 0; j <= n; ++j)
        vertexvalues[j] = EvaluateParameters(vertices[j]);
    SumVertices();
    restart = false;
}

// Every vertex but lo moves halfway towards vertex lo and is evaluated there; the evaluation
// clamps a working copy, so the stored vertex keeps the unclamped midpoint.
void CChiSquareFit::ShrinkSimplex(int lo)
{
    const int n = parameters.Count();
    for (int k = 0; k <= n; ++k) {
        if (k == lo)
            continue;
        for (int l = 0; l < n; ++l)
            vertices[k][l] = (vertices[k][l] + vertices[lo][l]) * 0.5;
        CVector<double> point = vertices[k];
        vertexvalues[k] = EvaluateParameters(point);
    }
    SumVertices();
}

double CChiSquareFit::SimplexTry(int h, double f)
{
    const int n = parameters.Count();
    // c + f (vertex h - c), c the centroid of the other n vertices, from the running sums.
    const double c1 = (1.0 - f) / n;
    const double c2 = c1 - f;
    CVector<double> trial;
    for (int l = 0; l < n; ++l)
        trial.Add(vertexsums[l] * c1 - vertices[h][l] * c2);
    const double y = EvaluateParameters(trial);
    if (y < vertexvalues[h]) {
        vertexvalues[h] = y;
        for (int l = 0; l < n; ++l)
            vertexsums[l] += trial[l] - vertices[h][l];
        vertices[h] = trial;
    }
    return y;
}

void CChiSquareFit::SimplexIteration()
{
    if (restart)
        BuildSimplex();
    const int n = parameters.Count();
    if (n == 0)
        return;

    // Rank: lo the best (a tie moves it to the later vertex), hi the worst, nh the next worst.
    CVector<double>& y = vertexvalues;
    int hi, nh;
    if (y[0] > y[1]) {
        hi = 0;
        nh = 1;
    } else {
        hi = 1;
        nh = 0;
    }
    int lo = 0;
    for (int j = 0; j <= n; ++j) {
        if (y[j] <= y[lo])
            lo = j;
        if (y[j] > y[hi]) {
            nh = hi;
            hi = j;
        } else if (y[j] > y[nh] && j != hi) {
            nh = j;
        }
    }

    // The best vertex is the reference point of the Occam term for this step's trials.
    parameters = vertices[lo];
    double yt = SimplexTry(hi, -1.0);
    if (yt <= y[lo]) {
        SimplexTry(hi, 2.0);
    } else if (yt >= y[nh]) {
        const double ys = y[hi];
        yt = SimplexTry(hi, 0.5);
        if (yt >= ys)
            ShrinkSimplex(lo);
    }
    parameters = vertices[lo];
    EvaluateParameters(parameters);
}

double CChiSquareFit::AnnealingSimplexTry(int h, double& yh, double f)
{
    const int n = parameters.Count();
    const double c1 = (1.0 - f) / n;
    const double c2 = c1 - f;
    CVector<double> trial;
    for (int l = 0; l < n; ++l)
        trial.Add(vertexsums[l] * c1 - vertices[h][l] * c2);
    const double y = EvaluateParameters(trial);
    // The trial value is lowered by the fluctuation: a worse point can still be taken.
    const double yf = y + temperature * LogOfDraw(realgenerator);
    if (yf < yh) {
        vertexvalues[h] = y;
        yh = yf;
        for (int l = 0; l < n; ++l)
            vertexsums[l] += trial[l] - vertices[h][l];
        vertices[h] = trial;
    }
    return yf;
}

void CChiSquareFit::AnnealingSimplexIteration()
{
    if (restart)
        BuildSimplex();
    const int n = parameters.Count();
    if (n == 0)
        return;

    temperature += temperaturestep;
    if (temperature < 0.0)
        temperature = 0.0;

    // Every vertex value raised by its own fluctuation; the stored values stay as they are.
    std::vector<double> w(std::size_t(n) + 1);
    for (int j = 0; j <= n; ++j)
        w[j] = vertexvalues[j] - temperature * LogOfDraw(realgenerator);

    int hi, lo;
    double yhi, ylo, ynh;
    if (w[1] < w[0]) {
        hi = 0;
        lo = 1;
        yhi = w[0];
        ylo = ynh = w[1];
    } else {
        hi = 1;
        lo = 0;
        yhi = w[1];
        ylo = ynh = w[0];
    }
    for (int j = 2; j <= n; ++j) {
        if (w[j] <= ylo) {
            lo = j;
            ylo = w[j];
        }
        if (w[j] > yhi) {
            ynh = yhi;
            hi = j;
            yhi = w[j];
        } else if (w[j] > ynh) {
            ynh = w[j];
        }
    }

    double yt = AnnealingSimplexTry(hi, yhi, -1.0);
    if (yt <= ylo) {
        AnnealingSimplexTry(hi, yhi, 2.0);
    } else if (yt >= ynh) {
        const double ys = yhi;
        yt = AnnealingSimplexTry(hi, yhi, 0.5);
        if (yt >= ys)
            ShrinkSimplex(lo);
    }
    // The step ends on the last point it evaluated. A point that could not be computed (a failed
    // calculation, a measured value that the correction makes non-positive) is no result to leave
    // in the model, the working data and `lasterror`: the step ends on its best vertex instead.
    if (!std::isfinite(lasterror)) {
        int best = 0;
        for (int j = 1; j <= n; ++j)
            if (vertexvalues[j] < vertexvalues[best])
                best = j;
        CVector<double> vertex = vertices[best];
        EvaluateParameters(vertex);
    }
}
