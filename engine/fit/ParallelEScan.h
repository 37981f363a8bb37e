#pragma once

#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"

// The number of processors this process may run on (at least 1).
int ProcessorCount();

// CalcEScanParallelDLL with a given number of workers (values below 1 count as 1); the result
// does not depend on that number.
int CalcEScanParallel(CDataSet* data, CStateHandler* state, int workers);
