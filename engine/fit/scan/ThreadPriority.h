#pragma once

// Lowers the calling thread two nice steps below its present value, so that worker threads
// (parallel energy scan, rating workers) leave an interactive caller responsive. On Linux a
// thread id names one thread for setpriority; raising one's own nice value is always allowed,
// and a refusal only costs responsiveness.
void LowerThreadPriority();
