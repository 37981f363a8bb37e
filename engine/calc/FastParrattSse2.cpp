// The vectorised Parratt kernel for SSE2, which every x86-64 processor runs: 2 doubles or 4
// floats per vector.
#include "engine/calc/FastParrattKernelImpl.h"
#include "engine/calc/LaneOpsSse2.h"

void FastParrattSse2(const FastParrattBatch<double>& batch)
{
    FastParrattLanes<DoubleOps>::Run(batch);
}

void FastParrattSse2(const FastParrattBatch<float>& batch)
{
    FastParrattLanes<FloatOps>::Run(batch);
}
