#include "engine/fit/Evolution.h"

#include "engine/calc/CalcResult.h"
#include "engine/fit/ErrorFunctions.h"
#include "engine/fit/EvolutionWorkers.h"
#include "engine/fit/FitTypeCalculation.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/model/FitVariableApplication.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>

namespace
{

// trunc(percent * n / 100) within [0, n]; a percentage that is no number counts as 0.
int CountOf(double percent, int n)
{
    const double x = percent * n / 100.0;
    if (!(x > 0.0))
        return 0;
    if (x >= n)
        return n;
    return int(x);
}

using Fitness = double (*)(const CDataSet&, const CDataSet&, std::span<double>, double, double,
                           double, double);

// The fitness of an individual by the fit type (`fitasymmetry`): the normalised error functions;
// nullptr for a type that calculates nothing.
Fitness FitnessOfFitType(int fitType)
{
    switch (fitType) {
    case FitReflectivity:
        return LogChiSquareNormed;
    case FitAsymmetry:
        return AsymmetryChiSquareNormed;
    case FitDichroicReflectivity:
        return DichroicLogChiSquareNormed;
    case FitEnergyScan:
        return EScanLogChiSquareNormed;
    case FitDichroicEnergyScan:
        return DicEScanLogChiSquareNormed;
    default:
        return nullptr;
    }
}

} // namespace

BreedingPlan PlanBreeding(const CStateHandler& s, bool report)
{
    BreedingPlan plan;
    plan.individuals = std::max(1, s.evo_population);
    const int n = plan.individuals;
    if (report && s.evo_population < 1)
        std::fprintf(stderr, "Evolution: a population of %d cannot be bred; 1 individual is used\n",
                     s.evo_population);

    plan.elite = CountOf(s.evo_elite, n);
    if (report && (s.evo_elite < 0.0 || s.evo_elite * n / 100.0 > n))
        std::fprintf(stderr,
                     "Evolution: an elite of %g %% does not fit a population of %d; %d are kept\n",
                     s.evo_elite, n, plan.elite);

    const int parents = CountOf(s.evo_parents, n);
    plan.parents = std::max(parents, 1);
    plan.offset = s.evo_takeeliteasparents ? 0 : plan.elite;
    if (plan.offset + plan.parents > n)
        plan.offset = std::max(0, n - plan.parents);
    if (report && (parents < 1 || plan.offset != (s.evo_takeeliteasparents ? 0 : plan.elite)))
        std::fprintf(stderr,
                     "Evolution: %g %% parents of a population of %d after an elite of %d do not "
                     "fit; parent ranks %d to %d are used\n",
                     s.evo_parents, n, plan.elite, plan.offset, plan.offset + plan.parents - 1);
    return plan;
}

CEvolution::CEvolution(CStateHandler* s) : base(*s)
{
    SeedHandlesFromKey(intgenerator, realgenerator, base.evo_random);
    const BreedingPlan plan = PlanBreeding(base, true);
    // The individuals are rated against the active data set: an index beyond the list is moved
    // to its nearest end; without any data set no individual can be rated.
    const int sets = base.datasets.Count();
    if (sets == 0) {
        std::fprintf(stderr, "Evolution: the state has no data set; no individual can be rated\n");
    } else if (base.ActiveDataSet() == nullptr) {
        const int index = std::clamp(base.activedatasetindex, 0, sets - 1);
        std::fprintf(stderr,
                     "Evolution: activedatasetindex %d names no data set; data set %d is used\n",
                     base.activedatasetindex, index);
        base.activedatasetindex = index;
    }

    const int n = plan.individuals;
    for (int i = 0; i < n; ++i) {
        population.Add(base);
        offspring.Add(base);
        datasets.Add(CDataSet());
    }
    // Every individual starts uniformly within the bounds of each variable.
    for (int i = 0; i < n; ++i) {
        CStateHandler& individual = population[i];
        const int count = std::min(individual.fitvariables.Count(), base.fitvariables.Count());
        for (int k = 0; k < count; ++k) {
            const TFitVariable& bounds = base.fitvariables[k];
            const double u = realgenerator.NextReal();
            individual.fitvariables[k].value = bounds.lower + (bounds.upper - bounds.lower) * u;
        }
        ApplyFitVariables(individual);
    }
    generation = 0;
}

