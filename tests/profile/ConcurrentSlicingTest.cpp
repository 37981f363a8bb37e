#include "engine/profile/ElementProfile.h"
#include "engine/profile/SliceSystem.h"
#include "tests/profile/ProfileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// Slices one of eight stacks (three models, magnetisation profiles in both couplings) and builds
// an element profile; everything a parallel energy-scan worker runs of this library.
struct Result {
    CVector<Schicht<double>> slices;
    CVector<Schicht<float>> elements;
};

Result Work(int variant)
{
    Result r;
    r.slices = MakeStack<double>({{0.0, 3.0 + variant, 1e-5, 1e-7, 1e-6, 1e-8},
                                  {0.0, 2.0, 2e-5, 3e-7, 2e-6, 0.0},
                                  {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}});
    r.slices[1].d = 30.0 + variant;
    CVector<CGaussFunc> gauss;
    CGaussFunc g(0.5, 0.2, 6.0, 15.0);
    g.bindtolayer = variant % 4 - 1;
    gauss.Add(g);
    BuildSliceSystem<double>(&r.slices, &gauss, 1, 2, variant % 3, 0.2, 2.0, 1.0, variant % 2 == 0);

    CStateHandler state;
    state.mode = 1;
    state.lambda = 12.398326;
    ElementLayerSystem system;
    for (double d : {0.0, 20.0 + variant, 0.0}) {
        ElementLayer<double> layer;
        layer.el_d = d;
        layer.el_sigma = 2.5;
        layer.el_density = 0.1;
        system.layers.Add(layer);
    }
    system.el_f1 = 10.0;
    system.el_f2 = 1.0;
    state.elementsystems.Add(system);
    BuildElementProfile<float>(&state, &r.elements);
    return r;
}

TEST(ConcurrentSlicing, EightThreadsFromAColdTableEqualASerialRun)
{
    // Nothing in this process has used the error-function table yet: the threads race to build
    // it on first use.
    constexpr int kThreads = 8;
    std::vector<Result> parallel(kThreads);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &parallel, &waiting] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            parallel[std::size_t(t)] = Work(t);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        const Result serial = Work(t);
        ASSERT_GT(serial.slices.Count(), 10);
        EXPECT_TRUE(parallel[std::size_t(t)].slices == serial.slices) << t;
        EXPECT_TRUE(parallel[std::size_t(t)].elements == serial.elements) << t;
    }
}

} // namespace
