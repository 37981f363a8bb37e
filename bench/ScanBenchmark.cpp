#include "bench/BenchmarkStates.h"
#include "engine/calc/CalcStack.h"
#include "engine/calc/Drivers.h"
#include "engine/fit/api/OmbrixApi.h"
#include "engine/fit/scan/ParallelEScan.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/Units.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

// The parallel energy scan over an energy-by-qz map of a 100-layer stack, points per second
// against the number of workers, and what one map point spends on each of its steps.

namespace
{

constexpr int kFilms = 98;
// The map of the scaling measurement: 100 energies x 100 qz values.
constexpr int kMapEnergies = 100;
constexpr int kMapQz = 100;

// User and system time of every thread of the process, seconds.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// range(0): workers; the map has kMapEnergies x kMapQz points. Besides the points per second of
// wall-clock time, cpu_per_point is the processor time all threads spent per point: it stays
// constant as workers are added when nothing is contended (locks, the allocator, page faults),
// so it shows the scaling also on a machine that other work keeps busy.
void BM_ParallelMap(benchmark::State& bench)
{
    const int workers = int(bench.range(0));
    CStateHandler state = TabulatedMultilayerState(kFilms);
    CDataSet set = MapGrid(kMapEnergies, kMapQz);
    double cpu = 0.0;
    for (auto _ : bench) {
        const double before = ProcessCpuSeconds();
        const int result = CalcEScanParallel(&set, &state, workers);
        cpu += ProcessCpuSeconds() - before;
        if (result != 1)
            bench.SkipWithError("the scan failed");
        benchmark::DoNotOptimize(set.R0[0]);
    }
    bench.counters["points_per_second"] =
        benchmark::Counter(double(set.qz.Count()), benchmark::Counter::kIsIterationInvariantRate);
    bench.counters["cpu_per_point"] = cpu / (double(bench.iterations()) * double(set.qz.Count()));
}

// The same map as one serial scan on the calling thread.
void BM_SerialEScan(benchmark::State& bench)
{
    const CStateHandler base = TabulatedMultilayerState(kFilms);
    CDataSet set = MapGrid(kMapEnergies, kMapQz);
    for (auto _ : bench) {
        CStateHandler state = base;
        const int result = CalcEScanDLL(&set, &state);
        if (result != 1)
            bench.SkipWithError("the scan failed");
        benchmark::DoNotOptimize(set.R0[0]);
    }
    bench.counters["points_per_second"] =
        benchmark::Counter(double(set.qz.Count()), benchmark::Counter::kIsIterationInvariantRate);
}

// The yardstick of the map: as many points as the map has, as one reflectivity curve on the same
// stack at one energy of the map (its constants from the same tables), over the map's qz range.
void BM_MapSizedReflectivity(benchmark::State& bench)
{
    CStateHandler state = TabulatedMultilayerState(kFilms);
    state.lambda = 12398.326 / 700.0;
    SetOpticalConstantsAtEnergy(state);
    CDataSet set;
    for (int i = 0; i < kMapEnergies * kMapQz; ++i)
        set.qz.Add(0.01 + 0.29 * i / (kMapEnergies * kMapQz - 1));
    for (auto _ : bench) {
        const int result = CalcReflectivityDLL(&set, &state);
        if (result != 1)
            bench.SkipWithError("the curve failed");
        benchmark::DoNotOptimize(set.R0[0]);
    }
    bench.counters["points_per_second"] =
        benchmark::Counter(double(set.qz.Count()), benchmark::Counter::kIsIterationInvariantRate);
}

// The steps of one map point, each alone.
void BM_MapPoint_Whole(benchmark::State& bench)
{
    const CStateHandler base = TabulatedMultilayerState(kFilms);
    for (auto _ : bench) {
        CStateHandler state = base;
        CDataSet point;
        point.qz.Add(0.1);
        point.eng.Add(700.0);
        point.R0.Add(0.0);
        benchmark::DoNotOptimize(CalcEScanDLL(&point, &state));
    }
}

void BM_MapPoint_StateCopy(benchmark::State& bench)
{
    const CStateHandler base = TabulatedMultilayerState(kFilms);
    for (auto _ : bench) {
        CStateHandler state = base;
        benchmark::DoNotOptimize(state.layers.Count());
    }
}

// What the parallel scan copies per point: the state without its material tables and data sets,
// which each worker lends to its points.
void BM_MapPoint_CopyWithoutTables(benchmark::State& bench)
{
    CStateHandler base = TabulatedMultilayerState(kFilms);
    base.materials.Clear();
    base.datasets.Clear();
    for (auto _ : bench) {
        CStateHandler state = base;
        benchmark::DoNotOptimize(state.layers.Count());
    }
}

void BM_MapPoint_Script(benchmark::State& bench)
{
    CStateHandler state = TabulatedMultilayerState(kFilms);
    for (auto _ : bench)
        benchmark::DoNotOptimize(RunCalculationScript(&state));
}

void BM_MapPoint_Constants(benchmark::State& bench)
{
    CStateHandler state = TabulatedMultilayerState(kFilms);
    for (auto _ : bench)
        benchmark::DoNotOptimize(SetOpticalConstantsAtEnergy(state));
}

void BM_MapPoint_Stack(benchmark::State& bench)
{
    CStateHandler state = TabulatedMultilayerState(kFilms);
    CVector<Schicht<double>> layers;
    const CVector<CGaussFunc> nogauss;
    for (auto _ : bench)
        benchmark::DoNotOptimize(BuildCalculationStack<double>(&state, &layers, &nogauss, false));
}

void BM_MapPoint_Parratt(benchmark::State& bench)
{
    CStateHandler state = TabulatedMultilayerState(kFilms);
    SetOpticalConstantsAtEnergy(state);
    CVector<Schicht<double>> layers;
    const CVector<CGaussFunc> nogauss;
    BuildCalculationStack<double>(&state, &layers, &nogauss, false);
    CDataSet point;
    point.qz.Add(0.1);
    point.R0.Add(0.0);
    const double k = WaveNumber(&state.lambda);
    SampleWork<double> work;
    for (auto _ : bench)
        benchmark::DoNotOptimize(ReflectivityPoint<double>(&state, &layers, k, 0, &point, &work));
}

} // namespace

// 1, 2, 4, 8 workers and, where it is another count, one per processor of the process.
BENCHMARK(BM_ParallelMap)
    ->Apply([](benchmark::internal::Benchmark* b) {
        const int all = ProcessorCount();
        for (const int workers : {1, 2, 4, 8})
            b->Arg(workers);
        if (all != 1 && all != 2 && all != 4 && all != 8)
            b->Arg(all);
    })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialEScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapSizedReflectivity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapPoint_Whole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapPoint_StateCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapPoint_CopyWithoutTables)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapPoint_Script)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapPoint_Constants)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapPoint_Stack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapPoint_Parratt)->Unit(benchmark::kMicrosecond);
