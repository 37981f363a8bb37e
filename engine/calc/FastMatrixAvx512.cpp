// The vectorised matrix-formalism kernel for AVX-512F: 8 doubles or 16 floats per vector.
#include "engine/calc/FastMatrixKernelImpl.h"
#include "engine/calc/LaneOpsAvx512.h"

void FastMatrixAvx512(const FastMatrixBatch<double>& batch)
{
    FastMatrixLanes<DoubleOps>::Run(batch);
}

void FastMatrixAvx512(const FastMatrixBatch<float>& batch)
{
    FastMatrixLanes<FloatOps>::Run(batch);
}
