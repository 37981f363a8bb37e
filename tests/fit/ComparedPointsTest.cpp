#include "engine/fit/ComparedPoints.h"
#include "tests/support/ModelBuilders.h"

#include "engine/fit/MultiFit.h"
#include "engine/model/StateFieldValues.h"
#include "tests/fit/FitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace
{

// One active measured set at qz 0.02, 0.03, 0.04 on the Fresnel substrate, with every
// reflectivity curve at `r` and the asymmetry at 0.1.
CStateHandler StateWithData(double r)
{
    CStateHandler state = FresnelState();
    CDataSet set;
    set.active = 1;
    set.energy = 8047.8;
    set.qz = Curve({0.02, 0.03, 0.04});
    set.R0 = Curve({r, r, r});
    set.Rp = Curve({r, r, r});
    set.Rm = Curve({r, r, r});
    set.A = Curve({0.1, 0.1, 0.1});
    state.datasets.Add(set);
    state.fitqzmin = 0.0;
    state.fitqzmax = 1.0;
    return state;
}

struct Case {
    const char* name;
    void (*change)(CStateHandler&);
    int inwindow;
    int compared;
    const char* reason; // the start of NoComparedPointReason, or "" when a point is compared
};

// Each case changes the three-point state in one way; the reason must name what is at fault.
TEST(ComparedPoints, CountsWhatTheErrorFunctionsCompare)
{
    const Case cases[] = {
        {"everything compared", [](CStateHandler&) {}, 3, 3, ""},
        {"window below the data", [](CStateHandler& s) { s.fitqzmax = 0.01; }, 0, 0,
         "no measured point of the active data sets lies in the fit window fitqzmin = 0 to "
         "fitqzmax = 0.01 (their qz run from 0.02 to 0.04)"},
        {"window ends are inclusive",
         [](CStateHandler& s) {
             s.fitqzmin = 0.04;
             s.fitqzmax = 0.04;
         },
         1, 1, ""},
        {"zero reflectivities",
         [](CStateHandler& s) {
             s.datasets[0].R0 = Curve({0, 0, -1});
         },
         3, 0,
         "none of the 3 measured points of the active data sets in the fit window fitqzmin = 0 "
         "to fitqzmax = 1 has a positive measured reflectivity"},
        {"one positive point",
         [](CStateHandler& s) {
             s.datasets[0].R0 = Curve({0, 0.5, 0});
         },
         3, 1, ""},
        // Background-subtracted data: the error functions skip raw values of 0 or below even
        // where the translator lifts them above 0.
        {"translator lifts no raw value",
         [](CStateHandler& s) {
             s.datasets[0].R0 = Curve({0, -0.1, 0});
             s.datasets[0].translator = 1.0;
         },
         3, 0,
         "none of the 3 measured points of the active data sets in the fit window fitqzmin = 0 "
         "to fitqzmax = 1 has a positive measured reflectivity"},
        {"translator makes them negative",
         [](CStateHandler& s) { s.datasets[0].translator = -1.0; }, 3, 0, "none of the 3"},
        {"multiplicator 0", [](CStateHandler& s) { s.datasets[0].multiplicator = 0.0; }, 3, 0,
         "none of the 3"},
        // The multiplicator the error function determines replaces the set's own.
        {"own multiplicator",
         [](CStateHandler& s) {
             s.datasets[0].multiplicator = 0.0;
             s.fiterrorfunction = ErrorLogChiSquareWithMultiplicator;
         },
         3, 3, ""},
        // A multiplicator fit variable moves the set's multiplicator before the first chi-square.
        {"multiplicator variable",
         [](CStateHandler& s) {
             s.datasets[0].multiplicator = 0.0;
             TFitVariable v;
             v.kind = FitMeasMult;
             v.value = 2.0;
             s.fitvariables.Add(v);
         },
         3, 3, ""},
        // Averaging lifts a zero point between positive ones, as the fit compares the smoothed set.
        {"averaging",
         [](CStateHandler& s) {
             s.datasets[0].R0 = Curve({0.5, 0, 0});
             s.averaging = 1;
         },
         3, 2, ""},
        {"asymmetry compares no logarithm",
         [](CStateHandler& s) {
             s.fitasymmetry = FitAsymmetry;
             s.datasets[0].R0 = Curve({0, 0, 0});
         },
         3, 3, ""},
        {"asymmetry without an A curve",
         [](CStateHandler& s) {
             s.fitasymmetry = FitAsymmetry;
             s.datasets[0].A.Clear();
         },
         0, 0, "no measured point of the active data sets holds the curves fit type 1 compares"},
        {"dichroic needs both channels",
         [](CStateHandler& s) {
             s.fitasymmetry = FitDichroicReflectivity;
             s.datasets[0].Rm = Curve({0.5, 0, 0.5});
             s.datasets[0].Rp = Curve({0, 0.5, 0.5});
         },
         3, 1, ""},
        {"dichroic energy scan without Rm",
         [](CStateHandler& s) {
             s.fitasymmetry = FitDichroicEnergyScan;
             s.datasets[0].Rm = Curve({0, 0, 0});
         },
         3, 0,
         "none of the 3 measured points of the active data sets in the fit window "
         "fitqzmin = 0 to fitqzmax = 1 has positive measured Rp and Rm"},
        {"energy scan", [](CStateHandler& s) { s.fitasymmetry = FitEnergyScan; }, 3, 3, ""},
        // A NaN that a state file left in a curve's place is passed over.
        {"asymmetry passes over a NaN A",
         [](CStateHandler& s) {
             s.fitasymmetry = FitAsymmetry;
             s.datasets[0].A = Curve({0.1, std::nan(""), 0.1});
         },
         3, 2, ""},
        {"energy scan passes over a NaN energy",
         [](CStateHandler& s) {
             s.fitasymmetry = FitEnergyScan;
             s.datasets[0].eng = Curve({8000, std::nan(""), 8000});
         },
         3, 2, ""},
        {"dichroic energy scan passes over a NaN energy",
         [](CStateHandler& s) {
             s.fitasymmetry = FitDichroicEnergyScan;
             s.datasets[0].eng = Curve({std::nan(""), std::nan(""), 8000});
         },
         3, 1, ""},
        {"unknown fit type", [](CStateHandler& s) { s.fitasymmetry = 7; }, 0, 0,
         "the fit type fitasymmetry = 7 compares no curve"},
        {"inactive set", [](CStateHandler& s) { s.datasets[0].active = 0; }, 3, 3,
         "no measured point of the active data sets holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStateHandler state = StateWithData(0.5);
        c.change(state);
        const ComparedPoints points = CountComparedPoints(state, 0);
        EXPECT_EQ(points.inwindow, c.inwindow);
        EXPECT_EQ(points.compared, c.compared);
        const std::string reason = NoComparedPointReason(state);
        if (*c.reason == '\0')
            EXPECT_EQ(reason, "");
        else
            EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
}

// The check agrees with the fit itself: where it finds no point, the chi-square has no value
// (+infinity, with the fit's reason) whatever the model; where it finds one, a wrong model gives
// more than 0.
TEST(ComparedPoints, AgreesWithTheChiSquare)
{
    for (double fitqzmax : {0.01, 1.0}) {
        CStateHandler state = StateWithData(1e-4); // decades below the Fresnel curve here
        state.fitqzmax = fitqzmax;
        CMultiFit fit(&state);
        fit.ResetParameters();
        CVector<TFitVariable> none;
        const double chi = fit.ChiSquare(&none);
        if (NoComparedPointReason(state).empty())
            EXPECT_GT(chi, 1.0) << fitqzmax;
        else
            EXPECT_EQ(chi, HUGE_VAL) << fitqzmax;
        EXPECT_EQ(fit.lastcomparisonfailure.empty(), NoComparedPointReason(state).empty())
            << fitqzmax;
    }
}

TEST(ComparedPoints, OneDataSetAloneAndIndexesOutside)
{
    CStateHandler state = StateWithData(0.5);
    CDataSet zeros = state.datasets[0];
    zeros.R0 = Curve({0, 0, 0});
    zeros.active = 0;
    state.datasets.Add(zeros);
    EXPECT_EQ(NoComparedPointReason(state, 0), "");
    EXPECT_EQ(
        NoComparedPointReason(state, 1).rfind("none of the 3 measured points of data set 1", 0),
        0u);
    EXPECT_EQ(NoComparedPointReason(state, 2), "there is no data set 2");
    EXPECT_EQ(NoComparedPointReason(state, -1), "there is no data set -1");
    EXPECT_EQ(CountComparedPoints(state, 5).visited, 0);
}

} // namespace
