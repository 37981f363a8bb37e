#pragma once

#include "engine/fit/ChiSquareFit.h"
#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"

#include <cstdint>
#include <string>

// The fit of a state's fit variables to its active data sets: a private deep copy of the state
// and a working data set. Its chi-square calculates every active data set of its state with the
// calculation entry point of the fit type (`fitasymmetry`) and sums the error functions.
class CMultiFit : public CChiSquareFit
{
public:
    // Builds the fit from *s, which it only reads: reseeds the shared generator from
    // `evo_random`, copies the state, takes the annealing temperature and its step, the fit
    // variables and one zero residual per qz point of every active data set.
    explicit CMultiFit(CStateHandler* s);
    ~CMultiFit() override = default;

    // The sum over the active data sets of `fitstate`, in index order, of the error function of
    // the fit type, plus the Occam term. Each set is calculated with its energy, resolution and
    // polarisation as the state's and with the variables *v applied while it is the active set.
    // A calculation that does not return 1 makes the chi-square +infinity and the residuals of
    // its set +infinity, so no fit can take that point; `lastcalcresult` keeps its code. So does a
    // compared point whose corrected measured value is not above 0 (the residuals of its set),
    // and a state whose active data sets compare no point at all (every residual); then
    // `lastcomparisonfailure` says why. A compared measured value of +infinity leaves the error
    // function's value as it gives it (not finite), and `lastcomparisonfailure` names the point.
    // `comparedpoints` becomes the number of points the error functions compared, summed over the
    // data sets (CheckErrorFunctionPoints).
    double ChiSquare(CVector<TFitVariable>* v) override;
    // `fitstate`'s fit-variable list := *v, then the variables are applied to its model.
    void SetFitVariables(CVector<TFitVariable>* v) override;

    CStateHandler fitstate; // the fit's own state
    CDataSet fitdata;       // the last evaluated data set with its calculated curves
    // The first calculation result other than 1 (CalcResult) of the last ChiSquare, else 1, so
    // the fit's caller can tell why a point could not be fitted.
    int32_t lastcalcresult = 1;
    // Why the last ChiSquare could not compare the data although every calculation succeeded (a
    // point whose corrected measured value is not above 0 or whose measured value is +infinity,
    // or no point compared); else empty.
    std::string lastcomparisonfailure;
};
