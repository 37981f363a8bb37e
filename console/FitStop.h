#pragma once

#include <signal.h>

// The user's way to end the endless -fit: while an object of this type lives, SIGINT and SIGTERM
// ask the fit to stop after its running step, so that it can save its result and end normally; a
// second one ends the program at once, as the signal's default action does. Only one object may
// live at a time; the previous handlers come back when it goes. A SIGINT that was ignored when the
// object is made stays ignored.
class FitStopRequest
{
public:
    FitStopRequest();
    ~FitStopRequest();
    FitStopRequest(const FitStopRequest&) = delete;
    FitStopRequest& operator=(const FitStopRequest&) = delete;

    // True once a signal asked the fit to stop.
    bool Requested() const;

private:
    struct sigaction previous_[2] = {}; // the handlers of SIGINT and SIGTERM before
};
