#include "bench/BenchmarkStates.h"
#include "engine/calc/CalcStack.h"
#include "engine/calc/Drivers.h"
#include "engine/fit/OmbrixApi.h"
#include "engine/model/OpticalConstants.h"
#include "engine/numbers/MpReal.h"
#include "engine/numbers/Units.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Parratt through the engine's entry point: a 100-layer stack (98 films, substrate, ambient) over
// a qz curve, one sample per point (resolution 0) or the nine-sample kernel. The counters give the
// time per layer and point and per layer and angle sample.

namespace
{

constexpr int kLayers = 100;

template <class T> int PrecisionOf();
template <> int PrecisionOf<float>()
{
    return 0;
}
template <> int PrecisionOf<double>()
{
    return 1;
}
template <> int PrecisionOf<long double>()
{
    return 2;
}
template <> int PrecisionOf<MpReal>()
{
    return 3;
}

// range(0): number of qz points; range(1): 0 one sample per point, 1 the nine-sample kernel;
// range(2): 0 pure sigma light (the pi chain has weight 0), 1 unpolarised light (both chains).
template <class T> void BM_Parratt(benchmark::State& bench)
{
    const int points = int(bench.range(0));
    const bool kernel = bench.range(1) != 0;
    CStateHandler state = MultilayerState(kLayers - 2);
    state.precision = PrecisionOf<T>();
    state.resolution = kernel ? 0.002 : 0.0;
    if (bench.range(2) != 0) {
        state.polarization.ray1sigmare = std::sqrt(0.5);
        state.polarization.ray1pire = std::sqrt(0.5);
    }
    CDataSet set = QzCurve(points);
    for (auto _ : bench) {
        const int result = CalcReflectivityDLL(&set, &state);
        if (result != 1)
            bench.SkipWithError("the calculation failed");
        benchmark::DoNotOptimize(set.R0[0]);
    }
    const double cells = double(kLayers) * points;
    bench.counters["per_layer_point"] = benchmark::Counter(
        cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    bench.counters["per_layer_sample"] =
        benchmark::Counter(cells * (kernel ? 9 : 1), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// The scalar path on the same stack and curve: the per-point loop over ReflectivityPoint that
// the drivers run for long double and the 200-bit type, here for float and double as the
// yardstick of the vectorised path (the script and constants steps of the driver are left out;
// they cost well under 1 %).
template <class T> void BM_ParrattScalar(benchmark::State& bench)
{
    const int points = int(bench.range(0));
    const bool kernel = bench.range(1) != 0;
    CStateHandler state = MultilayerState(kLayers - 2);
    state.resolution = kernel ? 0.002 : 0.0;
    if (bench.range(2) != 0) {
        state.polarization.ray1sigmare = std::sqrt(0.5);
        state.polarization.ray1pire = std::sqrt(0.5);
    }
    CDataSet set = QzCurve(points);
    set.R0.SetSize(points, 0.0);
    CVector<Schicht<T>> layers;
    const CVector<CGaussFunc> nogauss;
    BuildCalculationStack<T>(&state, &layers, &nogauss, false);
    const T k = NumberTraits<T>::FromDouble(WaveNumber(&state.lambda));
    SampleWork<T> work;
    for (auto _ : bench) {
        for (int i = 0; i < points; ++i) {
            if (ReflectivityPoint<T>(&state, &layers, k, i, &set, &work) != 1)
                bench.SkipWithError("the calculation failed");
        }
        benchmark::DoNotOptimize(set.R0[0]);
    }
    const double cells = double(kLayers) * points;
    bench.counters["per_layer_point"] = benchmark::Counter(
        cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    bench.counters["per_layer_sample"] =
        benchmark::Counter(cells * (kernel ? 9 : 1), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// A long curve as the console's -refl computes it: every run hands the entry point a set with
// only qz, so R0 and Rp are sized by the driver each time. range(0): films between substrate and
// ambient (0: the bare substrate, one interface); range(1): qz points. per_interface_point is the
// time per point and interface.
void BM_LongCurve(benchmark::State& bench)
{
    const int films = int(bench.range(0));
    const int points = int(bench.range(1));
    CStateHandler state = MultilayerState(films);
    const CDataSet curve = QzCurve(points);
    for (auto _ : bench) {
        CDataSet set;
        set.qz = curve.qz;
        const int result = CalcReflectivityDLL(&set, &state);
        if (result != 1)
            bench.SkipWithError("the calculation failed");
        benchmark::DoNotOptimize(set.R0[points - 1]);
    }
    bench.counters["per_point"] = benchmark::Counter(
        points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    bench.counters["per_interface_point"] = benchmark::Counter(
        double(films + 1) * points,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Asymmetry driver: both beams of a magnetic stack.
template <class T> void BM_ParrattDichroic(benchmark::State& bench)
{
    const int points = int(bench.range(0));
    CStateHandler state = MultilayerState(kLayers - 2, true);
    state.precision = PrecisionOf<T>();
    CDataSet set = QzCurve(points);
    for (auto _ : bench) {
        const int result = CalcAsymmetryDLL(&set, &state);
        if (result != 1)
            bench.SkipWithError("the calculation failed");
        benchmark::DoNotOptimize(set.Rp[0]);
    }
    bench.counters["per_layer_point"] =
        benchmark::Counter(double(kLayers) * points, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// The matrix formalisms in double on the same 100-layer stack, one sample per point: range(0)
// the algorithm (1 full matrix, 2 Zak), range(1) the stack: 0 isotropic (reflectivity driver,
// ray 1); 1 magnetic (asymmetry driver, both beams), magnetised in the plane along x with the
// magneto-optic tensors the state reader would build, whose off-diagonal elements lie below the
// default epsilon, so the full matrix computes isotropic modes of sqrt(e00); 2 the same stack
// magnetised obliquely (gamma 30, phi 60 degrees) with epsilon 1e-9, so the full matrix takes the
// general-tensor modes (the quartic) for the magnetic films.
CStateHandler FormalismState(int algorithm, int stack)
{
    CStateHandler state = MultilayerState(kLayers - 2, stack != 0);
    state.algorithm = algorithm;
    if (stack == 1) {
        state.maggamma = 0.0;
        state.magphi = 90.0;
    } else if (stack == 2) {
        state.maggamma = 30.0;
        state.magphi = 60.0;
        state.epsilon = 1e-9;
    }
    if (stack != 0)
        ApplyMagnetoOpticTensors(state);
    return state;
}

void BM_Formalism(benchmark::State& bench)
{
    constexpr int points = 200;
    const bool magnetic = bench.range(1) != 0;
    CStateHandler state = FormalismState(int(bench.range(0)), int(bench.range(1)));
    CDataSet set = QzCurve(points);
    for (auto _ : bench) {
        const int result =
            magnetic ? CalcAsymmetryDLL(&set, &state) : CalcReflectivityDLL(&set, &state);
        if (result != 1)
            bench.SkipWithError("the calculation failed");
        benchmark::DoNotOptimize(set.R0[0]);
    }
    bench.counters["per_layer_sample"] =
        benchmark::Counter(double(kLayers) * points, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// The same on the scalar path (the per-point loop over ReflectivityPoint / DichroicPoint that
// long double and the 200-bit type take): the yardstick of the vectorised path in one run.
void BM_FormalismScalar(benchmark::State& bench)
{
    constexpr int points = 200;
    const bool magnetic = bench.range(1) != 0;
    CStateHandler state = FormalismState(int(bench.range(0)), int(bench.range(1)));
    CDataSet set = QzCurve(points);
    SizeDichroicCurves(&set);
    CVector<Schicht<double>> layers;
    const CVector<CGaussFunc> nogauss;
    BuildCalculationStack<double>(&state, &layers, &nogauss, false);
    const double k = WaveNumber(&state.lambda);
    SampleWork<double> work;
    for (auto _ : bench) {
        for (int i = 0; i < points; ++i) {
            const int result = magnetic
                                   ? DichroicPoint<double>(&state, &layers, k, i, &set, &work)
                                   : ReflectivityPoint<double>(&state, &layers, k, i, &set, &work);
            if (result != 1)
                bench.SkipWithError("the calculation failed");
        }
        benchmark::DoNotOptimize(set.R0[0]);
    }
    bench.counters["per_layer_sample"] =
        benchmark::Counter(double(kLayers) * points, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_Formalism)->ArgsProduct({{1, 2}, {0, 1, 2}});
BENCHMARK(BM_FormalismScalar)->ArgsProduct({{1, 2}, {0, 1, 2}});
BENCHMARK_TEMPLATE(BM_Parratt, float)->ArgsProduct({{1000}, {0, 1}, {0, 1}});
BENCHMARK_TEMPLATE(BM_Parratt, double)->ArgsProduct({{1000}, {0, 1}, {0, 1}});
BENCHMARK_TEMPLATE(BM_ParrattScalar, float)->ArgsProduct({{1000}, {0, 1}, {0, 1}});
BENCHMARK_TEMPLATE(BM_ParrattScalar, double)->ArgsProduct({{1000}, {0, 1}, {0, 1}});
BENCHMARK_TEMPLATE(BM_Parratt, long double)->ArgsProduct({{1000}, {0, 1}, {0}});
// The 200-bit type is about two orders of magnitude slower: fewer points keep a run short.
BENCHMARK_TEMPLATE(BM_Parratt, MpReal)->ArgsProduct({{50}, {0, 1}, {0}});
BENCHMARK(BM_LongCurve)->ArgsProduct({{0, 1, 12}, {200000}})->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ParrattDichroic, float)->Arg(1000);
BENCHMARK_TEMPLATE(BM_ParrattDichroic, double)->Arg(1000);
