#include "engine/fit/MultiFit.h"
#include "engine/calc/CalcResult.h"
#include "engine/fit/ComparedPoints.h"
#include "engine/fit/Evolution.h"
#include "engine/fit/EvolutionWorkers.h"
#include "engine/numbers/Units.h"
#include "tests/fit/FitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

namespace
{

// The film state with the calculation set 0 (inactive) followed by `sets`.
CStateHandler FitState(std::initializer_list<CDataSet> sets)
{
    CStateHandler state = FilmState(100.0);
    state.datasets.Add(CDataSet());
    for (const CDataSet& set : sets)
        state.datasets.Add(set);
    return state;
}

CDataSet Scaled(CDataSet set, double factor)
{
    for (double& r : set.R0)
        r *= factor;
    return set;
}

CDataSet Measured(int points, double factor = 1.0)
{
    return Scaled(ComputedCurve(FilmState(100.0), kCuKalphaEnergy, points, 0.02, 0.3), factor);
}

TEST(MultiFit, ConstructionTakesTheStatesSettings)
{
    CDataSet inactive = Measured(20);
    inactive.active = 0;
    CStateHandler state = FitState({Measured(50), inactive, Measured(30)});
    state.fittemp = 3.5;
    state.fitdtemp = -0.5;
    state.fitvariables.Add(ThicknessVariable(1, 110.0, 2.0, 50.0, 150.0));
    CMultiFit fit(&state);
    EXPECT_EQ(fit.residuals.Count(), 80);
    for (double r : fit.residuals)
        EXPECT_EQ(r, 0.0);
    EXPECT_EQ(fit.temperature, 3.5);
    EXPECT_EQ(fit.temperaturestep, -0.5);
    EXPECT_EQ(fit.variables, state.fitvariables);
    EXPECT_TRUE(fit.fitstate == state);
    EXPECT_TRUE(fit.parameters.IsEmpty());
    EXPECT_FALSE(fit.restart);
    EXPECT_TRUE(std::isnan(fit.lasterror)); // nothing evaluated yet
    fit.ResetParameters();
    EXPECT_TRUE(fit.restart);
    ASSERT_EQ(fit.parameters.Count(), 1);
    EXPECT_EQ(fit.parameters[0], 110.0);
}

TEST(MultiFit, ModelThatReproducesTheDataGivesZero)
{
    CStateHandler state = FitState({Measured(60)});
    state.fitvariables.Add(ThicknessVariable(1, 100.0, 2.0, 50.0, 150.0));
    CMultiFit fit(&state);
    fit.ResetParameters();
    EXPECT_NEAR(fit.EvaluateParameters(fit.parameters), 0.0, 1e-24);
    EXPECT_EQ(fit.lastcalcresult, CalcSuccess);
    for (double r : fit.residuals)
        EXPECT_NEAR(r, 0.0, 1e-12);
    // The state carries the set's wavelength and index, the working set its calculated curve.
    EXPECT_EQ(fit.fitstate.lambda, EnergyToWavelength(kCuKalphaEnergy));
    EXPECT_EQ(fit.fitstate.activedatasetindex, 1);
    ASSERT_EQ(fit.fitdata.R0.Count(), 60);
    for (int i = 0; i < 60; ++i)
        EXPECT_NEAR(fit.fitdata.R0[i], state.datasets[1].R0[i], 1e-12 * state.datasets[1].R0[i]);

    CVector<double> off;
    off.Add(110.0);
    EXPECT_GT(fit.EvaluateParameters(off), 1e-3);
    EXPECT_EQ(fit.fitstate.layers[1].d, 110.0);
    EXPECT_EQ(state.layers[1].d, 100.0); // the state the fit was built from is never written
}

// Data ten times the model: every log10 difference is 1. Two active sets (50 and 30 points,
// an inactive one between them) write their own residual segments, and the means add up.
TEST(MultiFit, ResidualSegmentsOfTwoActiveSets)
{
    CDataSet inactive = Measured(20, 1000.0);
    inactive.active = 0;
    CStateHandler state = FitState({Measured(50, 10.0), inactive, Measured(30, 100.0)});
    CMultiFit fit(&state);
    fit.ResetParameters();
    EXPECT_NEAR(fit.EvaluateParameters(fit.parameters), 1.0 + 4.0, 1e-10);
    ASSERT_EQ(fit.residuals.Count(), 80);
    for (int j = 0; j < 50; ++j)
        EXPECT_NEAR(fit.residuals[j], 1.0, 1e-10) << j;
    for (int j = 50; j < 80; ++j)
        EXPECT_NEAR(fit.residuals[j], 2.0, 1e-10) << j;
    EXPECT_EQ(fit.fitstate.activedatasetindex, 3); // the last active set
}

struct ErrorFunctionChoice {
    int fitasymmetry;
    int fiterrorfunction;
    double chi;
    double multiplicator; // of the set in the fit's state afterwards
};

TEST(MultiFit, ErrorFunctionByFitType)
{
    const ErrorFunctionChoice cases[] = {
        {0, 0, 1.0, 1.0},
        {0, 7, 1.0, 1.0},
        {0, 2, 0.0, 0.1}, // the multiplicator that puts the data on the model
        // Asymmetry: no A measured, no multiplicator written; no point compared, so no
        // chi-square either. The same for a fit type without error function.
        {1, 2, HUGE_VAL, 1.0},
        {99, 2, HUGE_VAL, 1.0},
    };
    for (const ErrorFunctionChoice& c : cases) {
        CStateHandler state = FitState({Measured(40, 10.0)});
        state.fitasymmetry = c.fitasymmetry;
        state.fiterrorfunction = c.fiterrorfunction;
        CMultiFit fit(&state);
        fit.ResetParameters();
        const double chi = fit.EvaluateParameters(fit.parameters);
        if (std::isinf(c.chi))
            EXPECT_EQ(chi, c.chi) << c.fitasymmetry;
        else
            EXPECT_NEAR(chi, c.chi, 1e-10) << c.fitasymmetry;
        EXPECT_EQ(fit.lastcomparisonfailure.empty(), std::isfinite(c.chi)) << c.fitasymmetry;
        EXPECT_NEAR(fit.fitstate.datasets[1].multiplicator, c.multiplicator, 1e-12)
            << c.fitasymmetry << " " << c.fiterrorfunction;
    }
    // The normalised member: sum (X - Y)^2 / sum (X^2 + Y^2) with X = Y + 1.
    CStateHandler state = FitState({Measured(40, 10.0)});
    state.fiterrorfunction = 1;
    double squares = 0.0;
    for (double r : state.datasets[1].R0) {
        const double y = std::log10(r / 10.0);
        squares += (y + 1.0) * (y + 1.0) + y * y;
    }
    CMultiFit fit(&state);
    fit.ResetParameters();
    EXPECT_NEAR(fit.EvaluateParameters(fit.parameters), 40.0 / squares, 1e-10);
}

// Every fit type calculates with its own entry point and compares its own curves: measured
// reflectivities ten times the model (one decade in each channel) and a measured asymmetry 0.1
// above it.
TEST(MultiFit, EachFitTypeCalculatesAndComparesItsCurves)
{
    struct FitTypeCase {
        int fitasymmetry;
        bool scan;
        double chi;
    };
    const FitTypeCase cases[] = {
        {0, false, 1.0},  // LogChiSquare of R0
        {1, false, 0.01}, // AsymmetryChiSquare
        {2, false, 2.0},  // DichroicLogChiSquare: p^2 + q^2
        {3, true, 1.0},   // EScanLogChiSquare through the parallel scan
        {4, true, 2.0},   // DicEScanLogChiSquare
    };
    for (const FitTypeCase& c : cases) {
        CStateHandler model = c.scan ? FilmOnSubstrateState() : FilmState(100.0);
        CDataSet measured = c.scan ? EScanRequest({0.05, 0.1}, 5, 620.0, 780.0) : Measured(30);
        measured.energy = kCuKalphaEnergy;
        CStateHandler calculation = model;
        calculation.lambda = EnergyToWavelength(measured.energy);
        int result = 0;
        switch (c.fitasymmetry) {
        case 0:
            result = CalcReflectivityDLL(&measured, &calculation);
            break;
        case 1:
        case 2:
            result = CalcAsymmetryDLL(&measured, &calculation);
            break;
        case 3:
            result = CalcEScanDLL(&measured, &calculation);
            break;
        case 4:
            result = CalcDicEScanDLL(&measured, &calculation);
            break;
        }
        ASSERT_EQ(result, CalcSuccess) << c.fitasymmetry;
        for (CVector<double>* curve : {&measured.R0, &measured.Rp, &measured.Rm})
            for (double& r : *curve)
                r *= 10.0;
        for (double& a : measured.A)
            a += 0.1;
        measured.active = 1;

        CStateHandler state = model;
        state.datasets.Add(CDataSet());
        state.datasets.Add(measured);
        state.fitasymmetry = c.fitasymmetry;
        CMultiFit fit(&state);
        fit.ResetParameters();
        EXPECT_NEAR(fit.EvaluateParameters(fit.parameters), c.chi, 1e-9) << c.fitasymmetry;
        EXPECT_EQ(fit.lastcalcresult, CalcSuccess) << c.fitasymmetry;
    }
}

// Averaging 2 over 10 points, window clipped at both ends. Both beams sigma on a non-magnetic
// film give an asymmetry of exactly 0, so each residual is the averaged measured value.
TEST(MultiFit, AveragingSmoothsTheMeasuredCurve)
{
    CDataSet set = Measured(10);
    set.polarization.ray2sigmare = 1.0;
    set.polarization.ray2pire = 0.0;
    for (int j = 0; j < 10; ++j)
        set.A.Add(double(j * j));
    CStateHandler state = FitState({set});
    state.fitasymmetry = 1;
    state.averaging = 2;
    CMultiFit fit(&state);
    fit.ResetParameters();
    fit.EvaluateParameters(fit.parameters);
    const double expected[10] = {5.0 / 3.0,   14.0 / 4.0,  30.0 / 5.0,  55.0 / 5.0,  90.0 / 5.0,
                                 135.0 / 5.0, 190.0 / 5.0, 255.0 / 5.0, 230.0 / 4.0, 194.0 / 3.0};
    for (int j = 0; j < 10; ++j)
        EXPECT_NEAR(fit.residuals[j], expected[j], 1e-12) << j;
    // The working set carries the measured values where the calculation wrote nothing: qz and
    // eng are never averaged.
    EXPECT_EQ(fit.fitdata.qz, set.qz);
}

TEST(MultiFit, QzMovementShiftsTheWorkingSet)
{
    CStateHandler state = FitState({Measured(10)});
    TFitVariable shift;
    shift.kind = FitQzMovement;
    shift.value = 0.01;
    state.fitvariables.Add(shift);
    CMultiFit fit(&state);
    fit.ResetParameters();
    fit.EvaluateParameters(fit.parameters);
    for (int i = 0; i < 10; ++i)
        EXPECT_DOUBLE_EQ(fit.fitdata.qz[i], state.datasets[1].qz[i] + 0.01);
}

// Occam's razor: Q (parameters_i - value_i)^2 over the evaluated values not below 1e-6.
TEST(MultiFit, OccamTerm)
{
    CDataSet set = Measured(5);
    CStateHandler state = FitState({set}); // the data reproduce the model: the Occam term alone
    state.occamq = 2.0;
    TFitVariable a; // kind -1: applied to nothing, still counted
    a.value = 1.0;
    TFitVariable b;
    b.value = 0.0;
    state.fitvariables.Add(a);
    state.fitvariables.Add(b);
    CMultiFit fit(&state);
    fit.ResetParameters();
    CVector<double> p;
    p.Add(1.5);
    p.Add(0.0000005);
    EXPECT_NEAR(fit.EvaluateParameters(p), 0.5, 1e-20);
    p[1] = 0.5;
    EXPECT_NEAR(fit.EvaluateParameters(p), 0.5 + 0.5, 1e-20);

    // A shorter variable list than `parameters`: the term covers only the variables there are.
    CVector<TFitVariable> empty;
    EXPECT_NEAR(fit.ChiSquare(&empty), 0.0, 1e-20);
    EXPECT_TRUE(fit.fitstate.fitvariables.IsEmpty());
}

// Without an active data set the chi-square applies nothing; it compares no point, so it has no
// value, whatever the Occam term would add.
TEST(MultiFit, WithoutActiveSetNothingIsApplied)
{
    CStateHandler state = FilmState(100.0);
    state.fitvariables.Add(ThicknessVariable(1, 120.0, 1.0, 0.0, 200.0));
    CMultiFit fit(&state);
    fit.ResetParameters();
    CVector<TFitVariable> moved = state.fitvariables;
    moved[0].value = 130.0;
    EXPECT_EQ(fit.ChiSquare(&moved), HUGE_VAL);
    EXPECT_TRUE(fit.fitstate == state);
    EXPECT_EQ(fit.lastcalcresult, CalcSuccess);
    EXPECT_NE(fit.lastcomparisonfailure.find("compare no point"), std::string::npos)
        << fit.lastcomparisonfailure;
    fit.fitstate.occamq = 1.0;
    fit.parameters[0] = 118.0;
    EXPECT_EQ(fit.ChiSquare(&moved), HUGE_VAL);
}

TEST(MultiFit, BoundsClampEveryEvaluation)
{
    CStateHandler state = FitState({Measured(10)});
    state.fitvariables.Add(ThicknessVariable(1, 100.0, 1.0, 5.0, 3.0)); // lower above upper
    state.fitvariables.Add(ThicknessVariable(0, 0.0, 1.0, -1.0, 1.0));
    CMultiFit fit(&state);
    fit.ResetParameters();
    for (double value : {-10.0, 4.0, 100.0}) {
        CVector<double> p;
        p.Add(value);
        p.Add(value);
        fit.EvaluateParameters(p);
        EXPECT_EQ(p[0], 3.0) << value;
        EXPECT_EQ(fit.fitstate.layers[1].d, 3.0) << value;
        EXPECT_EQ(p[1], std::clamp(value, -1.0, 1.0)) << value;
    }
}

// A calculation that fails can never look like a good fit: +infinity, never NaN, and residuals
// that make a least-squares step reject the point; the code tells why.
TEST(MultiFit, FailedCalculationIsInfinitelyBad)
{
    CStateHandler state = FitState({Measured(20)});
    state.fitqzmin = 0.1; // points below stay out of every error function
    TFitVariable shift;
    shift.kind = FitQzMovement;
    shift.lower = -20.0;
    shift.upper = 20.0;
    state.fitvariables.Add(shift);
    CMultiFit fit(&state);
    fit.ResetParameters();

    CVector<double> p;
    p.Add(10.0); // qz beyond 2k: the angle criterion
    const double bad = fit.EvaluateParameters(p);
    EXPECT_TRUE(std::isinf(bad) && bad > 0.0);
    EXPECT_EQ(fit.lasterror, bad);
    EXPECT_EQ(fit.lastcalcresult, CalcAngleCriterion);
    for (double r : fit.residuals)
        EXPECT_TRUE(std::isinf(r));

    // The next good point is a fit again; the points outside the window are back at 0.
    p[0] = 0.0;
    EXPECT_NEAR(fit.EvaluateParameters(p), 0.0, 1e-20);
    EXPECT_EQ(fit.lastcalcresult, CalcSuccess);
    for (int j = 0; j < 20; ++j) {
        EXPECT_TRUE(std::isfinite(fit.residuals[j])) << j;
        EXPECT_NEAR(fit.residuals[j], 0.0, 1e-12) << j;
    }
}

TEST(MultiFit, FailingScriptIsInfinitelyBad)
{
    CStateHandler state = FitState({Measured(10)});
    state.scriptline.Add(CString("error('no model today')"));
    CMultiFit fit(&state);
    fit.ResetParameters();
    EXPECT_EQ(fit.EvaluateParameters(fit.parameters), HUGE_VAL);
    EXPECT_EQ(fit.lastcalcresult, CalcScriptExecution);
}

// A measurement multiplicator or translator that makes a compared measured value not above 0
// leaves the error undefined: +infinity with every residual of that set, and the reason names
// the set, the point and m (t + R); the points of a set that compares well keep theirs. A state
// that compares no point at all is no perfect fit either.
TEST(MultiFit, UncomparableStateIsInfinitelyBad)
{
    CStateHandler state = FitState({Measured(20), Measured(10)});
    TFitVariable multiplicator;
    multiplicator.kind = FitMeasMult; // of every active set
    multiplicator.value = 1.0;
    multiplicator.lower = -10.0;
    multiplicator.upper = 10.0;
    state.fitvariables.Add(multiplicator);
    CMultiFit fit(&state);
    fit.ResetParameters();
    EXPECT_NEAR(fit.EvaluateParameters(fit.parameters), 0.0, 1e-20);
    EXPECT_TRUE(fit.lastcomparisonfailure.empty());

    for (double m : {0.0, -1.0}) {
        CVector<double> p;
        p.Add(m);
        EXPECT_EQ(fit.EvaluateParameters(p), HUGE_VAL) << m;
        EXPECT_EQ(fit.lasterror, HUGE_VAL) << m;
        EXPECT_EQ(fit.lastcalcresult, CalcSuccess) << m;
        const std::string why = "data set 1, point 0 (qz = 0.02): the corrected measured value m "
                                "(t + R) = " +
                                std::string(m == 0.0 ? "0" : "-1") + " * (0 + ";
        EXPECT_NE(fit.lastcomparisonfailure.find(why), std::string::npos)
            << fit.lastcomparisonfailure;
        for (double r : fit.residuals)
            EXPECT_EQ(r, HUGE_VAL) << m;
    }
    // Back at the start: a fit again, with residuals of its own.
    EXPECT_NEAR(fit.EvaluateParameters(fit.parameters), 0.0, 1e-20);
    EXPECT_TRUE(fit.lastcomparisonfailure.empty());
    for (double r : fit.residuals)
        EXPECT_NEAR(r, 0.0, 1e-12);

    // A translator below -R on the second set only: the first keeps its residuals.
    CStateHandler translated = state;
    translated.datasets[2].translator = -1.0;
    CMultiFit second(&translated);
    second.ResetParameters();
    EXPECT_EQ(second.EvaluateParameters(second.parameters), HUGE_VAL);
    EXPECT_NE(second.lastcomparisonfailure.find("data set 2, point 0"), std::string::npos)
        << second.lastcomparisonfailure;
    EXPECT_NE(second.lastcomparisonfailure.find("m (t + R) = 1 * (-1 + "), std::string::npos)
        << second.lastcomparisonfailure;
    for (int j = 0; j < 20; ++j)
        EXPECT_NEAR(second.residuals[j], 0.0, 1e-12) << j;
    for (int j = 20; j < 30; ++j)
        EXPECT_EQ(second.residuals[j], HUGE_VAL) << j;

    // Measured values that the filter leaves out everywhere: no point compared at all.
    CStateHandler zero = FitState({Scaled(Measured(10), 0.0)});
    CMultiFit none(&zero);
    none.ResetParameters();
    EXPECT_EQ(none.EvaluateParameters(none.parameters), HUGE_VAL);
    EXPECT_NE(none.lastcomparisonfailure.find("compare no point"), std::string::npos)
        << none.lastcomparisonfailure;
    for (double r : none.residuals)
        EXPECT_EQ(r, HUGE_VAL);

    // Two active sets of which only one compares points: the state compares what that one does,
    // whichever of the two it is. Data ten (a hundred) times the model are 1 (2) off in log10 at
    // every point, so the chi-square is that set's mean square, 1 (4); the other set's residuals
    // stay 0.
    struct OneComparingSet {
        CDataSet first, last;
        double firstresidual, lastresidual, chi;
    };
    const OneComparingSet sets[] = {
        {Measured(20, 10.0), Scaled(Measured(10), 0.0), 1.0, 0.0, 1.0},
        {Scaled(Measured(20), 0.0), Measured(10, 100.0), 0.0, 2.0, 4.0},
    };
    for (const OneComparingSet& one : sets) {
        CStateHandler partly = FitState({one.first, one.last});
        ASSERT_EQ(partly.occamq, 0.0);
        CMultiFit fit(&partly);
        fit.ResetParameters();
        EXPECT_NEAR(fit.EvaluateParameters(fit.parameters), one.chi, 1e-10);
        EXPECT_TRUE(fit.lastcomparisonfailure.empty()) << fit.lastcomparisonfailure;
        ASSERT_EQ(fit.residuals.Count(), 30);
        for (int j = 0; j < 20; ++j)
            EXPECT_NEAR(fit.residuals[j], one.firstresidual, 1e-10) << one.chi << " " << j;
        for (int j = 20; j < 30; ++j)
            EXPECT_NEAR(fit.residuals[j], one.lastresidual, 1e-10) << one.chi << " " << j;
    }
}

} // namespace

