// The vectorised matrix-formalism kernel for SSE2, which every x86-64 processor runs: 2 doubles or
// 4 floats per vector.
#include "engine/calc/FastMatrixKernelImpl.h"
#include "engine/calc/LaneOpsSse2.h"

void FastMatrixSse2(const FastMatrixBatch<double>& batch)
{
    FastMatrixLanes<DoubleOps>::Run(batch);
}

void FastMatrixSse2(const FastMatrixBatch<float>& batch)
{
    FastMatrixLanes<FloatOps>::Run(batch);
}
