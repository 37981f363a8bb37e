#include "engine/fit/scan/ParallelEScan.h"

#include "engine/calc/CalcResult.h"
#include "engine/calc/CalcStack.h"
#include "engine/calc/Drivers.h"
#include "engine/calc/Script.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/fit/scan/ThreadPriority.h"
#include "engine/model/CalculationSettings.h"
#include "engine/numbers/MpReal.h"
#include "engine/numbers/Precision.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// The most points of one energy that one worker takes at a time: enough to fill the vector lanes
// many times over, few enough that a map of few energies still spreads over every worker.
constexpr int kMaxGroupPoints = 256;

// What the workers of one scan share. The request is only read while workers run; every point
// writes its own slot of `values` and `results`, and the caller's data set is written after all
// workers have been joined.
struct EScanJob {
    const CDataSet* data = nullptr;
    // The caller's state. Each unit of work starts from it, so no point sees what the script or
    // the constants did at another, and the results do not depend on which worker took which.
    const CStateHandler* state = nullptr;
    // Without script lines a unit is all points of one energy (up to kMaxGroupPoints): their
    // constants and stack are the same, so they are set once and the points go through the
    // vectorised path together. With a script every point runs it, and a unit is one point.
    bool grouped = false;
    std::vector<int> order;     // the point indices, those of one energy next to each other
    std::vector<int> unitStart; // unit u is order[unitStart[u] .. unitStart[u + 1])
    std::mutex lock;            // guards `next`
    int next = 0;
    std::vector<double> values;
    std::vector<int> results;
    // Whether a point's stack that could not be built has been named: once for the scan.
    std::atomic<bool> stackFailureNamed{false};
};

// A worker's state and buffers, made once per scan. Before each unit the state is made equal to
// the caller's again in everything a calculation or a script can change (RestoreWorkingState),
// which costs a small part of the full copy it replaces and allocates nothing.
struct Worker {
    CStateHandler state;
    CDataSet point;       // the one-point set of a scripted point
    // The defaults the one-point set starts from; the braces initialise it explicitly, as clang
    // does not default-initialise a const member through an implicit constructor.
    const CDataSet blank{};
    CDataSet group;       // qz, R0 and eng of a unit of one energy
    std::vector<int> groupResults;
    std::unique_ptr<EnergyGroupWork<float>> workFloat;
    std::unique_ptr<EnergyGroupWork<double>> workDouble;
    std::unique_ptr<EnergyGroupWork<long double>> workLongDouble;
    std::unique_ptr<EnergyGroupWork<MpReal>> workMpReal;

    template <class T> EnergyGroupWork<T>& Work()
    {
        std::unique_ptr<EnergyGroupWork<T>>* slot;
        if constexpr (std::is_same_v<T, float>)
            slot = &workFloat;
        else if constexpr (std::is_same_v<T, double>)
            slot = &workDouble;
        else if constexpr (std::is_same_v<T, long double>)
            slot = &workLongDouble;
        else
            slot = &workMpReal;
        if (!*slot)
            *slot = std::make_unique<EnergyGroupWork<T>>();
        return **slot;
    }
};

void RestoreString(CString& to, const CString& from)
{
    if (!(to == from))
        to = from;
}

// Element by element when the counts agree (no allocation), else a copy of the whole list.
template <class T, class Restore>
void RestoreEach(CVector<T>& to, const CVector<T>& from, Restore restore)
{
    if (to.Count() != from.Count()) {
        to = from;
        return;
    }
    for (int i = 0; i < to.Count(); ++i)
        restore(to[i], from[i]);
}

void RestoreNumber(double& to, const double& from)
{
    to = from;
}

// Every field of a layer. The size check makes a field added to the layer fail here until it is
// restored too: whatever the layer carries may be written by a calculation.
void RestoreLayer(Schicht<double>& to, const Schicht<double>& from)
{
    static_assert(sizeof(Schicht<double>) == 432, "restore every field of the layer");
    to.z = from.z;
    to.d = from.d;
    to.delta = from.delta;
    to.beta = from.beta;
    to.ddelta = from.ddelta;
    to.dbeta = from.dbeta;
    to.usetensor = from.usetensor;
    to.tensor = from.tensor;
    to.tensorsource = from.tensorsource;
    to.sigma = from.sigma;
    to.n = from.n;
    RestoreString(to.layer_db, from.layer_db);
    to.layer_density = from.layer_density;
    RestoreString(to.layer_material, from.layer_material);
}

void RestoreElementLayer(ElementLayer<double>& to, const ElementLayer<double>& from)
{
    to.z = from.z;
    to.el_d = from.el_d;
    to.el_sigma = from.el_sigma;
    to.el_density = from.el_density;
    RestoreString(to.element, from.element);
}