namespace
{

// The curves of fit type `fitType` computed on `model` (an energy scan over two qz values and
// five energies for types 3 and 4), then moved off the model by an amount that grows with the
// point, so that every point adds its own share to the chi-square.
CDataSet MeasuredForFitType(int fitType, const CStateHandler& model)
{
    const bool scan = fitType == FitEnergyScan || fitType == FitDichroicEnergyScan;
    CDataSet measured = scan ? EScanRequest({0.05, 0.1}, 5, 620.0, 780.0) : Measured(12);
    measured.energy = kCuKalphaEnergy;
    CStateHandler calculation = model;
    calculation.lambda = EnergyToWavelength(measured.energy);
    switch (fitType) {
    case FitReflectivity:
        EXPECT_EQ(CalcReflectivityDLL(&measured, &calculation), CalcSuccess);
        break;
    case FitAsymmetry:
    case FitDichroicReflectivity:
        EXPECT_EQ(CalcAsymmetryDLL(&measured, &calculation), CalcSuccess);
        break;
    case FitEnergyScan:
        EXPECT_EQ(CalcEScanDLL(&measured, &calculation), CalcSuccess);
        break;
    case FitDichroicEnergyScan:
        EXPECT_EQ(CalcDicEScanDLL(&measured, &calculation), CalcSuccess);
        break;
    }
    for (CVector<double>* curve : {&measured.R0, &measured.Rp, &measured.Rm})
        for (int j = 0; j < curve->Count(); ++j)
            (*curve)[j] *= std::pow(10.0, 0.1 * (j + 1));
    for (int j = 0; j < measured.A.Count(); ++j)
        measured.A[j] += 0.01 * (j + 1);
    measured.active = 1;
    return measured;
}

// `set` without point k: the entry k of every curve that has one removed.
CDataSet WithoutPoint(const CDataSet& set, int k)
{
    CDataSet out = set;
    for (CVector<double>* curve : {&out.qz, &out.R0, &out.A, &out.Rp, &out.Rm, &out.eng}) {
        CVector<double> kept;
        for (int j = 0; j < curve->Count(); ++j)
            if (j != k)
                kept.Add((*curve)[j]);
        *curve = kept;
    }
    return out;
}

// The state of a fit of `model` with `measured` as the active data set 1.
CStateHandler FitOf(const CStateHandler& model, const CDataSet& measured, int fitType,
                    int averaging)
{
    CStateHandler state = model;
    state.datasets.Add(CDataSet());
    state.datasets.Add(measured);
    state.activedatasetindex = 1;
    state.fitasymmetry = fitType;
    state.averaging = averaging;
    return state;
}

// The fit's chi-square at the start values and the evolution's fitness of an individual, for
// the model with `measured` as the active data set 1.
struct Rating {
    double chi;
    double fitness;
};
Rating Rate(const CStateHandler& model, const CDataSet& measured, int fitType, int averaging)
{
    CStateHandler state = FitOf(model, measured, fitType, averaging);
    state.evo_population = 1;
    CMultiFit fit(&state);
    fit.ResetParameters();
    const double chi = fit.EvaluateParameters(fit.parameters);
    EXPECT_EQ(fit.lastcalcresult, CalcSuccess) << fitType;
    EXPECT_EQ(fit.lastcomparisonfailure, "") << fitType;
    CEvolution evolution(&state);
    EvaluatePopulation(&evolution, 1);
    return {chi, evolution.fitness[0]};
}

} // namespace