void EvaluateIndividual(CEvolution* evolution, int j)
{
    CStateHandler& individual = evolution->population[j];
    const CStateHandler& base = evolution->base;
    const CDataSet* measured = base.ActiveDataSet();
    if (measured == nullptr) {
        evolution->fitness[j] = std::numeric_limits<double>::infinity();
        return;
    }
    const int a = base.activedatasetindex;
    const CDataSet meas = *measured;
    CDataSet work = meas;
    // The individual's own copy of the set carries its qz movement, multiplicator and translator.
    const CDataSet* own = individual.ActiveDataSet();
    if (a < individual.datasets.Count())
        own = &individual.datasets[a];
    const double dq = own != nullptr ? own->qztranslation : 0.0;
    for (double& qz : work.qz)
        qz += dq;

    StartScriptDLL(&individual);

    const Fitness fitness = FitnessOfFitType(base.fitasymmetry);
    // The rating workers are threads of their own: the energy scan runs on this one.
    const std::optional<int> result =
        CalculateFitType(base.fitasymmetry, work, individual, FitCurveStart::AsGiven, CalcEScanDLL);
    if (!result)
        return; // fitness stays 0, the data set stays as it was

    // A calculation that failed may have left the measured values in the curves; that must not
    // look like a perfect individual.
    double m = 1.0;
    double t = 0.0;
    if (a < individual.datasets.Count()) {
        m = individual.datasets[a].multiplicator;
        t = individual.datasets[a].translator;
    }
    // Nor may an individual that compares no point, or whose correction makes a compared
    // measured value non-positive (the normalised error functions return +infinity then).
    double value = std::numeric_limits<double>::infinity();
    if (*result == CalcSuccess &&
        CheckErrorFunctionPoints(base.fitasymmetry, work, meas, base.fitqzmin, base.fitqzmax, m, t)
                .compared > 0)
        value = fitness(work, meas, {}, base.fitqzmin, base.fitqzmax, m, t);
    evolution->fitness[j] = value;
    evolution->datasets[j] = std::move(work);
}

void EvolutionGeneration(CEvolution* evolution)
{
    CEvolution& e = *evolution;
    const CStateHandler& base = e.base;
    const BreedingPlan plan = PlanBreeding(base, false);
    const int n = e.population.Count();

    ++e.generation;
    if (e.generation > 1) {
        for (int i = 0; i < e.offspring.Count() && i < n; ++i) {
            e.population[i].fitvariables = e.offspring[i].fitvariables;
            ApplyFitVariables(e.population[i]);
        }
    }

    EvaluatePopulation(evolution);

    // N full passes of neighbour swaps: ascending fitness, ties in index order.
    e.order.Clear();
    for (int i = 0; i < n; ++i)
        e.order.Add(i);
    for (int pass = 0; pass < n; ++pass) {
        for (int u = 1; u < n; ++u) {
            if (e.fitness[e.order[u - 1]] > e.fitness[e.order[u]])
                std::swap(e.order[u - 1], e.order[u]);
        }
    }

    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += e.fitness[i];
    e.worsthistory.Add(e.fitness[e.order[n - 1]]);
    e.besthistory.Add(e.fitness[e.order[0]]);
    e.meanhistory.Add(sum / n);

    for (int i = 0; i < plan.elite; ++i)
        e.offspring[i].fitvariables = e.population[e.order[i]].fitvariables;

    const uint32_t parents = uint32_t(plan.parents);
    for (int i = plan.elite; i < n; ++i) {
        const int p1 = plan.offset + int(e.intgenerator.NextInt32() % parents);
        const int p2 = plan.offset + int(e.intgenerator.NextInt32() % parents);
        const CVector<TFitVariable>& first = e.population[e.order[p1]].fitvariables;
        const CVector<TFitVariable>& second = e.population[e.order[p2]].fitvariables;
        CVector<TFitVariable>& child = e.offspring[i].fitvariables;
        child = first;
        const int count = std::min({base.fitvariables.Count(), child.Count(), second.Count()});
        for (int k = 0; k < count; ++k) {
            double x = child[k].value;
            // Uniform crossover: the value of either parent, by the lowest bit of a draw.
            if (e.intgenerator.NextInt32() % 2u == 0u)
                x = second[k].value;
            if (double(e.intgenerator.NextInt32() % 100u) <= base.evo_mixing)
                x = (first[k].value + second[k].value) * 0.5;
            // Relative mutation: uniform within evo_range percent of the value.
            if (double(e.intgenerator.NextInt32() % 100u) <= base.evo_probability) {
                const double v = x;
                const double d = base.evo_range * v / 100.0;
                x = (v - d) + 2.0 * d * e.realgenerator.NextReal();
            }
            if (base.evo_evorestrictfitparameters && (x < child[k].lower || x > child[k].upper))
                x = child[k].lower + (child[k].upper - child[k].lower) * e.realgenerator.NextReal();
            child[k].value = x;
        }
    }
}
