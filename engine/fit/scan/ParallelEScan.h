#pragma once

#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"

// The number of processors this process may run on (at least 1).
int ProcessorCount();

// CalcEScanParallelDLL with a given number of workers (values below 1 count as 1); the result
// does not depend on that number.
int CalcEScanParallel(CDataSet* data, CStateHandler* state, int workers);

// Makes a worker's copy of the caller's state equal to it again in everything a calculation or
// its script can change (the parallel scan's restore before each unit of work); allocates only
// where a list's count differs.
void RestoreWorkingState(CStateHandler& work, const CStateHandler& caller);
