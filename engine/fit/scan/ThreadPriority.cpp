/*
 * Raises the calling thread's nice value by two, and changes nothing when the present value cannot
 * be read.
 */
#include "engine/fit/scan/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

void LowerThreadPriority()
{
    const pid_t tid = gettid();
    // A nice value of -1 is valid, so only errno set by getpriority marks a failed read.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0)
        return;
    (void)setpriority(PRIO_PROCESS, tid, current + 2);
}
