#include "console/FitStop.h"

#include <signal.h>

#include <csignal>

namespace
{

// A signal handler can reach nothing but a flag of static storage (sig_atomic_t, the one type it
// may write); it is set by the handler and read by the fit's loop, never otherwise written while
// a FitStopRequest lives.
volatile std::sig_atomic_t stopSignals = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

void OnStopSignal(int signal)
{
    if (stopSignals == 0) {
        stopSignals = 1;
        return;
    }
    // The second request ends the program now. The signal stays blocked while its handler runs,
    // so the raised one is delivered, with the default action, as the handler returns. Outputs
    // are written with these signals held back (WriteConsoleOutput), so no temporary file exists
    // at this point.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

FitStopRequest::FitStopRequest()
{
    stopSignals = 0;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    // Neither handler runs while the other does, so two signals close together count as two.
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals)
        sigaddset(&action.sa_mask, signal);
    // A read or write that the signal interrupts goes on rather than failing.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) {
        ::sigaction(kStopSignals[i], nullptr, &previous_[i]);
        // A SIGINT ignored on entry (a background job of a non-interactive shell, nohup) stays
        // ignored, as programs conventionally leave it: the keyboard of that shell is not meant to
        // reach the job. SIGTERM always stops the fit.
        if (kStopSignals[i] == SIGINT && previous_[i].sa_handler == SIG_IGN)
            continue;
        ::sigaction(kStopSignals[i], &action, nullptr);
    }
}

FitStopRequest::~FitStopRequest()
{
    for (int i = 0; i < 2; ++i)
        ::sigaction(kStopSignals[i], &previous_[i], nullptr);
}

bool FitStopRequest::Requested() const
{
    return stopSignals != 0;
}
