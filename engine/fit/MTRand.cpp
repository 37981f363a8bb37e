/*
 * Every handle reaches one function-local static state through Shared(); each public method takes
 * its mutex and then calls a Locked helper, which assumes the lock is held. Outputs are drawn
 * lazily: position counts the words already used, and when it reaches 624 NextInt32 regenerates
 * the whole block before tempering the next word. Each seeding sets position to 624, so the first
 * draw after it reloads. Both handles in SeedHandlesFromKey write the same state.
 */
#include "engine/fit/MTRand.h"

#include <mutex>

namespace
{

constexpr int kN = 624;
constexpr int kM = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;

// The library's one generator state. Every handle reaches it under `lock`.
struct GeneratorState {
    std::mutex lock;
    uint32_t words[kN] = {};
    // kN marks the block as used up, so a draw before any reload regenerates it first.
    int position = kN;
    bool initialised = false;
};

GeneratorState& Shared()
{
    static GeneratorState state;
    return state;
}

void SeedLocked(GeneratorState& g, uint32_t s)
{
    g.words[0] = s;
    for (int i = 1; i < kN; ++i) {
        const uint32_t previous = g.words[i - 1];
        g.words[i] = 1812433253u * (previous ^ (previous >> 30)) + uint32_t(i);
    }
    g.position = kN;
}

void ReloadLocked(GeneratorState& g)
{
    uint32_t* mt = g.words;
    for (int i = 0; i < kN; ++i) {
        // Near the end of the pass, (i + kM) % kN wraps to words that were already regenerated in
        // this pass.
        const uint32_t y = (mt[i] & kUpperMask) | (mt[(i + 1) % kN] & kLowerMask);
        mt[i] = mt[(i + kM) % kN] ^ (y >> 1) ^ ((y & 1u) != 0 ? kMatrixA : 0u);
    }
    g.position = 0;
}

} // namespace

MTRand_int32::MTRand_int32()
{
    GeneratorState& g = Shared();
    std::lock_guard<std::mutex> guard(g.lock);
    if (!g.initialised) {
        SeedLocked(g, 5489u);
        g.initialised = true;
    }
}

void MTRand_int32::Seed(uint32_t s)
{
    GeneratorState& g = Shared();
    std::lock_guard<std::mutex> guard(g.lock);
    SeedLocked(g, s);
}

void MTRand_int32::SeedByArray(const uint32_t* key, int length)
{
    GeneratorState& g = Shared();
    std::lock_guard<std::mutex> guard(g.lock);
    uint32_t* mt = g.words;
    SeedLocked(g, 19650218u);
    int i = 1;
    int j = 0;
    // The loop runs max(length, 624) times, so every key word and every state word is mixed at
    // least once; index 0 is skipped and takes the last word on each wrap.
    for (int k = length > kN ? length : kN; k > 0; --k) {
        const uint32_t word = (key != nullptr && length > 0) ? key[j] : 0u;
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + word + uint32_t(j);
        ++i;
        ++j;
        if (i >= kN) {
            mt[0] = mt[kN - 1];
            i = 1;
        }
        if (j >= length)
            j = 0;
    }
    for (int k = kN - 1; k > 0; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - uint32_t(i);
        ++i;
        if (i >= kN) {
            mt[0] = mt[kN - 1];
            i = 1;
        }
    }
    mt[0] = 0x80000000u; // the state is never all zero
    g.position = kN;
}

void MTRand_int32::Reload()
{
    GeneratorState& g = Shared();
    std::lock_guard<std::mutex> guard(g.lock);
    ReloadLocked(g);
}

uint32_t MTRand_int32::NextInt32()
{
    GeneratorState& g = Shared();
    std::lock_guard<std::mutex> guard(g.lock);
    if (g.position >= kN)
        ReloadLocked(g);
    uint32_t y = g.words[g.position++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

double MTRand::NextReal()
{
    // The largest output, 4294967295, maps to 1 - 2^-32, so the result stays below 1.
    return double(NextInt32()) * (1.0 / 4294967296.0);
}

void SeedHandlesFromKey(MTRand_int32& first, MTRand& second, uint32_t key)
{
    first.SeedByArray(&key, 1);
    second.SeedByArray(&key, 1);
    for (int i = 0; i < 1000; ++i) {
        (void)first.NextInt32();
        (void)second.NextInt32();
    }
}