void RestoreElementSystem(ElementLayerSystem& to, const ElementLayerSystem& from)
{
    RestoreEach(to.layers, from.layers, RestoreElementLayer);
    RestoreString(to.element, from.element);
    to.el_f1 = from.el_f1;
    to.el_f2 = from.el_f2;
    for (int i = 0; i < 4; ++i)
        to.cffheader[i] = from.cffheader[i];
}

void RestoreGauss(CGaussFunc& to, const CGaussFunc& from)
{
    to.variance = from.variance;
    to.z = from.z;
    to.delta = from.delta;
    to.beta = from.beta;
    to.fita = from.fita;
    to.fitvar = from.fitvar;
    to.fitz = from.fitz;
    to.acoupling = from.acoupling;
    to.varcoupling = from.varcoupling;
    to.bindtolayer = from.bindtolayer;
    to.fit = from.fit;
    to.usespline = from.usespline;
    RestoreEach(to.spline.x, from.spline.x, RestoreNumber);
    RestoreEach(to.spline.y, from.spline.y, RestoreNumber);
}

void RestoreMaterial(CMaterialConstants& to, const CMaterialConstants& from)
{
    // A calculation reads the tables and moves only the element search position; a record it
    // loaded itself changes the count, and the list is copied again.
    for (int j = 0; j < 4; ++j)
        to.searchposition[j] = from.searchposition[j];
}

} // namespace

void RestoreWorkingState(CStateHandler& work, const CStateHandler& caller)
{
    // The calculation's own changes: the optical blocks (and, in element mode, the scattering
    // factors, the element layers' depths and the tables' search positions), the wavelength,
    // and tables it loaded. The script's: through its arrays every field of the layers, of the
    // magnetisation profile's functions, the parameters and the scattering factors; through its
    // globals the energy, epsilon, resolution and energyscan_qz; and through
    // CalculateReflectivity all of this once more. The data sets are only read.
    RestoreEach(work.layers, caller.layers, RestoreLayer);
    RestoreEach(work.elementsystems, caller.elementsystems, RestoreElementSystem);
    RestoreEach(work.gaussfunctions, caller.gaussfunctions, RestoreGauss);
    RestoreEach(work.scriptparameters, caller.scriptparameters, RestoreNumber);
    RestoreEach(work.materials, caller.materials, RestoreMaterial);
    if (work.datasets.Count() != caller.datasets.Count())
        work.datasets = caller.datasets;
    work.lambda = caller.lambda;
    work.epsilon = caller.epsilon;
    work.resolution = caller.resolution;
    work.engscanqz = caller.engscanqz;
}

