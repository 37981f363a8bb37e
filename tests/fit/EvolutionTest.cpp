#include "engine/fit/Evolution.h"
#include "engine/fit/EvolutionWorkers.h"
#include "engine/fit/ErrorFunctions.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/OpticalConstants.h"
#include "engine/model/StateFieldValues.h"
#include "tests/fit/FitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// The film state with one measured set (index 1, active) and a thickness variable of the film.
CStateHandler EvolutionState(int population, double lower, double upper)
{
    CStateHandler state = FilmState(100.0);
    state.datasets.Add(CDataSet());
    state.datasets.Add(ComputedCurve(FilmState(100.0), kCuKalphaEnergy, 40, 0.02, 0.15));
    state.activedatasetindex = 1;
    state.evo_population = population;
    state.evo_random = 100u;
    state.evo_elite = 10.0;
    state.evo_parents = 50.0;
    state.evo_range = 5.0;
    state.evo_mixing = 20.0;
    state.evo_probability = 30.0;
    state.fitvariables.Add(ThicknessVariable(1, 100.0, 1.0, lower, upper));
    return state;
}

std::vector<double> Values(const CEvolution& e)
{
    std::vector<double> values;
    for (const CStateHandler& individual : e.population)
        values.push_back(individual.fitvariables[0].value);
    return values;
}

// The values drawn by MT19937 seeded by array with {100}, 2000 outputs discarded, times 10.
TEST(Evolution, InitialPopulationIsDrawnWithinTheBounds)
{
    CStateHandler state = EvolutionState(4, 0.0, 10.0);
    CEvolution e(&state);
    const double expected[] = {8.999538279604167, 9.74486603634432, 9.362163769546896,
                               7.610622795764357};
    ASSERT_EQ(e.population.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(e.population[i].fitvariables[0].value, expected[i]) << i;
        EXPECT_EQ(e.population[i].layers[1].d, e.population[i].fitvariables[0].value) << i;
    }
    EXPECT_EQ(e.offspring.Count(), 4);
    EXPECT_EQ(e.datasets.Count(), 4);
    EXPECT_EQ(e.generation, 0);
    EXPECT_TRUE(e.fitness.IsEmpty());
    EXPECT_TRUE(e.order.IsEmpty());
    EXPECT_TRUE(e.besthistory.IsEmpty());
    EXPECT_TRUE(e.base == state);
}

// After each generation: order is a permutation by ascending fitness, the histories hold that
// generation's worst, best and mean, and the best individual is the one nearest the thickness
// that made the data.
TEST(Evolution, GenerationOrdersAndRecords)
{
    CStateHandler state = EvolutionState(12, 95.0, 105.0);
    CEvolution e(&state);
    for (int g = 1; g <= 4; ++g) {
        EvolutionGeneration(&e);
        EXPECT_EQ(e.generation, g);
        ASSERT_EQ(e.order.Count(), 12);
        std::vector<int> sorted(e.order.begin(), e.order.end());
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(sorted[i], i);
        for (int k = 1; k < 12; ++k)
            EXPECT_LE(e.fitness[e.order[k - 1]], e.fitness[e.order[k]]);
        ASSERT_EQ(e.besthistory.Count(), g);
        EXPECT_EQ(e.besthistory.Last(), e.fitness[e.order[0]]);
        EXPECT_EQ(e.worsthistory.Last(), e.fitness[e.order[11]]);
        double sum = 0.0;
        for (double f : e.fitness)
            sum += f;
        EXPECT_DOUBLE_EQ(e.meanhistory.Last(), sum / 12);

        double nearest = 1e300;
        for (const CStateHandler& individual : e.population)
            nearest = std::min(nearest, std::fabs(individual.layers[1].d - 100.0));
        const CStateHandler& best = e.population[e.order[0]];
        EXPECT_EQ(std::fabs(best.layers[1].d - 100.0), nearest) << g;
        // The best individual's data set is its own calculation, on the measured qz points.
        EXPECT_EQ(e.datasets[e.order[0]].qz, state.datasets[1].qz);
        if (g > 1) { // the elite keeps the best so far
            EXPECT_LE(e.besthistory[g - 1], e.besthistory[g - 2]);
        }
    }
}

