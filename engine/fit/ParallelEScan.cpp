#include "engine/fit/ParallelEScan.h"

#include "engine/calc/CalcResult.h"
#include "engine/fit/OmbrixApi.h"
#include "engine/fit/ThreadPriority.h"
#include "engine/numbers/MpReal.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// What the workers of one scan share. The request is only read while workers run; every point
// writes its own slot of `values` and `results`, and the caller's data set is written after all
// workers have been joined.
struct EScanJob {
    const CDataSet* data = nullptr;
    // The caller's state. Each point starts from it, so no point sees what the script or the
    // constants did at another, and the results do not depend on which worker took which point.
    const CStateHandler* state = nullptr;
    // The caller's state without its material tables and data sets: a point's state is a copy of
    // it with those two lent by its worker (LentParts), as large as they may be.
    CStateHandler base;
    int n = 0;
    std::mutex lock; // guards `next`
    int next = 0;
    std::vector<double> values;
    std::vector<int> results;
};

// The parts of the caller's state that no point changes, each worker's own copy, made once per
// scan and moved into the state of each of its points in turn: the material tables (a point only
// reads them; element mode moves a record's search position, which is put back) and the data
// sets (a script reads the active one and writes none). Copying them for every point cost more
// than the point itself and made the allocator return and re-fault their memory.
struct LentParts {
    CVector<CMaterialConstants> materials;
    CVector<CDataSet> datasets;
};

// Makes `lent` equal the caller's parts again after a point.
void RestoreLentParts(LentParts& lent, const CStateHandler& caller)
{
    if (lent.materials.Count() != caller.materials.Count()) {
        lent.materials = caller.materials;
    } else {
        for (int i = 0; i < lent.materials.Count(); ++i)
            for (int j = 0; j < 4; ++j)
                lent.materials[i].searchposition[j] = caller.materials[i].searchposition[j];
    }
    if (lent.datasets.Count() != caller.datasets.Count())
        lent.datasets = caller.datasets;
}

// A one-point data set of element i of every curve of the request that is not empty. The point
// keeps the request's polarisation, which decides the cos^2(2 theta) division of its
// post-processing; the other fields keep their defaults.
CDataSet OnePointSet(const CDataSet& data, int i)
{
    CDataSet point;
    point.polarization = data.polarization;
    const auto take = [i](const CVector<double>& from, CVector<double>& to) {
        if (!from.IsEmpty())
            to.Add(from[i]);
    };
    take(data.qz, point.qz);
    take(data.A, point.A);
    take(data.R0, point.R0);
    take(data.Rp, point.Rp);
    take(data.Rm, point.Rm);
    take(data.eng, point.eng);
    return point;
}

// Point i as a complete one-point energy scan, post-processing included: a moving average over
// one point changes nothing, so nothing is ever averaged across points (a map's qz blocks, points
// that were skipped). With `lent` the point's state is the base with the worker's parts moved in;
// without (the worker could not copy them), a copy of the caller's whole state.
void ComputePoint(EScanJob& job, LentParts* lent, int i) noexcept
{
    try {
        CStateHandler state = lent ? job.base : *job.state;
        if (lent) {
            state.materials = std::move(lent->materials);
            state.datasets = std::move(lent->datasets);
        }
        // The lent parts go back to the worker also when the point throws.
        struct GiveBack {
            CStateHandler& state;
            LentParts* lent;
            ~GiveBack()
            {
                if (lent) {
                    lent->materials = std::move(state.materials);
                    lent->datasets = std::move(state.datasets);
                }
            }
        } giveBack{state, lent};
        CDataSet point = OnePointSet(*job.data, i);
        job.results[i] = CalcEScanDLL(&point, &state);
        // A point the driver skips (no optical constants at its energy) keeps its R0.
        if (point.R0.Count() == 1)
            job.values[i] = point.R0[0];
    } catch (...) {
        job.results[i] = CalcException;
    }
}

void ComputePoints(EScanJob& job) noexcept
{
    LentParts parts;
    LentParts* lent = &parts;
    try {
        parts.materials = job.state->materials;
        parts.datasets = job.state->datasets;
    } catch (...) {
        lent = nullptr;
    }
    for (;;) {
        int i;
        {
            std::lock_guard<std::mutex> guard(job.lock);
            i = job.next;
            if (i >= job.n)
                return;
            job.next = i + 1;
        }
        ComputePoint(job, lent, i);
        if (lent) {
            try {
                RestoreLentParts(parts, *job.state);
            } catch (...) {
                lent = nullptr; // the next points copy the caller's whole state
            }
        }
    }
}

// The body of a worker thread.
void EScanWorker(EScanJob& job) noexcept
{
    LowerThreadPriority();
    ComputePoints(job);
    // The 200-bit type leaves constants in MPFR's per-thread cache; they would be lost with the
    // thread.
    FreeMpRealThreadCache();
}

int RunScan(CDataSet& data, const CStateHandler& state, int workers)
{
    const int n = data.qz.Count();
    EScanJob job;
    job.data = &data;
    job.state = &state;
    // The base copies the tables once and lets them go; each worker makes its own copy.
    job.base = state;
    job.base.materials.Clear();
    job.base.datasets.Clear();
    job.n = n;
    job.values.assign(data.R0.begin(), data.R0.begin() + n);
    job.results.assign(std::size_t(n), CalcSuccess);

    // More workers than points would only end at once.
    const int wanted = std::max(1, std::min(workers, n));
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(wanted));
    for (int w = 0; w < wanted; ++w) {
        try {
            threads.emplace_back(EScanWorker, std::ref(job));
        } catch (...) {
            break; // the system refused another thread: go on with those that run
        }
    }
    if (threads.empty())
        ComputePoints(job); // the calling thread keeps its own priority
    for (std::thread& t : threads)
        t.join();

    for (int i = 0; i < n; ++i)
        data.R0[i] = job.values[i];
    // The result a serial scan of the whole set gives: it stops at its first failing point; a
    // point without optical constants at its energy (a one-point scan's CalcMissingTables) is
    // skipped, and only a scan that skipped every point reports the missing tables.
    bool computed = false;
    for (int i = 0; i < n; ++i) {
        const int result = job.results[std::size_t(i)];
        if (result == CalcSuccess)
            computed = true;
        else if (result != CalcMissingTables)
            return result;
    }
    return computed ? CalcSuccess : CalcMissingTables;
}

} // namespace

int ProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    // More processors than a cpu_set_t describes: take the count the library reports.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

int CalcEScanParallel(CDataSet* data, CStateHandler* state, int workers)
{
    if (data == nullptr || state == nullptr)
        return CalcException;
    try {
        if (data->qz.IsEmpty())
            return CalcSuccess;
        // Every point needs its energy, and its R0 is written back.
        if (!CurvesFitCalculation(*data, 0u, CurveR0 | CurveEng))
            return CalcException;
        return RunScan(*data, *state, workers);
    } catch (...) {
        return CalcException;
    }
}

OMBRIX_API int CalcEScanParallelDLL(CDataSet* data, CStateHandler* state)
{
    return CalcEScanParallel(data, state, ProcessorCount());
}
