#include "engine/fit/ChiSquareFit.h"
#include "engine/fit/MultiFit.h"
#include "tests/fit/FitTestSupport.h"
#include "tests/support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

namespace
{

// A fit whose chi-square is the squared distance of the variables from `centre`; it records
// every point it evaluates.
class BowlFit : public CChiSquareFit
{
public:
    BowlFit(std::initializer_list<double> centreValues, std::initializer_list<TFitVariable> vars)
        : centre(centreValues)
    {
        for (const TFitVariable& v : vars)
            variables.Add(v);
    }

    double ChiSquare(CVector<TFitVariable>* v) override
    {
        std::vector<double> point;
        double chi = 0.0;
        for (int i = 0; i < v->Count(); ++i) {
            point.push_back((*v)[i].value);
            const double d = (*v)[i].value - centre[std::size_t(i)];
            chi += d * d;
        }
        evaluated.push_back(point);
        return chi;
    }
    void SetFitVariables(CVector<TFitVariable>* v) override { applied = *v; }

    std::vector<double> centre;
    std::vector<std::vector<double>> evaluated;
    CVector<TFitVariable> applied;
};

TFitVariable Variable(double value, double step, double lower = -1e10, double upper = 1e10)
{
    TFitVariable v;
    v.value = value;
    v.delta = step;
    v.lower = lower;
    v.upper = upper;
    return v;
}

TEST(Simplex, FindsTheMinimumOfABowl)
{
    BowlFit fit({1.0, -2.0, 0.5}, {Variable(3.0, 0.5), Variable(0.0, 0.5), Variable(0.0, 0.5)});
    fit.ResetParameters();
    for (int step = 0; step < 400; ++step)
        fit.SimplexIteration();
    EXPECT_NEAR(fit.parameters[0], 1.0, 1e-6);
    EXPECT_NEAR(fit.parameters[1], -2.0, 1e-6);
    EXPECT_NEAR(fit.parameters[2], 0.5, 1e-6);
    EXPECT_LT(fit.lasterror, 1e-12);
    // The model holds the best vertex, which is `parameters`.
    EXPECT_EQ(fit.applied[0].value, fit.parameters[0]);
}

// The first step builds the n + 1 vertices (vertex j + 1 moved by step j) and evaluates them in
// order, then reflects the worst vertex through the centroid of the others.
TEST(Simplex, FirstStepBuildsTheSimplex)
{
    BowlFit fit({0.0, 0.0}, {Variable(1.0, 0.5), Variable(2.0, -1.0)});
    fit.ResetParameters();
    fit.SimplexIteration();
    ASSERT_GE(fit.evaluated.size(), 3u + 2u);
    EXPECT_EQ(fit.evaluated[0], (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(fit.evaluated[1], (std::vector<double>{1.5, 2.0}));
    EXPECT_EQ(fit.evaluated[2], (std::vector<double>{1.0, 1.0}));
    // Values 5, 6.25, 2: vertex 1 is the worst, reflected through (1, 1.5) to (0.5, 1).
    EXPECT_EQ(fit.evaluated[3], (std::vector<double>{0.5, 1.0}));
    EXPECT_FALSE(fit.restart);
    EXPECT_LE(fit.evaluated.size(), 3u + 2u + 1u + 1u); // reflection, one more try, final point
}

// Without variables the first step evaluates the one vertex, and later steps do nothing.
TEST(Simplex, NoVariables)
{
    BowlFit fit({}, {});
    fit.temperature = 5.0;
    fit.temperaturestep = -1.0;
    fit.ResetParameters();
    fit.SimplexIteration();
    EXPECT_EQ(fit.evaluated.size(), 1u);
    fit.SimplexIteration();
    fit.AnnealingSimplexIteration();
    EXPECT_EQ(fit.evaluated.size(), 1u);
    EXPECT_EQ(fit.temperature, 5.0);

    BowlFit annealed({}, {});
    annealed.ResetParameters();
    annealed.AnnealingSimplexIteration();
    EXPECT_EQ(annealed.evaluated.size(), 1u);
}

// A variable with step 0 never moves: vertex 2 equals vertex 0 in that coordinate, and so does
// every point built from them.
TEST(Simplex, StepZeroFreezesACoordinate)
{
    BowlFit fit({2.0, 3.0}, {Variable(0.0, 1.0), Variable(1.0, 0.0)});
    fit.ResetParameters();
    for (int step = 0; step < 200; ++step)
        fit.SimplexIteration();
    for (const auto& point : fit.evaluated)
        EXPECT_EQ(point[1], 1.0);
    EXPECT_LT(fit.lasterror, 8.0); // (0 - 2)^2 + (1 - 3)^2 at the start
}

// Trial points outside the box are clamped before they are evaluated; the minimum on the bound
// is found.
TEST(Simplex, TrialPointsStayInsideTheBounds)
{
    BowlFit fit({10.0}, {Variable(0.0, 1.0, -1.0, 4.0)});
    fit.ResetParameters();
    for (int step = 0; step < 100; ++step)
        fit.SimplexIteration();
    for (const auto& point : fit.evaluated) {
        EXPECT_LE(point[0], 4.0);
        EXPECT_GE(point[0], -1.0);
    }
    EXPECT_EQ(fit.parameters[0], 4.0);
    for (int k = 0; k < fit.vertices.Count(); ++k)
        EXPECT_LE(fit.vertices[k][0], 4.0);
}

// Every annealing step runs at, and stores, max(previous + step, 0).
TEST(Annealing, TemperaturePath)
{
    struct Path {
        double start, step;
        std::vector<double> temperatures;
    };
    for (const Path& path :
         {Path{10.0, -3.0, {7.0, 4.0, 1.0, 0.0, 0.0}}, Path{-5.0, 1.0, {0.0, 1.0, 2.0, 3.0}}}) {
        CStateHandler state = FilmState(100.0);
        state.fittemp = path.start;
        state.fitdtemp = path.step;
        state.fitasymmetry = 99; // no calculation needed to follow the temperature
        state.fitvariables.Add(ThicknessVariable(1, 100.0, 1.0, 0.0, 200.0));
        CMultiFit fit(&state);
        fit.ResetParameters();
        for (double expected : path.temperatures) {
            fit.AnnealingSimplexIteration();
            EXPECT_EQ(fit.temperature, expected) << path.start << " " << path.step;
        }
    }
}

// At temperature 0 the annealing step is a simplex step: it finds the minimum too, and leaves
// `parameters` at the start values.
TEST(Annealing, AtZeroTemperatureDescends)
{
    BowlFit fit({1.0, -1.0}, {Variable(3.0, 0.5), Variable(2.0, 0.5)});
    fit.ResetParameters();
    for (int step = 0; step < 300; ++step)
        fit.AnnealingSimplexIteration();
    int best = 0;
    for (int k = 1; k < fit.vertexvalues.Count(); ++k)
        if (fit.vertexvalues[k] < fit.vertexvalues[best])
            best = k;
    EXPECT_NEAR(fit.vertices[best][0], 1.0, 1e-6);
    EXPECT_NEAR(fit.vertices[best][1], -1.0, 1e-6);
    EXPECT_EQ(fit.parameters[0], 3.0);
    EXPECT_EQ(fit.parameters[1], 2.0);
}

// A trial point worse than the worst vertex is taken when its chi-square y, lowered by the
// thermal fluctuation T ln(u) of the next draw u, falls below the fluctuated worst value: hot, a
// worse point is taken; cold, never. Taken, the vertex gets the plain y and the worst value the
// fluctuated one. The draws come from a fixed seed; the first draw after seeding is the trial's.
TEST(Annealing, TrialPointIsTakenAsTheThermalFluctuationAllows)
{
    struct Case {
        double temperature;
        unsigned seed;
    };
    const Case cases[] = {{0.0, 1u},   {0.0, 2u},   {0.5, 1u},   {0.5, 3u},   {0.5, 7u},  {0.5, 9u},
                          {100.0, 1u}, {100.0, 2u}, {100.0, 3u}, {100.0, 4u}, {100.0, 5u}};
    int worseTaken = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "T " << c.temperature << ", seed " << c.seed);
        // Vertex 0 at 0 (chi-square 0.0625), vertex 1 at 1 (0.5625); reflecting vertex 1
        // through vertex 0 gives the trial point -1 with chi-square 1.5625.
        BowlFit fit({0.25}, {Variable(0.0, 1.0)});
        fit.ResetParameters();
        fit.restart = false;
        fit.vertices.Clear();
        fit.vertices.Add(Curve({0.0}));
        fit.vertices.Add(Curve({1.0}));
        fit.vertexvalues = Curve({0.0625, 0.5625});
        fit.vertexsums = Curve({1.0});
        fit.temperature = c.temperature;

        MTRand generator; // a handle onto the fit's generator state
        generator.Seed(c.seed);
        const double u = generator.NextReal();
        generator.Seed(c.seed);
        const double fluctuated = 1.5625 + c.temperature * std::log(u);
        const double worst = 0.6; // the worst vertex's value after its own fluctuation
        const bool taken = fluctuated < worst;

        double yh = worst;
        EXPECT_DOUBLE_EQ(fit.AnnealingSimplexTry(1, yh, -1.0), fluctuated);
        ASSERT_EQ(fit.evaluated.size(), 1u);
        EXPECT_EQ(fit.evaluated[0], std::vector<double>{-1.0});
        if (taken) {
            ++worseTaken;
            EXPECT_EQ(fit.vertices[1], Curve({-1.0}));
            EXPECT_EQ(fit.vertexvalues[1], 1.5625);
            EXPECT_DOUBLE_EQ(yh, fluctuated);
            EXPECT_EQ(fit.vertexsums[0], -1.0);
        } else {
            EXPECT_EQ(fit.vertices[1], Curve({1.0}));
            EXPECT_EQ(fit.vertexvalues[1], 0.5625);
            EXPECT_EQ(yh, worst);
            EXPECT_EQ(fit.vertexsums[0], 1.0);
        }
        EXPECT_EQ(fit.vertices[0], Curve({0.0}));
        EXPECT_EQ(fit.vertexvalues[0], 0.0625);
    }
    // Every hot case takes the worse point, and at T 0.5 the two seeds whose first draw lies
    // below 0.15 (7 and 9): the fluctuation's sign and size decide.
    EXPECT_EQ(worseTaken, 7);
}

// Hot, each vertex value is raised by its own fluctuation, w_j = y_j - T ln(u_j) with u_j the
// step's first draws, and the vertex of the largest w is the worst: of two vertices of equal
// chi-square, the one that drew the smaller number is reflected. The trial point is then taken
// when its value lowered by the next draw's fluctuation falls below the worst w. The draws are
// those of the reference generator (std::mt19937) after seeding, times 2^-32.
TEST(Annealing, HotStepRanksTheVerticesByTheirRaisedValues)
{
    bool seen[2][2] = {}; // [worst vertex][trial taken]
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Vertices 0 and 1 about the centre 0.5: both have chi-square 0.25.
        BowlFit fit({0.5}, {Variable(0.0, 1.0)});
        fit.ResetParameters();
        fit.restart = false;
        fit.vertices.Clear();
        fit.vertices.Add(Curve({0.0}));
        fit.vertices.Add(Curve({1.0}));
        fit.vertexvalues = Curve({0.25, 0.25});
        fit.vertexsums = Curve({1.0});
        const double T = 1.0;
        fit.temperature = T;
        fit.temperaturestep = 0.0;

        std::mt19937 reference(seed);
        double u[3];
        for (double& draw : u) {
            draw = double(reference()) / 4294967296.0;
            ASSERT_GT(draw, 0.0);
        }
        ASSERT_NE(u[0], u[1]);
        const double w[2] = {0.25 - T * std::log(u[0]), 0.25 - T * std::log(u[1])};
        const int hi = w[0] > w[1] ? 0 : 1;
        const int lo = 1 - hi;
        const double xhi = double(hi), xlo = double(lo);
        // Reflected through the other vertex: -1 or 2, chi-square 2.25 either way.
        const double reflected = 2.0 * xlo - xhi;
        const double fluctuated = 2.25 + T * std::log(u[2]);
        const bool taken = fluctuated < w[hi];
        seen[hi][taken] = true;

        MTRand generator; // a handle onto the fit's generator state
        generator.Seed(seed);
        fit.AnnealingSimplexIteration();

        ASSERT_GE(fit.evaluated.size(), 2u);
        EXPECT_EQ(fit.evaluated[0], std::vector<double>{reflected});
        if (!taken) {
            // Not below the worst: contracted halfway towards the other vertex, to the centre,
            // whose chi-square 0 is below any raised value.
            EXPECT_EQ(fit.evaluated[1], std::vector<double>{0.5});
            EXPECT_EQ(fit.vertices[hi][0], 0.5);
            EXPECT_EQ(fit.vertexvalues[hi], 0.0);
        } else if (fluctuated <= w[lo]) {
            // Below the best too: expanded to twice the distance.
            EXPECT_EQ(fit.evaluated[1], std::vector<double>{2.0 * reflected - xlo});
        } else {
            // Taken, but not the best: contracted from the taken point.
            EXPECT_EQ(fit.evaluated[1], std::vector<double>{0.5 * (xlo + reflected)});
        }
        EXPECT_EQ(fit.vertices[lo][0], xlo);
        EXPECT_EQ(fit.vertexvalues[lo], 0.25);
    }
    // The seeds reach both vertices as the worst, taken and not.
    EXPECT_TRUE(seen[0][0] && seen[0][1] && seen[1][0] && seen[1][1]);
}