// A point one of whose values is NaN (a value a state file could not give keeps its place so) is
// passed over in every fit type: the fit's chi-square and the evolution's fitness are those of
// the set without that point, which differ from those of the whole set. With a moving average a
// NaN qz is passed over by the average of the measured and of the calculated curves alike.
TEST(MultiFit, APointWithANanValueIsNotCompared)
{
    using Curve = CVector<double> CDataSet::*;
    const struct {
        int fitType;
        Curve curve;
        const char* name;
        int averaging;
    } cases[] = {
        {FitAsymmetry, &CDataSet::A, "A", 0},
        {FitEnergyScan, &CDataSet::eng, "eng", 0},
        {FitDichroicEnergyScan, &CDataSet::eng, "eng", 0},
        {FitReflectivity, &CDataSet::qz, "qz", 2},
        {FitAsymmetry, &CDataSet::qz, "qz", 2},
        {FitDichroicReflectivity, &CDataSet::qz, "qz", 2},
        {FitEnergyScan, &CDataSet::qz, "qz", 2},
        {FitDichroicEnergyScan, &CDataSet::qz, "qz", 2},
        // Guards: these were passed over before.
        {FitReflectivity, &CDataSet::qz, "qz", 0},
        {FitReflectivity, &CDataSet::R0, "R0", 0},
        {FitAsymmetry, &CDataSet::qz, "qz", 0},
        {FitDichroicReflectivity, &CDataSet::Rp, "Rp", 0},
        {FitEnergyScan, &CDataSet::R0, "R0", 0},
        {FitDichroicEnergyScan, &CDataSet::Rm, "Rm", 0},
    };
    constexpr int k = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fitType) + " " + c.name + " averaging " +
                     std::to_string(c.averaging));
        const bool scan = c.fitType == FitEnergyScan || c.fitType == FitDichroicEnergyScan;
        const CStateHandler model = scan ? FilmOnSubstrateState() : FilmState(100.0);
        const CDataSet whole = MeasuredForFitType(c.fitType, model);
        CDataSet withNan = whole;
        (withNan.*c.curve)[k] = std::numeric_limits<double>::quiet_NaN();

        const Rating all = Rate(model, whole, c.fitType, c.averaging);
        const Rating without = Rate(model, WithoutPoint(whole, k), c.fitType, c.averaging);
        const Rating nan = Rate(model, withNan, c.fitType, c.averaging);
        ASSERT_TRUE(std::isfinite(without.chi) && std::isfinite(without.fitness));
        EXPECT_NE(without.chi, all.chi);
        EXPECT_NE(without.fitness, all.fitness);
        EXPECT_NEAR(nan.chi, without.chi, 1e-12 * without.chi);
        EXPECT_NEAR(nan.fitness, without.fitness, 1e-12 * without.fitness);
    }
}

