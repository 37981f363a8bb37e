#include "bench/BenchmarkStates.h"
#include "engine/calc/Drivers.h"
#include "engine/profile/ElementProfile.h"
#include "engine/profile/SliceSystem.h"

#include <benchmark/benchmark.h>

namespace
{

// A reflectivity curve of 200 points with the nine-sample kernel on the sliced multilayer, with
// the settings of a new state (minimum, maximum and gradient scale 0: the 0.1 Angstrom floor
// step) and segmentation switched on: what a user gets who only flips the switch.
template <class T> void BM_SegmentedReflectivity(benchmark::State& bench)
{
    CStateHandler state = MultilayerState(int(bench.range(0)));
    state.layersegmentationmode = 1;
    state.resolution = 0.001;
    CDataSet set;
    for (int i = 0; i < 200; ++i)
        set.qz.Add(0.0025 * (i + 1));
    for (auto _ : bench) {
        CStateHandler copy = state;
        const int result = ReflectivityDriver<T>(&set, &copy);
        benchmark::DoNotOptimize(result);
        if (result != 1)
            bench.SkipWithError("calculation failed");
    }
}

// The slicing alone, fine adaptive settings: time per slice.
template <class T> void BM_SliceSystem(benchmark::State& bench)
{
    using N = NumberTraits<T>;
    const CStateHandler state = MultilayerState(int(bench.range(0)));
    const CVector<CGaussFunc> none;
    int slices = 0;
    for (auto _ : bench) {
        CVector<Schicht<T>> layers;
        for (const Schicht<double>& l : state.layers) {
            Schicht<T> layer;
            layer.CopyFrom(l);
            layers.Add(layer);
        }
        BuildSliceSystem<T>(&layers, &none, 1, 0, int(bench.range(1)), N::FromDouble(0.1),
                            N::FromDouble(0.2), N::FromDouble(1.0), false);
        slices = layers.Count();
        benchmark::DoNotOptimize(layers.items);
    }
    bench.counters["slices"] = slices;
    bench.counters["per slice"] =
        benchmark::Counter(double(slices), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

// The element profile of a 1000 Angstrom film of two elements.
template <class T> void BM_ElementProfile(benchmark::State& bench)
{
    CStateHandler state;
    state.mode = 1;
    state.lambda = 12.398326;
    for (int e = 0; e < 2; ++e) {
        ElementLayerSystem system;
        for (double d : {0.0, 1000.0, 0.0}) {
            ElementLayer<double> layer;
            layer.el_d = d;
            layer.el_sigma = 3.0;
            layer.el_density = 0.05 * (e + 1);
            system.layers.Add(layer);
        }
        system.el_f1 = 20.0;
        system.el_f2 = 2.0;
        state.elementsystems.Add(system);
    }
    for (auto _ : bench) {
        CVector<Schicht<T>> slices;
        BuildElementProfile<T>(&state, &slices);
        benchmark::DoNotOptimize(slices.items);
    }
}

} // namespace

BENCHMARK_TEMPLATE(BM_SegmentedReflectivity, float)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SegmentedReflectivity, double)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SegmentedReflectivity, long double)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SliceSystem, double)
    ->ArgsProduct({{4, 20}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SliceSystem, MpReal)->ArgsProduct({{4}, {2}})->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ElementProfile, double)->Unit(benchmark::kMillisecond);
