#pragma once

#include "engine/fit/MTRand.h"
#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"

#include <cstdint>

// The evolutionary fit: a population of complete states that differ in the values of their fit
// variables. Every generation rates all individuals in parallel (fitness: a normalised error
// function of the active data set, lower is better), orders them best first, records the worst,
// best and mean fitness and breeds the next generation's fit variables into `offspring`.
//
// Between generations population[order[k]] is the k-th best individual of the generation just
// rated, fitness[order[k]] its fitness and datasets[order[k]] its calculated data set. The front
// ends read the first eight fields in place, between generations only; the field order is part of
// the interface between the libraries.
class CEvolution
{
public:
    // Builds the evolution from *s, which it only reads: reseeds the shared generator from
    // `evo_random` and draws every individual's variables uniformly within their bounds. Breeding
    // settings that would reach outside the population are clamped, with a line on standard
    // error (see BreedingPlan), and so is an `activedatasetindex` beyond the data sets (in
    // `base` and every individual).
    explicit CEvolution(CStateHandler* s);

    CEvolution(const CEvolution&) = delete;
    CEvolution& operator=(const CEvolution&) = delete;

    CVector<CStateHandler> population;
    CVector<CStateHandler> offspring; // the bred fit variables of the next generation
    CVector<CDataSet> datasets;       // each individual's calculated data set of its last rating
    CVector<double> fitness;
    CVector<int32_t> order; // individual indexes by ascending fitness
    CVector<double> worsthistory;
    CVector<double> besthistory;
    CVector<double> meanhistory;
    CStateHandler base; // the creating state: settings, measured data, bounds
    MTRand_int32 intgenerator;
    MTRand realgenerator;
    int32_t generation = 0;
};

// The breeding counts of a state, clamped into the population: `individuals` >= 1, `elite` in
// [0, individuals], `parents` >= 1 and the parent ranks offset .. offset + parents - 1 inside the
// population. With `report` every clamp is said on standard error.
struct BreedingPlan {
    int individuals = 1;
    int elite = 0;
    int parents = 1;
    int offset = 0;
};
BreedingPlan PlanBreeding(const CStateHandler& settings, bool report);

// One generation: the bred variables enter the population (from the second generation on), all
// individuals are rated, ordered and recorded, and the next generation is bred.
void EvolutionGeneration(CEvolution* evolution);
// Rates individual j on the calling thread: runs its script, calculates the active data set of
// the base state with its model and takes the normalised error function of the fit type. A
// calculation that does not return 1 gives the fitness +infinity, and so does a model that
// compares no point or whose multiplicator and translator make a compared measured value not
// above 0.
void EvaluateIndividual(CEvolution* evolution, int j);