// A NaN measured value under a moving average leaves the windows of its neighbours: they are
// compared (their residuals written) and counted as compared, and only the point itself is not.
TEST(MultiFit, AnUnreadableMeasuredValueLeavesItsAveragedNeighboursCompared)
{
    using Curve = CVector<double> CDataSet::*;
    const struct {
        int fitType;
        Curve curve;
        const char* name;
    } cases[] = {
        {FitReflectivity, &CDataSet::R0, "R0"},         {FitAsymmetry, &CDataSet::A, "A"},
        {FitDichroicReflectivity, &CDataSet::Rp, "Rp"}, {FitEnergyScan, &CDataSet::R0, "R0"},
        {FitDichroicEnergyScan, &CDataSet::Rm, "Rm"},
    };
    constexpr int k = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fitType) + " " + c.name);
        const bool scan = c.fitType == FitEnergyScan || c.fitType == FitDichroicEnergyScan;
        const CStateHandler model = scan ? FilmOnSubstrateState() : FilmState(100.0);
        CDataSet measured = MeasuredForFitType(c.fitType, model);
        const int n = measured.qz.Count();
        (measured.*c.curve)[k] = std::numeric_limits<double>::quiet_NaN();
        CStateHandler state = FitOf(model, measured, c.fitType, 2);
        EXPECT_EQ(CountComparedPoints(state, 1).compared, n - 1);
        CMultiFit fit(&state);
        fit.ResetParameters();
        ASSERT_TRUE(std::isfinite(fit.EvaluateParameters(fit.parameters)));
        ASSERT_EQ(fit.residuals.Count(), n);
        // The measured curves lie off the model at every point, so every compared residual is
        // not 0; the point itself keeps the 0 it had.
        for (int j = 0; j < n; ++j) {
            if (j == k)
                EXPECT_EQ(fit.residuals[j], 0.0);
            else
                EXPECT_NE(fit.residuals[j], 0.0) << j;
        }
    }
}

