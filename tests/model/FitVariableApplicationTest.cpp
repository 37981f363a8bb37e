/*
 * Tests how fit variables are written into a CStateHandler model and read back from it. Var builds
 * one TFitVariable and Model builds a state in which every reachable number differs, so the tests
 * compare whole states with operator== rather than single fields. ApplyFitVariables copies each
 * variable's value into the number its kind, indices and data-set binding select, and returns the
 * list's length. ReadBackFitVariables copies in the other direction, either for every kind or only
 * for the four optical ones (delta, beta, deltam, betam), and never changes the model itself.
 */
#include "engine/model/FitVariableApplication.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

// Every index defaults to -1, which the cases below treat as no index or no binding; for the
// element kinds elementindex picks the element system and index the layer in it, so
// Var(FitElDensity, x, 3, 1) reaches elementsystems[1].layers[3].
TFitVariable Var(int kind, double value, int index = -1, int elementindex = -1, int dataset1 = -1,
                 int dataset2 = -1)
{
    TFitVariable v;
    v.kind = kind;
    v.value = value;
    v.index = index;
    v.elementindex = elementindex;
    v.dataset1 = dataset1;
    v.dataset2 = dataset2;
    return v;
}

// Four layers, three data sets (active flags 0, 0, 1), two gauss functions, two script
// parameters and two element systems of four element layers; every number a variable can reach
// holds a value of its own, so a write into the wrong place shows.
CStateHandler Model(int activeSet = 1)
{
    CStateHandler s;
    for (int i = 0; i < 4; ++i) {
        Schicht<double> l;
        l.d = 10.0 + i;
        l.delta = 1e-3 * (i + 1);
        l.beta = 1e-4 * (i + 1);
        l.sigma = 2.0 + i;
        l.ddelta = 1e-5 * (i + 1);
        l.dbeta = 1e-6 * (i + 1);
        s.layers.Add(l);
    }
    for (int i = 0; i < 3; ++i) {
        CDataSet set;
        set.multiplicator = 1.0 + i;
        set.qztranslation = 0.01 * i;
        // Only set 2 carries the active flag, so a measurement multiplicator written with set 1
        // active reaches sets 1 and 2, and a wrong extra write shows.
        set.active = i == 2 ? 1 : 0;
        s.datasets.Add(set);
    }
    // Tests also pass indices with no data set behind them (3, 7, -1) to see what happens when no
    // active set exists.
    s.activedatasetindex = activeSet;
    s.resolution = 0.001;
    for (int i = 0; i < 2; ++i)
        s.gaussfunctions.Add(CGaussFunc(0.1 * (i + 1), 0.2 * (i + 1), 3.0 + i, 20.0 + i));
    s.scriptparameters.Add(7.0);
    s.scriptparameters.Add(8.0);
    // Element system 0 has thicknesses 30 to 33 and system 1 has 40 to 43, so a swap of system and
    // layer index lands on a different number.
    for (int e = 0; e < 2; ++e) {
        ElementLayerSystem sys;
        for (int i = 0; i < 4; ++i) {
            ElementLayer<double> el;
            el.el_d = 30.0 + 10 * e + i;
            el.el_sigma = 1.0 + 10 * e + i;
            el.el_density = 0.05 + 0.1 * e + 0.01 * i;
            sys.layers.Add(el);
        }
        s.elementsystems.Add(sys);
    }
    return s;
}

struct ApplyCase {
    const char* label;
    TFitVariable v;
    int activeSet;
    // Changes the expected state as the variable must; nullptr when it must change nothing.
    std::function<void(CStateHandler&)> expect;
};

} // namespace