// At temperature 0 every fluctuation vanishes, and each annealing step moves the simplex exactly
// as the plain simplex step does (the values of this bowl never tie).
TEST(Annealing, AtZeroTemperatureEachStepIsTheSimplexStep)
{
    BowlFit plain({1.0, -1.0, 0.5}, {Variable(3.0, 0.5), Variable(2.0, 0.7), Variable(0.0, -0.3)});
    BowlFit annealed({1.0, -1.0, 0.5},
                     {Variable(3.0, 0.5), Variable(2.0, 0.7), Variable(0.0, -0.3)});
    plain.ResetParameters();
    annealed.ResetParameters();
    for (int step = 0; step < 40; ++step) {
        plain.SimplexIteration();
        annealed.AnnealingSimplexIteration();
        ASSERT_EQ(annealed.vertexvalues, plain.vertexvalues) << step;
        ASSERT_EQ(annealed.vertices, plain.vertices) << step;
        ASSERT_EQ(annealed.vertexsums, plain.vertexsums) << step;
    }
    // The steps went somewhere: the best vertex is near the centre.
    double best = plain.vertexvalues[0];
    for (int k = 1; k < plain.vertexvalues.Count(); ++k)
        best = std::min(best, plain.vertexvalues[k]);
    EXPECT_LT(best, 0.1);
}