namespace
{

// One Levenberg-Marquardt step from a thickness 5 Angstrom off the model: where it ends, the
// standard deviation it gives and the chi-square there.
struct Step {
    double thickness;
    double deviation;
    double chi;
};
Step StepOf(const CStateHandler& model, const CDataSet& measured, int fitType, int averaging)
{
    CStateHandler state = FitOf(model, measured, fitType, averaging);
    const double d = model.layers[1].d;
    state.fitvariables.Add(ThicknessVariable(1, d + 5.0, 1.0, d - 30.0, d + 30.0));
    CMultiFit fit(&state);
    fit.ResetParameters();
    fit.LevenbergMarquardtIteration();
    return {fit.parameters[0], fit.variables[0].stddev, fit.lasterror};
}

} // namespace

// Under a moving average, a point that the fit cannot compare for want of a number (a measured
// value its type compares, or a scan's energy, that the state file could not give) lies in no
// window, of the measured curve nor of the calculated one: the fit's chi-square, the evolution's
// fitness and a Levenberg-Marquardt step with its standard deviation are those of the set
// without the point. Before, the measured average passed over a NaN value while the calculated
// one, which has a value there, did not (and the other way round for a NaN energy).
TEST(MultiFit, UnderAMovingAverageAPointWithoutNumberLiesInNoWindow)
{
    using Curve = CVector<double> CDataSet::*;
    const struct {
        int fitType;
        Curve curve;
        const char* name;
        int averaging;
    } cases[] = {
        {FitReflectivity, &CDataSet::R0, "R0", 2},
        {FitAsymmetry, &CDataSet::A, "A", 2},
        {FitDichroicReflectivity, &CDataSet::Rp, "Rp", 2},
        {FitDichroicEnergyScan, &CDataSet::Rp, "Rp", 2},
        // The dichroic types compare both rays: a point without Rm is as unreadable.
        {FitDichroicReflectivity, &CDataSet::Rm, "Rm", 2},
        {FitDichroicEnergyScan, &CDataSet::Rm, "Rm", 2},
        {FitEnergyScan, &CDataSet::eng, "eng", 2},
        {FitDichroicEnergyScan, &CDataSet::eng, "eng", 2},
        // The fit's parallel scan averages no calculated curve, the evolution's scan does.
        {FitEnergyScan, &CDataSet::R0, "R0", 2},
        // Guards: without an average, and a NaN qz, which every average passed over before.
        {FitReflectivity, &CDataSet::R0, "R0", 0},
        {FitDichroicEnergyScan, &CDataSet::eng, "eng", 0},
        {FitReflectivity, &CDataSet::qz, "qz", 2},
    };
    constexpr int k = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fitType) + " " + c.name + " averaging " +
                     std::to_string(c.averaging));
        const bool scan = c.fitType == FitEnergyScan || c.fitType == FitDichroicEnergyScan;
        const CStateHandler model = scan ? FilmOnSubstrateState() : FilmState(100.0);
        const CDataSet whole = MeasuredForFitType(c.fitType, model);
        const CDataSet without = WithoutPoint(whole, k);
        CDataSet withNan = whole;
        (withNan.*c.curve)[k] = std::numeric_limits<double>::quiet_NaN();

        const Rating expected = Rate(model, without, c.fitType, c.averaging);
        const Rating nan = Rate(model, withNan, c.fitType, c.averaging);
        ASSERT_TRUE(std::isfinite(expected.chi) && std::isfinite(expected.fitness));
        // The point weighs: the whole set rates otherwise.
        EXPECT_NE(Rate(model, whole, c.fitType, c.averaging).chi, expected.chi);
        EXPECT_NEAR(nan.chi, expected.chi, 1e-12 * expected.chi);
        EXPECT_NEAR(nan.fitness, expected.fitness, 1e-12 * expected.fitness);

        // Guard: the point keeps the value calculated for it, in the fit's and the evolution's
        // working set alike (a scan's point without an energy, or one without qz, has none).
        if (c.curve != &CDataSet::eng && c.curve != &CDataSet::qz) {
            CStateHandler state = FitOf(model, withNan, c.fitType, c.averaging);
            state.evo_population = 1;
            CMultiFit fit(&state);
            fit.ResetParameters();
            fit.EvaluateParameters(fit.parameters);
            EXPECT_TRUE(std::isfinite((fit.fitdata.*c.curve)[k]));
            CEvolution evolution(&state);
            EvaluatePopulation(&evolution, 1);
            EXPECT_TRUE(std::isfinite((evolution.datasets[0].*c.curve)[k]));
        }

        const Step stepWithout = StepOf(model, without, c.fitType, c.averaging);
        const Step stepNan = StepOf(model, withNan, c.fitType, c.averaging);
        ASSERT_TRUE(std::isfinite(stepWithout.deviation) && stepWithout.deviation > 0.0);
        EXPECT_NEAR(stepNan.thickness, stepWithout.thickness, 1e-9 * stepWithout.deviation);
        EXPECT_NEAR(stepNan.deviation, stepWithout.deviation, 1e-9 * stepWithout.deviation);
        EXPECT_NEAR(stepNan.chi, stepWithout.chi, 1e-12 * stepWithout.chi);
    }
}
