// The vectorised Parratt kernel for AVX-512F: 8 doubles or 16 floats per vector.
#include "engine/calc/FastParrattKernelImpl.h"
#include "engine/calc/LaneOpsAvx512.h"

void FastParrattAvx512(const FastParrattBatch<double>& batch)
{
    FastParrattLanes<DoubleOps>::Run(batch);
}

void FastParrattAvx512(const FastParrattBatch<float>& batch)
{
    FastParrattLanes<FloatOps>::Run(batch);
}
