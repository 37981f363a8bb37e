#pragma once

#include "engine/fit/Evolution.h"

#include <mutex>

// What one rating worker needs: the number of individuals, the generation's next-individual
// counter with its lock, and the evolution.
struct EvaluationWorkerBlock {
    int n = 0;
    int* counter = nullptr;
    std::mutex* lock = nullptr;
    CEvolution* evolution = nullptr;
};

// The worker body: claims individuals through the counter until none is left and rates each.
int EvaluationWorker(EvaluationWorkerBlock* block);

// Rates every individual with one worker per processor; returns after all have been joined.
void EvaluatePopulation(CEvolution* evolution);
// The same with a given number of workers (values below 1 count as 1); the fitness values do
// not depend on that number.
void EvaluatePopulation(CEvolution* evolution, int workers);