TEST(Evolution, SameStateSameGenerations)
{
    CStateHandler state = EvolutionState(8, 80.0, 120.0);
    std::vector<double> histories[2];
    std::vector<double> values[2];
    for (int run = 0; run < 2; ++run) {
        CEvolution e(&state);
        for (int g = 0; g < 3; ++g)
            EvolutionGeneration(&e);
        for (int g = 0; g < 3; ++g) {
            histories[run].push_back(e.besthistory[g]);
            histories[run].push_back(e.worsthistory[g]);
            histories[run].push_back(e.meanhistory[g]);
        }
        values[run] = Values(e);
    }
    EXPECT_EQ(histories[0], histories[1]);
    EXPECT_EQ(values[0], values[1]);
}

TEST(Evolution, RatingDoesNotDependOnTheNumberOfWorkers)
{
    CStateHandler state = EvolutionState(9, 80.0, 120.0);
    std::vector<double> fitness[3];
    const int workers[] = {1, 3, 16};
    for (int w = 0; w < 3; ++w) {
        CEvolution e(&state);
        EvaluatePopulation(&e, workers[w]);
        fitness[w].assign(e.fitness.begin(), e.fitness.end());
        for (double f : fitness[w])
            EXPECT_GT(f, 0.0);
    }
    EXPECT_EQ(fitness[0], fitness[1]);
    EXPECT_EQ(fitness[0], fitness[2]);
}

// Individuals whose calculation fails (the qz movement pushes points beyond the angle criterion,
// qz >= 2k = 8.16 / Angstrom) rank last with +infinity instead of looking perfect.
TEST(Evolution, FailedCalculationRanksLast)
{
    CStateHandler state = EvolutionState(10, 95.0, 105.0);
    TFitVariable shift;
    shift.kind = FitQzMovement;
    shift.lower = 0.0;
    shift.upper = 16.0;
    state.fitvariables.Add(shift);
    CEvolution e(&state);
    EvolutionGeneration(&e);
    int failed = 0;
    for (int i = 0; i < 10; ++i) {
        const bool beyond = 0.15 + e.population[i].datasets[1].qztranslation >= 8.16;
        EXPECT_EQ(std::isinf(e.fitness[i]), beyond) << i;
        failed += beyond ? 1 : 0;
    }
    ASSERT_GT(failed, 0);
    ASSERT_LT(failed, 10);
    for (int k = 10 - failed; k < 10; ++k)
        EXPECT_TRUE(std::isinf(e.fitness[e.order[k]])) << k;
}

// Individuals whose measurement multiplicator is 0 or below compare measured values that have
// no logarithm: they rank last with +infinity instead of comparing nothing and looking perfect.
TEST(Evolution, UncomparableMeasurementRanksLast)
{
    CStateHandler state = EvolutionState(10, 95.0, 105.0);
    TFitVariable multiplicator;
    multiplicator.kind = FitMeasMult;
    multiplicator.value = 1.0;
    multiplicator.lower = -1.0;
    multiplicator.upper = 1.0;
    state.fitvariables.Add(multiplicator);
    CEvolution e(&state);
    EvolutionGeneration(&e);
    int uncomparable = 0;
    for (int i = 0; i < 10; ++i) {
        const bool nonpositive = !(e.population[i].datasets[1].multiplicator > 0.0);
        EXPECT_EQ(std::isinf(e.fitness[i]), nonpositive) << i;
        EXPECT_FALSE(std::isnan(e.fitness[i])) << i;
        uncomparable += nonpositive ? 1 : 0;
    }
    ASSERT_GT(uncomparable, 0);
    ASSERT_LT(uncomparable, 10);
    for (int k = 10 - uncomparable; k < 10; ++k)
        EXPECT_TRUE(std::isinf(e.fitness[e.order[k]])) << k;
    EXPECT_TRUE(std::isfinite(e.besthistory.Last()));
}

