#include "engine/fit/MTRand.h"
#include "engine/fit/MultiFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace
{

// The outputs published with the reference implementation (mt19937ar.out and the C++ standard's
// check value of mt19937).
TEST(MTRand, SeedByOneIntegerGivesTheReferenceOutputs)
{
    MTRand_int32 generator;
    generator.Seed(5489u);
    for (uint32_t expected : {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u})
        EXPECT_EQ(generator.NextInt32(), expected);
    generator.Seed(5489u);
    uint32_t output = 0;
    for (int i = 0; i < 10000; ++i)
        output = generator.NextInt32();
    EXPECT_EQ(output, 4123659995u);
}

TEST(MTRand, SeedByArrayGivesTheReferenceOutputs)
{
    MTRand_int32 generator;
    const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
    generator.SeedByArray(key, 4);
    for (uint32_t expected : {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u})
        EXPECT_EQ(generator.NextInt32(), expected);
}

// std::mt19937 is the same reference generator: every seed, over several reloads.
TEST(MTRand, AgreesWithTheStandardLibrarysGenerator)
{
    MTRand_int32 generator;
    for (uint32_t seed : {0u, 1u, 5489u, 19650218u, 0xffffffffu}) {
        generator.Seed(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(generator.NextInt32(), reference()) << seed << " output " << i;
    }
}

TEST(MTRand, NextRealIsTheOutputTimesTwoToTheMinus32)
{
    MTRand generator;
    generator.Seed(5489u);
    EXPECT_DOUBLE_EQ(generator.NextReal(), 0.8147236919030547);
    EXPECT_EQ(generator.NextReal(), 581869302.0 / 4294967296.0);
}

// Every word of a key longer than the state takes part in the mixing.
TEST(MTRand, KeyLongerThanTheStateUsesEveryWord)
{
    MTRand_int32 generator;
    std::vector<uint32_t> key(700, 7u);
    generator.SeedByArray(key.data(), int(key.size()));
    const uint32_t first = generator.NextInt32();
    key[650] = 8u;
    generator.SeedByArray(key.data(), int(key.size()));
    EXPECT_NE(generator.NextInt32(), first);
}

// Handles share one state: a draw through one advances the sequence seen by the other.
TEST(MTRand, HandlesShareOneState)
{
    MTRand_int32 a;
    MTRand b;
    a.Seed(5489u);
    EXPECT_EQ(a.NextInt32(), 3499211612u);
    EXPECT_EQ(b.NextInt32(), 581869302u);
    {
        MTRand_int32 c; // a later construction and destruction leave the state alone
    }
    EXPECT_EQ(a.NextInt32(), 3890346734u);
}

// The first generator of the process seeds with 5489. Run in a fresh process, whatever the other
// tests of this one did.
TEST(MTRandDeathTest, FirstConstructionSeedsWith5489)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            MTRand_int32 generator;
            const bool ok = generator.NextInt32() == 3499211612u;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A fit reseeds from `evo_random` through both handles and discards 2000 outputs, so two fits
// built from one state draw the same numbers.
TEST(MTRand, FitConstructionReseedsFromTheState)
{
    CStateHandler state;
    state.evo_random = 4711u;
    MTRand_int32 reference;
    const uint32_t key = 4711u;
    reference.SeedByArray(&key, 1);
    std::vector<uint32_t> expected;
    for (int i = 0; i < 2005; ++i)
        expected.push_back(reference.NextInt32());

    for (int round = 0; round < 2; ++round) {
        CMultiFit fit(&state);
        for (int i = 2000; i < 2005; ++i)
            EXPECT_EQ(fit.intgenerator.NextInt32(), expected[i]) << round;
    }
}

// Two threads drawing at once share the reference sequence between them: every output is
// delivered exactly once.
TEST(MTRand, ConcurrentDrawsTakeWholeOutputs)
{
    MTRand_int32 generator;
    generator.Seed(12345u);
    constexpr int kPerThread = 20000;
    std::vector<uint32_t> first(kPerThread), second(kPerThread);
    std::thread a([&] {
        MTRand_int32 handle;
        for (uint32_t& x : first)
            x = handle.NextInt32();
    });
    std::thread b([&] {
        MTRand handle;
        for (uint32_t& x : second)
            x = handle.NextInt32();
    });
    a.join();
    b.join();
    std::vector<uint32_t> drawn = first;
    drawn.insert(drawn.end(), second.begin(), second.end());
    std::mt19937 reference(12345u);
    std::vector<uint32_t> expected(2 * kPerThread);
    for (uint32_t& x : expected)
        x = reference();
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected);
}

} // namespace
