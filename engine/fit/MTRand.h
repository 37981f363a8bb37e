#pragma once

#include <cstdint>

// The Mersenne Twister MT19937 of Matsumoto and Nishimura, output for output the reference
// generator. Every generator object of a library draws from one shared 624-word state: the
// objects are handles and carry no data of their own, and destroying one changes nothing. The
// first object ever constructed seeds the state with 5489; later constructions leave it alone.
//
// The shared state is guarded by a lock, so threads that draw at the same time (a fit and an
// evolution iterated side by side) each get whole outputs; the sequence one thread sees alone is
// the reference sequence.
class MTRand_int32
{
public:
    MTRand_int32();
    virtual ~MTRand_int32() = default;

    // The reference seeding by one integer.
    void Seed(uint32_t s);
    // The reference seeding by an array of `length` words (init_by_array). An empty key mixes in
    // zeros instead of reading a word that does not exist.
    void SeedByArray(const uint32_t* key, int length);
    // Regenerates all 624 words by the reference recurrence.
    void Reload();
    // The next tempered 32-bit output.
    uint32_t NextInt32();
};

// The generator with the conversion of an output k to the double k * 2^-32 in [0, 1).
class MTRand : public MTRand_int32
{
public:
    ~MTRand() override = default;

    double NextReal();
};

// Reseeds the shared state from a one-word key as every new fit and evolution does: seeding by
// array through each of the two handles (the second seeding repeats the first), then 1000 times
// one output drawn through each handle, so 2000 outputs are discarded.
void SeedHandlesFromKey(MTRand_int32& first, MTRand& second, uint32_t key);