// A fit type outside 0 .. 4: nothing is calculated, every fitness is 0, the order stays the index
// order and the histories grow by 0.
TEST(Evolution, UnknownFitTypeRatesNothing)
{
    CStateHandler state = EvolutionState(5, 0.0, 10.0);
    state.fitasymmetry = 7;
    CEvolution e(&state);
    EvolutionGeneration(&e);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e.fitness[i], 0.0);
        EXPECT_EQ(e.order[i], i);
        EXPECT_TRUE(e.datasets[i] == CDataSet());
    }
    EXPECT_EQ(e.besthistory.Last(), 0.0);
    EXPECT_EQ(e.worsthistory.Last(), 0.0);
    EXPECT_EQ(e.meanhistory.Last(), 0.0);
}

// The rating of an individual leaves its wavelength and optical constants as the start state
// has them, whatever energies its data set was calculated at; only its fit variables and what
// they set differ. The best individual (the one the window saves as its first state) is rated
// again by the energy scan of the error function's own: the reported fitness is its own.
TEST(Evolution, RatingKeepsTheStartWavelengthAndConstants)
{
    struct Case {
        const char* name;
        int fitType;
        bool handEntered; // ocautomatic = 0, constants of no energy of the tables
        bool scan;
    };
    const Case cases[] = {
        {"energy scan, constants from the tables", FitEnergyScan, false, true},
        {"energy scan, hand-entered constants", FitEnergyScan, true, true},
        {"dichroic energy scan", FitDichroicEnergyScan, false, true},
        {"reflectivity, data set at another energy (guard)", FitReflectivity, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The film at 700 eV; the scan runs from 620 to 780 eV, the tables from 600 to 800.
        CStateHandler start = FilmOnSubstrateState();
        start.fitasymmetry = c.fitType;
        start.ocautomatic = c.handEntered ? 0 : 1;
        if (c.handEntered) {
            start.layers[0].delta = 1.1e-3;
            start.layers[0].beta = 2.2e-4;
            start.layers[1].delta = 3.3e-3;
            start.layers[1].beta = 1.2e-3;
            start.layers[1].ddelta = 4.0e-5;
            start.layers[1].dbeta = -6.0e-5;
        } else if (c.scan) {
            // As the window's Start leaves them: the tables' constants at the state's energy.
            ASSERT_TRUE(SetOpticalConstantsAtEnergy(start));
        } // the reflectivity starts from constants of no energy, which its calculation replaces
        CStateHandler truth = start;
        CDataSet measured;
        if (c.scan) {
            measured = EScanRequest({0.05, 0.1}, 5, 620.0, 780.0);
            ASSERT_EQ(c.fitType == FitEnergyScan ? CalcEScanDLL(&measured, &truth)
                                                 : CalcDicEScanDLL(&measured, &truth),
                      1);
        } else {
            truth.lambda = EnergyToWavelength(750.0);
            measured = ComputedCurve(truth, 750.0, 20, 0.02, 0.2);
        }
        measured.energy = 750.0;
        measured.active = 1;
        start.layers[1].d = 55.0;
        start.datasets.Add(measured);
        start.activedatasetindex = 0;
        start.fitvariables.Add(ThicknessVariable(1, 55.0, 1.0, 50.0, 70.0));
        start.evo_population = 6;
        start.evo_random = 7u;
        start.evo_elite = 20.0;
        start.evo_parents = 50.0;
        start.evo_range = 5.0;
        start.evo_mixing = 20.0;
        start.evo_probability = 30.0;

        CEvolution e(&start);
        for (int g = 0; g < 3; ++g)
            EvolutionGeneration(&e);
        const CStateHandler& best = e.population[e.order[0]];
        ASSERT_TRUE(std::isfinite(e.fitness[e.order[0]]));
        ASSERT_EQ(best.layers.Count(), start.layers.Count());
        if (c.scan) {
            EXPECT_EQ(best.lambda, start.lambda);
            for (int i = 0; i < start.layers.Count(); ++i)
                EXPECT_TRUE(OpticalBlock(best.layers[i]) == OpticalBlock(start.layers[i]))
                    << "layer " << i << ": delta " << best.layers[i].delta << " against "
                    << start.layers[i].delta;
        } else {
            // The reflectivity keeps what its calculation set: the tables at the state's energy.
            CStateHandler atEnergy = start;
            ASSERT_TRUE(SetOpticalConstantsAtEnergy(atEnergy));
            EXPECT_EQ(best.lambda, start.lambda);
            for (int i = 0; i < start.layers.Count(); ++i)
                EXPECT_TRUE(OpticalBlock(best.layers[i]) == OpticalBlock(atEnergy.layers[i]))
                    << "layer " << i;
        }
        EXPECT_EQ(best.layers[1].d, best.fitvariables[0].value);
        EXPECT_NE(best.layers[1].d, 55.0);

        // The fitness again, from the best state alone.
        if (c.scan) {
            CStateHandler again = best;
            CDataSet calculated = measured;
            const int result = c.fitType == FitEnergyScan ? CalcEScanDLL(&calculated, &again)
                                                          : CalcDicEScanDLL(&calculated, &again);
            ASSERT_EQ(result, 1);
            const double fitness =
                c.fitType == FitEnergyScan
                    ? EScanLogChiSquareNormed(calculated, measured, {}, start.fitqzmin,
                                              start.fitqzmax, 1.0, 0.0)
                    : DicEScanLogChiSquareNormed(calculated, measured, {}, start.fitqzmin,
                                                 start.fitqzmax, 1.0, 0.0);
            EXPECT_EQ(fitness, e.fitness[e.order[0]]);
        }
    }
}

// Without mixing and mutation (negative thresholds never pass) every child value is the value
// of one of the parent ranks; the elite is copied unchanged; the bred values enter the
// population at the next generation.
TEST(Evolution, ChildrenComeFromTheParentRanks)
{
    CStateHandler state = EvolutionState(10, 80.0, 120.0);
    state.evo_elite = 20.0;   // 2
    state.evo_parents = 30.0; // 3: ranks 2 .. 4
    state.evo_mixing = -1.0;
    state.evo_probability = -1.0;
    CEvolution e(&state);
    EvolutionGeneration(&e);
    std::vector<double> parents;
    for (int k = 2; k <= 4; ++k)
        parents.push_back(e.population[e.order[k]].fitvariables[0].value);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(e.offspring[i].fitvariables[0].value,
                  e.population[e.order[i]].fitvariables[0].value);
    for (int i = 2; i < 10; ++i) {
        const double v = e.offspring[i].fitvariables[0].value;
        EXPECT_NE(std::find(parents.begin(), parents.end(), v), parents.end()) << i;
    }
    std::vector<double> bred;
    for (const CStateHandler& child : e.offspring)
        bred.push_back(child.fitvariables[0].value);
    EvolutionGeneration(&e);
    EXPECT_EQ(Values(e), bred);
    for (const CStateHandler& individual : e.population)
        EXPECT_EQ(individual.layers[1].d, individual.fitvariables[0].value);
}

// Mutation moves a value within evo_range percent of itself; with the restriction a value that
// leaves the bounds is drawn anew inside them.
TEST(Evolution, MutationAndRestriction)
{
    CStateHandler state = EvolutionState(20, 90.0, 110.0);
    state.evo_elite = 0.0;
    state.evo_parents = 100.0;
    state.evo_mixing = -1.0;
    state.evo_probability = 100.0; // every variable mutates
    state.evo_range = 50.0;        // +-50 %: far beyond the bounds
    for (bool restrict : {false, true}) {
        state.evo_evorestrictfitparameters = restrict;
        CEvolution e(&state);
        EvolutionGeneration(&e);
        bool outside = false;
        for (const CStateHandler& child : e.offspring) {
            const double v = child.fitvariables[0].value;
            EXPECT_GE(v, 45.0);
            EXPECT_LE(v, 165.0);
            outside = outside || v < 90.0 || v > 110.0;
        }
        EXPECT_EQ(outside, !restrict);
    }
}

struct PlanCase {
    int population;
    double elite, parents;
    bool eliteAsParents;
    BreedingPlan expected;
    bool reported;
};

TEST(Evolution, BreedingCountsStayInsideThePopulation)
{
    const PlanCase cases[] = {
        {50, 5.0, 50.0, false, {50, 2, 25, 2}, false},
        {50, 5.0, 50.0, true, {50, 2, 25, 0}, false},
        {50, 0.0, 100.0, false, {50, 0, 50, 0}, false},
        {50, 0.0, 0.0, false, {50, 0, 1, 0}, true},      // no parent: one
        {50, 150.0, 10.0, false, {50, 50, 5, 45}, true}, // elite beyond the population
        {50, -5.0, 10.0, false, {50, 0, 5, 0}, true},
        {50, 40.0, 80.0, false, {50, 20, 40, 10}, true}, // parent ranks beyond the end
        {0, 50.0, 100.0, false, {1, 0, 1, 0}, true},
        {-3, 0.0, 100.0, false, {1, 0, 1, 0}, true},
    };
    for (const PlanCase& c : cases) {
        CStateHandler state;
        state.evo_population = c.population;
        state.evo_elite = c.elite;
        state.evo_parents = c.parents;
        state.evo_takeeliteasparents = c.eliteAsParents;
        ::testing::internal::CaptureStderr();
        const BreedingPlan plan = PlanBreeding(state, true);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(plan.individuals, c.expected.individuals) << c.population << " " << c.elite;
        EXPECT_EQ(plan.elite, c.expected.elite) << c.population << " " << c.elite;
        EXPECT_EQ(plan.parents, c.expected.parents) << c.population << " " << c.parents;
        EXPECT_EQ(plan.offset, c.expected.offset) << c.population << " " << c.parents;
        EXPECT_EQ(!said.empty(), c.reported) << said;
    }
}

// Settings that break the limits still run generations, inside every container. An active
// data-set index beyond the list is moved to its end; without data sets nothing can be rated.
TEST(Evolution, BrokenSettingsStillRun)
{
    CStateHandler state = EvolutionState(0, 90.0, 110.0);
    state.evo_parents = 0.0;
    state.evo_elite = 500.0;
    state.activedatasetindex = 7;
    ::testing::internal::CaptureStderr();
    CEvolution e(&state);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "activedatasetindex 7 names no data set; data set 1 is used"),
              std::string::npos);
    EXPECT_EQ(e.base.activedatasetindex, 1);
    EvolutionGeneration(&e);
    EvolutionGeneration(&e);
    ASSERT_EQ(e.population.Count(), 1);
    EXPECT_EQ(e.population[0].activedatasetindex, 1);
    EXPECT_TRUE(std::isfinite(e.fitness[0]));
    EXPECT_GT(e.fitness[0], 0.0);
    EXPECT_EQ(e.besthistory.Count(), 2);

    state.datasets.Clear();
    ::testing::internal::CaptureStderr();
    CEvolution unrated(&state);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("no data set"), std::string::npos);
    EvolutionGeneration(&unrated);
    EXPECT_TRUE(std::isinf(unrated.fitness[0]));
}