// Each case starts from a fresh model, so a write left behind by one case cannot hide a fault in
// the next.
TEST(FitVariableApplication, EachKindWritesItsNumber)
{
    // 123.5 equals no number in Model, so every write it makes can be seen.
    const double x = 123.5;
    // The binding cases show the rule: delta or beta is written when dataset1 is -1, or when the
    // active set equals dataset1 or dataset2, even when that set does not exist (active 3 of three
    // sets).
    const ApplyCase cases[] = {
        {"thickness", Var(FitThickness, x, 2), 1, [&](CStateHandler& s) { s.layers[2].d = x; }},
        {"delta, unbound", Var(FitDelta, x, 1), 1,
         [&](CStateHandler& s) { s.layers[1].delta = x; }},
        {"beta, unbound", Var(FitBeta, x, 3), 1, [&](CStateHandler& s) { s.layers[3].beta = x; }},
        {"sigma", Var(FitSigma, x, 0), 1, [&](CStateHandler& s) { s.layers[0].sigma = x; }},
        {"deltam", Var(FitDeltaM, x, 2), 1, [&](CStateHandler& s) { s.layers[2].ddelta = x; }},
        {"betam", Var(FitBetaM, x, 2), 1, [&](CStateHandler& s) { s.layers[2].dbeta = x; }},
        {"resolution ignores its index", Var(FitResolution, x, 99), 1,
         [&](CStateHandler& s) { s.resolution = x; }},
        {"meas. mult.: active set, then every set flagged active", Var(FitMeasMult, x, 99), 1,
         [&](CStateHandler& s) { s.datasets[1].multiplicator = s.datasets[2].multiplicator = x; }},
        {"meas. mult. with the flagged set active", Var(FitMeasMult, x), 2,
         [&](CStateHandler& s) { s.datasets[2].multiplicator = x; }},
        {"qz movement: active set alone", Var(FitQzMovement, x, 99), 1,
         [&](CStateHandler& s) { s.datasets[1].qztranslation = x; }},
        {"gauss delta", Var(FitGaussDelta, x, 1), 1,
         [&](CStateHandler& s) { s.gaussfunctions[1].delta = x; }},
        {"gauss beta", Var(FitGaussBeta, x, 0), 1,
         [&](CStateHandler& s) { s.gaussfunctions[0].beta = x; }},
        {"gauss var.", Var(FitGaussVariance, x, 1), 1,
         [&](CStateHandler& s) { s.gaussfunctions[1].variance = x; }},
        {"gauss z", Var(FitGaussZ, x, 0), 1, [&](CStateHandler& s) { s.gaussfunctions[0].z = x; }},
        {"script", Var(FitScript, x, 1), 1, [&](CStateHandler& s) { s.scriptparameters[1] = x; }},
        {"el density", Var(FitElDensity, x, 3, 1), 1,
         [&](CStateHandler& s) { s.elementsystems[1].layers[3].el_density = x; }},
        {"el th.", Var(FitElThickness, x, 0, 1), 1,
         [&](CStateHandler& s) { s.elementsystems[1].layers[0].el_d = x; }},
        {"el sigma", Var(FitElSigma, x, 2, 0), 1,
         [&](CStateHandler& s) { s.elementsystems[0].layers[2].el_sigma = x; }},
        // Data-set bindings of delta and beta.
        {"delta bound to -1 and 3 writes whatever the active set", Var(FitDelta, x, 2, -1, -1, 3),
         1, [&](CStateHandler& s) { s.layers[2].delta = x; }},
        {"delta bound to 2 and 3, set 2 active", Var(FitDelta, x, 2, -1, 2, 3), 2,
         [&](CStateHandler& s) { s.layers[2].delta = x; }},
        {"delta bound to 2 and 3, set 3 active", Var(FitDelta, x, 2, -1, 2, 3), 3,
         [&](CStateHandler& s) { s.layers[2].delta = x; }},
        {"delta bound to 2 and 3, set 1 active", Var(FitDelta, x, 2, -1, 2, 3), 1, nullptr},
        {"beta bound to 1 alone", Var(FitBeta, x, 0, -1, 1), 1,
         [&](CStateHandler& s) { s.layers[0].beta = x; }},
        {"beta bound to 0, set 1 active", Var(FitBeta, x, 0, -1, 0, -1), 1, nullptr},
        {"element index does not concern a layer", Var(FitThickness, x, 1, 99), 1,
         [&](CStateHandler& s) { s.layers[1].d = x; }},
        {"element index does not concern a gauss function", Var(FitGaussZ, x, 1, 99), 1,
         [&](CStateHandler& s) { s.gaussfunctions[1].z = x; }},
        {"bindings do not concern sigma", Var(FitSigma, x, 1, -1, 2, 3), 1,
         [&](CStateHandler& s) { s.layers[1].sigma = x; }},
        {"bindings do not concern deltam", Var(FitDeltaM, x, 1, -1, 2, 3), 1,
         [&](CStateHandler& s) { s.layers[1].ddelta = x; }},
        // Variables that name nothing are passed over.
        {"kind -1", Var(-1, x, 0), 1, nullptr},
        {"kind 17", Var(17, x, 0), 1, nullptr},
        {"layer index -1", Var(FitThickness, x, -1), 1, nullptr},
        {"layer index = count", Var(FitDelta, x, 4), 1, nullptr},
        {"gauss index = count", Var(FitGaussZ, x, 2), 1, nullptr},
        {"script index past the end", Var(FitScript, x, 1000), 1, nullptr},
        {"element system -1", Var(FitElDensity, x, 0, -1), 1, nullptr},
        {"element system = count", Var(FitElThickness, x, 0, 2), 1, nullptr},
        {"element layer = count", Var(FitElSigma, x, 4, 0), 1, nullptr},
        {"meas. mult. with no active set", Var(FitMeasMult, x), 3, nullptr},
        {"qz movement with active index -1", Var(FitQzMovement, x), -1, nullptr},
    };
    for (const ApplyCase& c : cases) {
        CStateHandler state = Model(c.activeSet);
        // The expected state is a copy changed only by the case's lambda; nullptr leaves it equal
        // to the untouched model.
        CStateHandler expected = state;
        if (c.expect)
            c.expect(expected);
        // The same variable goes into both lists, so the comparison judges only the model numbers.
        state.fitvariables.Add(c.v);
        expected.fitvariables.Add(c.v);
        // The count is 1 even for a variable that names nothing, since every listed variable is
        // counted.
        EXPECT_EQ(ApplyFitVariables(state), 1) << c.label;
        // The whole state is compared, so a write into any wrong field or index fails here.
        EXPECT_TRUE(state == expected) << c.label;
    }
}

