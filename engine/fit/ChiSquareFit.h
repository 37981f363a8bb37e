#pragma once

#include "engine/fit/MTRand.h"
#include "engine/model/FitVariable.h"
#include "engine/numbers/CVector.h"

#include <limits>

// The fit engine that the simplex, annealing-simplex and Levenberg-Marquardt steps move: it holds
// the fit variables, the parameter vector the algorithms move, the residual vector, the simplex
// and the annealing temperature, and turns a parameter vector into a chi-square through its two
// virtual operations. Both libraries that hand fits between them are built from this definition,
// so the order of the virtual operations and of the fields is part of their interface.
//
// Calling order: construct, ResetParameters, then any number of steps, each of which evaluates
// points through EvaluateParameters. A fit is used by one thread at a time.
class CChiSquareFit
{
public:
    // Slot 0: the chi-square of the model with the variables *v.
    virtual double ChiSquare(CVector<TFitVariable>* v) = 0;
    // Slot 1: makes *v the variables of the model.
    virtual void SetFitVariables(CVector<TFitVariable>* v) = 0;
    virtual ~CChiSquareFit() = default;

    CChiSquareFit(const CChiSquareFit&) = delete;
    CChiSquareFit& operator=(const CChiSquareFit&) = delete;

    // Sets `restart` and rebuilds `parameters` from the values of `variables`, in order.
    void ResetParameters();
    // Writes p into the variables, clamps each into [lower, upper] (a lower bound above the upper
    // one leaves the upper bound), applies them through slot 1 and writes the clamped values back
    // into p. Only the first min(|p|, |variables|) entries take part.
    void ApplyParameters(CVector<double>& p);
    // ApplyParameters on p, then `lasterror` := the chi-square of the variables through slot 0,
    // which is returned. Every chi-square an algorithm takes goes through here, so every point the
    // algorithms evaluate comes back clamped into the box of the bounds.
    double EvaluateParameters(CVector<double>& p);

    // One Nelder-Mead downhill-simplex step (building the simplex first when `restart` is set).
    // Afterwards the model, the working data and `lasterror` are those of the best vertex of the
    // step's start, which is also `parameters`.
    void SimplexIteration();
    // Reflects, expands or contracts vertex h by the factor f about the centroid of the others,
    // evaluates the trial point and takes it when it is strictly better; returns its chi-square.
    double SimplexTry(int h, double f);
    // One simplex step at the annealing temperature: every comparison carries a thermal
    // fluctuation T ln(u), u drawn from the shared generator. `parameters` is left alone. The
    // model, working data and `lasterror` are those of the last point evaluated, or of the best
    // vertex when that point's chi-square is not finite.
    void AnnealingSimplexIteration();
    // SimplexTry with a fluctuated acceptance against the fluctuated worst value yh, which is
    // updated when the trial point is taken; returns the fluctuated chi-square of the trial.
    double AnnealingSimplexTry(int h, double& yh, double f);
    // One run of the box-constrained Levenberg-Marquardt solver from `parameters`, which then
    // holds the estimate; each variable gets its standard deviation, with the noise estimated
    // over the `comparedpoints` of the estimate (NaN when they are no more than the parameters the
    // data determine).
    void LevenbergMarquardtIteration();

    double temperature = 0.0;     // annealing temperature, in units of the chi-square
    double temperaturestep = 0.0; // its change per annealing step
    // The chi-square of the point evaluated last; NaN before the first evaluation.
    double lasterror = std::numeric_limits<double>::quiet_NaN();
    CVector<TFitVariable> variables;
    CVector<double> parameters; // one value per variable, in the order of `variables`
    CVector<double> residuals;  // one per qz point of every active data set, in data-set order
    bool restart = false;       // the next simplex or annealing step builds a new simplex first
    CVector<CVector<double>> vertices; // n + 1 points of n coordinates
    CVector<double> vertexvalues;      // chi-square of each vertex
    CVector<double> vertexsums;        // per coordinate, its sum over all vertices
    MTRand_int32 intgenerator;         // handles onto the library's one generator state
    MTRand realgenerator;
    // The points the last chi-square compared: the entries of `residuals` that are measurements,
    // where the others hold a constant for points the error functions pass over. The
    // Levenberg-Marquardt step estimates the noise of its standard deviations from these alone.
    // -1 when the fit does not count them: every residual then counts.
    int comparedpoints = -1;

protected:
    CChiSquareFit() = default;

private:
    void BuildSimplex();
    void ShrinkSimplex(int lo);
    void SumVertices();
};
