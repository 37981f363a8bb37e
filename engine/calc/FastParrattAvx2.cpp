// The vectorised Parratt kernel for AVX2 with FMA: 4 doubles or 8 floats per vector.
#include "engine/calc/FastParrattKernelImpl.h"
#include "engine/calc/LaneOpsAvx2.h"

void FastParrattAvx2(const FastParrattBatch<double>& batch)
{
    FastParrattLanes<DoubleOps>::Run(batch);
}

void FastParrattAvx2(const FastParrattBatch<float>& batch)
{
    FastParrattLanes<FloatOps>::Run(batch);
}