// An empty list returns 0 and leaves the model equal to a fresh one.
TEST(FitVariableApplication, ListOrderAndCount)
{
    CStateHandler state = Model();
    EXPECT_EQ(ApplyFitVariables(state), 0);
    EXPECT_TRUE(state == Model());

    // Two sigma variables for layer 2 are separated by three that name nothing; the later sigma
    // must win.
    state.fitvariables.Add(Var(FitSigma, 4.0, 2));
    state.fitvariables.Add(Var(17, 1.0, 2));
    state.fitvariables.Add(Var(-1, 1.0, 2));
    state.fitvariables.Add(Var(FitSigma, 5.0, 2));
    state.fitvariables.Add(Var(FitThickness, 1.0, 50));
    EXPECT_EQ(ApplyFitVariables(state), 5); // variables that name nothing are still counted
    // 5.0 and not 4.0, so the list is applied in order and a later variable overwrites an earlier
    // one for the same number.
    EXPECT_EQ(state.layers[2].sigma, 5.0);
}

// Every kind is read with index 1 and element index 1, so element kinds read
// elementsystems[1].layers[1].
TEST(FitVariableApplication, ReadBackEveryKind)
{
    CStateHandler state = Model(1);
    const int kinds[] = {
        FitThickness,  FitDelta,    FitBeta,       FitSigma,       FitDeltaM,    FitBetaM,
        FitResolution, FitMeasMult, FitQzMovement, FitGaussDelta,  FitGaussBeta, FitGaussVariance,
        FitGaussZ,     FitScript,   FitElDensity,  FitElThickness, FitElSigma};
    // -99.0 matches no model number, so a variable that kept it was not read back.
    for (int k : kinds)
        state.fitvariables.Add(Var(k, -99.0, 1, 1));
    // Holds the model's numbers in the same order as kinds, so expected[i] belongs to variable i.
    const double expected[] = {state.layers[1].d,
                               state.layers[1].delta,
                               state.layers[1].beta,
                               state.layers[1].sigma,
                               state.layers[1].ddelta,
                               state.layers[1].dbeta,
                               state.resolution,
                               state.datasets[1].multiplicator,
                               state.datasets[1].qztranslation,
                               state.gaussfunctions[1].delta,
                               state.gaussfunctions[1].beta,
                               state.gaussfunctions[1].variance,
                               state.gaussfunctions[1].z,
                               state.scriptparameters[1],
                               state.elementsystems[1].layers[1].el_density,
                               state.elementsystems[1].layers[1].el_d,
                               state.elementsystems[1].layers[1].el_sigma};

    // Separate copies let each mode be checked against the same starting state.
    CStateHandler optical = state;
    ReadBackFitVariables(optical, true);
    CStateHandler all = state;
    ReadBackFitVariables(all, false);
    // 17 is the length of kinds and of expected.
    for (int i = 0; i < 17; ++i) {
        const bool isOptical = kinds[i] == FitDelta || kinds[i] == FitBeta ||
                               kinds[i] == FitDeltaM || kinds[i] == FitBetaM;
        EXPECT_EQ(optical.fitvariables[i].value, isOptical ? expected[i] : -99.0) << i;
        EXPECT_EQ(all.fitvariables[i].value, expected[i]) << i;
    }
    // Only the values of the variables change; the model stays as it was.
    for (CStateHandler* s : {&optical, &all}) {
        // Resetting every value to -99.0 removes the read-back values, so equality shows the model
        // numbers were left as they were.
        for (int i = 0; i < 17; ++i)
            s->fitvariables[i].value = -99.0;
        EXPECT_TRUE(*s == state);
    }
}