namespace
{

// Point i as a complete one-point energy scan of the request, post-processing included: a
// moving average over one point changes nothing, so nothing is ever averaged across points. The
// point keeps the request's polarisation, which decides the cos^2(2 theta) division of its
// post-processing; its other fields keep their defaults, and every curve of the request that is
// not empty gives it element i.
void ComputeScriptedPoint(EScanJob& job, Worker& worker, int i)
{
    const CDataSet& data = *job.data;
    CDataSet& point = worker.point;
    const CDataSet& blank = worker.blank;
    point.energy = blank.energy;
    point.resolution = blank.resolution;
    point.multiplicator = blank.multiplicator;
    point.translator = blank.translator;
    point.qztranslation = blank.qztranslation;
    point.polarization = data.polarization;
    point.active = blank.active;
    const auto take = [i](const CVector<double>& from, CVector<double>& to) {
        to.Clear();
        if (!from.IsEmpty())
            to.Add(from[i]);
    };
    take(data.qz, point.qz);
    take(data.A, point.A);
    take(data.R0, point.R0);
    take(data.Rp, point.Rp);
    take(data.Rm, point.Rm);
    take(data.eng, point.eng);
    job.results[std::size_t(i)] = CalcEScanDLL(&point, &worker.state);
    // A point the driver skips (no optical constants at its energy) keeps its R0.
    if (point.R0.Count() == 1)
        job.values[std::size_t(i)] = point.R0[0];
}

// The points of one energy together, each with the value and code its own one-point scan gives.
void ComputeGroup(EScanJob& job, Worker& worker, const int* indices, int count)
{
    const CDataSet& data = *job.data;
    CDataSet& group = worker.group;
    group.polarization = data.polarization;
    group.qz.Clear();
    group.R0.Clear();
    group.eng.Clear();
    for (int j = 0; j < count; ++j) {
        const int i = indices[j];
        group.qz.Add(data.qz[i]);
        group.R0.Add(data.R0[i]);
        group.eng.Add(data.eng[i]);
    }
    worker.groupResults.assign(std::size_t(count), CalcException);
    // The checks the entry point makes before every one-point scan; the state is the caller's in
    // all they read.
    if (CalculationSettingsProblem(worker.state, CalculationKind::EnergyScan).empty()) {
        DispatchPrecision(worker.state.precision, [&](auto tag) {
            using T = typename decltype(tag)::Type;
            EnergyGroupScan<T>(&group, &worker.state, &worker.Work<T>(),
                               worker.groupResults.data());
        });
    }
    for (int j = 0; j < count; ++j) {
        job.results[std::size_t(indices[j])] = worker.groupResults[std::size_t(j)];
        job.values[std::size_t(indices[j])] = group.R0[j];
    }
}

void ComputeUnit(EScanJob& job, Worker& worker, int u) noexcept
{
    const int begin = job.unitStart[std::size_t(u)];
    const int end = job.unitStart[std::size_t(u) + 1];
    const int* indices = job.order.data() + begin;
    try {
        RestoreWorkingState(worker.state, *job.state);
        if (job.grouped) {
            ComputeGroup(job, worker, indices, end - begin);
        } else {
            for (int j = 0; j < end - begin; ++j)
                ComputeScriptedPoint(job, worker, indices[j]);
        }
    } catch (...) {
        for (int j = 0; j < end - begin; ++j)
            job.results[std::size_t(indices[j])] = CalcException;
    }
}

void ComputeUnits(EScanJob& job) noexcept
{
    const SharedStackFailureReport report(job.stackFailureNamed);
    std::unique_ptr<Worker> worker;
    try {
        worker = std::make_unique<Worker>();
        worker->state = *job.state;
    } catch (...) {
        worker.reset(); // another worker may manage; with none, every unit fails below
    }
    const int units = int(job.unitStart.size()) - 1;
    for (;;) {
        int u;
        {
            std::lock_guard<std::mutex> guard(job.lock);
            u = job.next;
            if (u >= units)
                return;
            job.next = u + 1;
        }
        if (worker) {
            ComputeUnit(job, *worker, u);
        } else {
            for (int j = job.unitStart[std::size_t(u)]; j < job.unitStart[std::size_t(u) + 1]; ++j)
                job.results[std::size_t(job.order[std::size_t(j)])] = CalcException;
        }
    }
}

// The body of a worker thread.
void EScanWorker(EScanJob& job) noexcept
{
    LowerThreadPriority();
    ComputeUnits(job);
    // The 200-bit type leaves constants in MPFR's per-thread cache; they would be lost with the
    // thread.
    FreeMpRealThreadCache();
}

// The units of work: with grouping, the points ordered by the bits of their energy (equal bits,
// equal constants) and, within one energy, by index; each energy's run cut into units of at
// most kMaxGroupPoints. Without, one unit per point in index order. The units depend only on the
// request, never on the number of workers.
void PlanUnits(EScanJob& job, int n)
{
    job.order.resize(std::size_t(n));
    for (int i = 0; i < n; ++i)
        job.order[std::size_t(i)] = i;
    job.unitStart.clear();
    job.unitStart.push_back(0);
    if (!job.grouped) {
        for (int i = 1; i <= n; ++i)
            job.unitStart.push_back(i);
        return;
    }
    std::vector<uint64_t> key(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        std::memcpy(&key[std::size_t(i)], &job.data->eng[i], sizeof(double));
    std::stable_sort(job.order.begin(), job.order.end(),
                     [&key](int a, int b) { return key[std::size_t(a)] < key[std::size_t(b)]; });
    int runStart = 0;
    for (int j = 1; j <= n; ++j) {
        const bool endOfRun = j == n || key[std::size_t(job.order[std::size_t(j)])] !=
                                            key[std::size_t(job.order[std::size_t(j - 1)])];
        if (endOfRun || j - runStart == kMaxGroupPoints) {
            job.unitStart.push_back(j);
            runStart = j;
        }
    }
}

int RunScan(CDataSet& data, const CStateHandler& state, int workers)
{
    const int n = data.qz.Count();
    EScanJob job;
    job.data = &data;
    job.state = &state;
    job.grouped = ScriptBeforeCalculationIsEmpty(state);
    PlanUnits(job, n);
    job.values.assign(data.R0.begin(), data.R0.begin() + n);
    job.results.assign(std::size_t(n), CalcSuccess);

    // More workers than units would only end at once.
    const int units = int(job.unitStart.size()) - 1;
    const int wanted = std::max(1, std::min(workers, units));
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
        ComputeUnits(job); // the calling thread keeps its own priority
    for (std::thread& t : threads)
        t.join();

    for (int i = 0; i < n; ++i)
        data.R0[i] = job.values[std::size_t(i)];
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
