// The vectorised matrix-formalism kernel for AVX2 with FMA: 4 doubles or 8 floats per vector.
#include "engine/calc/FastMatrixKernelImpl.h"
#include "engine/calc/LaneOpsAvx2.h"

void FastMatrixAvx2(const FastMatrixBatch<double>& batch)
{
    FastMatrixLanes<DoubleOps>::Run(batch);
}

void FastMatrixAvx2(const FastMatrixBatch<float>& batch)
{
    FastMatrixLanes<FloatOps>::Run(batch);
}
