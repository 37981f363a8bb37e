/*
 * Rates an evolution's individuals in parallel: a pool of threads shares one counter under a
 * mutex, each claiming the next index and rating it until the counter reaches the population size.
 */
#include "engine/fit/EvolutionWorkers.h"

#include "engine/fit/scan/ParallelEScan.h"
#include "engine/fit/scan/ThreadPriority.h"

#include <limits>
#include <thread>
#include <vector>

int EvaluationWorker(EvaluationWorkerBlock* block)
{
    for (;;) {
        int i;
        {
            std::lock_guard<std::mutex> guard(*block->lock);
            // The post-increment under the lock gives each index to exactly one worker.
            i = (*block->counter)++;
        }
        if (i >= block->n)
            return 0;
        try {
            EvaluateIndividual(block->evolution, i);
        } catch (...) {
            // Out of memory while copying a data set: this individual cannot be rated.
            block->evolution->fitness[i] = std::numeric_limits<double>::infinity();
        }
    }
}

void EvaluatePopulation(CEvolution* evolution)
{
    EvaluatePopulation(evolution, ProcessorCount());
}

void EvaluatePopulation(CEvolution* evolution, int workers)
{
    const int n = evolution->population.Count();
    // Sized before any thread starts, so workers only write existing slots.
    evolution->fitness.SetSize(n, 0.0);

    int counter = 0;
    std::mutex lock;
    EvaluationWorkerBlock block{n, &counter, &lock, evolution};
    std::vector<std::thread> threads;
    for (int j = 0; j < std::max(workers, 1); ++j) {
        try {
            threads.emplace_back([&block] {
                LowerThreadPriority();
                EvaluationWorker(&block);
            });
        } catch (...) {
            break; // no more threads: those started, or the caller, do the rest
        }
    }
    // No thread could start: the calling thread rates everyone.
    if (threads.empty())
        EvaluationWorker(&block);
    // The counter, lock and block live on this stack, so every thread must finish before
    // returning.
    for (std::thread& t : threads)
        t.join();
}