// Two fits from one state draw the same numbers, so their annealing runs are identical.
TEST(Annealing, SameStateSameRun)
{
    CStateHandler state = FilmState(100.0);
    state.datasets.Add(CDataSet());
    state.datasets.Add(ComputedCurve(FilmState(100.0), kCuKalphaEnergy, 40, 0.02, 0.2));
    state.fittemp = 2.0;
    state.fitdtemp = -0.1;
    state.evo_random = 99u;
    state.fitvariables.Add(ThicknessVariable(1, 104.0, 3.0, 50.0, 150.0));
    std::vector<double> runs[2];
    for (std::vector<double>& run : runs) {
        CMultiFit fit(&state);
        fit.ResetParameters();
        for (int step = 0; step < 15; ++step) {
            fit.AnnealingSimplexIteration();
            run.push_back(fit.lasterror);
            run.push_back(fit.fitstate.layers[1].d);
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// The simplex recovers the thickness of a film from a curve the engine computed, from a start
// 10 % off.
// A measurement multiplicator of 0 or below leaves the measured values without logarithm: such a
// point is no perfect fit for either step to take or to end on. The data are the model divided by
// 0.3, so chi(m) = log10(m / 0.3)^2; from the vertices 1 and 0.6 the reflection reaches 0.2 and
// is taken, and the expansion reaches -0.2.
TEST(Simplex, NeverTakesAMultiplicatorThatLeavesNothingComparable)
{
    CStateHandler state = FilmState(100.0);
    state.datasets.Add(CDataSet());
    CDataSet measured = ComputedCurve(FilmState(100.0), kCuKalphaEnergy, 30, 0.02, 0.3);
    for (double& r : measured.R0)
        r /= 0.3;
    state.datasets.Add(measured);
    TFitVariable multiplicator = Variable(1.0, -0.4, -1.0, 10.0);
    multiplicator.kind = FitMeasMult;
    state.fitvariables.Add(multiplicator);

    for (bool annealing : {false, true}) {
        CMultiFit fit(&state); // fittemp 0: the annealing step moves as the simplex step
        fit.ResetParameters();
        if (annealing)
            fit.AnnealingSimplexIteration();
        else
            fit.SimplexIteration();
        ASSERT_EQ(fit.vertices.Count(), 2);
        EXPECT_NEAR(fit.vertices[0][0], 0.2, 1e-12) << annealing; // the reflection
        EXPECT_NEAR(fit.vertices[1][0], 0.6, 1e-12) << annealing; // the expansion was not taken
        // The annealing step ends on its best vertex, not on the expansion it evaluated last;
        // the simplex step on the best vertex of its start.
        const double ended = annealing ? 0.2 : 0.6;
        EXPECT_NEAR(fit.fitstate.datasets[1].multiplicator, ended, 1e-12) << annealing;
        EXPECT_NEAR(fit.lasterror, std::pow(std::log10(ended / 0.3), 2), 1e-12) << annealing;

        for (int step = 0; step < 60; ++step) {
            if (annealing)
                fit.AnnealingSimplexIteration();
            else
                fit.SimplexIteration();
            ASSERT_TRUE(std::isfinite(fit.lasterror)) << annealing << " " << step;
        }
        int best = 0;
        for (int k = 1; k < fit.vertexvalues.Count(); ++k)
            if (fit.vertexvalues[k] < fit.vertexvalues[best])
                best = k;
        EXPECT_NEAR(fit.vertices[best][0], 0.3, 1e-6) << annealing;
    }
}

TEST(Simplex, RecoversFilmThickness)
{
    CStateHandler state = FilmState(100.0);
    state.datasets.Add(CDataSet());
    state.datasets.Add(ComputedCurve(FilmState(100.0), kCuKalphaEnergy, 80, 0.02, 0.2));
    state.fitvariables.Add(ThicknessVariable(1, 110.0, 2.0, 50.0, 150.0));
    CMultiFit fit(&state);
    fit.ResetParameters();
    for (int step = 0; step < 80; ++step)
        fit.SimplexIteration();
    EXPECT_NEAR(fit.parameters[0], 100.0, 1e-4);
    EXPECT_NEAR(fit.fitstate.fitvariables[0].value, 100.0, 1e-4);
    EXPECT_NEAR(fit.fitstate.layers[1].d, 100.0, 1e-4);
    EXPECT_LT(fit.lasterror, 1e-12);
}

} // namespace