TEST(EvolutionEntryPoints, NewIterateGet)
{
    CStateHandler state = EvolutionState(6, 90.0, 110.0);
    EXPECT_EQ(EvolutionNewDLL(&state), 1);
    CEvolution* first = nullptr;
    EXPECT_EQ(EvolutionGetEvolutionDLL(&first), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(EvolutionIterateDLL(), 1);
    EXPECT_EQ(first->generation, 1);
    EXPECT_EQ(first->besthistory.Count(), 1);
    // A new evolution replaces (and frees) the previous one.
    state.evo_population = 3;
    EXPECT_EQ(EvolutionNewDLL(&state), 1);
    CEvolution* second = nullptr;
    EvolutionGetEvolutionDLL(&second);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->population.Count(), 3);
    EXPECT_EQ(second->generation, 0);
    EXPECT_EQ(EvolutionNewDLL(nullptr), 1);
    EXPECT_EQ(EvolutionGetEvolutionDLL(nullptr), 1);
}

TEST(EvolutionEntryPointsDeathTest, NothingBeforeTheFirstEvolution)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CEvolution* e = reinterpret_cast<CEvolution*>(&e);
            const bool iterated = EvolutionIterateDLL() == 1;
            EvolutionGetEvolutionDLL(&e);
            std::exit(iterated && e == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
