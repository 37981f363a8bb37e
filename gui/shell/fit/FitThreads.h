#pragma once
// The worker threads of the fit and of the evolutionary fit, and the draw thread each of them
// owns. A worker iterates the engine's current fit (or evolution) and, between two of its steps,
// hands a copy of what it computed to its draw thread, which redraws the window through
// Synchronize. Neither the workers nor the draw thread touch a widget themselves.

#include "gui/shell/toolkit/Threads.h"

#include "engine/model/DataSet.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Who may touch the copies of a draw thread. Only the worker moves idle -> filling (and claims
// the copies by doing so) and filling -> ready; only the draw thread moves ready -> drawing and
// drawing -> idle. A worker that finds the flag anything but idle skips the hand-over, so a slow
// redraw skips steps instead of queueing them.
enum THandOver : int { hoIdle, hoFilling, hoReady, hoDrawing };

class TDrawThread : public tk::TThread
{
public:
    using TRedraw = std::function<void(TDrawThread&)>;
    // Starts at once and waits on `event` for hand-overs; `redraw` runs on the window thread for
    // each, while HandOver is hoDrawing.
    TDrawThread(std::unique_ptr<tk::TAutoResetEvent> event, TRedraw redraw);

    // The worker's side of the hand-over: true when it moved the flag from idle to filling and
    // may now write the copies; Publish then makes them ready and wakes the draw thread, Abandon
    // gives them back unfilled.
    bool TryClaim();
    void Publish();
    void Abandon();
    // Asks the thread to end, wakes it and waits until it has ended; on the window thread a
    // redraw it is waiting for runs meanwhile.
    void Finish();

    std::unique_ptr<tk::TAutoResetEvent> RedrawEvent;
    std::atomic<int> HandOver{hoIdle};
    // Engine steps the worker has finished.
    std::atomic<int32_t> Iteration{0};
    // The copies: the fit's state (or the best individual), its last calculated data set, its
    // chi-square (or fitness), and the evolution's fitness histories when ShowFitness is set.
    CStateHandler StateCopy;
    CDataSet DataCopy;
    double ErrorValue = 0.0;
    CVector<double> WorstHistory;
    CVector<double> BestHistory;
    CVector<double> MeanHistory;
    bool ShowFitness = false;

protected:
    void Execute() override;

private:
    TRedraw m_redraw;
};

// The fit worker: one FitIterateDLL after the other until it is asked to end, one priority step
// below normal. Owns its draw thread.
class TMyThread : public tk::TThread
{
public:
    // Created suspended; the draw thread runs from now on.
    explicit TMyThread(TDrawThread* drawThread);
    // Ends and frees the draw thread too. Free it with Free (or delete once it has ended).
    ~TMyThread() override;
    TDrawThread* DrawThread;

protected:
    void Execute() override;
};

// The evolution worker: one EvolutionIterateDLL after the other at idle priority. Owns its draw
// thread.
class TEvolutionThread : public tk::TThread
{
public:
    // Makes the engine's current evolution from *state (EvolutionNewDLL, a deep copy) and starts
    // the draw thread; the worker itself is created suspended. `drawIndex` is the "Draw" choice
    // the window keeps up to date (1: the fitness histories), read at every hand-over; it must
    // outlive the worker. `resultDirectory` is where the end handler saves the best states ("" for
    // none).
    TEvolutionThread(CStateHandler* state, TDrawThread* drawThread,
                     const std::atomic<int>& drawIndex, std::string resultDirectory);
    ~TEvolutionThread() override;
    TDrawThread* DrawThread;
    const std::string ResultDirectory;

    // Runs on the worker's thread once, before its first generation (tests hold the worker
    // there).
    static std::function<void()> BeforeFirstGenerationForTesting;

protected:
    void Execute() override;

private:
    const std::atomic<int>& m_drawIndex;
};

// The running fit worker, null while no fit runs.
extern TMyThread* CurrentFitThread;
// The last evolution worker created, null until the first evolution starts.
extern TEvolutionThread* CurrentEvolutionThread;