// Two variables bound to different data sets share one layer's delta; which of them is written,
// and which is read back, depends on the active set.
TEST(FitVariableApplication, ReadBackFollowsTheBindingRule)
{
    // Two delta variables of one layer, one for data set 1 and one for data set 2.
    CStateHandler state = Model(1);
    state.fitvariables.Add(Var(FitDelta, 0.011, 0, -1, 1));
    state.fitvariables.Add(Var(FitDelta, 0.022, 0, -1, 2));
    // With set 1 active only the first variable is applied; the second, bound to set 2, is passed
    // over.
    ApplyFitVariables(state);
    EXPECT_EQ(state.layers[0].delta, 0.011);
    // Read-back follows the same rule: only the variable whose binding matches the active set
    // takes the layer's value.
    ReadBackFitVariables(state, true);
    EXPECT_EQ(state.fitvariables[0].value, 0.011);
    EXPECT_EQ(state.fitvariables[1].value, 0.022); // not the layer's value of set 1

    // Switching to set 2 and applying again writes 0.022, the second variable's value.
    state.activedatasetindex = 2;
    ApplyFitVariables(state);
    EXPECT_EQ(state.layers[0].delta, 0.022);
    // The layer now differs from both variables, so the read-back shows which one receives it.
    state.layers[0].delta = 0.033; // a fit moves the layer's delta while set 2 is active
    ReadBackFitVariables(state, false);
    EXPECT_EQ(state.fitvariables[0].value, 0.011);
    EXPECT_EQ(state.fitvariables[1].value, 0.033);

    // A thickness variable keeps its value when only the optical kinds are read back.
    state.fitvariables.Add(Var(FitThickness, -5.0, 3));
    // Layer 3's thickness is 13, so a full read-back would have replaced -5.0.
    ReadBackFitVariables(state, true);
    EXPECT_EQ(state.fitvariables[2].value, -5.0);
}

// Each variable here names nothing, so read-back in either mode must leave the state, values
// included, as it was.
TEST(FitVariableApplication, ReadBackPassesOverVariablesThatNameNothing)
{
    CStateHandler state = Model(7); // no data set 7
    // The misses in order: kinds -1 and 17, layer 4 of four, gauss index -1, script 2 of two,
    // element system 2 of two, element layer 9, and both data-set kinds with set 7 active.
    const TFitVariable vars[] = {Var(-1, 1.0, 0),
                                 Var(17, 2.0, 0),
                                 Var(FitDelta, 3.0, 4),
                                 Var(FitGaussZ, 4.0, -1),
                                 Var(FitScript, 5.0, 2),
                                 Var(FitElSigma, 6.0, 0, 2),
                                 Var(FitElDensity, 7.0, 9, 0),
                                 Var(FitMeasMult, 8.0),
                                 Var(FitQzMovement, 9.0)};
    for (const TFitVariable& v : vars)
        state.fitvariables.Add(v);
    const CStateHandler before = state;
    // Both modes run on the same state, so a write by either one breaks the final comparison.
    ReadBackFitVariables(state, false);
    ReadBackFitVariables(state, true);
    EXPECT_TRUE(state == before);
}
