/*
 * Turns a parameter vector into a chi-square: it writes the vector into the fit variables, clamps
 * each into its bounds and hands them to the model through the two virtual operations.
 */
#include "engine/fit/ChiSquareFit.h"

#include <algorithm>

void CChiSquareFit::ResetParameters()
{
    restart = true;
    parameters.Clear();
    for (const TFitVariable& v : variables)
        parameters.Add(v.value);
}

void CChiSquareFit::ApplyParameters(CVector<double>& p)
{
    const int n = std::min(p.Count(), variables.Count());
    for (int i = 0; i < n; ++i)
        variables[i].value = p[i];
    // Every variable is clamped, including those past the end of p, which keep their stored
    // values.
    for (TFitVariable& v : variables) {
        if (v.lower > v.value)
            v.value = v.lower;
        if (v.value > v.upper)
            v.value = v.upper;
    }
    // The model receives only the clamped values.
    SetFitVariables(&variables);
    for (int i = 0; i < n; ++i)
        p[i] = variables[i].value;
}

double CChiSquareFit::EvaluateParameters(CVector<double>& p)
{
    ApplyParameters(p);
    lasterror = ChiSquare(&variables);
    return lasterror;
}
